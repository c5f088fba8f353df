/*
 * Reads key files in the desktop-entry format and turns an Exec line into the argument lists to
 * launch for given files. Parsing stores values as written, grouped by header, and the accessors
 * decode escapes when a value is asked for. commandLines() takes the decoded Exec value, splits it
 * into arguments made of literal text and field codes, converts the files to paths or URLs, and
 * expands the codes. An Exec line that breaks the quoting or field-code rules gives no command at
 * all, not a partial one.
 */
#include "platform/desktopentry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString mainGroup = QStringLiteral("Desktop Entry");

std::optional<QByteArray> readCapped(const QString &path)
{
    // Only regular files: a FIFO or device named like an entry would block or never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than the limit is requested, so a file exactly at the limit can be told from a
    // larger one. A larger file is refused whole, since a cut could fall in the middle of a value.
    QByteArray content = file.read(DesktopEntry::maxFileSize + 1);
    if (content.size() > DesktopEntry::maxFileSize)
        return std::nullopt;
    return content;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Group names are printable ASCII without brackets; anything else is not a header we trust.
bool validGroupName(QStringView name)
{
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'[' || c == u']')
            return false;
    }
    return true;
}

// A key is a name, optionally followed by one "[locale]"; mimeapps.list keys are MIME types, so the
// name itself is taken loosely.
bool validKey(QStringView key)
{
    if (key.isEmpty())
        return false;
    const qsizetype open = key.indexOf(u'[');
    if (open < 0)
        return !key.contains(u']');
    // In "Name[de]" the bracket is at 4 and the size is 8, so 6 < 8 passes. "Name[]" has size 6
    // and fails because the locale would be empty.
    if (open == 0 || !key.endsWith(u']') || open + 2 >= key.size())
        return false;
    // The length leaves out the name and both brackets: for "Name[de]" it is 8 - 4 - 2 = 2. A
    // second bracket ends up inside this part and is refused by the loop.
    const QStringView locale = key.mid(open + 1, key.size() - open - 2);
    for (QChar c : locale) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'_' && c != u'.' && c != u'@' && c != u'-')
            return false;
    }
    return true;
}

// Values are kept undecoded because listValue() has to see which semicolons were escaped. A group
// that appears twice is merged, and a repeated key keeps its last value.
QHash<QString, QHash<QString, QString>> parseGroups(const QByteArray &content)
{
    QHash<QString, QHash<QString, QString>> groups;
    const QString text = QString::fromUtf8(content);
    // This points into groups, and adding a group may move the stored ones. It stays valid because
    // the one place that adds a group also reassigns it.
    QHash<QString, QString> *current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        while (!line.isEmpty() && isBlank(line.front()))
            line = line.mid(1);
        if (line.isEmpty() || line.front() == u'#')
            continue;
        if (line.front() == u'[') {
            QStringView header = line;
            while (!header.isEmpty() && isBlank(header.back()))
                header.chop(1);
            // For a lone "[" the length is -1, which does no harm: the size test below fails
            // before the name is used.
            const QStringView name = header.mid(1, header.size() - 2);
            if (header.size() >= 2 && header.back() == u']' && validGroupName(name))
                current = &groups[name.toString()];
            else
                current = nullptr; // keys under a broken header belong to no group we know
            continue;
        }
        // Only the first equals sign divides the line, so "Exec=app --x=1" keeps "app --x=1" as
        // its value.
        const qsizetype equals = line.indexOf(u'=');
        if (!current || equals < 0)
            continue;
        const QStringView key = line.left(equals).trimmed();
        if (!validKey(key))
            continue;
        // Blanks are dropped before the value but kept after it, where they count as part of the
        // text.
        QStringView value = line.mid(equals + 1);
        while (!value.isEmpty() && isBlank(value.front()))
            value = value.mid(1);
        current->insert(key.toString(), value.toString());
    }
    return groups;
}

// Decodes \s \n \t \r \\; an unknown escape stays as written, so the Exec quoting that comes after
// still sees its \" and \$.
QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == raw.size()) {
            out.append(c);
            continue;
        }
        const QChar next = raw.at(++i);
        switch (next.unicode()) {
        case 's': out.append(u' '); break;
        case 'n': out.append(u'\n'); break;
        case 't': out.append(u'\t'); break;
        case 'r': out.append(u'\r'); break;
        case '\\': out.append(u'\\'); break;
        default:
            // Both characters are kept. In a quoted Exec argument the file may therefore write \$
            // or \\$: either arrives at splitExec() as \$ and ends as a plain dollar sign.
            out.append(u'\\');
            out.append(next);
        }
    }
    return out;
}

bool isTrue(const QString &value)
{
    // The comparison is case-sensitive, and an absent key arrives as an empty string, which counts
    // as false.
    const QString v = value.trimmed();
    return v == u"true" || v == u"1";
}

// Locale keys to try, best first, for a locale of the form lang_COUNTRY.ENCODING@MODIFIER.
QStringList localeCandidates(const QString &locale)
{
    QString rest = locale;
    QString modifier;
    // The modifier stands after the encoding, so it has to be taken off first; cutting at the dot
    // would throw it away.
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString lang = rest;
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        lang = rest.left(underscore);
        country = rest.mid(underscore + 1);
    }
    QStringList candidates;
    if (lang.isEmpty())
        return candidates;
    const auto add = [&candidates](const QString &c) {
        if (!candidates.contains(c))
            candidates.append(c);
    };
    // For "sr_RS.UTF-8@latin" the candidates are sr_RS@latin, sr_RS, sr@latin and sr, in that
    // order.
    if (!country.isEmpty() && !modifier.isEmpty())
        add(lang + u'_' + country + u'@' + modifier);
    if (!country.isEmpty())
        add(lang + u'_' + country);
    if (!modifier.isEmpty())
        add(lang + u'@' + modifier);
    add(lang);
    return candidates;
}

// --- Exec ---

// One piece of an Exec argument: literal text, or a field code (its letter).
struct Piece
{
    QChar code; // null for literal text
    QString text;
};

// An argument of the command line before expansion. "a%fb" holds three pieces: text, the code f,
// text. An empty pair of quotes holds none, and the quoted flag is what shows that it was written
// on purpose.
struct Argument
{
    QList<Piece> pieces;
    bool quoted = false;

    bool onlyCode(QChar c) const { return pieces.size() == 1 && pieces.front().code == c; }
    bool hasCodes() const
    {
        return std::any_of(pieces.begin(), pieces.end(), [](const Piece &p) { return !p.code.isNull(); });
    }
    void appendText(QChar c)
    {
        // Text after a field code starts a new piece, so the order of text and codes is kept for
        // the expansion.
        if (pieces.isEmpty() || !pieces.back().code.isNull())
            pieces.append(Piece{});
        pieces.back().text.append(c);
    }
};

bool isSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Characters that make an argument need quotes.
bool isReserved(QChar c)
{
    return QStringView(u"\"'\\><~|&;$*?#`()").contains(c);
}

const QStringView knownCodes = u"fFuUickdDnNvm";
// These codes are accepted when splitting but add nothing to the expanded line.
const QStringView deprecatedCodes = u"dDnNvm";

// Splits the command line by the quoting rules of desktop entries; nothing when it breaks them.
std::optional<QList<Argument>> splitExec(const QString &exec)
{
    QList<Argument> arguments;
    const qsizetype n = exec.size();
    qsizetype i = 0;
    while (true) {
        // Runs of separators are skipped together, so extra spaces do not create empty arguments;
        // an empty pair of quotes does.
        while (i < n && (isSeparator(exec.at(i)) || exec.at(i) == u'\r'))
            ++i;
        if (i >= n)
            break;
        Argument argument;
        if (exec.at(i) == u'"') {
            argument.quoted = true;
            ++i;
            bool closed = false;
            while (i < n) {
                const QChar c = exec.at(i);
                if (c == u'"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == u'\\') {
                    // Inside quotes a backslash may stand only before a quote, backtick, dollar
                    // sign or backslash. "a\$b" in quotes yields a$b, while "a\b" makes the whole
                    // line invalid.
                    if (i + 1 >= n || !QStringView(u"\"`$\\").contains(exec.at(i + 1)))
                        return std::nullopt;
                    argument.appendText(exec.at(i + 1));
                    i += 2;
                    continue;
                }
                if (c == u'`' || c == u'$')
                    return std::nullopt;
                if (c == u'%') {
                    // Only the literal percent may appear inside quotes.
                    if (i + 1 >= n || exec.at(i + 1) != u'%')
                        return std::nullopt;
                    argument.appendText(u'%');
                    i += 2;
                    continue;
                }
                argument.appendText(c);
                ++i;
            }
            // The closing quote must also end the argument, so a quoted part with text directly
            // behind it is refused instead of being joined.
            if (!closed || (i < n && !isSeparator(exec.at(i)) && exec.at(i) != u'\r'))
                return std::nullopt;
        } else {
            while (i < n && !isSeparator(exec.at(i)) && exec.at(i) != u'\r') {
                const QChar c = exec.at(i);
                // A quote in the middle of an argument is refused here too, since quoting is
                // recognised only at an argument's first character.
                if (isReserved(c))
                    return std::nullopt;
                if (c == u'%') {
                    if (i + 1 >= n)
                        return std::nullopt;
                    const QChar code = exec.at(i + 1);
                    if (code == u'%')
                        argument.appendText(u'%');
                    else if (knownCodes.contains(code))
                        argument.pieces.append(Piece{code, {}});
                    else
                        return std::nullopt;
                    i += 2;
                    continue;
                }
                argument.appendText(c);
                ++i;
            }
        }
        arguments.append(argument);
    }
    if (arguments.isEmpty())
        return std::nullopt;
    const Argument &program = arguments.front();
    // The program has to be fixed text. Without codes it has at most one piece, so checking the
    // first covers all of it; an empty pair of quotes or "A=1 app" is refused. The isEmpty() test
    // must come before front().
    if (program.hasCodes() || program.pieces.isEmpty() || program.pieces.front().text.contains(u'='))
        return std::nullopt;
    int fileCodes = 0;
    for (const Argument &argument : arguments) {
        for (const Piece &piece : argument.pieces) {
            if (piece.code.isNull())
                continue;
            if (QStringView(u"fFuU").contains(piece.code))
                ++fileCodes;
            // These expand to several arguments, so they must stand alone.
            if ((piece.code == u'F' || piece.code == u'U' || piece.code == u'i') && argument.pieces.size() != 1)
                return std::nullopt;
        }
    }
    // "app %f %u" is refused. fileCodeOf() can therefore stop at the first file code it meets.
    if (fileCodes > 1)
        return std::nullopt;
    return arguments;
}

QChar fileCodeOf(const QList<Argument> &arguments)
{
    for (const Argument &argument : arguments) {
        for (const Piece &piece : argument.pieces) {
            if (QStringView(u"fFuU").contains(piece.code))
                return piece.code;
        }
    }
    // A null code means that the line names no place for files; commandLines() then appends them
    // at the end.
    return {};
}

// The local path of a file, absolute only: a relative one could read as an option.
std::optional<QString> localPath(const QUrl &file)
{
    if (!file.isLocalFile())
        return std::nullopt;
    const QString path = file.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

// A file as a URL argument: local files as paths (allowed, and understood by every program that
// takes URLs), others as their full URL when they have a scheme.
std::optional<QString> urlArgument(const QUrl &file)
{
    if (file.isLocalFile())
        return localPath(file);
    // Without a scheme the program could not tell a URL from a plain word, so such a file is
    // dropped.
    if (!file.isValid() || file.scheme().isEmpty())
        return std::nullopt;
    return file.toString(QUrl::FullyEncoded);
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::fromFile(const QString &path, const QString &id)
{
    const std::optional<QByteArray> content = readCapped(path);
    if (!content)
        return std::nullopt;
    return parse(*content, path, id);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray &content, const QString &path, const QString &id)
{
    DesktopEntry entry;
    entry.m_groups = parseGroups(content);
    // Other groups alone do not make an entry, so the content is refused when the main group is
    // absent.
    if (!entry.m_groups.contains(mainGroup))
        return std::nullopt;
    entry.m_path = path;
    entry.m_id = id;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::readKeyFile(const QString &path)
{
    const std::optional<QByteArray> content = readCapped(path);
    if (!content)
        return std::nullopt;
    // The main group is not required here, so a file with other groups, or none, is still
    // accepted. The id is not set.
    DesktopEntry file;
    file.m_groups = parseGroups(*content);
    file.m_path = path;
    return file;
}

QString DesktopEntry::value(const QString &key, const QString &group) const
{
    // A missing group or key yields an empty string, the same as an empty value; contains() tells
    // the two apart.
    return unescape(m_groups.value(group).value(key));
}

bool DesktopEntry::contains(const QString &key, const QString &group) const
{
    const auto found = m_groups.constFind(group);
    return found != m_groups.cend() && found->contains(key);
}

QString DesktopEntry::localizedValue(const QString &key, const QString &locale) const
{
    const QHash<QString, QString> group = m_groups.value(mainGroup);
    const QString wanted = locale.isEmpty() ? QLocale::system().name() : locale;
    for (const QString &candidate : localeCandidates(wanted)) {
        const auto found = group.constFind(key + u'[' + candidate + u']');
        // The first candidate present wins even if its value is empty. The key without a locale is
        // used when none is present.
        if (found != group.cend())
            return unescape(*found);
    }
    return unescape(group.value(key));
}

QStringList DesktopEntry::listValue(const QString &key, const QString &group) const
{
    // Splitting works on the undecoded text, because after decoding an escaped semicolon would
    // look like a separator. The text a\;b;c gives "a;b" and "c".
    const QString raw = m_groups.value(group).value(key);
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == u'\\' && i + 1 < raw.size() && raw.at(i + 1) == u';') {
            item.append(u';');
            ++i;
        } else if (c == u'\\' && i + 1 < raw.size()) {
            item.append(c);
            // Taking both characters at once matters for \\; where the second backslash must not
            // escape the semicolon. The text a\\;b therefore splits into "a\" and "b".
            item.append(raw.at(++i)); // decoded with the rest of the item below
        } else if (c == u';') {
            // Empty items between separators are kept, so "a;;b" gives three items.
            items.append(unescape(item));
            item.clear();
        } else {
            item.append(c);
        }
    }
    // The separator after the last item is optional.
    if (!item.isEmpty())
        items.append(unescape(item));
    return items;
}

bool DesktopEntry::hidden() const
{
    return isTrue(value(QStringLiteral("Hidden")));
}

bool DesktopEntry::noDisplay() const
{
    return isTrue(value(QStringLiteral("NoDisplay")));
}

bool DesktopEntry::tryExecSatisfied() const
{
    const QString tryExec = value(QStringLiteral("TryExec"));
    // An entry without TryExec makes no demand, so it counts as satisfied.
    if (tryExec.isEmpty())
        return true;
    if (QDir::isAbsolutePath(tryExec)) {
        const QFileInfo info(tryExec);
        return info.isFile() && info.isExecutable();
    }
    // A bare name is looked up in the search path. A relative path with a slash is refused, since
    // its meaning would depend on the current directory.
    return !tryExec.contains(u'/') && !QStandardPaths::findExecutable(tryExec).isEmpty();
}

QList<QStringList> DesktopEntry::commandLines(const QList<QUrl> &files) const
{
    // Escapes are decoded by value() before the quoting is read by splitExec(). A missing Exec is
    // an empty string, which has no arguments and so ends in an empty result.
    const std::optional<QList<Argument>> arguments = splitExec(value(QStringLiteral("Exec")));
    if (!arguments)
        return {};
    const QChar fileCode = fileCodeOf(*arguments);
    // Without a file code, files are treated as for %f and %F: remote ones are left out.
    const bool localOnly = fileCode.isNull() || fileCode == u'f' || fileCode == u'F';
    QStringList fileArguments;
    // Files that cannot be handed over are skipped one by one, and the rest are still launched.
    for (const QUrl &file : files) {
        const std::optional<QString> argument = localOnly ? localPath(file) : urlArgument(file);
        if (argument)
            fileArguments.append(*argument);
    }
    // Files were given but none can be handed over: launching without them would open nothing.
    if (!files.isEmpty() && fileArguments.isEmpty())
        return {};

    const QString iconName = icon();
    const QString translatedName = name();
    const auto expand = [&](const QStringList &filesHere) {
        QStringList line;
        for (const Argument &argument : *arguments) {
            if (argument.onlyCode(u'F') || argument.onlyCode(u'U')) {
                // splitExec() made sure that these codes stand alone, so the files can be added as
                // separate arguments. With no files the argument disappears.
                line += filesHere;
                continue;
            }
            if (argument.onlyCode(u'i')) {
                // Option and name are added together or not at all, so a missing icon does not
                // leave "--icon" without its value.
                if (!iconName.isEmpty())
                    line << QStringLiteral("--icon") << iconName;
                continue;
            }
            QString text;
            for (const Piece &piece : argument.pieces) {
                if (piece.code.isNull())
                    text += piece.text;
                else if (piece.code == u'f' || piece.code == u'u')
                    text += filesHere.value(0);
                else if (piece.code == u'c')
                    text += translatedName;
                else if (piece.code == u'k')
                    text += m_path;
                else
                    Q_ASSERT(deprecatedCodes.contains(piece.code));
            }
            // An argument made only of codes that expanded to nothing is left out, not passed empty.
            const bool literal = argument.quoted
                || std::any_of(argument.pieces.begin(), argument.pieces.end(),
                               [](const Piece &p) { return p.code.isNull(); });
            // Without files "app %f" becomes just "app", but "app --open=%f" keeps "--open="
            // because it has literal text. A quoted empty argument is kept as well.
            if (literal || !text.isEmpty())
                line.append(text);
        }
        // "app" with /a and /b becomes "app /a /b" in a single line.
        if (fileCode.isNull())
            line += filesHere;
        return line;
    };

    QList<QStringList> lines;
    // %f and %u take one file, so two files give two command lines, while %F and %U give one line
    // with both. Without files the other branch still yields one line, which starts the program
    // with nothing to open.
    if ((fileCode == u'f' || fileCode == u'u') && !fileArguments.isEmpty()) {
        for (const QString &file : fileArguments)
            lines.append(expand({file}));
    } else {
        lines.append(expand(fileArguments));
    }
    return lines;
}
