/*
 * Checks the table of settings and the functions that read it. One test walks the entire table for
 * rules every entry must keep; the others compare startup defaults and look up single keys. Row
 * heights are special: one pattern entry answers for the keys of many tables. No fixture or stored
 * state is needed, so the tests don't depend on their order.
 */
#include <QtTest>

#include "intake/settingsregistry.h"

#include <QSet>

class Test_settingsregistry : public QObject
{
    Q_OBJECT

private slots:
    void startupDefaultsAreTheTwoRegisteredValues();
    void everyKeyOnceWithADefaultOfItsType();
    void lookup_data();
    void lookup();
    void rowHeightKeyFillsInTheName();
};

void Test_settingsregistry::startupDefaultsAreTheTwoRegisteredValues()
{
    // Whole maps are compared, so registering a further setting at start fails this test until it
    // is listed here.
    const QVariantMap expected {{QStringLiteral("show_menubar_icon"), true}, {QStringLiteral("maxcount"), 5}};
    QCOMPARE(startupDefaults(), expected);
}

void Test_settingsregistry::everyKeyOnceWithADefaultOfItsType()
{
    QSet<QString> seen;
    for (const SettingDescription &entry : settingsTable()) {
        // A repeated key is caught at its second appearance; the failure message is the key
        // itself.
        QVERIFY2(!seen.contains(entry.key), qPrintable(entry.key));
        seen.insert(entry.key);
        QVERIFY2(!entry.meaning.isEmpty(), qPrintable(entry.key));
        // An entry registered at start must have a default. Other entries may go without, and
        // those skip the type check below.
        QVERIFY2(!entry.registeredAtStart || entry.defaultValue.isValid(), qPrintable(entry.key));
        if (!entry.defaultValue.isValid())
            continue;
        const int type = entry.defaultValue.typeId();
        switch (entry.type) {
        case SettingType::Boolean:
            QVERIFY2(type == QMetaType::Bool, qPrintable(entry.key));
            break;
        case SettingType::Integer:
            // Either integer width is accepted, 32 or 64 bits.
            QVERIFY2(type == QMetaType::Int || type == QMetaType::LongLong, qPrintable(entry.key));
            break;
        case SettingType::Text:
        // A Url default is held as text like a Text one, not as a QUrl.
        case SettingType::Url:
            QVERIFY2(type == QMetaType::QString, qPrintable(entry.key));
            break;
        case SettingType::Number:
            QVERIFY2(type == QMetaType::Double, qPrintable(entry.key));
            break;
        }
    }
}

void Test_settingsregistry::lookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("entry"); // empty: not a key of the program

    QTest::newRow("text") << "destination_name" << "destination_name";
    QTest::newRow("misspelt keys stay") << "app_tm_seed" << "app_tm_seed";
    QTest::newRow("case matters") << "Destination_Name" << "";
    // The key found is the pattern, not the text asked for: "destinations" stands where the entry
    // has "%@".
    QTest::newRow("table row height") << "destinations_row_height" << "%@_row_height";
    // With nothing before the suffix there is no table name, so the pattern must not match.
    QTest::newRow("suffix alone") << "_row_height" << "";
    QTest::newRow("unknown") << "no_such_key" << "";
    QTest::newRow("workflow timeout") << "workflow_timeout" << "workflow_timeout";
}

void Test_settingsregistry::lookup()
{
    QFETCH(QString, key);
    QFETCH(QString, entry);
    const SettingDescription *found = settingDescription(key);
    // An empty expectation means that the lookup returns a null pointer.
    if (entry.isEmpty()) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->key, entry);
}

void Test_settingsregistry::rowHeightKeyFillsInTheName()
{
    QCOMPARE(rowHeightKey(QStringLiteral("destinations")), QStringLiteral("destinations_row_height"));
    // Joins both directions: "plugins" becomes "plugins_row_height", which the lookup must lead
    // back to the pattern entry, whose type is Number.
    QCOMPARE(settingDescription(rowHeightKey(QStringLiteral("plugins")))->type, SettingType::Number);
}

QTEST_GUILESS_MAIN(Test_settingsregistry)
#include "tst_settingsregistry.moc"
