#include "store/destinationitem.h"

namespace {

QVariant text(const QString &value)
{
    return value.isNull() ? QVariant() : QVariant(value);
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

QVariantMap DestinationItem::config() const { return valueForKey(QStringLiteral("config")).toMap(); }
void DestinationItem::setConfig(const QVariantMap &value) { setValueForKey(QVariant(value), QStringLiteral("config")); }

QByteArray DestinationItem::image() const { return valueForKey(QStringLiteral("image")).toByteArray(); }
void DestinationItem::setImage(const QByteArray &value)
{
    setValueForKey(value.isEmpty() ? QVariant() : QVariant(value), QStringLiteral("image"));
}

QVariant DestinationItem::rule() const { return valueForKey(QStringLiteral("rule")); }
void DestinationItem::setRule(const QVariant &value) { setValueForKey(value, QStringLiteral("rule")); }

QVariant DestinationItem::keywords() const { return valueForKey(QStringLiteral("keywords")); }
void DestinationItem::setKeywords(const QVariant &value) { setValueForKey(value, QStringLiteral("keywords")); }

QVariant DestinationItem::category() const { return valueForKey(QStringLiteral("category")); }
void DestinationItem::setCategory(const QVariant &value) { setValueForKey(value, QStringLiteral("category")); }

QVariant DestinationItem::handler_list() const { return valueForKey(QStringLiteral("handler_list")); }
void DestinationItem::setHandler_list(const QVariant &value) { setValueForKey(value, QStringLiteral("handler_list")); }
