/*
 * Checks the Settings store by writing a configuration file in a temporary directory and reading
 * it back through a second object. Where a file is reopened, the writer sits in an inner block and
 * calls synchronize() before it is destroyed, so the reader sees what reached the disk and not the
 * first object's memory. Registered defaults live in the object alone and are expected to be gone
 * after reopening. The tests share no state.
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
    const QString file = dir.filePath("Tolvaran.conf");
    {
        Settings settings(file);
        settings.registerDefaults({{"ask_to_confim", false}, {"workflow_timeout", 300}});
        // A second registration merges with the first: 120 replaces 300, while ask_to_confim, not
        // named again, stays registered.
        settings.registerDefaults({{"workflow_timeout", 120}});
        QCOMPARE(settings.integerForKey("workflow_timeout"), 120);
        QVERIFY(settings.contains("ask_to_confim"));
        settings.setValue("workflow_timeout", 30);
        QCOMPARE(settings.integerForKey("workflow_timeout"), 30);
        // Removal takes away only the explicit 30, which uncovers the default 120 again.
        settings.removeValue("workflow_timeout");
        QCOMPARE(settings.integerForKey("workflow_timeout"), 120);
        // One stored value proves that the file was really written; otherwise an empty file would
        // satisfy the two checks on missing defaults.
        settings.setValue("user_choice", "kept");
        settings.synchronize();
    }
    Settings reopened(file);
    QVERIFY(!reopened.contains("workflow_timeout"));
    QVERIFY(!reopened.contains("ask_to_confim"));
    QCOMPARE(reopened.stringForKey("user_choice"), QStringLiteral("kept"));
    QVERIFY(!reopened.value("absent").isValid());
    QCOMPARE(reopened.boolForKey("absent"), false);
    QCOMPARE(reopened.integerForKey("absent"), 0);
    QVERIFY(reopened.stringForKey("absent").isNull());
}

void Test_settings::typedReadsSurviveTheFile_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<qint64>("asInteger");

    QTest::newRow("true") << QVariant(true) << true << qint64(1);
    QTest::newRow("false") << QVariant(false) << false << qint64(0);
    QTest::newRow("number") << QVariant(42) << true << qint64(42);
    QTest::newRow("zero") << QVariant(0) << false << qint64(0);
    // YES reads as true and as 1, whereas unrecognised text such as "maybe" gives false and 0.
    QTest::newRow("yes text") << QVariant("YES") << true << qint64(1);
    QTest::newRow("other text") << QVariant("maybe") << false << qint64(0);
    // The fraction is cut off, 2.5 to 2, and a number other than zero is true.
    QTest::newRow("decimal text") << QVariant("2.5") << true << qint64(2);
}

void Test_settings::typedReadsSurviveTheFile()
{
    QFETCH(QVariant, written);
    QFETCH(bool, asBool);
    QFETCH(qint64, asInteger);
    QTemporaryDir dir;
    const QString file = dir.filePath("Tolvaran.conf");
    {
        Settings settings(file);
        settings.setValue("key", written);
        settings.synchronize();
    }
    Settings reopened(file);
    QCOMPARE(reopened.boolForKey("key"), asBool);
    QCOMPARE(reopened.integerForKey("key"), asInteger);
}

void Test_settings::flatKeys()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Tolvaran.conf");
    {
        Settings settings(file);
        settings.setValue("a/b", 1);
        // A key "a" must hold its own value beside "a/b", so the slash creates no group.
        settings.setValue("a", 2);
        settings.setValue("100%", 3);
        settings.synchronize();
    }
    Settings reopened(file);
    QCOMPARE(reopened.integerForKey("a/b"), 1);
    QCOMPARE(reopened.integerForKey("a"), 2);
    QCOMPARE(reopened.integerForKey("100%"), 3);
}

void Test_settings::expandsThroughLookup()
{
    QTemporaryDir dir;
    Settings settings(dir.filePath("Tolvaran.conf"));
    settings.registerDefaults({{"output_folder", "/srv/out"}});
    // The lookup also answers from registered defaults, with nothing written; an unknown name
    // expands to no text, leaving "/x".
    QCOMPARE(expandStr(QStringLiteral("${output_folder}/x"), settings.lookup()), QStringLiteral("/srv/out/x"));
    QCOMPARE(expandStr(QStringLiteral("${not_a_setting}/x"), settings.lookup()), QStringLiteral("/x"));
}

QTEST_GUILESS_MAIN(Test_settings)
#include "tst_settings.moc"
