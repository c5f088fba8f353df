/*
 * Parses a predicate, a condition over named keys, into a tree, then evaluates that tree or writes
 * it back as text. Predicate::parse runs a Parser, which joins a lexer with one token of lookahead
 * to a recursive-descent grammar and reports errors by throwing ParseError. The resulting Node
 * tree is const and shared. Its comparisons hold two Expressions, which become QVariants through
 * the caller's KeyPathResolver at evaluation. orderOf() and isEqual() decide how two values
 * relate, and the sorting function at the end uses the same ordering. nodeText() writes syntax
 * that the parser reads back.
 */
#include "foundation/predicate.h"
#include "foundation/variant_ext.h"

#include "foundation/array_ext.h"
#include "foundation/log.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <vector>

// One node of the parsed tree. Only a Comparison uses op, options, left, right and pattern; And,
// Or and Not use children instead. evaluateNode() and nodeText() take the first child of a Not
// without checking that there is one, so code that builds nodes has to supply it.
struct Predicate::Node
{
    enum class Kind { True, False, And, Or, Not, Comparison };
    enum class Operator {
        Equal,
        NotEqual,
        Less,
        LessOrEqual,
        Greater,
        GreaterOrEqual,
        BeginsWith,
        EndsWith,
        Contains,
        Like,
        Matches,
        In,
        Between,
    };
    // Bit flags, so they can be combined: [cd] is 1 | 2 = 3.
    enum Option : unsigned { CaseInsensitive = 1, DiacriticInsensitive = 2 };

    // One operand of a comparison. A List holds expressions rather than finished values, so {low,
    // high} may name keys, which are looked up anew at each evaluation.
    struct Expression
    {
        enum class Kind { Constant, KeyPath, Self, List };
        Kind kind = Kind::Constant;
        QVariant constant; // a QString, bool, qlonglong, qulonglong, double, or invalid for nil
        QString keyPath;
        std::vector<Expression> elements;
    };

    // A default-built node is true; truePredicate() relies on this initial value.
    Kind kind = Kind::True;
    std::vector<Node> children; // And, Or (two or more), Not (one)
    Operator op = Operator::Equal;
    unsigned options = 0;
    Expression left;
    Expression right;
    // MATCHES against a quoted pattern compiles once, at parse time.
    std::optional<QRegularExpression> pattern;
};

namespace {

using Node = Predicate::Node;
using Expression = Node::Expression;
using Operator = Node::Operator;

// These two limits shorten what messages show; they do not affect what is parsed.
constexpr qsizetype kLoggedTextLength = 120;
constexpr qsizetype kShownNameLength = 40;

// Words the syntax reserves; as key names they must be written with a leading '#'.
constexpr const char *kReservedWords[] = {
    "AND", "OR", "IN", "NOT", "ALL", "ANY", "SOME", "NONE", "LIKE", "CASEINSENSITIVE", "CI", "MATCHES",
    "CONTAINS", "BEGINSWITH", "ENDSWITH", "BETWEEN", "NULL", "NIL", "SELF", "TRUE", "YES", "FALSE", "NO",
    "FIRST", "LAST", "SIZE", "ANYKEY", "SUBQUERY", "FETCH", "CAST", "FUNCTION", "TRUEPREDICATE", "FALSEPREDICATE",
};

// Ignores case, so "and" is as reserved as "AND". The parser asks about unescaped words only, and
// keyPathText() asks which segments need their '#' back.
bool isReserved(const QString &word)
{
    return std::any_of(std::begin(kReservedWords), std::end(kReservedWords), [&](const char *reserved) {
        return word.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0;
    });
}

bool isIdentifierStart(QChar c)
{
    // A digit cannot start a name, which lets advance() tell names from numbers by their first
    // character. Letters of any script are accepted.
    return c.isLetter() || c == u'_';
}

bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A character as an error message shows it, always on one line.
QString describeCharacter(QChar c)
{
    // Blanks and unprintable characters take the second form: a line feed shows as U+000A, a space
    // inside option brackets as U+0020.
    if (c.isPrint() && !c.isSpace())
        return QStringLiteral("'%1'").arg(c);
    return QStringLiteral("U+%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
}

// The text as a double-quoted literal that parses back to the same text.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); continue;
        case '\\': out += QLatin1String("\\\\"); continue;
        case '\n': out += QLatin1String("\\n"); continue;
        case '\t': out += QLatin1String("\\t"); continue;
        case '\r': out += QLatin1String("\\r"); continue;
        default: break;
        }
        const bool pairedSurrogate = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pairedSurrogate) {
            out += c;
            out += text.at(++i);
        } else if (c.category() == QChar::Other_Control || c.isSurrogate() || c.category() == QChar::Separator_Line
                   || c.category() == QChar::Separator_Paragraph) {
            out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

// MATCHES: the whole text against an ICU-style pattern, with the comparison options applied.
QRegularExpression compilePattern(const QString &pattern, unsigned options);

// Thrown inside the parser only; parse() turns it into its error text.
struct ParseError
{
    QString message;
    // An index into the parsed text, in UTF-16 units from 0.
    qsizetype position;
};

struct Token
{
    enum class Kind { End, Identifier, Text, Number, Symbol };
    Kind kind = Kind::End;
    qsizetype position = 0;
    QString text; // the name, the decoded text or the symbol
    QVariant number;
    bool escaped = false; // an identifier written with '#'
};

// Reads one text once. Each grammar method starts with m_token on the first token of its construct
// and returns with m_token on the first token behind it. parseOperator() and parseOptions() are
// the exceptions: they leave that step to parsePrimary().
class Parser
{
public:
    explicit Parser(const QString &text) : m_text(text) { }

    Node parse()
    {
        // Loads the first token, which the grammar methods expect to find in place.
        advance();
        if (m_token.kind == Token::Kind::End)
            fail(QStringLiteral("empty predicate"));
        Node root = parseOr();
        // The grammar stops at the first token it cannot use. In "a == 1 b == 2" that is b, and
        // without this test the rest would be silently dropped.
        if (m_token.kind != Token::Kind::End)
            fail(QStringLiteral("unexpected %1").arg(describeToken()));
        return root;
    }

private:
    // Points at the start of the current token. failAt() is for errors elsewhere, such as inside a
    // token that is still being read or at an operator already passed.
    [[noreturn]] void fail(const QString &message) const { throw ParseError {message, m_token.position}; }
    [[noreturn]] void failAt(const QString &message, qsizetype position) const
    {
        throw ParseError {message, position};
    }

    // Parentheses, NOTs and braces share this one counter. It bounds the recursion of the parser
    // and also that of evaluateNode(), valueOf() and nodeText(), which walk the finished tree. A
    // throw skips leaveNesting(), which does not matter because the Parser is given up with it.
    void enterNesting()
    {
        if (++m_depth > kPredicateMaxDepth)
            fail(QStringLiteral("nested more than %1 levels deep").arg(kPredicateMaxDepth));
    }
    void leaveNesting() { --m_depth; }

    QString describeToken() const
    {
        switch (m_token.kind) {
        case Token::Kind::End: return QStringLiteral("end of text");
        case Token::Kind::Identifier: return QStringLiteral("'%1'").arg(m_token.text.left(kShownNameLength));
        case Token::Kind::Text: return QStringLiteral("quoted text");
        case Token::Kind::Number: return QStringLiteral("number");
        case Token::Kind::Symbol: return QStringLiteral("'%1'").arg(m_token.text);
        }
        return QString();
    }

    bool isKeyword(const char *word) const
    {
        // An escaped name is not a keyword, so #and can serve as a key.
        return m_token.kind == Token::Kind::Identifier && !m_token.escaped
            && m_token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(const char *symbol) const
    {
        return m_token.kind == Token::Kind::Symbol && m_token.text == QLatin1String(symbol);
    }

    // --- lexer ---

    void advance()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        // A new token has the kind End. That is what remains when only blanks were left, and its
        // position is then the length of the text.
        m_token = Token();
        m_token.position = m_pos;
        if (m_pos >= m_text.size())
            return;

        const QChar c = m_text.at(m_pos);
        // At the end of the text this is a null character, which is neither a digit nor a letter,
        // so the tests below need no bounds check of their own.
        const QChar next = m_pos + 1 < m_text.size() ? m_text.at(m_pos + 1) : QChar();
        if (c == u'"' || c == u'\'') {
            lexText(c);
        } else if (isAsciiDigit(c) || (c == u'-' && isAsciiDigit(next))) {
            // The minus sign belongs to a number only if a digit follows at once. A lone '-' ends
            // up in lexSymbol() as an unexpected character.
            lexNumber();
        } else if (isIdentifierStart(c)) {
            lexIdentifier(false);
        } else if (c == u'#') {
            if (!isIdentifierStart(next))
                failAt(QStringLiteral("'#' must be followed by a key name"), m_pos);
            // Steps over the '#', so the token's text is the bare key name and only the escaped
            // flag remembers the mark.
            ++m_pos;
            lexIdentifier(true);
        } else if (c == u'%') {
            failAt(QStringLiteral("format arguments are not supported (format the text before parsing)"), m_pos);
        } else if (c == u'$') {
            failAt(QStringLiteral("variables are not supported"), m_pos);
        } else {
            lexSymbol();
        }
    }

    void lexIdentifier(bool escaped)
    {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && isIdentifierPart(m_text.at(m_pos)))
            ++m_pos;
        m_token.kind = Token::Kind::Identifier;
        m_token.text = m_text.mid(start, m_pos - start);
        m_token.escaped = escaped;
    }

    void lexSymbol()
    {
        // The first match wins, so longer symbols must stand before their own beginnings. With "="
        // ahead of "==", the text "==" would come out as two tokens.
        static const char *const symbols[] = {"==", "=<", "=>", "!=", "<>", "<=", ">=", "&&", "||", "=", "<",
                                              ">",  "!",  "(",  ")",  "{",  "}",  ",",  "."};
        for (const char *symbol : symbols) {
            const QLatin1String candidate(symbol);
            if (QStringView(m_text).mid(m_pos).startsWith(candidate)) {
                m_token.kind = Token::Kind::Symbol;
                m_token.text = candidate;
                m_pos += candidate.size();
                return;
            }
        }
        failAt(QStringLiteral("unexpected character %1").arg(describeCharacter(m_text.at(m_pos))), m_pos);
    }

    void lexText(QChar quote)
    {
        // Keeps the place of the opening quote, because an unterminated text is reported there and
        // not at the end of the input.
        const qsizetype start = m_pos++;
        QString value;
        for (;;) {
            if (m_pos >= m_text.size())
                failAt(QStringLiteral("unterminated quoted text"), start);
            const QChar c = m_text.at(m_pos++);
            // Only the kind of quote that opened the text closes it; the other kind is ordinary
            // content and needs no backslash.
            if (c == quote)
                break;
            if (c != u'\\') {
                value += c;
                continue;
            }
            if (m_pos >= m_text.size())
                failAt(QStringLiteral("unterminated quoted text"), start);
            const QChar escaped = m_text.at(m_pos++);
            switch (escaped.unicode()) {
            case 'n': value += u'\n'; break;
            case 't': value += u'\t'; break;
            case 'r': value += u'\r'; break;
            case 'u': {
                char16_t code = 0;
                for (int i = 0; i < 4; ++i) {
                    if (m_pos >= m_text.size() || !isHexDigit(m_text.at(m_pos)))
                        failAt(QStringLiteral("\\u must be followed by four hexadecimal digits"), m_pos);
                    code = char16_t(code * 16 + digitValue(m_text.at(m_pos++)));
                }
                value += QChar(code);
                break;
            }
            default: value += escaped; break; // \" \' \\ and any other character stand for themselves
            }
        }
        m_token.kind = Token::Kind::Text;
        m_token.text = value;
    }

    static bool isHexDigit(QChar c)
    {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    }

    // Gives letters past f their values too (g is 16, z is 35) and anything else 99, so that
    // digitValue(c) < base is a complete test for a digit in each base used here.
    static int digitValue(QChar c)
    {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - '0';
        if (c >= u'a' && c <= u'z')
            return c.unicode() - 'a' + 10;
        if (c >= u'A' && c <= u'Z')
            return c.unicode() - 'A' + 10;
        return 99;
    }

    // Yields a qlonglong where the value fits, a qulonglong for larger positive integers, and a
    // double for a fraction, an exponent or a decimal integer beyond 64 bits. The sign is set
    // aside first and applied at the end, so magnitude can use the whole unsigned range.
    void lexNumber()
    {
        const qsizetype start = m_pos;
        const bool negative = m_text.at(m_pos) == u'-';
        if (negative)
            ++m_pos;

        int base = 10;
        // Only a letter after the zero changes the base; 007 stays decimal and gives 7.
        if (m_text.at(m_pos) == u'0' && m_pos + 1 < m_text.size()) {
            switch (m_text.at(m_pos + 1).toLower().unicode()) {
            case 'x': base = 16; break;
            case 'o': base = 8; break;
            case 'b': base = 2; break;
            default: break;
            }
        }

        bool integral = true;
        bool tooLarge = false;
        quint64 magnitude = 0;
        if (base != 10) {
            m_pos += 2;
            const qsizetype digitsStart = m_pos;
            while (m_pos < m_text.size() && digitValue(m_text.at(m_pos)) < base) {
                const quint64 digit = quint64(digitValue(m_text.at(m_pos++)));
                // Has to be tested before the multiplication, because a wrapped result looks like
                // any other number afterwards.
                if (magnitude > (std::numeric_limits<quint64>::max() - digit) / quint64(base))
                    tooLarge = true;
                magnitude = magnitude * quint64(base) + digit;
            }
            // No digit was read, as in "0x" alone or "0b2".
            if (m_pos == digitsStart)
                failAt(QStringLiteral("malformed number"), start);
            if (tooLarge)
                failAt(QStringLiteral("number out of range"), start);
        } else {
            while (m_pos < m_text.size() && isAsciiDigit(m_text.at(m_pos))) {
                const int digit = digitValue(m_text.at(m_pos++));
                // The largest quint64 is 18446744073709551615. With 1844674407370955161 read so
                // far, a next digit 5 makes the bound 1844674407370955161 and passes, while a 6
                // makes it 1844674407370955160 and sets tooLarge. Such a number is converted from
                // its text as a double below, so the wrapped magnitude is not used.
                if (magnitude > (std::numeric_limits<quint64>::max() - quint64(digit)) / 10)
                    tooLarge = true;
                magnitude = magnitude * 10 + quint64(digit);
            }
            // The point belongs to the number only if a digit follows; otherwise it is left for
            // the next token.
            if (m_pos + 1 < m_text.size() && m_text.at(m_pos) == u'.' && isAsciiDigit(m_text.at(m_pos + 1))) {
                integral = false;
                ++m_pos;
                while (m_pos < m_text.size() && isAsciiDigit(m_text.at(m_pos)))
                    ++m_pos;
            }
            if (m_pos < m_text.size() && (m_text.at(m_pos) == u'e' || m_text.at(m_pos) == u'E')) {
                // An exponent needs digits: 2e-3 is read whole, while 2e and 2e+ are malformed.
                // Even 1e3 counts as a double, not as an integer.
                qsizetype exponent = m_pos + 1;
                if (exponent < m_text.size() && (m_text.at(exponent) == u'+' || m_text.at(exponent) == u'-'))
                    ++exponent;
                if (exponent >= m_text.size() || !isAsciiDigit(m_text.at(exponent)))
                    failAt(QStringLiteral("malformed number"), start);
                integral = false;
                m_pos = exponent;
                while (m_pos < m_text.size() && isAsciiDigit(m_text.at(m_pos)))
                    ++m_pos;
            }
        }
        // Refuses 12abc, 0x1g and 0b12 as a whole. Otherwise each would fall apart into two tokens
        // and the error would point at the second one.
        if (m_pos < m_text.size() && (isIdentifierPart(m_text.at(m_pos)) || m_text.at(m_pos) == u'#'))
            failAt(QStringLiteral("malformed number"), start);

        m_token.kind = Token::Kind::Number;
        constexpr quint64 kSignedMax = quint64(std::numeric_limits<qint64>::max());
        if (integral && !tooLarge && !negative && magnitude <= kSignedMax) {
            m_token.number = qlonglong(magnitude);
        } else if (integral && !tooLarge && !negative) {
            m_token.number = qulonglong(magnitude);
        } else if (integral && !tooLarge && magnitude <= kSignedMax + 1) {
            // The limit kSignedMax + 1 is 9223372036854775808, whose negative is the smallest
            // qlonglong. -0x10 also arrives here, as 0 - 16.
            m_token.number = qlonglong(0 - magnitude); // two's complement: exact down to the minimum
        } else if (base != 10) {
            failAt(QStringLiteral("number out of range"), start);
        } else {
            // What remains is decimal: fractions, exponents and integers outside the 64-bit
            // ranges. The slice from start includes the sign, so nothing has to be negated. 1e999
            // is refused because it has no finite value.
            bool ok = false;
            const double value = QStringView(m_text).mid(start, m_pos - start).toDouble(&ok);
            if (!ok || !std::isfinite(value))
                failAt(QStringLiteral("number out of range"), start);
            m_token.number = value;
        }
    }

    static bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    // --- grammar ---

    Node parseOr()
    {
        // Precedence comes from the chain of calls: OR is built from ANDs and AND from NOTs, so "a
        // == 1 OR b == 2 AND c == 3" groups the last two. Without an operator the first operand is
        // returned bare, which is why an Or node has at least two children.
        Node first = parseAnd();
        if (!isKeyword("OR") && !isSymbol("||"))
            return first;
        Node node;
        node.kind = Node::Kind::Or;
        node.children.push_back(std::move(first));
        while (isKeyword("OR") || isSymbol("||")) {
            advance();
            node.children.push_back(parseAnd());
        }
        return node;
    }

    Node parseAnd()
    {
        Node first = parseNot();
        if (!isKeyword("AND") && !isSymbol("&&"))
            return first;
        Node node;
        node.kind = Node::Kind::And;
        node.children.push_back(std::move(first));
        // A run of ANDs becomes one node with many children, not a chain of pairs, so its length
        // adds nothing to the nesting depth. parseOr() does the same.
        while (isKeyword("AND") || isSymbol("&&")) {
            advance();
            node.children.push_back(parseNot());
        }
        return node;
    }

    Node parseNot()
    {
        // NOT binds tighter than AND but covers a whole comparison: "NOT a == 1 AND b == 2" means
        // (NOT a == 1) AND b == 2. Repeated NOTs recurse, and each of them counts as one level of
        // nesting.
        if (!isKeyword("NOT") && !isSymbol("!"))
            return parsePrimary();
        enterNesting();
        advance();
        Node node;
        node.kind = Node::Kind::Not;
        node.children.push_back(parseNot());
        leaveNesting();
        return node;
    }

    Node parsePrimary()
    {
        // Parentheses group predicates, not values, so "(a) == 1" fails at the closing one. The
        // returned node does not record them; nodeText() adds those that the tree needs.
        if (isSymbol("(")) {
            enterNesting();
            advance();
            Node inner = parseOr();
            if (!isSymbol(")"))
                fail(QStringLiteral("expected ')' but found %1").arg(describeToken()));
            advance();
            leaveNesting();
            return inner;
        }
        Node node;
        if (isKeyword("TRUEPREDICATE") || isKeyword("FALSEPREDICATE")) {
            node.kind = isKeyword("TRUEPREDICATE") ? Node::Kind::True : Node::Kind::False;
            advance();
            return node;
        }
        node.kind = Node::Kind::Comparison;
        node.left = parseExpression();
        // Remembered now because the current token has moved past the right operand by the time
        // checkOperands() can complain.
        const qsizetype operatorPosition = m_token.position;
        node.op = parseOperator();
        // Must come before advance(). The operator is still the current token and m_pos stands
        // right behind it, which is where parseOptions() looks for the bracket in the raw text.
        node.options = parseOptions();
        advance();
        node.right = parseExpression();
        checkOperands(node, operatorPosition);
        return node;
    }

    Operator parseOperator()
    {
        // Several spellings lead to one Operator, so the tree does not remember which was used;
        // "=<" is written back as "<=".
        static const struct
        {
            const char *text;
            Operator op;
        } operators[] = {
            {"==", Operator::Equal},
            {"=", Operator::Equal},
            {"!=", Operator::NotEqual},
            {"<>", Operator::NotEqual},
            {"<", Operator::Less},
            {"<=", Operator::LessOrEqual},
            {"=<", Operator::LessOrEqual},
            {">", Operator::Greater},
            {">=", Operator::GreaterOrEqual},
            {"=>", Operator::GreaterOrEqual},
            {"BEGINSWITH", Operator::BeginsWith},
            {"ENDSWITH", Operator::EndsWith},
            {"CONTAINS", Operator::Contains},
            {"LIKE", Operator::Like},
            {"MATCHES", Operator::Matches},
            {"IN", Operator::In},
            {"BETWEEN", Operator::Between},
        };
        for (const auto &entry : operators) {
            if (isSymbol(entry.text) || isKeyword(entry.text))
                return entry.op;
        }
        // Reserved words that are no operator get a message of their own. An escaped name falls
        // through to the general one.
        if (m_token.kind == Token::Kind::Identifier && !m_token.escaped && isReserved(m_token.text))
            fail(QStringLiteral("unsupported keyword %1").arg(m_token.text.toUpper()));
        fail(QStringLiteral("expected a comparison operator but found %1").arg(describeToken()));
    }

    // Options follow the operator directly: "==[c]", "CONTAINS[cd]".
    unsigned parseOptions()
    {
        // Reads characters, not tokens, since '[' is not a symbol of the lexer. In "== [c]" the
        // blank makes this return 0, and the following advance() then stops at the bracket.
        if (m_pos >= m_text.size() || m_text.at(m_pos) != u'[')
            return 0;
        const qsizetype start = m_pos++;
        unsigned options = 0;
        while (m_pos < m_text.size() && m_text.at(m_pos) != u']') {
            const QChar c = m_text.at(m_pos);
            if (c == u'c' || c == u'C')
                options |= Node::CaseInsensitive;
            else if (c == u'd' || c == u'D')
                options |= Node::DiacriticInsensitive;
            else
                failAt(QStringLiteral("unknown comparison option %1").arg(describeCharacter(c)), m_pos);
            // Repeated letters just set the same bit again, so [cc] equals [c], and empty brackets
            // set nothing.
            ++m_pos;
        }
        if (m_pos >= m_text.size())
            failAt(QStringLiteral("unterminated comparison options"), start);
        ++m_pos;
        return options;
    }

    Expression parseExpression()
    {
        Expression expression;
        switch (m_token.kind) {
        case Token::Kind::Text:
            expression.constant = m_token.text;
            advance();
            return expression;
        case Token::Kind::Number:
            expression.constant = m_token.number;
            advance();
            return expression;
        case Token::Kind::Identifier:
            return parseKeyPathOrWord();
        case Token::Kind::Symbol:
            if (isSymbol("{"))
                return parseList();
            break;
        case Token::Kind::End:
            break;
        }
        fail(QStringLiteral("expected a value but found %1").arg(describeToken()));
    }

    Expression parseKeyPathOrWord()
    {
        Expression expression;
        // Words with a fixed meaning are looked up only without '#', so #true is a key path and
        // not a constant.
        if (!m_token.escaped) {
            const QString word = m_token.text.toUpper();
            if (word == QLatin1String("TRUE") || word == QLatin1String("YES")) {
                expression.constant = true;
                advance();
                return expression;
            }
            if (word == QLatin1String("FALSE") || word == QLatin1String("NO")) {
                expression.constant = false;
                advance();
                return expression;
            }
            // Nil keeps the expression's initial state, a constant holding an invalid QVariant,
            // which kindOf() reports as Absent.
            if (word == QLatin1String("NIL") || word == QLatin1String("NULL")) {
                advance();
                return expression;
            }
            // "SELF.name" drops the prefix and gives the same key path as "name". Only SELF
            // standing alone becomes an expression kind of its own.
            if (word == QLatin1String("SELF")) {
                advance();
                if (!isSymbol(".")) {
                    expression.kind = Expression::Kind::Self;
                    return expression;
                }
                advance();
                expression.kind = Expression::Kind::KeyPath;
                expression.keyPath = parseKeySegment();
                return continueKeyPath(std::move(expression));
            }
            if (isReserved(word))
                fail(QStringLiteral("unsupported keyword %1").arg(word));
        }
        expression.kind = Expression::Kind::KeyPath;
        expression.keyPath = parseKeySegment();
        return continueKeyPath(std::move(expression));
    }

    Expression continueKeyPath(Expression expression)
    {
        // Blanks around a point disappear because advance() skips them: "a . b" becomes the key
        // path "a.b".
        while (isSymbol(".")) {
            advance();
            expression.keyPath += u'.';
            expression.keyPath += parseKeySegment();
        }
        return expression;
    }

    QString parseKeySegment()
    {
        if (m_token.kind != Token::Kind::Identifier)
            fail(QStringLiteral("expected a key name but found %1").arg(describeToken()));
        // Applies to each segment, not just the first: "a.first" is refused and "a.#first"
        // accepted. The message names the word twice, and a single arg() call fills both places.
        if (!m_token.escaped && isReserved(m_token.text))
            fail(QStringLiteral("keyword %1 used as a key name (write #%1)").arg(m_token.text));
        QString name = m_token.text;
        advance();
        return name;
    }

    Expression parseList()
    {
        enterNesting();
        advance();
        Expression list;
        list.kind = Expression::Kind::List;
        // "{}" is a valid empty list. After a comma another value must follow, so "{1,}" is
        // refused. Elements can be lists themselves, each counted by enterNesting().
        if (!isSymbol("}")) {
            list.elements.push_back(parseExpression());
            while (isSymbol(",")) {
                advance();
                list.elements.push_back(parseExpression());
            }
        }
        if (!isSymbol("}"))
            fail(QStringLiteral("expected ',' or '}' but found %1").arg(describeToken()));
        advance();
        leaveNesting();
        return list;
    }

    // Catches at parse time what can be known without any values, so such mistakes are reported
    // with a position instead of making each evaluation false.
    void checkOperands(Node &node, qsizetype operatorPosition) const
    {
        if (node.op == Operator::Between) {
            const Expression &range = node.right;
            const bool pair = range.kind == Expression::Kind::List && range.elements.size() == 2;
            // A key path or SELF may turn out to be a pair later, so it passes here and compare()
            // checks the size of the list it gets.
            if (!pair && range.kind != Expression::Kind::KeyPath && range.kind != Expression::Kind::Self)
                failAt(QStringLiteral("BETWEEN needs a list of two values"), operatorPosition);
        }
        // The options must be stored in the node before this point, as they are compiled into the
        // pattern. A pattern that comes from a key is compiled in compare() instead, where an
        // invalid one makes the comparison false.
        if (node.op == Operator::Matches && node.right.kind == Expression::Kind::Constant
            && node.right.constant.typeId() == QMetaType::QString) {
            node.pattern = compilePattern(node.right.constant.toString(), node.options);
            if (!node.pattern->isValid())
                failAt(QStringLiteral("invalid regular expression: %1").arg(node.pattern->errorString()),
                       operatorPosition);
        }
    }

    // Held by reference, so the text given to the constructor must outlive the parser. Tokens and
    // nodes hold their own strings.
    const QString &m_text;
    // Index of the first character not yet read; between tokens it stands right behind m_token.
    qsizetype m_pos = 0;
    Token m_token;
    int m_depth = 0;
};

// --- evaluation ---

enum class ValueKind { Absent, Number, Text, Date, Other };

// Sorts values into the groups within which they can be compared. A bool counts as a number, so
// TRUE == 1 holds, but text is not converted, so "1" == 1 is false.
ValueKind kindOf(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return ValueKind::Absent;
    const int type = value.typeId();
    if (type == QMetaType::Bool || isNumberType(type))
        return ValueKind::Number;
    switch (type) {
    case QMetaType::QString:
        return ValueKind::Text;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return ValueKind::Date;
    default:
        return ValueKind::Other;
    }
}

// Every 64-bit integer and every double is exact in a long double on the platforms we build for,
// so a qlonglong and a double compare by value.
long double numberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? 1 : 0;
    case QMetaType::Float:
    case QMetaType::Double: return value.toDouble();
    // Unsigned types are read as unsigned, so values above the signed 64-bit maximum keep their
    // size.
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: return value.toULongLong();
    default: return value.toLongLong();
    }
}

QDateTime dateOf(const QVariant &value)
{
    // A plain date stands for the start of that day in local time, which lets it be ordered
    // against a date with a time.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}

QString removeDiacritics(const QString &text)
{
    // Decomposing splits é into e and a combining accent; dropping the nonspacing marks leaves e.
    // The result is composed again so that both sides of a comparison end in the same form.
    QString decomposed = text.normalized(QString::NormalizationForm_D);
    decomposed.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return decomposed.normalized(QString::NormalizationForm_C);
}

// Must be applied to both operands with the same options. Without [d] there is no normalization
// either, so a composed é and a decomposed one stay different.
QString folded(const QString &text, unsigned options)
{
    QString result = (options & Node::DiacriticInsensitive) ? removeDiacritics(text) : text;
    if (options & Node::CaseInsensitive)
        result = result.toCaseFolded();
    return result;
}

QRegularExpression compilePattern(const QString &pattern, unsigned options)
{
    // Case is left to the regular expression engine. Folding the pattern's own text would turn \D
    // into \d and so reverse its meaning. The Unicode option extends classes such as \w beyond
    // ASCII.
    QRegularExpression::PatternOptions patternOptions = QRegularExpression::UseUnicodePropertiesOption;
    if (options & Node::CaseInsensitive)
        patternOptions |= QRegularExpression::CaseInsensitiveOption;
    const QString source = (options & Node::DiacriticInsensitive) ? removeDiacritics(pattern) : pattern;
    // The anchoring wraps the whole pattern in a group, so in a|b both branches must match the
    // entire text.
    return QRegularExpression(QRegularExpression::anchoredPattern(source), patternOptions);
}

std::partial_ordering toOrdering(int comparison)
{
    return comparison < 0 ? std::partial_ordering::less
        : comparison > 0  ? std::partial_ordering::greater
                          : std::partial_ordering::equivalent;
}

// The order of two present values, or unordered when their kinds cannot be ordered against each other.
std::partial_ordering orderOf(const QVariant &left, const QVariant &right, unsigned options)
{
    const ValueKind leftKind = kindOf(left);
    const ValueKind rightKind = kindOf(right);
    // Unordered is neither less, greater nor equivalent. As a result nil < 1 and nil >= 1 are both
    // false, and so is "2" > 1.
    if (leftKind != rightKind || leftKind == ValueKind::Absent)
        return std::partial_ordering::unordered;
    switch (leftKind) {
    case ValueKind::Number:
        // A NaN on either side gives unordered, so it does not equal even itself.
        return numberOf(left) <=> numberOf(right);
    case ValueKind::Text:
        // Orders by UTF-16 units without regard to a locale: "Z" comes before "a", unless [c]
        // folds both to lower case.
        return toOrdering(QString::compare(folded(left.toString(), options), folded(right.toString(), options)));
    case ValueKind::Date: {
        const QDateTime a = dateOf(left);
        const QDateTime b = dateOf(right);
        return a < b ? std::partial_ordering::less : b < a ? std::partial_ordering::greater
                                                           : std::partial_ordering::equivalent;
    }
    default:
        break;
    }
    // Values of the remaining kinds are ordered only within one type, and only as far as
    // QVariant::compare() can order that type; otherwise the result is unordered.
    if (left.metaType() != right.metaType())
        return std::partial_ordering::unordered;
    const QPartialOrdering order = QVariant::compare(left, right);
    if (order == QPartialOrdering::Less)
        return std::partial_ordering::less;
    if (order == QPartialOrdering::Greater)
        return std::partial_ordering::greater;
    if (order == QPartialOrdering::Equivalent)
        return std::partial_ordering::equivalent;
    return std::partial_ordering::unordered;
}

bool isEqual(const QVariant &left, const QVariant &right, unsigned options)
{
    const ValueKind leftKind = kindOf(left);
    const ValueKind rightKind = kindOf(right);
    // Two absent values are equal, although orderOf() calls them unordered. This makes "key ==
    // nil" a test for a missing value, and "key != 5" is true when the key is missing.
    if (leftKind == ValueKind::Absent || rightKind == ValueKind::Absent)
        return leftKind == rightKind;
    if (leftKind != rightKind)
        return false;
    // These values, lists among them, are compared whole, so [c] and [d] have no effect on texts
    // inside a list compared with ==.
    if (leftKind == ValueKind::Other)
        return left.metaType() == right.metaType() && left == right;
    return orderOf(left, right, options) == std::partial_ordering::equivalent;
}

bool isText(const QVariant &value)
{
    return kindOf(value) == ValueKind::Text;
}

// No result means "not a list", which differs from an empty list: CONTAINS and IN then go on to
// treat the operands as texts. A QStringList is converted so that each element is a QVariant for
// isEqual().
std::optional<QVariantList> listOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QStringList)
        return value.toList();
    return std::nullopt;
}

// LIKE: '*' matches any run of characters, '?' one character, '\' makes the next character literal.
bool matchesWildcards(const QString &subject, const QString &pattern)
{
    enum class Kind { Literal, One, Any };
    struct Element
    {
        Kind kind;
        char32_t character;
    };
    // Works on code points rather than UTF-16 units, so that '?' takes a whole character outside
    // the basic plane and not half of it.
    const QList<uint> patternCodes = pattern.toUcs4();
    std::vector<Element> elements;
    elements.reserve(size_t(patternCodes.size()));
    // "\*" becomes a literal star. A backslash at the very end has nothing to escape and stands
    // for itself.
    for (qsizetype i = 0; i < patternCodes.size(); ++i) {
        const uint code = patternCodes.at(i);
        if (code == '*')
            elements.push_back({Kind::Any, 0});
        else if (code == '?')
            elements.push_back({Kind::One, 0});
        else if (code == '\\' && i + 1 < patternCodes.size())
            elements.push_back({Kind::Literal, char32_t(patternCodes.at(++i))});
        else
            elements.push_back({Kind::Literal, char32_t(code)});
    }

    const QList<uint> text = subject.toUcs4();
    size_t s = 0;
    size_t p = 0;
    // The largest size_t marks that no star has been met yet; after one, these two hold its
    // element and the text index where the elements behind it were last tried.
    size_t starElement = std::numeric_limits<size_t>::max();
    size_t starText = 0;
    // Walks text and pattern together and returns to the last star on a mismatch. For "abcbd"
    // against "a*bd", the star first takes nothing and b matches at index 1, but c is not d. The
    // star then grows to "b" and to "bc", after which b and d match at 3 and 4 and the pattern is
    // used up.
    while (s < size_t(text.size())) {
        if (p < elements.size()
            && (elements[p].kind == Kind::One
                || (elements[p].kind == Kind::Literal && elements[p].character == text.at(qsizetype(s))))) {
            ++s;
            ++p;
        } else if (p < elements.size() && elements[p].kind == Kind::Any) {
            // The star begins with an empty run; the branch below lengthens it when the rest does
            // not fit.
            starElement = p++;
            starText = s;
        } else if (starElement != std::numeric_limits<size_t>::max()) {
            // Lets the star take one more character and tries the elements behind it again. Going
            // back to the last star is enough: the part before it matched as early as possible,
            // which leaves the most text for the rest.
            p = starElement + 1;
            s = ++starText;
        } else {
            return false;
        }
    }
    // Stars left over match the empty run, so "ab" is LIKE "ab*". Any other leftover element means
    // that the text was too short.
    while (p < elements.size() && elements[p].kind == Kind::Any)
        ++p;
    return p == elements.size();
}

QVariant valueOf(const Expression &expression, const KeyPathResolver &resolve)
{
    switch (expression.kind) {
    case Expression::Kind::Constant:
        return expression.constant;
    case Expression::Kind::KeyPath:
        // With an empty resolver keys count as absent instead of causing a call to an empty
        // function.
        return resolve ? resolve(expression.keyPath) : QVariant();
    case Expression::Kind::Self:
        return resolve ? resolve(QStringLiteral("self")) : QVariant();
    case Expression::Kind::List: {
        QVariantList values;
        values.reserve(qsizetype(expression.elements.size()));
        // List elements are resolved one by one, so constants and keys can be mixed. A nil element
        // stays in the list as an invalid value.
        for (const Expression &element : expression.elements)
            values.append(valueOf(element, resolve));
        return values;
    }
    }
    return QVariant();
}

// Resolves both operands before it looks at the operator. Operands of kinds that do not fit the
// operator give false and not an error; != is the exception, being the plain negation of ==.
bool compare(const Node &node, const KeyPathResolver &resolve)
{
    const QVariant left = valueOf(node.left, resolve);
    const QVariant right = valueOf(node.right, resolve);
    const unsigned options = node.options;
    switch (node.op) {
    case Operator::Equal:
        return isEqual(left, right, options);
    case Operator::NotEqual:
        return !isEqual(left, right, options);
    case Operator::Less:
        return orderOf(left, right, options) == std::partial_ordering::less;
    case Operator::LessOrEqual: {
        const std::partial_ordering order = orderOf(left, right, options);
        // Names the two accepted results instead of excluding greater, because unordered has to
        // give false as well.
        return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
    }
    case Operator::Greater:
        return orderOf(left, right, options) == std::partial_ordering::greater;
    case Operator::GreaterOrEqual: {
        const std::partial_ordering order = orderOf(left, right, options);
        return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
    }
    case Operator::BeginsWith:
        return isText(left) && isText(right)
            && folded(left.toString(), options).startsWith(folded(right.toString(), options));
    case Operator::EndsWith:
        return isText(left) && isText(right)
            && folded(left.toString(), options).endsWith(folded(right.toString(), options));
    case Operator::Contains:
        // A list on the left is searched for an element equal to the right side, with the options
        // applied: {"A"} CONTAINS[c] "a" is true. Anything else must be text on both sides and is
        // searched for a substring.
        if (const std::optional<QVariantList> list = listOf(left)) {
            return std::any_of(list->cbegin(), list->cend(),
                               [&](const QVariant &element) { return isEqual(element, right, options); });
        }
        return isText(left) && isText(right)
            && folded(left.toString(), options).contains(folded(right.toString(), options));
    case Operator::Like:
        // Pattern and text are folded alike. Folding leaves '*', '?' and the backslash as they
        // are, so the wildcards keep their meaning.
        return isText(left) && isText(right)
            && matchesWildcards(folded(left.toString(), options), folded(right.toString(), options));
    case Operator::Matches: {
        if (!isText(left) || !isText(right))
            return false;
        // A quoted pattern was compiled by checkOperands(). One that a key supplied is compiled at
        // each evaluation, since its text can change from one resolver to the next.
        const QRegularExpression pattern = node.pattern ? *node.pattern : compilePattern(right.toString(), options);
        if (!pattern.isValid())
            return false;
        // Removes diacritics just as compilePattern() did for the pattern. Case is not folded
        // here, as the compiled pattern carries its own option for it.
        const QString subject = (options & Node::DiacriticInsensitive) ? removeDiacritics(left.toString())
                                                                       : left.toString();
        return pattern.match(subject).hasMatch();
    }
    case Operator::In:
        // CONTAINS with the roles exchanged: the right side is the container. "b" IN "abc" is a
        // substring test, while 2 IN {1, 2} looks for an equal element.
        if (const std::optional<QVariantList> list = listOf(right)) {
            return std::any_of(list->cbegin(), list->cend(),
                               [&](const QVariant &element) { return isEqual(left, element, options); });
        }
        return isText(left) && isText(right)
            && folded(right.toString(), options).contains(folded(left.toString(), options));
    case Operator::Between: {
        const std::optional<QVariantList> range = listOf(right);
        // Needed for ranges that come from a key, whose size the parser could not check.
        if (!range || range->size() != 2)
            return false;
        // Both ends belong to the range: for 5 BETWEEN {1, 5}, low is greater and high equivalent,
        // which is true. The bounds are not swapped, so 3 BETWEEN {5, 1} is false, and a nil bound
        // gives false too.
        const std::partial_ordering low = orderOf(left, range->at(0), options);
        const std::partial_ordering high = orderOf(left, range->at(1), options);
        return (low == std::partial_ordering::greater || low == std::partial_ordering::equivalent)
            && (high == std::partial_ordering::less || high == std::partial_ordering::equivalent);
    }
    }
    return false;
}

bool evaluateNode(const Node &node, const KeyPathResolver &resolve)
{
    switch (node.kind) {
    case Node::Kind::True:
        return true;
    case Node::Kind::False:
        return false;
    case Node::Kind::And:
        // Children are tested in the order written, and the first false one ends the search, so
        // the resolver is not asked for keys in the children after it. Or stops likewise at the
        // first true one.
        return std::all_of(node.children.cbegin(), node.children.cend(),
                           [&](const Node &child) { return evaluateNode(child, resolve); });
    case Node::Kind::Or:
        return std::any_of(node.children.cbegin(), node.children.cend(),
                           [&](const Node &child) { return evaluateNode(child, resolve); });
    case Node::Kind::Not:
        // Turns the false of an impossible comparison into true: NOT nil < 1 holds, although nil
        // >= 1 does not.
        return !evaluateNode(node.children.front(), resolve);
    case Node::Kind::Comparison:
        return compare(node, resolve);
    }
    return false;
}

// --- writing back ---

QString keyPathText(const QString &keyPath)
{
    QStringList segments = keyPath.split(u'.');
    for (QString &segment : segments) {
        // The tree stores names without their '#', so reserved ones need it back to be readable:
        // the key path "a.first" is written "a.#first".
        if (isReserved(segment))
            segment.prepend(u'#');
    }
    return segments.join(u'.');
}

QString expressionText(const Expression &expression)
{
    switch (expression.kind) {
    // Constants leave this switch and are written by type below. A key path whose name is "self"
    // is written as #self, which keeps it apart from SELF.
    case Expression::Kind::KeyPath:
        return keyPathText(expression.keyPath);
    case Expression::Kind::Self:
        return QStringLiteral("SELF");
    case Expression::Kind::List: {
        QStringList elements;
        for (const Expression &element : expression.elements)
            elements.append(expressionText(element));
        return u'{' + elements.join(QLatin1String(", ")) + u'}';
    }
    case Expression::Kind::Constant:
        break;
    }
    const QVariant &value = expression.constant;
    switch (value.typeId()) {
    case QMetaType::QString: return quoted(value.toString());
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::LongLong: return QString::number(value.toLongLong());
    case QMetaType::ULongLong: return QString::number(value.toULongLong());
    case QMetaType::Double: {
        // Shortest form that reads back exactly, kept a decimal so that it reads back as one.
        QString number = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
        // 3.0 is printed as "3" and gets ".0", since lexNumber() would otherwise read an integer.
        // 1e+20 already has an exponent, which is enough to make it a double.
        if (!number.contains(u'.') && !number.contains(u'e'))
            number += QLatin1String(".0");
        return number;
    }
    // Nil is an invalid QVariant. The parser creates no constants of types other than those
    // handled above.
    default: return QStringLiteral("nil");
    }
}

QString operatorText(Operator op)
{
    // Each spelling must be one that parseOperator() knows, or the written text could not be
    // parsed again.
    switch (op) {
    case Operator::Equal: return QStringLiteral("==");
    case Operator::NotEqual: return QStringLiteral("!=");
    case Operator::Less: return QStringLiteral("<");
    case Operator::LessOrEqual: return QStringLiteral("<=");
    case Operator::Greater: return QStringLiteral(">");
    case Operator::GreaterOrEqual: return QStringLiteral(">=");
    case Operator::BeginsWith: return QStringLiteral("BEGINSWITH");
    case Operator::EndsWith: return QStringLiteral("ENDSWITH");
    case Operator::Contains: return QStringLiteral("CONTAINS");
    case Operator::Like: return QStringLiteral("LIKE");
    case Operator::Matches: return QStringLiteral("MATCHES");
    case Operator::In: return QStringLiteral("IN");
    case Operator::Between: return QStringLiteral("BETWEEN");
    }
    return QString();
}

// Writes one fixed form of the tree, so blanks, operator synonyms and needless parentheses of the
// parsed text are not kept.
QString nodeText(const Node &node)
{
    const auto grouped = [](const Node &child, bool needsParentheses) {
        return needsParentheses ? u'(' + nodeText(child) + u')' : nodeText(child);
    };
    switch (node.kind) {
    case Node::Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Node::Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Node::Kind::And: {
        QStringList parts;
        // An Or inside needs parentheses because AND binds tighter. An And inside gets them to
        // keep the structure: "a == 1 AND (b == 2 AND c == 3)" would otherwise be read back as one
        // node with three children.
        for (const Node &child : node.children)
            parts.append(grouped(child, child.kind == Node::Kind::Or || child.kind == Node::Kind::And));
        return parts.join(QLatin1String(" AND "));
    }
    case Node::Kind::Or: {
        QStringList parts;
        // An And inside an Or needs none, since it is read as one operand anyway.
        for (const Node &child : node.children)
            parts.append(grouped(child, child.kind == Node::Kind::Or));
        return parts.join(QLatin1String(" OR "));
    }
    case Node::Kind::Not: {
        const Node &child = node.children.front();
        // A comparison or another NOT follows bare, because parseNot() takes exactly that much.
        return QStringLiteral("NOT ") + grouped(child, child.kind == Node::Kind::Or || child.kind == Node::Kind::And);
    }
    case Node::Kind::Comparison: {
        QString options;
        // Written right behind the operator, as in "==[cd]", since parseOptions() accepts no blank
        // there.
        if (node.options) {
            options = QStringLiteral("[");
            if (node.options & Node::CaseInsensitive)
                options += u'c';
            if (node.options & Node::DiacriticInsensitive)
                options += u'd';
            options += u']';
        }
        return expressionText(node.left) + u' ' + operatorText(node.op) + options + u' '
            + expressionText(node.right);
    }
    }
    return QString();
}

} // namespace

// A null root is accepted: evaluate() then gives false and text() gives FALSEPREDICATE, which
// agree with each other.
Predicate::Predicate(std::shared_ptr<const Node> root) : m_root(std::move(root)) { }

// On success error is empty; on failure the result is null and error says what went wrong, with a
// position unless the text was too long.
std::shared_ptr<const Predicate> Predicate::parse(const QString &text, QString &error)
{
    error.clear();
    // Tested before any parsing. A text of exactly the maximum length is still accepted.
    if (text.size() > kPredicateMaxLength) {
        error = QStringLiteral("longer than %1 characters").arg(kPredicateMaxLength);
        return nullptr;
    }
    // Only the parser's own errors become a message; other exceptions, such as a failed
    // allocation, pass through to the caller.
    try {
        Parser parser(text);
        return std::make_shared<const Predicate>(std::make_shared<const Node>(parser.parse()));
    } catch (const ParseError &failure) {
        error = QStringLiteral("%1 at position %2").arg(failure.message).arg(failure.position);
        return nullptr;
    }
}

// For callers that only need to know whether parsing worked: the reason goes to the log and the
// result is null.
std::shared_ptr<const Predicate> Predicate::parse(const QString &text)
{
    QString error;
    std::shared_ptr<const Predicate> predicate = parse(text, error);
    if (!predicate) {
        const bool shortened = text.size() > kLoggedTextLength;
        const QString shown = quoted(shortened ? text.left(kLoggedTextLength) : text)
            + (shortened ? QStringLiteral("…") : QString());
        // Passing both values in one arg() call fills the places in a single pass, so a "%2"
        // inside the shown predicate is not replaced.
        log_line(QStringLiteral("unable to parse the predicate %1: %2").arg(shown, error));
    }
    return predicate;
}

std::shared_ptr<const Predicate> Predicate::truePredicate()
{
    // Needs no parser, because a default-built Node has the kind True.
    return std::make_shared<const Predicate>(std::make_shared<const Node>());
}

bool Predicate::evaluate(const KeyPathResolver &resolve) const
{
    return m_root && evaluateNode(*m_root, resolve);
}

QString Predicate::text() const
{
    return m_root ? nodeText(*m_root) : QStringLiteral("FALSEPREDICATE");
}

KeyPathResolver elementResolver(const QVariant &element)
{
    // Captures the element by value, so the resolver can be kept after the argument is gone.
    return [element](const QString &keyPath) { return valueForKey(element, keyPath); };
}

std::function<bool(const QVariant &element)> elementFilter(const std::shared_ptr<const Predicate> &predicate)
{
    // No predicate gives an empty function, not one that accepts or refuses everything. Callers
    // must test it first, since calling an empty std::function throws.
    if (!predicate)
        return {};
    // The captured pointer keeps the predicate alive as long as the filter exists.
    return [predicate](const QVariant &element) { return predicate->evaluate(elementResolver(element)); };
}

// A text that cannot be parsed is logged by parse() and gives the empty function described above.
std::function<bool(const QVariant &element)> elementFilter(const QString &predicateText)
{
    return elementFilter(Predicate::parse(predicateText));
}

// Returns a negative number, 0 or a positive number, like a classic comparison function. The first
// descriptor that finds a difference decides; without descriptors everything ties.
int compareBySortDescriptors(const KeyPathResolver &left, const KeyPathResolver &right,
                             const QList<SortDescriptor> &descriptors)
{
    for (const SortDescriptor &descriptor : descriptors) {
        const QVariant leftValue = left ? left(descriptor.key) : QVariant();
        const QVariant rightValue = right ? right(descriptor.key) : QVariant();
        const bool leftAbsent = kindOf(leftValue) == ValueKind::Absent;
        const bool rightAbsent = kindOf(rightValue) == ValueKind::Absent;
        int result = 0;
        if (leftAbsent || rightAbsent) {
            // Absent values come first: with only the left one absent this is 0 - 1 = -1. If both
            // are absent it is 0 and the next descriptor is asked.
            result = int(rightAbsent) - int(leftAbsent);
        } else {
            const std::partial_ordering order = orderOf(leftValue, rightValue, 0);
            // No options are passed, so case and diacritics count. An unordered pair gives 0 and
            // leaves the decision to the next descriptor.
            result = order == std::partial_ordering::less ? -1 : order == std::partial_ordering::greater ? 1 : 0;
        }
        if (result != 0)
            return descriptor.ascending ? result : -result;
    }
    return 0;
}
