#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// What `cmake --install` puts where: every file where the XDG and Debian conventions want it, under
// whatever prefix is given, and nothing outside it (DESTDIR staging).
namespace {

const QStringList prefixes = {u"/usr"_s, u"/opt/tolvaran"_s};
const QString libDir = QStringLiteral(TOLVARAN_INSTALL_LIBDIR);

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? (status.st_mode & 07777) : mode_t(-1);
}

// What a link says, as written.
QString linkText(const QString &path)
{
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return length < 0 ? QString() : QFile::decodeName(QByteArray(text, int(length)));
}

// Runs a program to its end: its exit status (-1 when it did not end), and what it printed.
int run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(120000);
    *output = process.readAll();
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class Test_installlayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installedFiles_data();
    void installedFiles();
    void nothingOutsideThePrefix_data();
    void nothingOutsideThePrefix();
    void busStartsTheInstalledProgram_data();
    void busStartsTheInstalledProgram();
    void manualPageReads();
    void driverInstallerTakesTheInstalledFiles();

private:
    // The staging folder (DESTDIR) of a prefix, and what the install listed as installed.
    QString stage(const QString &prefix) const { return m_stages.filePath(prefix.mid(1).replace(u'/', u'_')); }
    QString installed(const QString &prefix, const QString &path) const { return stage(prefix) + prefix + u'/' + path; }

    QTemporaryDir m_stages;
    QHash<QString, QStringList> m_manifests;
};

void Test_installlayout::initTestCase()
{
    QVERIFY(m_stages.isValid());
    for (const QString &prefix : prefixes) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DESTDIR"_s, stage(prefix));
        QByteArray output;
        QCOMPARE(run(QStringLiteral(TOLVARAN_CMAKE), {u"--install"_s, QStringLiteral(TOLVARAN_BUILD_DIR), u"--prefix"_s, prefix},
                     environment, &output),
                 0);
        m_manifests[prefix] = QString::fromUtf8(readFile(QStringLiteral(TOLVARAN_BUILD_DIR "/install_manifest.txt")))
                                  .split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(!m_manifests[prefix].isEmpty(), output.constData());
    }
}

void Test_installlayout::installedFiles_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("path");
    // The mode of the file, -1 for a link (then "target" is where it must lead) or for something
    // that must not be there (then "target" is empty).
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("target");

    QList<std::tuple<QString, int, QString>> files = {
        {u"bin/tolvaran"_s, 0755, {}},
        {libDir + u"/tolvaran/libtolvaran_webengine.so"_s, 0644, {}},
        // CUPS runs the backend as root only when it is mode 0700; its folder is lib/ on every
        // architecture.
        {u"lib/cups/backend/tolvaran"_s, 0700, {}},
        {u"share/ppd/tolvaran/tolvaran.ppd"_s, 0644, {}},
        {u"share/tolvaran/backend/install.sh"_s, 0755, {}},
        {u"share/tolvaran/backend/uninstall.sh"_s, 0755, {}},
        {u"share/tolvaran/backend/tolvaran-backend"_s, -1, u"lib/cups/backend/tolvaran"_s},
        {u"share/tolvaran/backend/tolvaran.ppd"_s, -1, u"share/ppd/tolvaran/tolvaran.ppd"_s},
        {u"share/tolvaran/Info.plist"_s, 0644, {}},
        {u"share/tolvaran/asmacros"_s, 0755, {}},
        {u"share/tolvaran/run-privileged"_s, 0755, {}},
        {u"share/tolvaran/Packages/FastWebView.tolfilter"_s, 0644, {}},
        {u"share/tolvaran/Packages/SaveChecksum.tolplugin"_s, 0644, {}},
        {u"share/applications/com.mendrel.Tolvaran.desktop"_s, 0644, {}},
        {u"share/metainfo/com.mendrel.Tolvaran.metainfo.xml"_s, 0644, {}},
        {u"share/dbus-1/services/com.mendrel.Tolvaran.service"_s, 0644, {}},
        {u"share/dbus-1/interfaces/com.mendrel.Tolvaran.Scripting.xml"_s, 0644, {}},
        {u"share/dbus-1/interfaces/com.mendrel.Tolvaran.Setup.xml"_s, 0644, {}},
        {u"share/icons/hicolor/scalable/apps/com.mendrel.Tolvaran.svg"_s, 0644, {}},
        {u"share/man/man1/tolvaran.1.gz"_s, 0644, {}},
        {u"share/bash-completion/completions/tolvaran"_s, 0644, {}},
        {u"share/zsh/vendor-completions/_tolvaran"_s, 0644, {}},
        {u"share/doc/tolvaran/copyright"_s, 0644, {}},
        {u"share/doc/tolvaran/changelog.gz"_s, 0644, {}},
        {u"share/lintian/overrides/tolvaran"_s, 0644, {}},
        // Files with a place of their own are not copied among the resources as well.
        {u"share/tolvaran/screenshots"_s, -1, {}},
        {u"share/tolvaran/completions"_s, -1, {}},
        {u"share/tolvaran/com.mendrel.Tolvaran.metainfo.xml"_s, -1, {}},
        {u"share/tolvaran/Packages/FastWebView"_s, -1, {}},
        {u"share/tolvaran/tolvaran.1"_s, -1, {}},
    };
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        files.append({u"share/icons/hicolor/%1x%1/apps/com.mendrel.Tolvaran.png"_s.arg(side), 0644, {}});
    for (const QString &prefix : prefixes) {
        for (const auto &[path, mode, target] : files)
            QTest::addRow("%s/%s", qPrintable(prefix), qPrintable(path)) << prefix << path << mode << target;
    }
}

void Test_installlayout::installedFiles()
{
    QFETCH(QString, prefix);
    QFETCH(QString, path);
    QFETCH(int, mode);
    QFETCH(QString, target);
    const QFileInfo file(installed(prefix, path));
    if (mode == -1 && target.isEmpty()) {
        QVERIFY2(!file.exists() && !file.isSymLink(), "installed, but must not be");
        return;
    }
    if (mode == -1) {
        QVERIFY2(file.isSymLink(), "not a link");
        // Relative, so that it leads to the file of the same installation wherever it is staged.
        QVERIFY(QDir::isRelativePath(linkText(file.filePath())));
        QCOMPARE(QFileInfo(file.symLinkTarget()).canonicalFilePath(), QFileInfo(installed(prefix, target)).canonicalFilePath());
        QVERIFY(QFileInfo(installed(prefix, target)).isFile());
        return;
    }
    QVERIFY2(file.isFile() && !file.isSymLink(), "missing");
    QCOMPARE(modeOf(file.filePath()), mode_t(mode));
    QVERIFY2(m_manifests[prefix].contains(prefix + u'/' + path), "not in the install manifest");
}

void Test_installlayout::nothingOutsideThePrefix_data()
{
    QTest::addColumn<QString>("prefix");
    for (const QString &prefix : prefixes)
        QTest::newRow(qPrintable(prefix)) << prefix;
}

// Everything goes below the prefix: what the set-up of a system needs outside it (the shared spool,
// the backend's configuration, the queue) is made by the package's scripts or the driver installer.
void Test_installlayout::nothingOutsideThePrefix()
{
    QFETCH(QString, prefix);
    for (const QString &entry : m_manifests[prefix])
        QVERIFY2(entry.startsWith(prefix + u'/'), qPrintable(entry));
    QDirIterator walk(stage(prefix), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    const QString below = stage(prefix) + prefix;
    while (walk.hasNext()) {
        const QString path = walk.next();
        QVERIFY2(path == below || path.startsWith(below + u'/') || below.startsWith(path + u'/'), qPrintable(path));
    }
}

void Test_installlayout::busStartsTheInstalledProgram_data()
{
    nothingOutsideThePrefix_data();
}

void Test_installlayout::busStartsTheInstalledProgram()
{
    QFETCH(QString, prefix);
    const QByteArray service = readFile(installed(prefix, u"share/dbus-1/services/com.mendrel.Tolvaran.service"_s));
    QVERIFY2(service.contains("\nExec=" + prefix.toUtf8() + "/bin/tolvaran --started-by-bus\n"), service.constData());
}

void Test_installlayout::manualPageReads()
{
    QByteArray page;
    QCOMPARE(run(u"gzip"_s, {u"-d"_s, u"-c"_s, installed(prefixes.first(), u"share/man/man1/tolvaran.1.gz"_s)},
                 QProcessEnvironment::systemEnvironment(), &page),
             0);
    QCOMPARE(page, readFile(QStringLiteral(TOLVARAN_SOURCE_DIR "/resources/tolvaran.1")));
}

// The program's driver check runs the installed installer with no arguments: it finds the backend
// and the PPD beside itself, through the links, and puts copies where CUPS looks.
void Test_installlayout::driverInstallerTakesTheInstalledFiles()
{
    const QString prefix = prefixes.last();
    QTemporaryDir system;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DESTDIR"_s, system.path());
    QByteArray output;
    QCOMPARE(run(u"/bin/sh"_s, {installed(prefix, u"share/tolvaran/backend/install.sh"_s)}, environment, &output), 0);
    const QString backend = system.filePath(u"usr/lib/cups/backend/tolvaran"_s);
    QVERIFY2(QFileInfo(backend).isFile() && !QFileInfo(backend).isSymLink(), output.constData());
    QCOMPARE(readFile(backend), readFile(installed(prefix, u"lib/cups/backend/tolvaran"_s)));
    QCOMPARE(modeOf(backend), mode_t(0700));
    QCOMPARE(readFile(system.filePath(u"usr/share/ppd/tolvaran/tolvaran.ppd"_s)),
             readFile(QStringLiteral(TOLVARAN_SOURCE_DIR "/backend/tolvaran.ppd")));
}

QTEST_GUILESS_MAIN(Test_installlayout)
#include "tst_installlayout.moc"
