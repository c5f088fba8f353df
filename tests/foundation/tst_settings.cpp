/*
 * Checks a file-backed settings store, mostly by writing through one Settings object and reading
 * through a second one opened on the same file. The writer lives in an inner scope and
 * synchronizes before it ends, so the reader has only the file to go by. Typed reads run once per
 * row of a data table, while the expansion test passes the store's lookup to expandStr without
 * saving anything.
 */
#include <QtTest>

#include "foundation/settings.h"

class Test_settings : public QObject
{
    Q_OBJECT

private slots:
    void defaultsAreNeverWritten();
    void typedReadsSurviveTheFile_data();
    void typedReadsSurviveTheFile();
    void flatKeys();
    void expandsThroughLookup();
};

void Test_settings::defaultsAreNeverWritten()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tolvaran.conf"));
    {
        Settings settings(file);
        settings.registerDefaults({{QStringLiteral("ask_to_confim"), false}, {QStringLiteral("workflow_timeout"), 300}});
        // A second registration replaces just the keys it names: the timeout goes from 300 to 120,
        // and the flag from the first call must still be found below.
        settings.registerDefaults({{QStringLiteral("workflow_timeout"), 120}});
        QCOMPARE(settings.integerForKey(QStringLiteral("workflow_timeout")), 120);
        QVERIFY(settings.contains(QStringLiteral("ask_to_confim")));
        settings.setValue(QStringLiteral("workflow_timeout"), 30);
        QCOMPARE(settings.integerForKey(QStringLiteral("workflow_timeout")), 30);
        // Removing drops the written 30 and uncovers the registered 120, not 0.
        settings.removeValue(QStringLiteral("workflow_timeout"));
        QCOMPARE(settings.integerForKey(QStringLiteral("workflow_timeout")), 120);
        settings.setValue(QStringLiteral("user_choice"), QStringLiteral("kept"));
        settings.synchronize();
    }
    Settings reopened(file);
    // This object registers no defaults, so finding either key here would mean it had been written
    // to the file.
    QVERIFY(!reopened.contains(QStringLiteral("workflow_timeout")));
    QVERIFY(!reopened.contains(QStringLiteral("ask_to_confim")));
    QCOMPARE(reopened.stringForKey(QStringLiteral("user_choice")), QStringLiteral("kept"));
    QVERIFY(!reopened.value(QStringLiteral("absent")).isValid());
    QCOMPARE(reopened.boolForKey(QStringLiteral("absent")), false);
    QCOMPARE(reopened.integerForKey(QStringLiteral("absent")), 0);
    // isNull() is stricter than isEmpty(): an absent key must not read as a present but empty
    // text.
    QVERIFY(reopened.stringForKey(QStringLiteral("absent")).isNull());
}

void Test_settings::typedReadsSurviveTheFile_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("asBool");
    // QFETCH needs the column's exact type, hence the qint64() around each number in the rows.
    QTest::addColumn<qint64>("asInteger");

    QTest::newRow("true") << QVariant(true) << true << qint64(1);
    QTest::newRow("false") << QVariant(false) << false << qint64(0);
    QTest::newRow("number") << QVariant(42) << true << qint64(42);
    QTest::newRow("zero") << QVariant(0) << false << qint64(0);
    // Text is read by meaning: "YES" counts as true and 1, "maybe" as false and 0, and "2.5" is
    // cut to 2.
    QTest::newRow("yes text") << QVariant(QStringLiteral("YES")) << true << qint64(1);
    QTest::newRow("other text") << QVariant(QStringLiteral("maybe")) << false << qint64(0);
    QTest::newRow("decimal text") << QVariant(QStringLiteral("2.5")) << true << qint64(2);
}

void Test_settings::typedReadsSurviveTheFile()
{
    QFETCH(QVariant, written);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInteger);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tolvaran.conf"));
    {
        Settings settings(file);
        settings.setValue(QStringLiteral("key"), written);
        settings.synchronize();
    }
    Settings reopened(file);
    QCOMPARE(reopened.boolForKey(QStringLiteral("key")), asBool);
    QCOMPARE(reopened.integerForKey(QStringLiteral("key")), asInteger);
}

void Test_settings::flatKeys()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tolvaran.conf"));
    {
        Settings settings(file);
        settings.setValue(QStringLiteral("a/b"), 1);
        // "a" holds a value of its own while also being the prefix of "a/b", so a slash must not
        // turn one key into a group that hides the other.
        settings.setValue(QStringLiteral("a"), 2);
        settings.setValue(QStringLiteral("100%"), 3);
        settings.synchronize();
    }
    Settings reopened(file);
    QCOMPARE(reopened.integerForKey(QStringLiteral("a/b")), 1);
    QCOMPARE(reopened.integerForKey(QStringLiteral("a")), 2);
    QCOMPARE(reopened.integerForKey(QStringLiteral("100%")), 3);
}

void Test_settings::expandsThroughLookup()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath(QStringLiteral("Tolvaran.conf")));
    settings.registerDefaults({{QStringLiteral("output_folder"), QStringLiteral("/srv/out")}});
    QCOMPARE(expandStr(QStringLiteral("${output_folder}/x"), settings.lookup()), QStringLiteral("/srv/out/x"));
    // An unknown name expands to empty text, so just "/x" remains instead of the placeholder.
    QCOMPARE(expandStr(QStringLiteral("${not_a_setting}/x"), settings.lookup()), QStringLiteral("/x"));
}

QTEST_GUILESS_MAIN(Test_settings)
#include "tst_settings.moc"
