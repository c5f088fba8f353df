/*
 * Checks the project's descriptive files against the version set at build time, the pictures in
 * the source tree and one shared application name. It reads the source folder directly, so nothing
 * has to be installed first. One parser turns the metainfo into a plain record, which is read
 * afresh wherever it is needed, so the tests share no state and can run in any order. Two of the
 * checks are data-driven: a data function collects the values and its partner judges them row by
 * row.
 */
#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>
#include <QtTest>

using namespace Qt::StringLiterals;

// The files that describe the program to the desktop and to package managers agree with the project
// (its version) and with what ships (the screenshots).
namespace {

const QString source = QStringLiteral(TOLVARAN_SOURCE_DIR);

// A file that cannot be opened reads as empty, so callers notice it through a failed match, a
// parse error or an empty value.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Screenshot {
    QString url;
    QSize size;
};

struct Metainfo {
    QString id;
    QString launchable;
    QString newestRelease;
    QList<Screenshot> screenshots;
    QString error;
};

// Elements are matched by name at any depth: a later id or launchable replaces an earlier one,
// while only the first release with a version counts.
Metainfo readMetainfo()
{
    Metainfo info;
    QXmlStreamReader xml(readFile(source + u"/resources/com.mendrel.Tolvaran.metainfo.xml"_s));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == u"id") {
            info.id = xml.readElementText();
        } else if (name == u"launchable") {
            info.launchable = xml.readElementText();
        } else if (name == u"release" && info.newestRelease.isEmpty()) {
            // Releases are listed newest first.
            info.newestRelease = xml.attributes().value(u"version"_s).toString();
        } else if (name == u"image") {
            // The attributes are taken first because readElementText() moves the reader on to the
            // closing tag. A missing width or height becomes 0.
            const QSize size(xml.attributes().value(u"width"_s).toInt(), xml.attributes().value(u"height"_s).toInt());
            info.screenshots.append({xml.readElementText(), size});
        }
    }
    if (xml.hasError())
        info.error = xml.errorString();
    return info;
}

} // namespace

class Test_metadata : public QObject
{
    Q_OBJECT

private slots:
    void versionsAgree_data();
    void versionsAgree();
    void screenshotsShip_data();
    void screenshotsShip();
    void theDesktopKnowsOneName();
};

void Test_metadata::versionsAgree_data()
{
    QTest::addColumn<QString>("version");
    const Metainfo metainfo = readMetainfo();
    QVERIFY2(metainfo.error.isEmpty(), qPrintable(metainfo.error));
    QTest::newRow("newest release of the metainfo") << metainfo.newestRelease;
    // Without the multiline option ^ matches only at the start of the file, so "tolvaran (1.2.3)
    // unstable" on the first line gives 1.2.3. No match gives an empty version.
    const QRegularExpression changelogEntry(u"^tolvaran \\(([^)]+)\\)"_s);
    QTest::newRow("newest entry of the package's changelog")
        << changelogEntry.match(QString::fromUtf8(readFile(source + u"/packaging/debian/changelog"_s))).captured(1);
    const QRegularExpression bundleVersion(u"<key>CFBundleShortVersionString</key>\\s*<string>([^<]*)</string>"_s);
    QTest::newRow("information file")
        << bundleVersion.match(QString::fromUtf8(readFile(source + u"/resources/Info.plist"_s))).captured(1);
}

void Test_metadata::versionsAgree()
{
    QFETCH(QString, version);
    QCOMPARE(version, QStringLiteral(TOLVARAN_VERSION));
}

void Test_metadata::screenshotsShip_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QSize>("size");
    const Metainfo metainfo = readMetainfo();
    // An empty list would add no rows, leaving no picture to compare.
    QVERIFY(!metainfo.screenshots.isEmpty());
    for (const Screenshot &screenshot : metainfo.screenshots)
        QTest::newRow(qPrintable(screenshot.url)) << screenshot.url << screenshot.size;
}

// Each screenshot address names a picture of resources/screenshots/ (where they are published
// from), of the size the metainfo gives.
void Test_metadata::screenshotsShip()
{
    QFETCH(QString, url);
    QFETCH(QSize, size);
    const QUrl address(url);
    QCOMPARE(address.scheme(), u"https"_s);
    // Only the last part of the address counts: a path ending in shots/main.png looks for
    // main.png.
    const QString file = source + u"/resources/screenshots/"_s + address.fileName();
    QImageReader picture(file);
    QVERIFY2(picture.canRead(), qPrintable(file + u": "_s + picture.errorString()));
    QCOMPARE(picture.size(), size);
}

// The bus starts the program by its desktop entry's name, so the metainfo, the entry and the bus
// name must be one.
void Test_metadata::theDesktopKnowsOneName()
{
    const Metainfo metainfo = readMetainfo();
    QCOMPARE(metainfo.id, u"com.mendrel.Tolvaran"_s);
    QCOMPARE(metainfo.launchable, metainfo.id + u".desktop"_s);
    QVERIFY(QFile::exists(source + u"/resources/"_s + metainfo.launchable));
    // The line breaks on both sides make this match a whole line, so a longer name that merely
    // starts with the id does not pass.
    QVERIFY(readFile(source + u"/resources/com.mendrel.Tolvaran.service"_s).contains("\nName=" + metainfo.id.toUtf8() + '\n'));
}

QTEST_GUILESS_MAIN(Test_metadata)
#include "tst_metadata.moc"
