#include "store/destinationitem.h"

#include "foundation/globalenv.h"
#include "platform/applications.h"
#include "platform/desktopservices.h"
#include "store/storedimage.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QUrl>

namespace {

QVariant text(const QString &value)
{
    // A null string turns into an invalid variant, which empties the attribute. An empty but
    // non-null string passes through as a real text, although the getters give "" for both.
    return value.isNull() ? QVariant() : QVariant(value);
}

const QString imageKey = QStringLiteral("image");

// One of the icons we ship, read once.
QImage shippedIcon(const QString &name)
{
    // Shared by all items for the life of the program. A file that does not load is remembered as
    // a null image too, so it is not tried again.
    static QHash<QString, QImage> cache;
    auto found = cache.constFind(name);
    if (found == cache.constEnd())
        found = cache.insert(name, QImage(f(QStringLiteral("${APP_RESOURCES}/icons/kinds/%1.png").arg(name))));
    return *found;
}

QImage applicationOr(const QString &identifier, const QString &shipped)
{
    // The installed application's own icon wins; the shipped one stands in when the lookup gives a
    // null image.
    const QImage icon = app_icon(identifier);
    return icon.isNull() ? shippedIcon(shipped) : icon;
}

QImage folderIcon(const QVariantMap &config)
{
    // Without a usable output_dir this is already the Desktop, so the test below sees an absolute
    // path. The root folder stands in for a missing one because it exists on every system and is a
    // directory.
    const QString folder = DestinationItem::outputFolder(config);
    // A folder not made yet still shows as a folder; its name alone would make it a document.
    return file_icon(QFileInfo(folder).isDir() ? folder : QDir::rootPath());
}

} // namespace

DestinationItem::DestinationItem(const EntityDescription &entity, ManagedObjectContext *context)
    : ManagedObject(entity, context)
{
}

QString DestinationItem::recid() const { return valueForKey(QStringLiteral("recid")).toString(); }
void DestinationItem::setRecid(const QString &value) { setValueForKey(text(value), QStringLiteral("recid")); }

QString DestinationItem::name() const { return valueForKey(QStringLiteral("name")).toString(); }
void DestinationItem::setName(const QString &value) { setValueForKey(text(value), QStringLiteral("name")); }

QString DestinationItem::type() const { return valueForKey(QStringLiteral("type")).toString(); }
void DestinationItem::setType(const QString &value) { setValueForKey(text(value), QStringLiteral("type")); }

qint64 DestinationItem::order() const { return integer64ForKey(QStringLiteral("order")); }
void DestinationItem::setOrder(qint64 value) { setInteger64(value, QStringLiteral("order")); }

bool DestinationItem::in_menu() const { return boolForKey(QStringLiteral("in_menu")); }
void DestinationItem::setIn_menu(bool value) { setBool(value, QStringLiteral("in_menu")); }

bool DestinationItem::is_system() const { return boolForKey(QStringLiteral("is_system")); }
void DestinationItem::setIs_system(bool value) { setBool(value, QStringLiteral("is_system")); }

QString DestinationItem::name_pattern() const { return valueForKey(QStringLiteral("name_pattern")).toString(); }
void DestinationItem::setName_pattern(const QString &value) { setValueForKey(text(value), QStringLiteral("name_pattern")); }

bool DestinationItem::do_compress() const { return boolForKey(QStringLiteral("do_compress")); }
void DestinationItem::setDo_compress(bool value) { setBool(value, QStringLiteral("do_compress")); }

bool DestinationItem::do_overwrite() const { return boolForKey(QStringLiteral("do_overwrite")); }
void DestinationItem::setDo_overwrite(bool value) { setBool(value, QStringLiteral("do_overwrite")); }

QString DestinationItem::tranform() const { return valueForKey(QStringLiteral("tranform")).toString(); }
void DestinationItem::setTranform(const QString &value) { setValueForKey(text(value), QStringLiteral("tranform")); }

// The map is a copy: changing it does not touch the record. To alter one setting, read the map,
// change it and hand the whole map back to setConfig().
QVariantMap DestinationItem::config() const { return valueForKey(QStringLiteral("config")).toMap(); }
void DestinationItem::setConfig(const QVariantMap &value) { setValueForKey(QVariant(value), QStringLiteral("config")); }

QByteArray DestinationItem::image() const { return valueForKey(QStringLiteral("image")).toByteArray(); }
void DestinationItem::setImage(const QByteArray &value)
{
    setValueForKey(value.isEmpty() ? QVariant() : QVariant(value), imageKey);
}

// This attribute and the three after it are Transformable in the model, so they travel as plain
// variants without conversion here; attributeValue() accepts for them only what a property list
// can hold.
QVariant DestinationItem::rule() const { return valueForKey(QStringLiteral("rule")); }
void DestinationItem::setRule(const QVariant &value) { setValueForKey(value, QStringLiteral("rule")); }

QVariant DestinationItem::keywords() const { return valueForKey(QStringLiteral("keywords")); }
void DestinationItem::setKeywords(const QVariant &value) { setValueForKey(value, QStringLiteral("keywords")); }

QVariant DestinationItem::category() const { return valueForKey(QStringLiteral("category")); }
void DestinationItem::setCategory(const QVariant &value) { setValueForKey(value, QStringLiteral("category")); }

QVariant DestinationItem::handler_list() const { return valueForKey(QStringLiteral("handler_list")); }
void DestinationItem::setHandler_list(const QVariant &value) { setValueForKey(value, QStringLiteral("handler_list")); }

QImage DestinationItem::kindIcon(const QString &type, const QVariantMap &config)
{
    if (type == u"F")
        return folderIcon(config);
    if (type == u"O") {
        const QString appid = config.value(QStringLiteral("appid")).toString();
        return appid.isEmpty() ? QImage() : app_icon(appid);
    }
    if (type == u"D")
        return applicationOr(QStringLiteral("com.getdropbox.dropbox"), QStringLiteral("syncfolder"));
    if (type == u"I")
        return applicationOr(QStringLiteral("com.apple.iTunes"), QStringLiteral("music"));
    if (type == u"B")
        return applicationOr(QStringLiteral("com.apple.iBooksX"), QStringLiteral("books"));
    if (type == u"X")
        return applicationOr(QStringLiteral("com.apple.Automator"), QStringLiteral("workflow"));
    if (type == u"K")
        return shippedIcon(QStringLiteral("readingdevice"));
    if (type == u"M")
        return shippedIcon(QStringLiteral("mail"));
    if (type == u"P")
        return shippedIcon(QStringLiteral("printer"));
    return {};
}

QImage DestinationItem::icon() const
{
    // The flag is kept apart from the image because bytes that do not decode also leave a null
    // image; testing the image alone would decode them again on every draw.
    if (!m_imageDecoded) {
        m_decodedImage = decodeStoredImage(image());
        m_imageDecoded = true;
    }
    // Noted even when the custom image is the one returned, so that a later config change is
    // compared with the settings in force at the last look.
    m_iconConfig = iconConfig();
    if (!m_decodedImage.isNull())
        return m_decodedImage;
    return kindIcon(type(), config());
}

QStringList DestinationItem::iconConfig() const
{
    // Both values are taken whatever the kind, in a fixed order, because the lists are compared as
    // a whole. A missing key and an empty text both read "", so swapping one for the other is no
    // change.
    const QVariantMap values = config();
    return {values.value(QStringLiteral("appid")).toString(), values.value(QStringLiteral("output_dir")).toString()};
}

void DestinationItem::didChangeValueForKey(const QString &key)
{
    // The base class goes first, so its own handling is finished before anything connected to
    // iconChanged runs.
    ManagedObject::didChangeValueForKey(key);
    if (key == imageKey) {
        // The cache is emptied before the signal: a directly connected view may call icon() at
        // once and would otherwise get the old picture.
        m_imageDecoded = false;
        m_decodedImage = QImage();
        emit iconChanged();
    } else if (key == u"type") {
        emit iconChanged();
    } else if (key == u"config") {
        const QStringList now = iconConfig();
        // With nothing noted yet, the change counts as one. Otherwise only the two icon settings
        // matter: going from appid "a" to appid "a" plus some unrelated key gives the same list
        // twice, and no signal.
        const bool changed = !m_iconConfig || *m_iconConfig != now;
        m_iconConfig = now;
        if (changed)
            emit iconChanged();
    }
}

QString DestinationItem::outputFolder(const QVariantMap &config)
{
    const QString text = config.value(QStringLiteral("output_dir")).toString();
    // Tolerant: a settings file written by hand or by another tool may spell a space or an accent
    // in the folder's URL as it is, and that folder is still the one meant, not the Desktop.
    const QUrl url(text, QUrl::TolerantMode);
    if (!text.isEmpty() && url.isValid() && (url.scheme().isEmpty() || url.isLocalFile())) {
        const QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(QLatin1Char('/')))
            return path;
    }
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}
