/*
 * Checks that switching start at login on and off leaves the right desktop entries on disk and
 * that isEnabled agrees with them. Before every test function init makes a new temporary root and
 * points the user's and the system's config folders into it, so the tests share no files. The
 * tests then plant entries with write, call Autostart::setEnabled, and read the outcome back
 * through DesktopEntry or a folder listing.
 */
#include "platform/desktopentry.h"
#include "support/throwawayfolders.h"
#include "ui/autostart.h"

#include <QtTest>

// Starting at login against a config home and a system config folder of the test's own.
class Test_autostart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onWritesAnAgentEntry();
    void offRemovesEveryEntryWeMade();
    void offMasksASystemWideEntry();
    void unwritableFolderFails();

private:
    // Lies under etc-xdg, the folder init names in XDG_CONFIG_DIRS; the two must stay in step or
    // the planted entry would not be found.
    QString systemEntry() const { return m_root->filePath(QStringLiteral("etc-xdg/autostart/com.mendrel.Tolvaran.desktop")); }
    void write(const QString &path, const QByteArray &content);

    // Replacing it in init deletes the previous test's folder with everything in it.
    std::unique_ptr<QTemporaryDir> m_root;
};

void Test_autostart::write(const QString &path, const QByteArray &content)
{
    // A failed check in here leaves this helper, not the calling test, which runs on but is still
    // reported as failed.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

void Test_autostart::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    useThrowawayFolders(*m_root);
    // useThrowawayFolders leaves this variable alone, so without this line the machine's own
    // system entries could decide isEnabled.
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root->filePath(QStringLiteral("etc-xdg"))));
}

void Test_autostart::onWritesAnAgentEntry()
{
    QVERIFY(!Autostart::isEnabled());
    const QString program = QStringLiteral("/opt/My Apps/tolvaran");
    const Autostart::Result result = Autostart::setEnabled(true, program);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(Autostart::isEnabled());

    const std::optional<DesktopEntry> entry = DesktopEntry::fromFile(Autostart::userEntryPath());
    QVERIFY(entry);
    QCOMPARE(entry->type(), QStringLiteral("Application"));
    // A path with a blank is one argument of the command line.
    const QList<QStringList> lines = entry->commandLines({});
    QCOMPARE(lines, (QList<QStringList> {{program, QStringLiteral("--agent")}}));
}

void Test_autostart::offRemovesEveryEntryWeMade()
{
    QVERIFY(Autostart::setEnabled(true, QStringLiteral("/usr/bin/tolvaran")).ok);
    // An older entry of ours under another name, and someone else's.
    const QString folder = QFileInfo(Autostart::userEntryPath()).path();
    // Has a file name setEnabled did not choose, so it can be recognised by its content, which
    // other.desktop lacks.
    write(folder + QStringLiteral("/tolvaran-old.desktop"),
          "[Desktop Entry]\nType=Application\nExec=tolvaran --agent\nX-Tolvaran-Autostart=true\n");
    write(folder + QStringLiteral("/other.desktop"), "[Desktop Entry]\nType=Application\nExec=other\n");
    QVERIFY(Autostart::isEnabled());

    QVERIFY(Autostart::setEnabled(false, QStringLiteral("/usr/bin/tolvaran")).ok);
    QVERIFY(!Autostart::isEnabled());
    // Compares the whole listing: both entries of ours must be gone and no mask left behind, as no
    // system-wide entry calls for one.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList {QStringLiteral("other.desktop")});
}

void Test_autostart::offMasksASystemWideEntry()
{
    write(systemEntry(), "[Desktop Entry]\nType=Application\nExec=tolvaran --agent\n");
    QVERIFY(Autostart::isEnabled());

    QVERIFY(Autostart::setEnabled(false, QStringLiteral("/usr/bin/tolvaran")).ok);
    QVERIFY(!Autostart::isEnabled());
    QVERIFY(QFile::exists(systemEntry()));
    // The system's file stays, so switching off shows as an entry in the user's folder that is
    // marked hidden.
    const std::optional<DesktopEntry> mask = DesktopEntry::fromFile(Autostart::userEntryPath());
    QVERIFY(mask && mask->hidden());

    // On again replaces the mask.
    QVERIFY(Autostart::setEnabled(true, QStringLiteral("/usr/bin/tolvaran")).ok);
    QVERIFY(Autostart::isEnabled());
}

void Test_autostart::unwritableFolderFails()
{
    // A file where the folder should be stops the write whoever runs the test, root included.
    const QString folder = QFileInfo(Autostart::userEntryPath()).path();
    // Creates the parent folders and then a plain file under the folder's own name.
    write(folder, "not a folder");
    const Autostart::Result result = Autostart::setEnabled(true, QStringLiteral("/usr/bin/tolvaran"));
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(folder), qPrintable(result.error));
    QVERIFY(!Autostart::isEnabled());
}

QTEST_MAIN(Test_autostart)
#include "tst_autostart.moc"
