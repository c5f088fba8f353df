/*
 * These tests check how variable references, environment lookups, paths and urls are resolved.
 * initTestCase() writes an information file and sets the environment before anything reads the
 * variable table, and the later tests compare against the values prepared there. The table is read
 * directly, through get_env() and expandStr(), and finally through f() and u(), which turn loosely
 * typed values into paths and urls. The conversion tests are driven by rows, with placeholders for
 * folders that are known only at run time.
 */
#include <QtTest>

#include "foundation/globalenv.h"
#include "foundation/pathnames.h"

// The variable table is built once per process, so the whole test runs against one prepared
// environment: a private home, XDG folders and resources whose information file adds variables.
class Test_globalenv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void table();
    void resourcesFromBuildTree();
    void getEnv();
    void expand_data();
    void expand();
    void unclosedBrace();
    void settingsStoreWins();
    void pathConversion_data();
    void pathConversion();
    void urlConversion_data();
    void urlConversion();

private:
    // Lives as long as the test object, so the folders that the table refers to exist for every
    // test.
    QTemporaryDir m_root;
    QString m_home;
};

// Runs once, before all other tests, and must not touch the table itself until the environment is
// complete. The information file deliberately redefines APP_NAME and APP_SUPPORT and adds two
// entries, one of them an integer, so that table() can tell which values win.
void Test_globalenv::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_home = m_root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(m_home));
    QVERIFY(QDir().mkpath(m_root.filePath(QStringLiteral("res"))));
    QFile info(m_root.filePath(QStringLiteral("res/Info.plist")));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleName</key>
	<string>Tolvaran</string>
	<key>MYGlobalEnv</key>
	<dict>
		<key>APP_NAME</key>
		<string>Renamed</string>
		<key>APP_SUPPORT</key>
		<string>/replaced/later</string>
		<key>EXTRA_DIR</key>
		<string>/extra</string>
		<key>EXTRA_NUMBER</key>
		<integer>7</integer>
	</dict>
</dict>
</plist>
)");
    // Closing flushes the text to disk, so that it is complete when the table is built from it.
    info.close();

    qputenv("HOME", QFile::encodeName(m_home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root.filePath(QStringLiteral("data"))));
    // With XDG_CACHE_HOME unset, the cache folder falls back to .cache in the home folder, so
    // table() covers both a given and a default XDG location.
    qunsetenv("XDG_CACHE_HOME");
    qputenv("TOLVARAN_RESOURCES_DIR", QFile::encodeName(m_root.filePath(QStringLiteral("res"))));
    qputenv("TOLVARAN_TEST_VARIABLE", "from the environment ✓");
}

void Test_globalenv::table()
{
    const QVariantMap &table = GlobalEnv::instance();
    const QString data = m_root.filePath(QStringLiteral("data"));
    const QString cache = m_home + QStringLiteral("/.cache");
    QCOMPARE(table.value(QStringLiteral("APP_RESOURCES")).toString(), m_root.filePath(QStringLiteral("res")));
    // The information file's entries replace the name but not the folders derived from it.
    QCOMPARE(table.value(QStringLiteral("APP_NAME")).toString(), QStringLiteral("Renamed"));
    // The file's "/replaced/later" must not survive here, and the path ends in "Tolvaran", not
    // "Renamed".
    QCOMPARE(table.value(QStringLiteral("APP_SUPPORT")).toString(), data + QStringLiteral("/Tolvaran"));
    QCOMPARE(table.value(QStringLiteral("APP_SUPPORT_PLUGINS")).toString(), data + QStringLiteral("/Tolvaran/PlugIns"));
    QCOMPARE(table.value(QStringLiteral("APP_CACHES")).toString(), cache + QStringLiteral("/Tolvaran"));
    QCOMPARE(table.value(QStringLiteral("APP_METADATA")).toString(), cache + QStringLiteral("/Metadata/Tolvaran"));
    QCOMPARE(table.value(QStringLiteral("APP_COREDATA")).toString(), cache + QStringLiteral("/Metadata/CoreData/Tolvaran"));
    QCOMPARE(table.value(QStringLiteral("EXTRA_DIR")).toString(), QStringLiteral("/extra"));
    // The integer entry of the information file comes back as text.
    QCOMPARE(get_env(QStringLiteral("EXTRA_NUMBER")), QStringLiteral("7"));
    // These two depend on where the test program is installed, so only their presence is checked.
    QVERIFY(!table.value(QStringLiteral("APP_PATH")).toString().isEmpty());
    QVERIFY(!table.value(QStringLiteral("APP_PLUGINS")).toString().isEmpty());
}

void Test_globalenv::resourcesFromBuildTree()
{
    // The override is removed just for this one lookup and restored before the comparisons,
    // because a failing QCOMPARE returns at once and would leave later tests without it.
    const QByteArray saved = qgetenv("TOLVARAN_RESOURCES_DIR");
    qunsetenv("TOLVARAN_RESOURCES_DIR");
    const QString found = GlobalEnv::resourcesDirectory();
    qputenv("TOLVARAN_RESOURCES_DIR", saved);
    QCOMPARE(found, QStringLiteral(TOLVARAN_SOURCE_RESOURCES));
    QVERIFY(QFile::exists(found + QStringLiteral("/Info.plist")));
}

// Names are looked up in the table and also in the process environment, where the check mark tests
// that non-ASCII text is decoded properly. An unknown name, an empty one, or one containing "=",
// which no environment variable can have, gives a null string.
void Test_globalenv::getEnv()
{
    QCOMPARE(get_env(QStringLiteral("APP_NAME")), QStringLiteral("Renamed"));
    QCOMPARE(get_env(QStringLiteral("HOME")), m_home);
    QCOMPARE(get_env(QStringLiteral("TOLVARAN_TEST_VARIABLE")), QStringLiteral("from the environment ✓"));
    QVERIFY(get_env(QStringLiteral("TOLVARAN_NOT_SET_ANYWHERE")).isNull());
    QVERIFY(get_env(QString()).isNull());
    QVERIFY(get_env(QStringLiteral("A=B")).isNull());
}

// Unknown and empty names expand to nothing, and a backslash before "${" keeps the reference as
// literal text while the backslash disappears.
void Test_globalenv::expand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no reference") << "plain $ {text}" << "plain $ {text}";
    QTest::newRow("table") << "${APP_NAME}.app" << "Renamed.app";
    QTest::newRow("unknown closes up") << "a${NOPE_NOT_THERE}b" << "ab";
    QTest::newRow("escaped stays literally") << "a\\${APP_NAME}b" << "a${APP_NAME}b";
    QTest::newRow("escaped then expanded") << "\\${X}${APP_NAME}" << "${X}Renamed";
    QTest::newRow("store number") << "n=${count}" << "n=42";
    QTest::newRow("store text") << "${dir}/x" << "/from/store/x";
    // The store used by expand() has no APP_NAME, so the table answers; settingsStoreWins() covers
    // a store that does have it.
    QTest::newRow("store before table") << "${APP_NAME}" << "Renamed";
    QTest::newRow("empty name") << "a${}b" << "ab";
    // The first closing brace ends the reference, so the name is "a${b". It is unknown and
    // vanishes, leaving only the last brace.
    QTest::newRow("no nesting") << "${a${b}}" << "}";
    QTest::newRow("adjacent") << "${count}${count}" << "4242";
    // The expected text is filled in by expand(), which recognises this row by its tag.
    QTest::newRow("environment") << "${HOME}" << QString();
    QTest::newRow("empty") << "" << "";
}

void Test_globalenv::expand()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    if (QByteArray(QTest::currentDataTag()) == "environment")
        expected = m_home;
    const QVariantMap store {{QStringLiteral("count"), 42}, {QStringLiteral("dir"), QStringLiteral("/from/store")}};
    QCOMPARE(expandStr(text, store), expected);
}

// An opening brace without an end gives a warning and drops the rest of the text. The reported
// position is that of the "$": "keep " has 5 characters, "${APP_NAME}" 11 and " and " 5, which
// makes 21. In the second text the backslash is dropped as well, leaving "x".
void Test_globalenv::unclosedBrace()
{
    QTest::ignoreMessage(QtWarningMsg, "keep ${APP_NAME} and ${broken has no closing brace. Opening brace at position 21");
    QCOMPARE(expandStr(QStringLiteral("keep ${APP_NAME} and ${broken")), QStringLiteral("keep Renamed and "));
    QTest::ignoreMessage(QtWarningMsg, "x\\${y has no closing brace. Opening brace at position 2");
    QCOMPARE(expandStr(QStringLiteral("x\\${y")), QStringLiteral("x"));
}

void Test_globalenv::settingsStoreWins()
{
    const VariableLookup settings = [](const QString &name) {
        return name == QLatin1String("APP_NAME") ? QVariant(QStringLiteral("FromSettings")) : QVariant();
    };
    // The store answers for APP_NAME, and EXTRA_DIR falls through to the table. Its value "/extra"
    // follows a slash, and the double slash is kept.
    QCOMPARE(expandStr(QStringLiteral("${APP_NAME}/${EXTRA_DIR}"), settings), QStringLiteral("FromSettings//extra"));
}

// Each row holds a value, format arguments and the expected path, where HOME stands for the test's
// home folder. Formatting happens only if the first argument is not null, so a stray "%d" or "%@"
// otherwise stays as it is. A QUrl value keeps its "${APP_NAME}", while the same reference in url
// text is expanded. A tilde counts only at the start, and an unknown user name leaves the text
// unchanged.
void Test_globalenv::pathConversion_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("expected");

    const QString nullText;
    QTest::newRow("null") << QVariant() << QVariantList {} << nullText;
    QTest::newRow("null placeholder") << QVariant::fromValue(nullptr) << QVariantList {} << nullText;
    QTest::newRow("empty") << QVariant(QString()) << QVariantList {} << nullText;
    QTest::newRow("url is not expanded") << QVariant(QUrl::fromLocalFile(QStringLiteral("/a/${APP_NAME}"))) << QVariantList {}
                                          << "/a/${APP_NAME}";
    QTest::newRow("file url decoded") << QVariant(QStringLiteral("file:///tmp/a%20b.pdf")) << QVariantList {QStringLiteral("ignored")}
                                       << "/tmp/a b.pdf";
    QTest::newRow("localhost url expanded") << QVariant(QStringLiteral("file://localhost/x/${APP_NAME}")) << QVariantList {}
                                             << "/x/Renamed";
    QTest::newRow("percent without arguments") << QVariant(QStringLiteral("/tmp/100%d")) << QVariantList {} << "/tmp/100%d";
    QTest::newRow("null first argument") << QVariant(QStringLiteral("/tmp/%@")) << QVariantList {QVariant()} << "/tmp/%@";
    QTest::newRow("format") << QVariant(QStringLiteral("${EXTRA_DIR}/%@.workflow")) << QVariantList {QStringLiteral("Name")}
                            << "/extra/Name.workflow";
    QTest::newRow("number") << QVariant(12) << QVariantList {} << "12";
    QTest::newRow("tilde") << QVariant(QStringLiteral("~/Desktop")) << QVariantList {} << "HOME/Desktop";
    QTest::newRow("tilde alone") << QVariant(QStringLiteral("~")) << QVariantList {} << "HOME";
    QTest::newRow("tilde of root") << QVariant(QStringLiteral("~root/x")) << QVariantList {} << "/root/x";
    QTest::newRow("tilde of nobody known") << QVariant(QStringLiteral("~no_such_user_here/x")) << QVariantList {}
                                           << "~no_such_user_here/x";
    QTest::newRow("tilde inside stays") << QVariant(QStringLiteral("/a/~/b")) << QVariantList {} << "/a/~/b";
}

void Test_globalenv::pathConversion()
{
    QFETCH(QVariant, value);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, expected);
    expected.replace(QLatin1String("HOME"), m_home);
    const QString result = f(value, arguments);
    QCOMPARE(result, expected);
    // QString treats null and empty as equal in a comparison, so the null results need this
    // separate check.
    QCOMPARE(result.isNull(), expected.isNull());
}

void Test_globalenv::urlConversion_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("null") << QVariant() << QString();
    QTest::newRow("empty") << QVariant(QString()) << QString();
    QTest::newRow("url unchanged") << QVariant(QUrl(QStringLiteral("https://example.org/${x}"))) << "https://example.org/$%7Bx%7D";
    QTest::newRow("tilde") << QVariant(QStringLiteral("~/Documents/a b.pdf")) << "file://HOME/Documents/a%20b.pdf";
    QTest::newRow("variable") << QVariant(QStringLiteral("${EXTRA_DIR}/a")) << "file:///extra/a";
    QTest::newRow("web address") << QVariant(QStringLiteral("https://example.org/feed?x=1")) << "https://example.org/feed?x=1";
    QTest::newRow("file url text") << QVariant(QStringLiteral("file:///tmp/a%20b")) << "file:///tmp/a%20b";
    QTest::newRow("colon in a path") << QVariant(QStringLiteral("/tmp/12:30 notes.pdf")) << "file:///tmp/12:30%20notes.pdf";
    QTest::newRow("not a url") << QVariant(QStringLiteral("12:30 notes")) << QString();
    QTest::newRow("relative name") << QVariant(QStringLiteral("notes.pdf")) << "file://CWD/notes.pdf";
}

void Test_globalenv::urlConversion()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    expected.replace(QLatin1String("HOME"), m_home);
    expected.replace(QLatin1String("CWD"), QDir::currentPath());
    const QUrl url = u(value);
    // Comparing the fully encoded form makes spaces and braces visible as %20, %7B and %7D; an
    // empty url gives an empty string.
    QCOMPARE(url.toString(QUrl::FullyEncoded), expected);
}

// Nothing here needs a GUI, so the test runs with a core application and without a display.
QTEST_GUILESS_MAIN(Test_globalenv)
#include "tst_globalenv.moc"
