/*
 * Checks which picture a destination record shows: its own image if that can be decoded, otherwise
 * an icon found through its kind and config, otherwise a shipped picture or none. The environment
 * and the icon theme are set up once, before an icon is looked up, and each test then opens a
 * context and makes its own records. describe() turns a picture into a word, so rows and tests can
 * compare icons as text. Later tests cover how a large image is stored, and when a record
 * announces that its icon changed.
 */
#include "foundation/globalenv.h"
#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "store/sqlitestore.h"
#include "store/storedimage.h"
#include "support/throwawayfolders.h"

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUrl>
#include <QtTest>

// Destination icons against a desktop of the test's own: a data home with desktop entries, an icon
// theme whose icons tell apart by colour which one was chosen, and the icons we ship.
class Test_destinationicon : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void iconByKind_data();
    void iconByKind();
    void clearedImageBringsTheKindIconBack();
    void removedDesktopEntryGivesTheFallback();
    void hugeImageIsScaledBeforeItIsStored();
    void iconChangesAreAnnounced();

private:
    // Must stay the applications folder of the data home that the throwaway folders set up, or the
    // desktop entries written here would not be found.
    QString applications() const { return m_root.filePath(QStringLiteral("data/applications")); }
    void write(const QString &path, const QByteArray &content);
    // What the icon is: "null", "custom", a colour name of the test theme, or "shipped:<name>".
    QString describe(const QImage &icon) const;
    DestinationItem *newDestination();

    QTemporaryDir m_root;
    // init() opens it on the same file for each test. Nothing here saves it, and each test reads
    // only the records it made itself.
    std::unique_ptr<ManagedObjectContext> m_context;
};

namespace {

// The buffer has to be open for writing before save() gets it. PNG loses nothing, so a colour put
// in can later be compared for equality.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Eight bits for each channel, so the colour reads back from a pixel exactly as it was given.
QImage solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Must differ from the pure blue, green and red of the desktop's icons, since describe() tells
// pictures apart by colour alone.
const QColor customColour(0xff, 0xd0, 0x00);

// A file that cannot be read gives a null image, which describe() passes over.
QImage shipped(const QString &name)
{
    return QImage(f(QStringLiteral("${APP_RESOURCES}/icons/kinds/%1.png").arg(name)));
}

} // namespace

// The checks in here return from this function alone: after a failure the caller runs on, with the
// test already marked as failed.
void Test_destinationicon::write(const QString &path, const QByteArray &content)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    // Truncating matters because init() writes the same dropbox.desktop again for each test.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

void Test_destinationicon::initTestCase()
{
    QVERIFY(m_root.isValid());
    useThrowawayFolders(m_root);
    // Replaces the system's data folders, so applications installed on the machine cannot be
    // found. The rows that expect no music player or book reader depend on it.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("sys"))));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(QStringLiteral("etc-xdg"))));
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("sys"))));
    // The MIME database (folders are inode/directory) lives in the data folders too.
    QFile::link(QStringLiteral("/usr/share/mime"), m_root.filePath(QStringLiteral("sys/mime")));

    const QString theme = m_root.filePath(QStringLiteral("themes/probe"));
    // The theme loader searches only the folders that index.theme lists under Directories, so an
    // icon put in another folder would not be found.
    write(theme + QStringLiteral("/index.theme"),
          "[Icon Theme]\nName=Probe\nDirectories=128/places,128/apps\n\n"
          "[128/places]\nSize=128\nType=Fixed\n\n[128/apps]\nSize=128\nType=Fixed\n");
    // QImage::save() makes no folders, so they have to exist first.
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/128/places")) && QDir().mkpath(theme + QStringLiteral("/128/apps")));
    QVERIFY(solid({128, 128}, Qt::blue).save(theme + QStringLiteral("/128/places/folder.png")));
    QVERIFY(solid({128, 128}, Qt::green).save(theme + QStringLiteral("/128/apps/dropbox.png")));
    // This replaces the list of search paths, so the name set next is looked up among the test's
    // own themes and not among the desktop's.
    QIcon::setThemeSearchPaths({m_root.filePath(QStringLiteral("themes"))});
    QIcon::setThemeName(QStringLiteral("probe"));

    // The entry names its picture by absolute path, so this icon comes from a file and not from
    // the theme. It is also the one entry that claims application/pdf, and the rows expect
    // com.apple.Preview to lead to it.
    const QString viewerIcon = m_root.filePath(QStringLiteral("pictures/viewer.png"));
    QVERIFY(QDir().mkpath(QFileInfo(viewerIcon).path()));
    QVERIFY(solid({64, 64}, Qt::red).save(viewerIcon));
    write(applications() + QStringLiteral("/pdfviewer.desktop"),
          "[Desktop Entry]\nType=Application\nName=PDF Viewer\nExec=true %U\nMimeType=application/pdf;\nIcon="
              + QFile::encodeName(viewerIcon) + "\n");
    // Only "existing" is made. The row for a folder not made yet needs its path to stay absent.
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("folders/existing"))));
}

void Test_destinationicon::init()
{
    // The sync client is there unless a test removes it.
    write(applications() + QStringLiteral("/dropbox.desktop"),
          "[Desktop Entry]\nType=Application\nName=Dropbox\nExec=true\nIcon=dropbox\n");
    m_context = std::make_unique<ManagedObjectContext>(
        ManagedObjectModel::destinations(),
        std::make_unique<SqliteStore>(m_root.filePath(QStringLiteral("t.internalbd"))));
    QVERIFY(m_context->hasStore());
}

void Test_destinationicon::cleanup()
{
    m_context.reset();
}

DestinationItem *Test_destinationicon::newDestination()
{
    return qobject_cast<DestinationItem *>(insertNewEntity(m_context.get(), DestinationItem::entityName()));
}

// Shipped pictures are compared whole and come first, since the colour at their centre could be
// anything. The others are flat, so one pixel is enough and scaling does not matter: a 40 by 30
// image is read at (20, 15). An unknown colour is returned by its name, which then shows in the
// failure message.
QString Test_destinationicon::describe(const QImage &icon) const
{
    if (icon.isNull())
        return QStringLiteral("null");
    for (const char *name : {"workflow", "syncfolder", "music", "books", "readingdevice", "mail", "printer"}) {
        const QImage candidate = shipped(QString::fromLatin1(name));
        if (!candidate.isNull() && icon == candidate)
            return QStringLiteral("shipped:") + QString::fromLatin1(name);
    }
    const QColor centre = icon.pixelColor(icon.width() / 2, icon.height() / 2);
    if (centre == customColour)
        return QStringLiteral("custom");
    if (centre == Qt::blue)
        return QStringLiteral("folder");
    if (centre == Qt::green)
        return QStringLiteral("dropbox");
    if (centre == Qt::red)
        return QStringLiteral("pdfviewer");
    return QStringLiteral("unrecognised ") + centre.name();
}

void Test_destinationicon::iconByKind_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariantMap>("config");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("expected");

    // Not square and well below the limit for stored images, so no scaling is involved in these
    // rows.
    const QByteArray custom = png(solid({40, 30}, customColour));
    // output_dir is written as a file URL, the form in which records hold it.
    const QString existing = QUrl::fromLocalFile(m_root.filePath(QStringLiteral("folders/existing/"))).toString();
    const QString missing = QUrl::fromLocalFile(m_root.filePath(QStringLiteral("folders/not-made-yet/"))).toString();
    const QVariantMap preview {{QStringLiteral("appid"), QStringLiteral("com.apple.Preview")}};

    // The record's own image goes before its kind, even where the kind would find an application
    // or is not known at all.
    QTest::newRow("image wins over an application") << "O" << preview << custom << "custom";
    QTest::newRow("image wins over an unknown kind") << "Z" << QVariantMap() << custom << "custom";
    QTest::newRow("folder") << "F" << QVariantMap {{QStringLiteral("output_dir"), existing}} << QByteArray() << "folder";
    QTest::newRow("folder not made yet") << "F" << QVariantMap {{QStringLiteral("output_dir"), missing}} << QByteArray() << "folder";
    QTest::newRow("F without output_dir") << "F" << QVariantMap() << QByteArray() << "folder";
    QTest::newRow("application through the alias table") << "O" << preview << QByteArray() << "pdfviewer";
    QTest::newRow("application by desktop-file id")
        << "O" << QVariantMap {{QStringLiteral("appid"), QStringLiteral("pdfviewer.desktop")}} << QByteArray() << "pdfviewer";
    // An application has no shipped picture to fall back on, so without an appid, or with one that
    // leads nowhere, the icon is null.
    QTest::newRow("O without appid") << "O" << QVariantMap() << QByteArray() << "null";
    QTest::newRow("O of no installed application")
        << "O" << QVariantMap {{QStringLiteral("appid"), QStringLiteral("org.example.Gone")}} << QByteArray() << "null";
    // The client is the dropbox.desktop that init() writes. Music and books have no such entry
    // here and fall back to their shipped pictures.
    QTest::newRow("synchronised folder, client installed") << "D" << QVariantMap() << QByteArray() << "dropbox";
    QTest::newRow("music, no player installed") << "I" << QVariantMap() << QByteArray() << "shipped:music";
    QTest::newRow("books, no reader installed") << "B" << QVariantMap() << QByteArray() << "shipped:books";
    QTest::newRow("workflow") << "X" << QVariantMap() << QByteArray() << "shipped:workflow";
    QTest::newRow("reading device") << "K" << QVariantMap() << QByteArray() << "shipped:readingdevice";
    QTest::newRow("e-mail") << "M" << QVariantMap() << QByteArray() << "shipped:mail";
    QTest::newRow("print on") << "P" << QVariantMap() << QByteArray() << "shipped:printer";
    QTest::newRow("unknown kind") << "Z" << QVariantMap() << QByteArray() << "null";
    QTest::newRow("no kind") << "" << QVariantMap() << QByteArray() << "null";
    // Bytes that cannot be decoded count as no image, so they must not hide the icon of the kind.
    QTest::newRow("bytes that are no image") << "K" << QVariantMap() << QByteArray("GIF89a broken") << "shipped:readingdevice";
    // A PNG starts with an 8 byte signature and a 25 byte header chunk, 33 in all. Cut at 40, the
    // size can still be read but no pixel can, so knowing the size must not be taken for having an
    // image.
    QTest::newRow("a truncated PNG") << "X" << QVariantMap() << custom.left(40) << "shipped:workflow";
}

void Test_destinationicon::iconByKind()
{
    QFETCH(QString, type);
    QFETCH(QVariantMap, config);
    QFETCH(QByteArray, image);
    QFETCH(QString, expected);

    DestinationItem *record = newDestination();
    record->setType(type);
    record->setConfig(config);
    record->setImage(image);
    QCOMPARE(describe(record->icon()), expected);
}

// Clearing the image is an undo step of its own: one undo brings the image back and leaves the
// kind alone. The icon is read after each step, so a picture kept from an earlier read would fail.
void Test_destinationicon::clearedImageBringsTheKindIconBack()
{
    DestinationItem *record = newDestination();
    record->setType(QStringLiteral("K"));
    record->setImage(png(solid({16, 16}, customColour)));
    QCOMPARE(describe(record->icon()), QStringLiteral("custom"));
    record->setImage({});
    QCOMPARE(describe(record->icon()), QStringLiteral("shipped:readingdevice"));
    m_context->undoManager()->undo();
    QCOMPARE(describe(record->icon()), QStringLiteral("custom"));
}

// Both icons are read once while their entries exist, then again after the files are gone. The
// second read must notice this: the application ends with no icon, the synchronised folder with
// its shipped one. init() writes dropbox.desktop again for the next test.
void Test_destinationicon::removedDesktopEntryGivesTheFallback()
{
    const QString entry = applications() + QStringLiteral("/gone-soon.desktop");
    write(entry, "[Desktop Entry]\nType=Application\nName=Soon gone\nExec=true\nIcon=dropbox\n");
    DestinationItem *application = newDestination();
    application->setType(QStringLiteral("O"));
    application->setConfig({{QStringLiteral("appid"), QStringLiteral("gone-soon.desktop")}});
    DestinationItem *sync = newDestination();
    sync->setType(QStringLiteral("D"));
    QCOMPARE(describe(application->icon()), QStringLiteral("dropbox"));
    QCOMPARE(describe(sync->icon()), QStringLiteral("dropbox"));

    QVERIFY(QFile::remove(entry));
    QVERIFY(QFile::remove(applications() + QStringLiteral("/dropbox.desktop")));
    QCOMPARE(describe(application->icon()), QStringLiteral("null"));
    QCOMPARE(describe(sync->icon()), QStringLiteral("shipped:syncfolder"));
}

void Test_destinationicon::hugeImageIsScaledBeforeItIsStored()
{
    // A format the decoder scales while it reads: the full picture is never held.
    QImage huge(10000, 10000, QImage::Format_Grayscale8);
    // At one byte for each pixel this picture takes 100 million bytes.
    huge.fill(200);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(huge.save(&buffer, "JPEG"));
    // Encoded while the full picture is still there; the next line then releases its memory before
    // the record starts to work.
    const QByteArray hugePng = png(huge);
    huge = QImage();

    DestinationItem *record = newDestination();
    record->setType(QStringLiteral("K"));
    record->setImage(jpeg);
    // The image went in as JPEG and is kept as PNG, as the signature shows.
    QVERIFY(record->image().startsWith("\x89PNG"));
    // The source is square, so both sides come down to the limit.
    QCOMPARE(QImage::fromData(record->image()).size(), QSize(maxStoredImageSide, maxStoredImageSide));
    QCOMPARE(record->icon().size(), QSize(maxStoredImageSide, maxStoredImageSide));

    // A wide image keeps its shape.
    record->setValueForKey(solid({2048, 512}, customColour), QStringLiteral("image"));
    // 2048 by 512 is four to one. With 128 as the short side the long one is 512, so both were
    // divided by four. This image also went in as a QImage by key and not as encoded bytes, so
    // that way in has to scale and encode too.
    QCOMPARE(QImage::fromData(record->image()).size(), QSize(maxStoredImageSide, 128));
    QCOMPARE(describe(record->icon()), QStringLiteral("custom"));

    // One the decoder cannot hold is refused: the icon the record had stays.
    const QByteArray before = record->image();
    record->setImage(hugePng);
    QCOMPARE(record->image(), before);
    QCOMPARE(describe(record->icon()), QStringLiteral("custom"));
}

// The counts below are running totals, so each step must announce exactly once or not at all. The
// spy is attached after the type and the first config are set, which keeps those out of the count.
void Test_destinationicon::iconChangesAreAnnounced()
{
    DestinationItem *record = newDestination();
    record->setType(QStringLiteral("O"));
    record->setConfig({{QStringLiteral("appid"), QStringLiteral("com.apple.Preview")}});
    QSignalSpy announced(record, &DestinationItem::iconChanged);
    QCOMPARE(describe(record->icon()), QStringLiteral("pdfviewer"));

    // Changing one key inside the config must announce the change just as replacing the whole
    // config would.
    record->setValueForKeyPath(QStringLiteral("org.example.Other"), QStringLiteral("config.appid"));
    QCOMPARE(announced.size(), 1);
    QCOMPARE(describe(record->icon()), QStringLiteral("null"));

    // Settings the icon does not depend on change nothing it shows.
    record->setValueForKeyPath(QStringLiteral("Someone"), QStringLiteral("config.author_name"));
    QCOMPARE(announced.size(), 1);

    record->setImage(png(solid({8, 8}, customColour)));
    QCOMPARE(announced.size(), 2);
    // Announced although the custom image still covers the icon of the kind: the change of type is
    // enough, whether or not the picture differs.
    record->setType(QStringLiteral("K"));
    QCOMPARE(announced.size(), 3);
    record->setImage({});
    QCOMPARE(announced.size(), 4);
    QCOMPARE(describe(record->icon()), QStringLiteral("shipped:readingdevice"));

    m_context->undoManager()->undo(); // the image comes back
    QCOMPARE(announced.size(), 5);
    QCOMPARE(describe(record->icon()), QStringLiteral("custom"));
}

QTEST_MAIN(Test_destinationicon)
#include "tst_destinationicon.moc"
