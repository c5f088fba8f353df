/*
 * Describes the entities of the store and decides which values their attributes may hold. The
 * model is a constant table of names, types and defaults. attributeValue() is the gate for a value
 * on its way in: it converts to the attribute's type, reports absence, or refuses with a reason.
 * Dictionaries and free-form values are first checked for what an XML property list can carry and
 * then sent through that form and back. identicalValues() compares two values strictly, by type as
 * well as content.
 */
#include "store/entitymodel.h"

#include "store/storedimage.h"
#include "foundation/variant_ext.h"

#include "foundation/propertylist.h"

#include <QDateTime>
#include <QImage>
#include <QUrl>

#include <cmath>

// A linear search with an exact, case-sensitive match; null for an unknown name. The pointer leads
// into this description's own list, so it lasts only as long as that list is left unchanged.
const AttributeDescription *EntityDescription::attribute(const QString &attributeName) const
{
    for (const AttributeDescription &description : attributes) {
        if (description.name == attributeName)
            return &description;
    }
    return nullptr;
}

ManagedObjectModel::ManagedObjectModel(int version, QList<EntityDescription> entities)
    : m_version(version), m_entities(std::move(entities))
{
}

// Same search among the entities; the result points into the model and must not outlive it.
const EntityDescription *ManagedObjectModel::entity(const QString &name) const
{
    for (const EntityDescription &description : m_entities) {
        if (description.name == name)
            return &description;
    }
    return nullptr;
}

// Version 1 of "Destinations". Defaults follow what a record model gives scalar attributes:
// booleans start as false and integers as 0, so a new record reads and filters the same before and
// after its first save; texts, the settings dictionary, the image and the carried-only values start
// empty (absent), which the accessors read as "" / an empty dictionary.
const ManagedObjectModel &ManagedObjectModel::destinations()
{
    // Built on the first call and kept until the program ends, so references and pointers into it
    // stay valid. Each row is name, type and default, where {} is an invalid variant and means
    // absent.
    static const ManagedObjectModel model(1, {EntityDescription {
        QStringLiteral("Destination"),
        {
            {QStringLiteral("recid"), AttributeType::String, {}},
            {QStringLiteral("name"), AttributeType::String, {}},
            {QStringLiteral("type"), AttributeType::String, {}},
            {QStringLiteral("order"), AttributeType::Integer64, QVariant(qlonglong(0))},
            {QStringLiteral("in_menu"), AttributeType::Boolean, QVariant(false)},
            {QStringLiteral("is_system"), AttributeType::Boolean, QVariant(false)},
            {QStringLiteral("name_pattern"), AttributeType::String, {}},
            {QStringLiteral("do_compress"), AttributeType::Boolean, QVariant(false)},
            {QStringLiteral("do_overwrite"), AttributeType::Boolean, QVariant(false)},
            {QStringLiteral("tranform"), AttributeType::String, {}},
            {QStringLiteral("config"), AttributeType::Dictionary, {}},
            {QStringLiteral("image"), AttributeType::Image, {}},
            {QStringLiteral("rule"), AttributeType::Transformable, {}},
            {QStringLiteral("keywords"), AttributeType::Transformable, {}},
            {QStringLiteral("category"), AttributeType::Transformable, {}},
            {QStringLiteral("handler_list"), AttributeType::Transformable, {}},
        },
    }});
    return model;
}

namespace {

// Lets a caller refuse in a single return statement. The reason is written only when the caller
// passed somewhere to put it.
std::optional<QVariant> refuse(QString *problem, const QString &reason)
{
    if (problem)
        *problem = reason;
    return std::nullopt;
}

bool isIntegral(int typeId)
{
    return isIntegerType(typeId);
}

// Why an XML property list cannot hold the value, or nothing when it can; checked before writing
// so that a refusal is one log line, ours.
std::optional<QString> propertyListProblem(const QVariant &value, int depth)
{
    // Tested before anything else, so the recursion is bounded however deep the value goes.
    // Counting starts at 1 for the outermost value; the elements of a list at the top are at 2.
    if (depth > kPropertyListMaxDepth)
        return QStringLiteral("values nested deeper than %1").arg(kPropertyListMaxDepth);
    const auto textProblem = [](const QString &text) -> std::optional<QString> {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            // The characters XML 1.0 allows in this range: below U+0020 only tab, line feed and
            // carriage return, and neither U+FFFE nor U+FFFF.
            const bool allowed = (c >= 0x20 && c != 0xFFFE && c != 0xFFFF) || c == u'\t' || c == u'\n' || c == u'\r';
            // Characters beyond U+FFFF take two code units, a high surrogate and then a low one. A
            // proper pair is stepped over as a whole below, so a low surrogate met at the top of
            // the loop has no partner and is refused.
            const bool pairedHigh = QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate();
            // The message gives the code in at least four digits: a form feed, value 12, is "c" in
            // hexadecimal and is shown as U+000C.
            if (!allowed || QChar::isLowSurrogate(c) || (QChar::isHighSurrogate(c) && !pairedHigh))
                return QStringLiteral("a text holding U+%1").arg(QString::number(c, 16).toUpper().rightJustified(4, u'0'));
            if (pairedHigh)
                ++i;
        }
        return std::nullopt;
    };
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A hash is turned into a map so one loop serves both. Keys are written as text too, so
        // they obey the same character rules as values.
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (auto problem = textProblem(it.key()))
                return problem;
            if (auto problem = propertyListProblem(it.value(), depth + 1))
                return problem;
        }
        return std::nullopt;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        for (const QVariant &element : list) {
            if (auto problem = propertyListProblem(element, depth + 1))
                return problem;
        }
        return std::nullopt;
    }
    case QMetaType::QString:
        return textProblem(value.toString());
    case QMetaType::QUrl:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QByteArray:
        return std::nullopt;
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // A bare date is taken as midnight UTC, and a date with time is moved to UTC before the
        // year is tested. So 23:30 on 31 December 9999 in a zone one hour behind UTC falls in year
        // 10000 and is refused.
        const QDateTime date = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                                                  : value.toDateTime().toUTC();
        if (!date.isValid() || date.date().year() < 1 || date.date().year() > 9999)
            return QStringLiteral("a date outside years 1 to 9999");
        return std::nullopt;
    }
    default:
        if (isIntegral(value.typeId()))
            return std::nullopt;
        // An invalid variant inside a list or dictionary is refused as well, since a property list
        // has no way to write "nothing".
        return value.isValid() ? QStringLiteral("a %1").arg(QString::fromLatin1(value.typeName())) : QStringLiteral("an empty value");
    }
}

// Through the property-list form and back: what the store file will give back, or the problem.
std::optional<QVariant> asPropertyList(const QVariant &value, QString *problem)
{
    // Depth starts at 1 here, for the value itself.
    if (const std::optional<QString> found = propertyListProblem(value, 1)) {
        if (problem)
            *problem = QStringLiteral("a property list cannot hold %1").arg(*found);
        return std::nullopt;
    }
    // Returning the reread value rather than the given one means that the program works with the
    // same types and content before a save as after loading.
    QVariant back = propertyListFromData(propertyListData(value));
    if (!back.isValid()) {
        if (problem)
            *problem = QStringLiteral("a property list cannot hold the value");
        return std::nullopt;
    }
    return back;
}

} // namespace

// Three outcomes: a valid variant is the converted value, an optional holding an invalid variant
// means the attribute becomes absent, and nullopt means refused, with the reason in problem if
// given. Callers must tell the last two apart.
std::optional<QVariant> attributeValue(const AttributeDescription &attribute, const QVariant &value, QString *problem)
{
    const int typeId = value.typeId();
    // A null text is no text: the store file gives it back as empty.
    if (!value.isValid() || value.isNull() || typeId == QMetaType::Nullptr
        || (typeId == QMetaType::QString && value.toString().isNull()))
        return QVariant();
    switch (attribute.type) {
    case AttributeType::String:
        if (typeId == QMetaType::QString)
            return value;
        // The encoded form keeps every special character escaped, so the text can be parsed as the
        // same URL again.
        if (typeId == QMetaType::QUrl)
            return QVariant(value.toUrl().toString(QUrl::FullyEncoded));
        return refuse(problem, QStringLiteral("a %1 is not a text").arg(QString::fromLatin1(value.typeName())));
    case AttributeType::Integer64: {
        if (typeId == QMetaType::Bool || isIntegral(typeId))
            return QVariant(value.toLongLong());
        if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
            const double number = value.toDouble();
            // The bounds lie just inside the 64-bit range of about 9.223e18 either way, because
            // converting a double beyond it is undefined. Infinity and NaN are turned away too.
            // The conversion cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
            if (std::isfinite(number) && number >= -9.2e18 && number <= 9.2e18)
                return QVariant(qlonglong(number));
        }
        if (typeId == QMetaType::QString) {
            bool ok = false;
            // Surrounding spaces are allowed, so " 42 " gives 42. "4.5" does not parse as an
            // integer and, unlike the number 4.5, is refused.
            const qlonglong number = value.toString().trimmed().toLongLong(&ok);
            if (ok)
                return QVariant(number);
        }
        return refuse(problem, QStringLiteral("%1 is not an integer").arg(value.toString()));
    }
    case AttributeType::Boolean:
        if (typeId == QMetaType::Bool)
            return value;
        // Any number other than zero is true, negative ones included.
        if (isIntegral(typeId))
            return QVariant(value.toLongLong() != 0);
        if (typeId == QMetaType::Double || typeId == QMetaType::Float)
            return QVariant(value.toDouble() != 0);
        if (typeId == QMetaType::QString) {
            // Trimmed and lower-cased first, so " Yes " matches. Words outside the two short lists
            // are refused rather than read as false; even "2" is refused, although the number 2 is
            // true.
            const QString text = value.toString().trimmed().toLower();
            if (text == u"yes" || text == u"true" || text == u"1")
                return QVariant(true);
            if (text == u"no" || text == u"false" || text == u"0")
                return QVariant(false);
        }
        return refuse(problem, QStringLiteral("%1 is not a boolean").arg(value.toString()));
    case AttributeType::Dictionary: {
        if (typeId != QMetaType::QVariantMap && typeId != QMetaType::QVariantHash)
            return refuse(problem, QStringLiteral("a %1 is not a dictionary").arg(QString::fromLatin1(value.typeName())));
        // An empty dictionary remains a dictionary here and does not become absent.
        return asPropertyList(value.toMap(), problem);
    }
    case AttributeType::Image: {
        if (typeId == QMetaType::QByteArray) {
            // Empty bytes mean no image and clear the attribute; the refusal below is only for
            // bytes that were given but yielded nothing to store.
            if (value.toByteArray().isEmpty())
                return QVariant();
            const QByteArray bytes = storedImageBytes(value.toByteArray());
            if (bytes.isEmpty())
                return refuse(problem, QStringLiteral("an image too large to read"));
            return QVariant(bytes);
        }
        if (typeId == QMetaType::QImage) {
            const QImage image = value.value<QImage>();
            if (image.isNull())
                return QVariant();
            // If no bytes come back, control falls through to the refusal after this block, which
            // also catches every other type.
            const QByteArray png = storedImageBytes(image);
            if (!png.isEmpty())
                return QVariant(png);
        }
        return refuse(problem, QStringLiteral("a %1 is not an image").arg(QString::fromLatin1(value.typeName())));
    }
    case AttributeType::Transformable: {
        // No type test of its own: whatever a property list can hold is accepted, including a
        // single text, number or date.
        return asPropertyList(value, problem);
    }
    }
    // Each case above returns, so this is reached only by a type value outside the enumerators
    // handled there.
    return refuse(problem, QStringLiteral("unknown attribute type"));
}

bool identicalValues(const QVariant &left, const QVariant &right)
{
    // Absent equals only absent: an invalid variant and an empty text are different values here.
    if (left.isValid() != right.isValid())
        return false;
    if (!left.isValid())
        return true;
    // Needed because QVariant's own comparison converts between numeric types, so integer 1 and
    // double 1.0 would pass as equal. The same test applies at every level of nested values.
    if (left.typeId() != right.typeId())
        return false;
    switch (left.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap a = left.toMap();
        const QVariantMap b = right.toMap();
        if (a.size() != b.size())
            return false;
        // Maps iterate in key order, so two equal ones meet the same keys in step. The size test
        // before the loop keeps the second iterator from running past its end.
        for (auto it = a.cbegin(), other = b.cbegin(); it != a.cend(); ++it, ++other) {
            if (it.key() != other.key() || !identicalValues(it.value(), other.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList a = left.toList();
        const QVariantList b = right.toList();
        if (a.size() != b.size())
            return false;
        // Order counts: the same elements in another sequence are a different list.
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!identicalValues(a[i], b[i]))
                return false;
        }
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double a = left.toDouble();
        const double b = right.toDouble();
        // NaN never equals itself under ==, so without the second part a value holding NaN would
        // differ from its own copy.
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    default:
        return left == right;
    }
}
