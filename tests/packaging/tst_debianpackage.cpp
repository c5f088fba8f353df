#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// The Debian package cpack makes: what it depends on, its files with their owners and modes, its
// maintainer scripts, and what lintian says of it.
namespace {

// Runs a program to its end: its exit status (-1 when it did not end), and what it printed.
int run(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(300000);
    *output = process.readAll();
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The package names of a relation field ("a (>= 1), b | c" gives a, b, c).
QStringList relationNames(const QString &field)
{
    QStringList names;
    for (const QString &alternatives : field.split(u',', Qt::SkipEmptyParts)) {
        for (const QString &relation : alternatives.split(u'|', Qt::SkipEmptyParts))
            names << relation.trimmed().section(u' ', 0, 0).section(u':', 0, 0);
    }
    return names;
}

struct Entry {
    QString permissions;
    QString owner;
    QString linkTarget;
};

// The entries of a `tar tv` listing by path (without the leading "./").
QHash<QString, Entry> entries(const QByteArray &listing)
{
    static const QRegularExpression line(u"^(\\S+) (\\S+)\\s+\\d+ \\S+ \\S+ \\./(.*?)(?: -> (.*))?$"_s);
    QHash<QString, Entry> result;
    for (const QString &text : QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            result.insert(match.captured(3), {match.captured(1), match.captured(2), match.captured(4)});
    }
    return result;
}

} // namespace

class Test_debianpackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlFields_data();
    void controlFields();
    void relations_data();
    void relations();
    void files_data();
    void files();
    void everythingIsRootsBelowUsr();
    void maintainerScripts_data();
    void maintainerScripts();
    void lintianFindsNothing();
    void theProgramsAreHardened();

private:
    QString field(const QString &name) const;

    QString m_package;
    QHash<QString, Entry> m_files;
    QHash<QString, Entry> m_control;
    QTemporaryDir m_controlDir;
};

void Test_debianpackage::initTestCase()
{
    const QDir folder(QStringLiteral(TOLVARAN_PACKAGE_DIR));
    const QStringList packages = folder.entryList({u"tolvaran_*.deb"_s}, QDir::Files);
    QCOMPARE(packages.size(), qsizetype(1));
    m_package = folder.filePath(packages.first());
    QByteArray listing;
    QCOMPARE(run(u"dpkg-deb"_s, {u"--contents"_s, m_package}, &listing), 0);
    m_files = entries(listing);
    QVERIFY(!m_files.isEmpty());
    QByteArray control;
    QCOMPARE(run(u"sh"_s, {u"-c"_s, u"dpkg-deb --ctrl-tarfile \"$1\" | tar tvf -"_s, u"sh"_s, m_package}, &control), 0);
    m_control = entries(control);
    QVERIFY(m_controlDir.isValid());
    QCOMPARE(run(u"dpkg-deb"_s, {u"--control"_s, m_package, m_controlDir.path()}, &control), 0);
}

QString Test_debianpackage::field(const QString &name) const
{
    QByteArray value;
    run(u"dpkg-deb"_s, {u"--field"_s, m_package, name}, &value);
    return QString::fromUtf8(value).trimmed();
}

void Test_debianpackage::controlFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QByteArray architecture;
    run(u"dpkg"_s, {u"--print-architecture"_s}, &architecture);
    QTest::newRow("Package") << u"Package"_s << u"tolvaran"_s;
    QTest::newRow("Version") << u"Version"_s << QStringLiteral(TOLVARAN_VERSION);
    QTest::newRow("Architecture") << u"Architecture"_s << QString::fromUtf8(architecture).trimmed();
    QTest::newRow("Section") << u"Section"_s << u"utils"_s;
}

void Test_debianpackage::controlFields()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QCOMPARE(field(name), value);
}

void Test_debianpackage::relations_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("package");
    // What the program, the backend and the shipped workflows run, and the Qt plug-ins no library
    // names.
    for (const char *program : {"ghostscript", "qpdf", "poppler-utils", "cups-daemon", "cups-client", "cups-filters",
                                "xdg-utils", "qt6-qpa-plugins", "libqt6sql6-sqlite"})
        QTest::addRow("Depends %s", program) << u"Depends"_s << QString::fromLatin1(program);
    // Found from the built binaries: the program, the web-capture module (and the browser engine's
    // helper process its library brings) and the backend.
    for (const char *library : {"libqt6core6", "libqt6widgets6", "libqpdf29", "libqt6webenginewidgets6",
                                "libqt6webenginecore6-bin", "libdbus-1-3"})
        QTest::addRow("Depends %s", library) << u"Depends"_s << QString::fromLatin1(library);
    for (const char *program : {"avahi-daemon", "pkexec", "gnome-screenshot", "grim"})
        QTest::addRow("Recommends %s", program) << u"Recommends"_s << QString::fromLatin1(program);
}

void Test_debianpackage::relations()
{
    QFETCH(QString, field);
    QFETCH(QString, package);
    const QString value = this->field(field);
    QVERIFY2(relationNames(value).contains(package), qPrintable(field + u": "_s + value));
}

void Test_debianpackage::files_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("permissions");
    QTest::addColumn<QString>("linkTarget");
    QTest::newRow("program") << u"usr/bin/tolvaran"_s << u"-rwxr-xr-x"_s << QString();
    // CUPS runs a backend as root (to write the job as the user who printed) only when it is
    // root's and mode 0700.
    QTest::newRow("backend") << u"usr/lib/cups/backend/tolvaran"_s << u"-rwx------"_s << QString();
    QTest::newRow("PPD") << u"usr/share/ppd/tolvaran/tolvaran.ppd"_s << u"-rw-r--r--"_s << QString();
    QTest::newRow("installer's backend") << u"usr/share/tolvaran/backend/tolvaran-backend"_s << u"lrwxrwxrwx"_s
                                         << u"../../../lib/cups/backend/tolvaran"_s;
    QTest::newRow("installer") << u"usr/share/tolvaran/backend/install.sh"_s << u"-rwxr-xr-x"_s << QString();
    QTest::newRow("bus service") << u"usr/share/dbus-1/services/com.mendrel.Tolvaran.service"_s << u"-rw-r--r--"_s
                                 << QString();
    QTest::newRow("desktop entry") << u"usr/share/applications/com.mendrel.Tolvaran.desktop"_s << u"-rw-r--r--"_s
                                   << QString();
    QTest::newRow("metainfo") << u"usr/share/metainfo/com.mendrel.Tolvaran.metainfo.xml"_s << u"-rw-r--r--"_s
                              << QString();
    QTest::newRow("copyright") << u"usr/share/doc/tolvaran/copyright"_s << u"-rw-r--r--"_s << QString();
    QTest::newRow("lintian overrides") << u"usr/share/lintian/overrides/tolvaran"_s << u"-rw-r--r--"_s << QString();
}

void Test_debianpackage::files()
{
    QFETCH(QString, path);
    QFETCH(QString, permissions);
    QFETCH(QString, linkTarget);
    QVERIFY2(m_files.contains(path), "not in the package");
    const Entry entry = m_files.value(path);
    QCOMPARE(entry.permissions, permissions);
    QCOMPARE(entry.linkTarget, linkTarget);
}

// The system's own folders (/etc, /var) get what the package's set-up makes, not package files:
// the spool and the configuration outlive an upgrade and are the set-up's to keep.
void Test_debianpackage::everythingIsRootsBelowUsr()
{
    for (auto entry = m_files.cbegin(); entry != m_files.cend(); ++entry) {
        if (entry.key().isEmpty())
            continue;
        QVERIFY2(entry.key() == u"usr/"_s || entry.key().startsWith(u"usr/"_s), qPrintable(entry.key()));
        QVERIFY2(entry->owner == u"root/root"_s, qPrintable(entry.key() + u" belongs to "_s + entry->owner));
    }
}

void Test_debianpackage::maintainerScripts_data()
{
    QTest::addColumn<QString>("script");
    for (const char *script : {"postinst", "prerm", "postrm"})
        QTest::newRow(script) << QString::fromLatin1(script);
}

void Test_debianpackage::maintainerScripts()
{
    QFETCH(QString, script);
    QVERIFY2(m_control.contains(script), "not in the package");
    QCOMPARE(m_control.value(script).permissions, u"-rwxr-xr-x"_s);
    QByteArray output;
    QVERIFY2(run(u"sh"_s, {u"-n"_s, m_controlDir.filePath(script)}, &output) == 0, output.constData());
}

void Test_debianpackage::lintianFindsNothing()
{
    if (QStringLiteral(TOLVARAN_LINTIAN).isEmpty())
        QSKIP("lintian is not installed (scripts/setup.sh --test installs it)");
    QByteArray output;
    const int status = run(QStringLiteral(TOLVARAN_LINTIAN), {u"--fail-on"_s, u"error,warning"_s, m_package}, &output);
    QVERIFY2(status == 0, output.constData());
}

// Lintian reports a program built without Debian's hardening flags at its informational level only,
// which the check above lets pass. A build without the optimiser cannot fortify glibc's functions.
void Test_debianpackage::theProgramsAreHardened()
{
    if (QStringLiteral(TOLVARAN_LINTIAN).isEmpty())
        QSKIP("lintian is not installed (scripts/setup.sh --test installs it)");
    QStringList tags {u"hardening-no-bindnow"_s, u"hardening-no-pie"_s, u"hardening-no-relro"_s};
    if (TOLVARAN_PACKAGE_FORTIFIED)
        tags << u"hardening-no-fortify-functions"_s;
    QByteArray output;
    const int status = run(QStringLiteral(TOLVARAN_LINTIAN),
                           {u"--display-info"_s, u"--tags"_s, tags.join(u','), u"--fail-on"_s, u"info"_s, m_package},
                           &output);
    QVERIFY2(status == 0, output.constData());
}

QTEST_GUILESS_MAIN(Test_debianpackage)
#include "tst_debianpackage.moc"
