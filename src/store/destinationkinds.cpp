#include "store/destinationkinds.h"

#include <QCoreApplication>

namespace {

struct KindText
{
    const char16_t *code;
    const char *name;
};

// Translated when asked for, so that a language loaded after start shows.
constexpr KindText kinds[] = {
    {u"F", QT_TRANSLATE_NOOP("DestinationKinds", "Folder")},
    {u"D", QT_TRANSLATE_NOOP("DestinationKinds", "Dropbox Folder")},
    {u"I", QT_TRANSLATE_NOOP("DestinationKinds", "Music Library")},
    {u"K", QT_TRANSLATE_NOOP("DestinationKinds", "Kindle")},
    {u"B", QT_TRANSLATE_NOOP("DestinationKinds", "Book Library")},
    {u"O", QT_TRANSLATE_NOOP("DestinationKinds", "Application")},
    {u"X", QT_TRANSLATE_NOOP("DestinationKinds", "Workflow")},
    {u"M", QT_TRANSLATE_NOOP("DestinationKinds", "E-mail")},
    {u"P", QT_TRANSLATE_NOOP("DestinationKinds", "Printer")},
};

} // namespace

QList<DestinationKind> destinationKinds()
{
    QList<DestinationKind> list;
    for (const KindText &kind : kinds)
        list.append({QString::fromUtf16(kind.code), QCoreApplication::translate("DestinationKinds", kind.name)});
    return list;
}

QString destinationKindName(const QString &code)
{
    for (const KindText &kind : kinds) {
        if (code == QStringView(kind.code))
            return QCoreApplication::translate("DestinationKinds", kind.name);
    }
    return code;
}
