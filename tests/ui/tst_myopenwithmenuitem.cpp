/*
 * Checks the menu item that lists, right after itself, the applications able to open a path or
 * URL. initTestCase builds a private desktop setup under a temporary root: four application
 * entries, an icon, and a preference list, reached through the XDG variables. Each test then puts
 * an item in a fresh menu, gives it a title, and reads back the actions or the OpenWithInfo they
 * carry.
 */
#include "support/scopedenvironment.h"
#include "support/systemmimedatabase.h"
#include "ui/myopenwithmenuitem.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    // QFile does not create missing folders, so open would fail without this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as a failure too, not just a file that can't be opened.
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Builds the text of one desktop entry. The caller supplies the MIME types with their closing
// semicolons; an empty icon leaves the Icon line out altogether.
QByteArray entry(const QByteArray &name, const QByteArray &mimeTypes, const QByteArray &icon = "")
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %U\nMimeType=" + mimeTypes + "\n"
        + (icon.isEmpty() ? QByteArray() : "Icon=" + icon + "\n");
}

QStringList texts(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions())
        list << action->text();
    return list;
}

} // namespace

class TestMYOpenWithMenuItem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsApplications_data();
    void listsApplications();
    void itemsCarryApplicationAndUrl();
    void newTitleReplacesItems();

private:
    QTemporaryDir m_root;
    // Declared after m_root, so it is destroyed first, while the folders still exist.
    ScopedEnvironment m_environment;
};

void TestMYOpenWithMenuItem::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QString data = m_root.filePath(QStringLiteral("data"));
    const QString apps = data + QStringLiteral("/applications/");
    m_environment.set("XDG_DATA_HOME", QFile::encodeName(data));
    QVERIFY(useOnlyTheSystemMimeDatabase(m_root, m_environment));
    m_environment.set("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("config"))));
    // A square image the icon is made from.
    QImage image(64, 64, QImage::Format_ARGB32);
    // A QImage made from a size alone has undefined pixels, so it is filled before saving.
    image.fill(Qt::darkGreen);
    const QString iconPath = m_root.filePath(QStringLiteral("viewer.png"));
    QVERIFY(image.save(iconPath));
    QVERIFY(writeFile(apps + QStringLiteral("org.example.Viewer.desktop"),
                      entry("Viewer", "application/pdf;", QFile::encodeName(iconPath))));
    // The editor takes two types, so it is expected for the PDF rows and the text row alike.
    QVERIFY(writeFile(apps + QStringLiteral("org.example.Editor.desktop"), entry("Editor", "application/pdf;text/plain;")));
    // A URL scheme finds its application through the x-scheme-handler type, here for tolvtest:
    // addresses.
    QVERIFY(writeFile(apps + QStringLiteral("org.example.Browser.desktop"), entry("Browser", "x-scheme-handler/tolvtest;")));
    // This entry claims PDF, but its TryExec program does not exist, so no row expects it.
    QVERIFY(writeFile(apps + QStringLiteral("org.example.Gone.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Gone\nExec=true\nTryExec=/nonexistent/gone\n"
                      "MimeType=application/pdf;\n"));
    // The user's preference puts the editor first.
    QVERIFY(writeFile(m_root.filePath(QStringLiteral("config/mimeapps.list")),
                      "[Added Associations]\napplication/pdf=org.example.Editor.desktop;\n"));
}

void TestMYOpenWithMenuItem::listsApplications_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("expected");
    // Editor precedes Viewer because of mimeapps.list. The closing "end" shows that the
    // applications go between the item and the action after it, not at the bottom of the menu.
    QTest::newRow("pdf file") << QStringLiteral("/tmp/report.pdf")
                              << QStringList({QStringLiteral("Open"), QStringLiteral("Editor"), QStringLiteral("Viewer"), QStringLiteral("end")});
    QTest::newRow("pdf file URL") << QStringLiteral("file:///tmp/report.pdf")
                                  << QStringList({QStringLiteral("Open"), QStringLiteral("Editor"), QStringLiteral("Viewer"), QStringLiteral("end")});
    QTest::newRow("text file") << QStringLiteral("/tmp/notes.txt") << QStringList({QStringLiteral("Open"), QStringLiteral("Editor"), QStringLiteral("end")});
    QTest::newRow("scheme") << QStringLiteral("tolvtest://page") << QStringList({QStringLiteral("Open"), QStringLiteral("Browser"), QStringLiteral("end")});
    QTest::newRow("unknown scheme") << QStringLiteral("nothere://page") << QStringList({QStringLiteral("Open"), QStringLiteral("end")});
    QTest::newRow("unknown type") << QStringLiteral("/tmp/file.unknownext") << QStringList({QStringLiteral("Open"), QStringLiteral("end")});
    QTest::newRow("nothing") << QString() << QStringList({QStringLiteral("Open"), QStringLiteral("end")});
}

void TestMYOpenWithMenuItem::listsApplications()
{
    QFETCH(QString, title);
    QFETCH(QStringList, expected);
    QMenu menu;
    MYOpenWithMenuItem item(QStringLiteral("Open"));
    // addAction takes no ownership. The item is declared after the menu, so it is destroyed first
    // and leaves the menu by itself.
    menu.addAction(&item);
    menu.addAction(QStringLiteral("end"));
    item.setTitleText(title);
    QCOMPARE(texts(menu), expected);
}

void TestMYOpenWithMenuItem::itemsCarryApplicationAndUrl()
{
    QMenu menu;
    MYOpenWithMenuItem item(QStringLiteral("Open"));
    menu.addAction(&item);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/report.pdf"));
    item.setTitleUrl(url);
    const QList<QAction *> items = item.expandedItems();
    // Editor is at 0 and Viewer at 1, as in the PDF rows above; index 1 is the entry with an icon.
    QCOMPARE(items.size(), 2);
    const auto viewer = items.at(1)->data().value<OpenWithInfo>();
    QCOMPARE(viewer.appid, QStringLiteral("org.example.Viewer.desktop"));
    QCOMPARE(viewer.url, url);
    // The 64 by 64 image must arrive as 16 by 16. With no icon, value(0) gives an invalid size and
    // the comparison fails without reading past the list.
    QCOMPARE(items.at(1)->icon().availableSizes().value(0), QSize(16, 16));
    QVERIFY(items.at(1)->isEnabled());
    // The item itself carries the URL too, but an empty appid, which sets it apart from the
    // application entries.
    const auto own = item.data().value<OpenWithInfo>();
    QVERIFY(own.appid.isEmpty());
    QCOMPARE(own.url, url);
}

void TestMYOpenWithMenuItem::newTitleReplacesItems()
{
    QMenu menu;
    MYOpenWithMenuItem item(QStringLiteral("Open"));
    menu.addAction(&item);
    item.setTitleText(QStringLiteral("/tmp/report.pdf"));
    // Editor and Viewer from the first title must be gone, leaving Browser alone after the item.
    item.setTitleText(QStringLiteral("tolvtest://page"));
    QCOMPARE(texts(menu), QStringList({QStringLiteral("Open"), QStringLiteral("Browser")}));
    // An empty URL clears the applications and keeps the item itself.
    item.setTitleUrl(QUrl());
    QCOMPARE(texts(menu), QStringList({QStringLiteral("Open")}));
}

QTEST_MAIN(TestMYOpenWithMenuItem)
#include "tst_myopenwithmenuitem.moc"
