/*
 * Small stateless conversions from a QVariant to what a control needs: a flag, a name or an image.
 * Kinds are compared as exact, case-sensitive codes, and applications are looked up by identifier.
 * A value that fits no case yields a plain result instead of an error.
 */
#include "ui/valuetransformers.h"

#include "foundation/variant_ext.h"
#include "platform/applications.h"
#include "store/destinationitem.h"

#include <cmath>

namespace {

// The integer a text begins with, after blanks: "  99 items" is 99, "x" is 0.
qint64 leadingInteger(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && text.at(at).isSpace())
        ++at;
    const qsizetype start = at;
    if (at < text.size() && (text.at(at) == u'-' || text.at(at) == u'+'))
        ++at;
    // The limit of 19 characters includes a sign. Digits too large for qint64, or a sign alone,
    // give 0.
    while (at < text.size() && text.at(at) >= u'0' && text.at(at) <= u'9' && at - start < 19)
        ++at;
    return QStringView(text).mid(start, at - start).toLongLong();
}

} // namespace

bool HidePluginsMenuTransformer::transformedValue(const QVariant &value)
{
    // Reals count by their integer part, as 99.5 does; rounding would make 98.5 count too.
    if (isRealType(value.typeId()))
        return std::trunc(value.toDouble()) == 99.0;
    if (isIntegerType(value.typeId()))
        return value.toLongLong() == 99;
    if (value.typeId() == QMetaType::QString)
        return leadingInteger(value.toString()) == 99;
    // Other types, an invalid value among them, never count as 99.
    return false;
}

bool IsNotPluginType::transformedValue(const QVariant &kind)
{
    const QString code = kind.toString();
    // A null value reads as empty text and so gives true.
    return code != u"X" && code != u"O";
}

bool TypeAllowTrans::transformedValue(const QVariant &kind)
{
    // Unlike IsNotPluginType, this lets "X" through.
    return kind.toString() != u"O";
}

QImage TypeNameTransformer::transformedValue(const QVariant &kind)
{
    return DestinationItem::kindIcon(kind.toString(), {});
}

QString AppIDToName::transformedValue(const QVariant &appid)
{
    return app_name(appid.toString()).value_or(QString());
}

QImage AppIDToIcon::transformedValue(const QVariant &appid)
{
    return app_icon(appid.toString());
}
