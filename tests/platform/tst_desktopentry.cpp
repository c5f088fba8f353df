/*
 * Checks the desktop entry parser and what is built on it: values, localized texts, lists, flags,
 * the TryExec test and the command lines made from Exec. Nearly every test is a table in which a
 * row holds the entry's text and the expected result, and the function of the same name parses the
 * text and compares. Many texts pass through several layers of escaping, first C++, then the
 * entry's string escapes and, for Exec, the quoting rules, so a row has to be read from the
 * outside in. Only the tests for fromFile and TryExec touch the disk. No program is started:
 * command lines are compared as lists of arguments.
 */
#include <QtTest>

#include "platform/desktopentry.h"

using CommandLines = QList<QStringList>;

namespace {

// Files as tests write them: a leading "/" is a local path, anything else a URL.
QList<QUrl> urls(const QStringList &files)
{
    // A text such as "-rf" has no leading slash, so it becomes a URL without a scheme and not a
    // local file. One command line row depends on this.
    QList<QUrl> result;
    for (const QString &file : files)
        result.append(file.startsWith(u'/') ? QUrl::fromLocalFile(file) : QUrl(file));
    return result;
}

// Supplies the parts that field codes refer to: %c expects the name "Viewer" and %k the path given
// here. extra is inserted as whole lines, so each of them must end with a newline or it would run
// into Exec.
DesktopEntry entryWithExec(const QByteArray &exec, const QByteArray &extra = {})
{
    const QByteArray content = "[Desktop Entry]\nType=Application\nName=Viewer\n" + extra + "Exec=" + exec + "\n";
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(content, QStringLiteral("/apps/viewer.desktop"));
    Q_ASSERT(entry);
    return *entry;
}

} // namespace

// QTest pairs a slot with the one that has the same name plus "_data" and runs it once for each
// row. Renaming one of the two without the other leaves the test without its table.
class Test_desktopentry : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void needsTheMainGroup_data();
    void needsTheMainGroup();
    void localizedValue_data();
    void localizedValue();
    void listValue_data();
    void listValue();
    void flags_data();
    void flags();
    void fromFileKeepsPathAndCapsSize();
    void tryExec_data();
    void tryExec();
    void commandLines_data();
    void commandLines();
    void malformedExecGivesNothing_data();
    void malformedExecGivesNothing();
    void hostileFileNamesStayOneArgument_data();
    void hostileFileNamesStayOneArgument();
};

// An empty expected text also means that the key must be reported as absent, so a row for a key
// that is present with an empty value does not fit into this table.
void Test_desktopentry::values_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QString main = QStringLiteral("Desktop Entry");
    // A raw string, so the backslashes reach the parser as written: \s becomes a space, \n, \t and
    // \r the control characters, and a double backslash a single one.
    QTest::newRow("escapes") << QByteArray(R"([Desktop Entry]
Comment=a\sb\nc\td\re\\f
)") << main << "Comment" << "a b\nc\td\re\\f";
    // In the file the value reads a\qb\"c. Neither \q nor \" is a string escape, so both stay with
    // their backslash. The quoting rules of Exec later depend on \" surviving this step.
    QTest::newRow("unknown escape kept") << QByteArray("[Desktop Entry]\nX=a\\qb\\\"c\n") << main << "X" << "a\\qb\\\"c";
    // The backslash before the line end has nothing to escape and stays. It does not join the next
    // line to this one either.
    QTest::newRow("trailing backslash kept") << QByteArray("[Desktop Entry]\nX=ab\\\n") << main << "X" << "ab\\";
    QTest::newRow("blanks around equals") << QByteArray("[Desktop Entry]\nName = Spaced\n") << main << "Name" << "Spaced";
    // Blanks are dropped between the equals sign and the value but kept at its end.
    QTest::newRow("trailing blanks kept") << QByteArray("[Desktop Entry]\nX=\t  a b  \n") << main << "X" << "a b  ";
    // Shows the order of the steps: leading blanks are removed first and escapes decoded
    // afterwards. The decoded \s therefore survives, and together with the real space after it the
    // value starts with two.
    QTest::newRow("leading space by escape") << QByteArray("[Desktop Entry]\nX=\\s a\n") << main << "X" << "  a";
    // The comment inside the group is indented and still counts as one, and a line of nothing but
    // blanks is skipped as an empty line is.
    QTest::newRow("comments and blank lines") << QByteArray("# Name=Bad\n\n[Desktop Entry]\n  # Name=Worse\n   \nName=Good\n")
                                              << main << "Name" << "Good";
    QTest::newRow("CRLF lines") << QByteArray("[Desktop Entry]\r\nName=Win\r\nX=1\r\n") << main << "Name" << "Win";
    QTest::newRow("repeated key keeps the last") << QByteArray("[Desktop Entry]\nName=First\nName=Second\n") << main << "Name"
                                                 << "Second";
    // The two rows use the same text and ask for one key from each part, which shows that the
    // second header neither replaces the first group nor is ignored.
    QTest::newRow("repeated group merges, first part")
        << QByteArray("[Desktop Entry]\nA=1\n[Other]\nB=2\n[Desktop Entry]\nC=3\n") << main << "A" << "1";
    QTest::newRow("repeated group merges, second part")
        << QByteArray("[Desktop Entry]\nA=1\n[Other]\nB=2\n[Desktop Entry]\nC=3\n") << main << "C" << "3";
    QTest::newRow("other group") << QByteArray("[Desktop Entry]\nExec=a\n[Desktop Action new]\nExec=b --new\n")
                                 << "Desktop Action new" << "Exec" << "b --new";
    QTest::newRow("keys do not leak across groups") << QByteArray("[Desktop Entry]\n[Other]\nName=Other\n") << main << "Name"
                                                    << "";
    // Since a repeated key keeps its last value, "Bad" would win if the group went on after the
    // malformed header. The header has to end the group even though it opens no other.
    QTest::newRow("broken header ends the group") << QByteArray("[Desktop Entry]\nName=Good\n[Broken\nName=Bad\n") << main
                                                  << "Name" << "Good";
    QTest::newRow("key before any group") << QByteArray("Name=Bad\n[Desktop Entry]\n") << main << "Name" << "";
    QTest::newRow("equals inside the value") << QByteArray("[Desktop Entry]\nExec=env A=B prog\n") << main << "Exec"
                                             << "env A=B prog";
    QTest::newRow("UTF-8") << QByteArray("[Desktop Entry]\nName=Caf\xc3\xa9 \xe2\x82\xac\n") << main << "Name"
                           << QString::fromUtf8("Café €");
    QTest::newRow("line without equals skipped") << QByteArray("[Desktop Entry]\nNonsense\nName=Ok\n") << main << "Name"
                                                 << "Ok";
    // The key is looked up under the exact text before the equals sign, to show that the line was
    // dropped and not stored under an odd name.
    QTest::newRow("unclosed locale is no key") << QByteArray("[Desktop Entry]\nName[de=x\n") << main << "Name[de" << "";
    // value() does no locale matching. The suffix is simply part of the key, while
    // localizedValue() does the choosing.
    QTest::newRow("locale key by its full name") << QByteArray("[Desktop Entry]\nName[de]=Betrachter\n") << main
                                                 << "Name[de]" << "Betrachter";
    // Such keys contain a slash and a plus sign, which a check limited to letters, digits and
    // hyphens would refuse.
    QTest::newRow("MIME type keys") << QByteArray("[Desktop Entry]\n[Default Applications]\napplication/epub+zip=a.desktop\n")
                                    << "Default Applications" << "application/epub+zip" << "a.desktop";
}

void Test_desktopentry::values()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(content);
    QVERIFY(entry);
    QCOMPARE(entry->value(key, group), expected);
    // An absent key reads as an empty text, so value() alone cannot tell "missing" from "empty".
    // This line makes the rows with an empty expectation prove that the key was not stored.
    QCOMPARE(entry->contains(key, group), !expected.isEmpty());
}

void Test_desktopentry::needsTheMainGroup_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("keys only") << QByteArray("Name=x\nExec=y\n") << false;
    QTest::newRow("other group") << QByteArray("[KDE Desktop Entry]\nName=x\n") << false;
    // The length is given because the data contains zero bytes, at which a plain literal would
    // end. The literal is split after \x7f because the E that follows would otherwise be read as
    // another hex digit.
    QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10) << false;
    // The group header is all that parse() asks for: an entry without any key, even without Type
    // or Name, is accepted.
    QTest::newRow("main group alone") << QByteArray("[Desktop Entry]\n") << true;
    // The main group need not come first, and the last line counts without a newline at its end.
    QTest::newRow("main group after another") << QByteArray("[Other]\n[Desktop Entry]\nName=x") << true;
}

void Test_desktopentry::needsTheMainGroup()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, accepted);
    QCOMPARE(DesktopEntry::parse(content).has_value(), accepted);
}

// The rows fix the order of the search: language, country and modifier together, then language
// with country, then language with modifier, then the language alone, then the key without a
// locale. An encoding such as ".UTF-8" is left out before matching.
void Test_desktopentry::localizedValue_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    const QByteArray all = "[Desktop Entry]\nName=Plain\nName[de]=De\nName[de_DE]=DeDE\nName[de@euro]=DeEuro\n"
                           "Name[de_DE@euro]=DeDEEuro\nName[sr]=Sr\nName[pt_BR]=\\sBR\n";
    QTest::newRow("full match") << all << "de_DE@euro" << "DeDEEuro";
    QTest::newRow("encoding ignored") << all << "de_DE.UTF-8@euro" << "DeDEEuro";
    // The locale has no modifier, so the entries with "@euro" are passed over even though they
    // share its language and country.
    QTest::newRow("country before modifier") << all << "de_DE.UTF-8" << "DeDE";
    // For de_AT@euro there is no entry with the country AT, with or without the modifier, so the
    // search arrives at de@euro before it would try plain de.
    QTest::newRow("modifier without country") << all << "de_AT@euro" << "DeEuro";
    QTest::newRow("language alone") << all << "de_AT" << "De";
    QTest::newRow("language of a modified locale") << all << "sr_RS@latin" << "Sr";
    QTest::newRow("escapes decoded") << all << "pt_BR" << " BR";
    QTest::newRow("no translation") << all << "fr_FR" << "Plain";
    QTest::newRow("C locale") << all << "C" << "Plain";

    // Has no entry for the bare language, so these rows show that the search only ever makes a
    // locale less specific and does not jump to a country that was not asked for.
    const QByteArray countryOnly = "[Desktop Entry]\nName=Plain\nName[de_DE]=DeDE\n";
    QTest::newRow("a language never takes a country's text") << countryOnly << "de" << "Plain";
    QTest::newRow("another country's text is not used") << countryOnly << "de_CH" << "Plain";
}

void Test_desktopentry::localizedValue()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(content);
    QVERIFY(entry);
    QCOMPARE(entry->localizedValue(QStringLiteral("Name"), locale), expected);
}

void Test_desktopentry::listValue_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("expected");
    // The closing semicolon ends the last item and does not open an empty one, so both ways of
    // writing a list give the same result.
    QTest::newRow("trailing separator") << QByteArray("application/pdf;image/png;") << QStringList{QStringLiteral("application/pdf"), QStringLiteral("image/png")};
    QTest::newRow("no trailing separator") << QByteArray("a;b") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // The file holds a\;b;c. The escaped semicolon belongs to the first item, so the list has to
    // be split before or while escapes are decoded, not after.
    QTest::newRow("escaped separator") << QByteArray("a\\;b;c") << QStringList{QStringLiteral("a;b"), QStringLiteral("c")};
    // The file holds a\\;b. The two backslashes form one escaped backslash, so the semicolon after
    // them is a real separator. Looking only at the character just before it would give the wrong
    // answer.
    QTest::newRow("escaped backslash before separator") << QByteArray("a\\\\;b") << QStringList{QStringLiteral("a\\"), QStringLiteral("b")};
    QTest::newRow("escapes inside items") << QByteArray("a\\sb;c\\td") << QStringList{QStringLiteral("a b"), QStringLiteral("c\td")};
    // Only the empty piece after the final separator is dropped. One in the middle keeps its place
    // as an empty item.
    QTest::newRow("empty inner item kept") << QByteArray("a;;b;") << QStringList{QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")};
    QTest::newRow("empty") << QByteArray("") << QStringList{};
}

void Test_desktopentry::listValue()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, expected);
    const std::optional<DesktopEntry> entry = DesktopEntry::parse("[Desktop Entry]\nMimeType=" + value + "\n");
    QVERIFY(entry);
    QCOMPARE(entry->listValue(QStringLiteral("MimeType")), expected);
    // mimeTypes() has to give the same list as reading the MimeType key by hand, including the
    // escapes and empty items.
    QCOMPARE(entry->mimeTypes(), expected);
}

// Exactly "true" and "1" switch a flag on. Anything else reads as off, "True" and "yes" included,
// and so does a missing key.
void Test_desktopentry::flags_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("noDisplay");
    QTest::newRow("absent") << QByteArray() << false << false;
    QTest::newRow("true") << QByteArray("Hidden=true\nNoDisplay=true\n") << true << true;
    QTest::newRow("false") << QByteArray("Hidden=false\nNoDisplay=false\n") << false << false;
    QTest::newRow("one") << QByteArray("Hidden=1\n") << true << false;
    QTest::newRow("case matters") << QByteArray("Hidden=True\nNoDisplay=yes\n") << false << false;
}

void Test_desktopentry::flags()
{
    QFETCH(QByteArray, lines);
    QFETCH(bool, hidden);
    QFETCH(bool, noDisplay);
    const std::optional<DesktopEntry> entry = DesktopEntry::parse("[Desktop Entry]\nType=Application\n" + lines);
    QVERIFY(entry);
    QCOMPARE(entry->hidden(), hidden);
    QCOMPARE(entry->noDisplay(), noDisplay);
    QCOMPARE(entry->type(), QStringLiteral("Application"));
}

void Test_desktopentry::fromFileKeepsPathAndCapsSize()
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("viewer.desktop"));
    QFile file(small);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nName=Viewer\nIcon=viewer\n");
    // Closed before it is read back, since QFile buffers its writes and fromFile() opens the path
    // on its own.
    file.close();

    const std::optional<DesktopEntry> entry = DesktopEntry::fromFile(small, QStringLiteral("viewer.desktop"));
    QVERIFY(entry);
    QCOMPARE(entry->path(), small);
    // The id is the one passed to fromFile(), kept next to the path.
    QCOMPARE(entry->id(), QStringLiteral("viewer.desktop"));
    QCOMPARE(entry->name(), QStringLiteral("Viewer"));
    QCOMPARE(entry->icon(), QStringLiteral("viewer"));

    const QString large = dir.filePath(QStringLiteral("large.desktop"));
    QFile big(large);
    QVERIFY(big.open(QIODevice::WriteOnly));
    big.write("[Desktop Entry]\nName=Large\nComment=");
    // The cap's worth of filler follows 35 bytes of header and keys, so the file ends up 35 bytes
    // over the limit. Its content is otherwise well formed, which leaves the size as the only
    // ground for refusing it.
    big.write(QByteArray(DesktopEntry::maxFileSize, 'x'));
    big.close();
    QVERIFY(!DesktopEntry::fromFile(large));

    QVERIFY(!DesktopEntry::fromFile(dir.filePath(QStringLiteral("missing.desktop"))));
    QVERIFY(!DesktopEntry::fromFile(dir.path())); // a folder is no entry
}

void Test_desktopentry::tryExec_data()
{
    QTest::addColumn<QString>("tryExec"); // "@" stands for the test's folder of programs
    QTest::addColumn<bool>("satisfied");
    // A null string means that no TryExec line is written at all, and an entry without one counts
    // as satisfied.
    QTest::newRow("absent") << QString() << true;
    QTest::newRow("absolute executable") << "@/present" << true;
    QTest::newRow("absolute, not executable") << "@/plain" << false;
    QTest::newRow("absolute, missing") << "@/missing" << false;
    QTest::newRow("on PATH") << "present" << true;
    QTest::newRow("not on PATH") << "missing" << false;
    // The file is there and PATH leads to it, but it has no execute permission. Finding the name
    // is not enough.
    QTest::newRow("not executable on PATH") << "plain" << false;
    QTest::newRow("relative path") << "bin/present" << false;
}

void Test_desktopentry::tryExec()
{
    QFETCH(QString, tryExec);
    QFETCH(bool, satisfied);
    QTemporaryDir dir;
    // Creates a small script in the test's folder. New files are not executable, so the bit is
    // added only on request, on top of the permissions the file already has.
    const auto write = [&dir](const QString &name, bool executable) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    write(QStringLiteral("present"), true);
    write(QStringLiteral("plain"), false);
    const QByteArray savedPath = qgetenv("PATH");
    // PATH is replaced and not extended, so a bare name can be found only in the test's folder and
    // programs installed on the machine cannot change the result.
    qputenv("PATH", QFile::encodeName(dir.path()));
    // QVERIFY and QCOMPARE return early when they fail, so the old PATH is put back by a guard.
    // Without it a failed row would leave the changed PATH to all later tests.
    const auto restore = qScopeGuard([&savedPath] { qputenv("PATH", savedPath); });

    QByteArray content = "[Desktop Entry]\nType=Application\nExec=present\n";
    // Tests for null and not for empty, as the table uses a null string for "no such line".
    if (!tryExec.isNull())
        content += "TryExec=" + QFile::encodeName(QString(tryExec).replace(u'@', dir.path())) + "\n";
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(content);
    QVERIFY(entry);
    QCOMPARE(entry->tryExecSatisfied(), satisfied);
}

// The expected value is a list of program starts, each a list of arguments with the program first.
// An empty outer list means that nothing is to be started, which differs from one start without
// files.
void Test_desktopentry::commandLines_data()
{
    QTest::addColumn<QByteArray>("exec"); // as written in the file
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<CommandLines>("expected");

    const QStringList two{QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/b.pdf")};
    QTest::newRow("program alone") << QByteArray("viewer") << QByteArray() << QStringList{} << CommandLines{{QStringLiteral("viewer")}};
    // %f takes a single file, so two files mean two starts of the program.
    QTest::newRow("%f: one line per file") << QByteArray("viewer %f") << QByteArray() << two
                                           << CommandLines{{QStringLiteral("viewer"), QStringLiteral("/home/u/a.pdf")}, {QStringLiteral("viewer"), QStringLiteral("/home/u/b.pdf")}};
    QTest::newRow("%F: one line for all") << QByteArray("viewer --multi %F") << QByteArray() << two
                                          << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--multi"), QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/b.pdf")}};
    QTest::newRow("%F before other arguments") << QByteArray("viewer %F --end") << QByteArray() << two
                                               << CommandLines{{QStringLiteral("viewer"), QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/b.pdf"), QStringLiteral("--end")}};
    // %u also takes one item per start. A local file is handed over as a plain path and not as a
    // file URL, while a remote one stays a URL.
    QTest::newRow("%u: paths and URLs")
        << QByteArray("viewer %u") << QByteArray() << QStringList{QStringLiteral("/home/u/a.pdf"), QStringLiteral("https://example.org/x?y=1")}
        << CommandLines{{QStringLiteral("viewer"), QStringLiteral("/home/u/a.pdf")}, {QStringLiteral("viewer"), QStringLiteral("https://example.org/x?y=1")}};
    // The two spaces are treated differently: in a local path it stays a space, in a remote URL it
    // is encoded as %20.
    QTest::newRow("%U: all in one") << QByteArray("viewer %U") << QByteArray()
                                    << QStringList{QStringLiteral("/home/u/a b.pdf"), QStringLiteral("https://example.org/a b")}
                                    << CommandLines{{QStringLiteral("viewer"), QStringLiteral("/home/u/a b.pdf"), QStringLiteral("https://example.org/a%20b")}};
    // %f cannot express a remote file, so that file is left out and the others are still opened.
    QTest::newRow("%f skips remote files") << QByteArray("viewer %f") << QByteArray()
                                           << QStringList{QStringLiteral("https://example.org/a.pdf"), QStringLiteral("/home/u/b.pdf")}
                                           << CommandLines{{QStringLiteral("viewer"), QStringLiteral("/home/u/b.pdf")}};
    QTest::newRow("%F skips remote files") << QByteArray("viewer %F") << QByteArray()
                                           << QStringList{QStringLiteral("/home/u/a.pdf"), QStringLiteral("ftp://example.org/b.pdf")}
                                           << CommandLines{{QStringLiteral("viewer"), QStringLiteral("/home/u/a.pdf")}};
    // Files were asked for but none is usable, so nothing is started. Compare the row without any
    // files, where the program starts alone.
    QTest::newRow("%f with only remote files") << QByteArray("viewer %f") << QByteArray()
                                               << QStringList{QStringLiteral("https://example.org/a.pdf")} << CommandLines{};
    // "-rf" has no scheme and is no local file. Passed on as it stands, the program would read it
    // as an option.
    QTest::newRow("%u refuses URLs without a scheme") << QByteArray("viewer %u") << QByteArray()
                                                      << QStringList{QStringLiteral("-rf")} << CommandLines{};
    // Without files the code disappears together with its argument, so the program does not
    // receive an empty one.
    QTest::newRow("%f without files") << QByteArray("viewer %f") << QByteArray() << QStringList{}
                                      << CommandLines{{QStringLiteral("viewer")}};
    QTest::newRow("%U without files") << QByteArray("viewer --new %U") << QByteArray() << QStringList{}
                                      << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--new")}};
    QTest::newRow("%f inside an argument") << QByteArray("viewer --file=%f") << QByteArray() << QStringList{QStringLiteral("/a.pdf")}
                                           << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--file=/a.pdf")}};
    // An Exec line without any file code still opens files: they are appended together as local
    // paths after the given arguments.
    QTest::newRow("no file code: files follow") << QByteArray("viewer --new") << QByteArray() << two
                                                << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--new"), QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/b.pdf")}};
    // %i is the one code that turns into two arguments, "--icon" and the icon's name. Without an
    // Icon key it yields none, as the next row shows.
    QTest::newRow("%i with an icon") << QByteArray("viewer %i %f") << QByteArray("Icon=viewer-icon\n")
                                     << QStringList{QStringLiteral("/a.pdf")}
                                     << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--icon"), QStringLiteral("viewer-icon"), QStringLiteral("/a.pdf")}};
    QTest::newRow("%i without an icon") << QByteArray("viewer %i %f") << QByteArray() << QStringList{QStringLiteral("/a.pdf")}
                                        << CommandLines{{QStringLiteral("viewer"), QStringLiteral("/a.pdf")}};
    QTest::newRow("%c and %k") << QByteArray("viewer --name %c --entry=%k") << QByteArray() << QStringList{}
                               << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--name"), QStringLiteral("Viewer"), QStringLiteral("--entry=/apps/viewer.desktop")}};
    // The doubled percent sign is accepted inside quotes as well, unlike the other codes, which
    // make the whole line invalid there.
    QTest::newRow("literal percent") << QByteArray("viewer --zoom=100%% \"50%%\"") << QByteArray() << QStringList{}
                                     << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--zoom=100%"), QStringLiteral("50%")}};
    // A deprecated code that stands alone takes its argument with it, while one inside an argument
    // leaves the rest: "--dir=%d" becomes "--dir=".
    QTest::newRow("deprecated codes removed") << QByteArray("viewer %d %D %n %N %v %m --dir=%d %f") << QByteArray()
                                              << QStringList{QStringLiteral("/a.pdf")} << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--dir="), QStringLiteral("/a.pdf")}};
    QTest::newRow("quoted program and argument")
        << QByteArray("\"/opt/My App/viewer\" \"--title=A B\" %f") << QByteArray() << QStringList{QStringLiteral("/a.pdf")}
        << CommandLines{{QStringLiteral("/opt/My App/viewer"), QStringLiteral("--title=A B"), QStringLiteral("/a.pdf")}};
    // Two decodings follow one another. The \\" in the file becomes \" as a string value and then
    // a plain quote by the quoting rules. The four backslashes become two and then one.
    QTest::newRow("quoted escapes, string escapes doubled")
        << QByteArray(R"(sh -c "echo \\"\\$HOME\\" \\\\ \\`x\\`")") << QByteArray() << QStringList{}
        << CommandLines{{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo \"$HOME\" \\ `x`")}};
    // Here the backslashes are written once. \" and \$ are unknown as string escapes and so pass
    // the first step unchanged, and the quoting rules then decode them to the same result as the
    // doubled form.
    QTest::newRow("quoted escapes written once") << QByteArray(R"(sh -c "echo \"\$1\"" x)") << QByteArray()
                                                 << QStringList{} << CommandLines{{QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo \"$1\""), QStringLiteral("x")}};
    // The raw string needs the delimiter x because the text itself contains a closing parenthesis
    // followed by a quote, which would end it early.
    QTest::newRow("reserved characters inside quotes")
        << QByteArray(R"x(prog "a|b;c&d<e>f~g*h?i#j'k(l)")x") << QByteArray() << QStringList{}
        << CommandLines{{QStringLiteral("prog"), QStringLiteral("a|b;c&d<e>f~g*h?i#j'k(l)")}};
    // Quotes make an argument even with nothing between them, so the program has to receive an
    // empty one in its place.
    QTest::newRow("empty quoted argument") << QByteArray("viewer \"\" %f") << QByteArray() << QStringList{QStringLiteral("/a.pdf")}
                                           << CommandLines{{QStringLiteral("viewer"), QStringLiteral(""), QStringLiteral("/a.pdf")}};
    // The \t and \n are string escapes in the file and turn into real blanks before the line is
    // split. Runs of blanks, and those at the end, produce no empty arguments.
    QTest::newRow("tabs, newlines and runs of spaces separate")
        << QByteArray("viewer\\t--a  \\n --b   ") << QByteArray() << QStringList{} << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--a"), QStringLiteral("--b")}};
    QTest::newRow("escaped space separates") << QByteArray("viewer\\s--a") << QByteArray() << QStringList{}
                                             << CommandLines{{QStringLiteral("viewer"), QStringLiteral("--a")}};
}

void Test_desktopentry::commandLines()
{
    QFETCH(QByteArray, exec);
    QFETCH(QByteArray, extra);
    QFETCH(QStringList, files);
    QFETCH(CommandLines, expected);
    QCOMPARE(entryWithExec(exec, extra).commandLines(urls(files)), expected);
}

// In each row the entry itself is accepted and only its Exec line is refused. A refused line gives
// nothing at all instead of a command line with the doubtful part left out.
void Test_desktopentry::malformedExecGivesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Viewer\n";
    QTest::newRow("no Exec") << head;
    QTest::newRow("empty Exec") << head + "Exec=\n";
    // The value is not empty as written, but it decodes to a space and a tab, so no program is
    // left.
    QTest::newRow("blank Exec") << head + "Exec=\\s\\t\n";
    QTest::newRow("unbalanced quote") << head + "Exec=viewer \"abc %f\n";
    // A quote may only open an argument, not start in the middle of one. The next row is the
    // counterpart: after the closing quote a blank or the end has to follow.
    QTest::newRow("quote inside an argument") << head + "Exec=viewer a\"b\"\n";
    QTest::newRow("text after a closing quote") << head + "Exec=viewer \"a\"b\n";
    // Field codes are refused inside quotes, even though the file would become part of an argument
    // list and not of a shell text.
    QTest::newRow("file code inside quotes") << head + "Exec=viewer \"%f\"\n";
    QTest::newRow("name code inside quotes") << head + "Exec=viewer \"--name=%c\"\n";
    QTest::newRow("unescaped dollar inside quotes") << head + "Exec=sh -c \"echo $HOME\"\n";
    QTest::newRow("unescaped backtick inside quotes") << head + "Exec=sh -c \"echo `id`\"\n";
    // The file holds "\\a", which decodes to "\a" as a string. Within quotes only the quote,
    // backtick, dollar sign and backslash may be escaped, so the a makes the line invalid.
    QTest::newRow("unknown escape inside quotes") << head + "Exec=viewer \"\\\\a\"\n";
    // From here on each row puts a character that the shell treats specially outside quotes.
    // Passing it on literally would give the program something other than what the line seems to
    // say, so the line is refused.
    QTest::newRow("unquoted dollar") << head + "Exec=viewer $HOME %f\n";
    QTest::newRow("unquoted pipe") << head + "Exec=viewer %f|tee\n";
    QTest::newRow("unquoted semicolon") << head + "Exec=viewer a;b\n";
    QTest::newRow("unquoted redirection") << head + "Exec=viewer >out\n";
    QTest::newRow("unquoted tilde") << head + "Exec=viewer ~/x\n";
    QTest::newRow("unquoted ampersand") << head + "Exec=viewer &\n";
    QTest::newRow("unquoted single quotes") << head + "Exec=viewer 'a b'\n";
    QTest::newRow("unquoted backtick") << head + "Exec=viewer `id`\n";
    QTest::newRow("unquoted parenthesis") << head + "Exec=viewer $(id)\n";
    QTest::newRow("unquoted glob") << head + "Exec=viewer *.pdf\n";
    QTest::newRow("unquoted hash") << head + "Exec=viewer #1\n";
    // The doubled backslash decodes to a single one as a string, and that one then stands outside
    // quotes.
    QTest::newRow("unquoted backslash") << head + "Exec=viewer a\\\\b\n";
    QTest::newRow("unknown field code") << head + "Exec=viewer %x\n";
    QTest::newRow("percent at the end") << head + "Exec=viewer %\n";
    // At most one code for files is allowed in a line, whichever of the four kinds the two are.
    QTest::newRow("two file codes") << head + "Exec=viewer %f %U\n";
    // %F may turn into several arguments, or none, and so has to stand alone. %f yields one file
    // at a time and is accepted inside an argument.
    QTest::newRow("%F inside an argument") << head + "Exec=viewer --files=%F\n";
    // The same rule holds for %i, which would expand to two arguments.
    QTest::newRow("%i inside an argument") << head + "Exec=viewer -x%i\n";
    // If this were accepted, the file being opened would itself become the program to run.
    QTest::newRow("program is a field code") << head + "Exec=%f\n";
    QTest::newRow("program is empty") << head + "Exec=\"\" %f\n";
    // The first word would be an assignment in a shell, but no shell is involved here, so it would
    // be taken for the program's name. The longer form through "env" has the equals sign in a
    // later argument.
    QTest::newRow("program with equals sign") << head + "Exec=LANG=C viewer %f\n";
}

void Test_desktopentry::malformedExecGivesNothing()
{
    QFETCH(QByteArray, content);
    const std::optional<DesktopEntry> entry = DesktopEntry::parse(content);
    QVERIFY(entry);
    // Checked without files and with one, because the two cases build their arguments differently
    // and the line has to be refused in both.
    QCOMPARE(entry->commandLines({}), CommandLines{});
    QCOMPARE(entry->commandLines({QUrl::fromLocalFile(QStringLiteral("/a.pdf"))}), CommandLines{});
}

void Test_desktopentry::hostileFileNamesStayOneArgument_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << "with  two spaces.pdf";
    QTest::newRow("quotes") << "say \"hi\" it's.pdf";
    QTest::newRow("command substitution") << "$(touch x) `touch y`.pdf";
    QTest::newRow("leading dash") << "-rf";
    QTest::newRow("newline") << "first\nsecond.pdf";
    // The file name contains field codes of its own. They must come out as they are, which holds
    // only if the text put in for a code is not searched for codes again.
    QTest::newRow("field codes") << "%f %U %% %i.pdf";
    QTest::newRow("shell operators") << "a;b&c|d>e<f*?[g].pdf";
    // The name is back\slash\".pdf once C++ has read it. Neither the string escapes nor the
    // quoting rules may be applied to it, as they belong to the Exec line alone.
    QTest::newRow("backslashes") << "back\\slash\\\".pdf";
    QTest::newRow("unicode") << QString::fromUtf8("r\xc3\xa9sum\xc3\xa9 \xe2\x80\xae.pdf");
}

// Each name has to reach the program unchanged and as exactly one argument, however the Exec line
// asks for it.
void Test_desktopentry::hostileFileNamesStayOneArgument()
{
    QFETCH(QString, name);
    const QString path = QStringLiteral("/home/u/") + name;
    const QList<QUrl> files{QUrl::fromLocalFile(path)};
    // Covers the four file codes and the line without one, where the file is appended. %u and %U
    // have to give the plain path too: a URL would carry %20 for a space and fail the comparison.
    for (const QByteArray exec : {"viewer %f", "viewer %F", "viewer %u", "viewer %U", "viewer"}) {
        const CommandLines lines = entryWithExec(exec).commandLines(files);
        // The extra parentheses keep the commas within the braces from being read as separators
        // between macro arguments.
        QCOMPARE(lines, (CommandLines{{QStringLiteral("viewer"), path}}));
    }
    // Embedded in an argument, the name is joined to the text before it, and blanks or quotes in
    // it still do not split the argument.
    const CommandLines embedded = entryWithExec("viewer --file=%f").commandLines(files);
    QCOMPARE(embedded, (CommandLines{{QStringLiteral("viewer"), QStringLiteral("--file=") + path}}));
}

// The parser and its tests use no windows, so a core application is enough and no display is
// needed.
QTEST_GUILESS_MAIN(Test_desktopentry)
#include "tst_desktopentry.moc"
