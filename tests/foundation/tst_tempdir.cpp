/*
 * Checks how the private temporary folder is chosen and how temporary file names are made in it.
 * The choice depends on XDG_RUNTIME_DIR and TMPDIR, so init() resets both before each test, and a
 * test then prepares the folder, link or owner it needs before asking for the choice. Results are
 * checked on disk by type, mode and owner.
 */
#include <QtTest>

#include "foundation/tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat so that a symbolic link is reported as a link, not as its target. If the call fails,
// the zeroed result stands and S_ISDIR is false for it.
struct stat statOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

} // namespace

class Test_tempdir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void runtimeFolderFirst();
    void fallsBackToTmpdir();
    void loosePermissionsAreTightened();
    void plantedLinkIsNotFollowed();
    void foreignFolderIsNotUsed();
    void namesNeverRepeat();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The TMPDIR value from before the first test, kept because init() overwrites the variable
    // each time.
    QByteArray m_systemTmp;
};

void Test_tempdir::initTestCase()
{
    m_systemTmp = qgetenv("TMPDIR");
}

void Test_tempdir::init()
{
    // Each test gets a fresh folder as $TMPDIR, made beside (not inside) the previous one.
    m_dir.reset();
    // QTemporaryDir places itself under TMPDIR, which from the second test on still names the
    // folder just deleted, so the old value must be back before the next one is made.
    qputenv("TMPDIR", m_systemTmp);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(m_dir->path()));
}

void Test_tempdir::runtimeFolderFirst()
{
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("runtime"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("runtime"))));
    const QString chosen = choose_private_temp_dir();
    QCOMPARE(chosen, m_dir->filePath(QStringLiteral("runtime/tolvaran")));
    const struct stat info = statOf(chosen);
    QVERIFY(S_ISDIR(info.st_mode));
    // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode must be exactly
    // 0700.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    QCOMPARE(info.st_uid, ::geteuid());
}

void Test_tempdir::fallsBackToTmpdir()
{
    // The variable is set but its folder was never created, so the choice must move on to TMPDIR.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("no-such-runtime"))));
    const QString expected = m_dir->filePath(QStringLiteral("tolvaran-%1").arg(::geteuid()));
    QCOMPARE(choose_private_temp_dir(), expected);
    QCOMPARE(statOf(expected).st_mode & 07777, mode_t(0700));
}

void Test_tempdir::loosePermissionsAreTightened()
{
    const QString expected = m_dir->filePath(QStringLiteral("tolvaran-%1").arg(::geteuid()));
    QVERIFY(QDir().mkpath(expected));
    // Set explicitly because the mode mkpath gives depends on the umask.
    QCOMPARE(::chmod(QFile::encodeName(expected).constData(), 0777), 0);
    QCOMPARE(choose_private_temp_dir(), expected);
    QCOMPARE(statOf(expected).st_mode & 07777, mode_t(0700));
}

void Test_tempdir::plantedLinkIsNotFollowed()
{
    const QString usual = m_dir->filePath(QStringLiteral("tolvaran-%1").arg(::geteuid()));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("bait"))));
    // The link leads to a folder this user owns, so a check that followed it would find nothing
    // wrong.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("bait")), usual));

    // Must come before the call that warns; QtTest also fails the test if the expected warning
    // never arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not ours, using .* as temporary folder$")));
    const QString chosen = choose_private_temp_dir();
    QVERIFY(chosen.startsWith(usual + QStringLiteral("-")));
    const struct stat info = statOf(chosen);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    // An empty target shows that nothing was created through the link.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("bait"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void Test_tempdir::foreignFolderIsNotUsed()
{
    if (::geteuid() != 0)
        QSKIP("needs root to make a folder owned by another account");
    const QString usual = m_dir->filePath(QStringLiteral("tolvaran-%1").arg(::geteuid()));
    QVERIFY(QDir().mkpath(usual));
    QCOMPARE(::chown(QFile::encodeName(usual).constData(), 65534, 65534), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not ours, using .* as temporary folder$")));
    const QString chosen = choose_private_temp_dir();
    QVERIFY(chosen.startsWith(usual + QStringLiteral("-")));
    QCOMPARE(statOf(chosen).st_uid, ::geteuid());
}

void Test_tempdir::namesNeverRepeat()
{
    QSet<QString> seen;
    const QRegularExpression form(QStringLiteral("^\\d+\\.tmp$"));
    // No file is created in this loop, so looking at the disk alone could not keep the names
    // apart.
    for (int i = 0; i < 2000; ++i) {
        const QString path = mk_temp();
        QVERIFY(path.startsWith(private_temp_dir() + QStringLiteral("/")));
        QVERIFY(form.match(QFileInfo(path).fileName()).hasMatch());
        QVERIFY(!seen.contains(path));
        seen.insert(path);
    }

    // A name that is taken on disk is skipped.
    const QString next = mk_temp();
    // Takes the number out of the name, so that the file created next can occupy the one after it:
    // if this name is 1000.tmp, 1001.tmp is taken and the next call must return some other, unused
    // name.
    const qint64 stamp = QFileInfo(next).completeBaseName().toLongLong();
    QFile blocker(private_temp_dir() + QStringLiteral("/%1.tmp").arg(stamp + 1));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    const QString after = mk_temp();
    QVERIFY(after != blocker.fileName());
    QVERIFY(!QFile::exists(after));
}

QTEST_GUILESS_MAIN(Test_tempdir)
#include "tst_tempdir.moc"
