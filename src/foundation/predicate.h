#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// Resolves a key path ("name", "config.output_dir") of the object a filter or sort looks at; an
// invalid QVariant for a key the object does not have. `SELF` reaches the resolver as "self", and
// `SELF.name` as "name".
using KeyPathResolver = std::function<QVariant(const QString &keyPath)>;

// Longest predicate text parse accepts (UTF-16 code units).
inline constexpr qsizetype kPredicateMaxLength = 64 * 1024;
// Deepest nesting of parentheses, NOT and {…} lists parse accepts, so hostile text cannot exhaust the stack.
inline constexpr int kPredicateMaxDepth = 256;

// A filter over records and list elements, parsed from the predicate texts the program writes
// ("recid == 'copy_to_desktop'", "TRUEPREDICATE", "type == \"X\" AND in_menu == YES").
// The syntax and comparison rules are Cocoa's NSPredicate ones, without format arguments, variables,
// arithmetic, functions or ANY/ALL/NONE/SOME.
class Predicate
{
public:
    struct Node;

    // The parsed filter, or null (with one log line naming the text and the problem) when the text
    // does not parse.
    static std::shared_ptr<const Predicate> parse(const QString &text);
    // The same without logging: on failure null, and error says what is wrong and where.
    static std::shared_ptr<const Predicate> parse(const QString &text, QString &error);
    static std::shared_ptr<const Predicate> truePredicate();

    // True when the object whose key paths resolve answers the filter.
    bool evaluate(const KeyPathResolver &resolve) const;
    // The filter written back as predicate text; parse(text()) gives a filter that evaluates the same.
    QString text() const;

    explicit Predicate(std::shared_ptr<const Node> root);

private:
    std::shared_ptr<const Node> m_root;
};

// A resolver over one list element: entries of a QVariantMap/QVariantHash or properties of a QObject*,
// one step per dotted name (valueForKey of foundation/array_ext.h).
KeyPathResolver elementResolver(const QVariant &element);

// The filter as a test over list elements (for objectsMatching and friends); an empty function for
// no predicate.
std::function<bool(const QVariant &element)> elementFilter(const std::shared_ptr<const Predicate> &predicate);
// The filter text parsed and made into an element test; an empty function (after the parse log line)
// when it does not parse.
std::function<bool(const QVariant &element)> elementFilter(const QString &predicateText);

// One sort key: the key path and its direction.
struct SortDescriptor
{
    QString key;
    bool ascending = true;

    friend bool operator==(const SortDescriptor &, const SortDescriptor &) = default;
};

// Orders two objects by a list of sort keys, the first deciding unless equal: negative, 0 or
// positive. Absent values sort before present ones; texts compare literally; numbers and booleans
// by value; dates by time; values of kinds that cannot be ordered against each other compare equal.
int compareBySortDescriptors(const KeyPathResolver &left, const KeyPathResolver &right,
                             const QList<SortDescriptor> &descriptors);
