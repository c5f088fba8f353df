/*
 * Feeds the editor's value transformers from data tables and compares what they return: flags,
 * kind icons, and application names and icons. The transformers are called as static functions, so
 * no editor or control is built. The application rows depend on initTestCase, which installs one
 * desktop entry with its icon in a temporary folder and redirects the application search there
 * before the first row runs.
 */
#include "foundation/globalenv.h"
#include "support/throwawayfolders.h"
#include "ui/valuetransformers.h"

#include <QtTest>

// The editor's transformers, each a table of inputs and what the control shows for them.
class Test_valuetransformers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void flags_data();
    void flags();
    void kindIcons_data();
    void kindIcons();
    void applications_data();
    void applications();

private:
    QTemporaryDir m_root;
};

void Test_valuetransformers::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // Excludes applications installed on the machine; the folder named here is not created.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("sys"))));
    const QString icon = m_root.filePath(QStringLiteral("viewer.png"));
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(icon));
    // This has to be inside the user data folder in force after useThrowawayFolders, or the rows
    // for the installed application find nothing.
    const QString applications = m_root.filePath(QStringLiteral("data/applications"));
    QVERIFY(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/org.example.Viewer.desktop"));
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // The file name without its suffix is the application id the rows look up. The icon is given
    // as an absolute path, so finding it does not depend on an icon theme. The file is flushed and
    // closed when entry goes out of scope.
    entry.write("[Desktop Entry]\nType=Application\nName=Example Viewer\nExec=true %U\nIcon=" + QFile::encodeName(icon) + "\n");
}

void Test_valuetransformers::flags_data()
{
    QTest::addColumn<QString>("transformer");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<bool>("expected");

    // The transformer's name in the first column selects the function that flags() calls.
    const QString hide = QStringLiteral("HidePluginsMenuTransformer");
    QTest::newRow("99") << hide << QVariant(99) << true;
    QTest::newRow("99 as a 64-bit number") << hide << QVariant(qint64(99)) << true;
    QTest::newRow("99 as text") << hide << QVariant(QStringLiteral("99")) << true;
    // QString::toInt() would reject this text and give 0, so the leading number has to be read
    // past the space and up to the first other character.
    QTest::newRow("text beginning with 99") << hide << QVariant(QStringLiteral(" 99 items")) << true;
    // QVariant::toInt() rounds a double, which would turn 99.7 into 100 and fail here. The
    // fraction has to be cut off instead.
    QTest::newRow("99.7 counts by its integer part") << hide << QVariant(99.7) << true;
    // The counterpart of the row above: rounding would lift 98.5 to 99 and hide the menu, while
    // cutting gives 98.
    QTest::newRow("98.5 is not 99") << hide << QVariant(98.5) << false;
    QTest::newRow("100") << hide << QVariant(100) << false;
    // The whole number counts, so text that merely starts with the digits 99 must not match.
    QTest::newRow("text 990") << hide << QVariant(QStringLiteral("990")) << false;
    QTest::newRow("a word") << hide << QVariant(QStringLiteral("abc")) << false;
    QTest::newRow("nothing") << hide << QVariant() << false;

    const QString notPlugin = QStringLiteral("IsNotPluginType");
    QTest::newRow("X is a plug-in") << notPlugin << QVariant(QStringLiteral("X")) << false;
    QTest::newRow("O is an application") << notPlugin << QVariant(QStringLiteral("O")) << false;
    QTest::newRow("F") << notPlugin << QVariant(QStringLiteral("F")) << true;
    QTest::newRow("K") << notPlugin << QVariant(QStringLiteral("K")) << true;
    QTest::newRow("lower-case x is no kind code") << notPlugin << QVariant(QStringLiteral("x")) << true;
    // A missing kind is treated like one that is neither X nor O, so the result is true.
    // TypeAllowTrans likewise answers true for a missing value.
    QTest::newRow("no kind") << notPlugin << QVariant() << true;

    const QString allowTrans = QStringLiteral("TypeAllowTrans");
    QTest::newRow("O is opened, not transformed") << allowTrans << QVariant(QStringLiteral("O")) << false;
    QTest::newRow("X may be transformed") << allowTrans << QVariant(QStringLiteral("X")) << true;
    QTest::newRow("F may be transformed") << allowTrans << QVariant(QStringLiteral("F")) << true;
    QTest::newRow("nothing may be transformed") << allowTrans << QVariant() << true;
}

void Test_valuetransformers::flags()
{
    QFETCH(QString, transformer);
    QFETCH(QVariant, input);
    QFETCH(bool, expected);
    // A transformer name other than the first two falls through to TypeAllowTrans, so a new
    // transformer needs a branch of its own here as well as its rows.
    bool result = false;
    if (transformer == u"HidePluginsMenuTransformer")
        result = HidePluginsMenuTransformer::transformedValue(input);
    else if (transformer == u"IsNotPluginType")
        result = IsNotPluginType::transformedValue(input);
    else
        result = TypeAllowTrans::transformedValue(input);
    QCOMPARE(result, expected);
}

void Test_valuetransformers::kindIcons_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shipped"); // the file of ours it shows; "" for none, "*" for a theme's
    QTest::newRow("K") << "K" << "readingdevice";
    QTest::newRow("X") << "X" << "workflow";
    QTest::newRow("D") << "D" << "syncfolder";
    QTest::newRow("I") << "I" << "music";
    QTest::newRow("B") << "B" << "books";
    // The folder picture comes from the icon theme and differs between systems, so the test just
    // requires that there is one.
    QTest::newRow("F is a folder") << "F" << "*";
    QTest::newRow("O has none") << "O" << "";
    QTest::newRow("unknown") << "Q" << "";
}

void Test_valuetransformers::kindIcons()
{
    QFETCH(QString, kind);
    QFETCH(QString, shipped);
    // A shipped icon is compared as an image with its file, so K must give the same pixels as
    // readingdevice.png. Kinds without an icon must give a null image.
    const QImage icon = TypeNameTransformer::transformedValue(kind);
    if (shipped.isEmpty())
        QVERIFY(icon.isNull());
    else if (shipped == u"*")
        QVERIFY(!icon.isNull());
    else
        QCOMPARE(icon, QImage(f(QStringLiteral("${APP_RESOURCES}/icons/kinds/%1.png").arg(shipped))));
}

void Test_valuetransformers::applications_data()
{
    QTest::addColumn<QVariant>("appid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hasIcon");
    QTest::newRow("installed") << QVariant(QStringLiteral("org.example.Viewer")) << "Example Viewer" << true;
    // The id is accepted with or without the suffix, and both forms lead to the same entry.
    QTest::newRow("installed, with .desktop") << QVariant(QStringLiteral("org.example.Viewer.desktop")) << "Example Viewer" << true;
    // An unknown id gives an empty name and a null icon; the id itself is not shown in place of
    // the name.
    QTest::newRow("not installed") << QVariant(QStringLiteral("org.example.Gone")) << "" << false;
    QTest::newRow("nothing") << QVariant() << "" << false;
}

void Test_valuetransformers::applications()
{
    QFETCH(QVariant, appid);
    QFETCH(QString, name);
    QFETCH(bool, hasIcon);
    QCOMPARE(AppIDToName::transformedValue(appid), name);
    QCOMPARE(!AppIDToIcon::transformedValue(appid).isNull(), hasIcon);
}

QTEST_MAIN(Test_valuetransformers)
#include "tst_valuetransformers.moc"
