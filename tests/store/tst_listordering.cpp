/*
 * Exercises the code that gives Destination records their place in a list, against a store that
 * lives in memory. makeDestinations builds a new context and fills m_byName, and from then on a
 * string such as "DB" stands for the records of those names, in that order. A test passes such
 * lists to a reorder, insert or numbering function and turns the result back into a string for
 * comparison. displayOrder also demands that the stored numbers run from 1 without gaps or
 * duplicates.
 */
#include "store/context_ext.h"
#include "store/listordering.h"
#include "store/managedobject.h"
#include "store/managedobjectcontext.h"

#include <QtTest>

#include <algorithm>

namespace {

// A store that starts empty and accepts every save, so that records can be inserted and fetched.
class MemoryStore : public PersistentStore
{
public:
    // The identifier is fixed, so two contexts built on this class share it; the foreign record in
    // reorderIgnoresRecordsOfOtherContexts can therefore not be told apart by store identifier.
    QString identifier() const override { return QStringLiteral("MEMORY"); }
    bool load(QList<StoredRecord> &records, Error *) override
    {
        // Success with no records lets the context start empty with a usable store.
        records.clear();
        return true;
    }
    bool save(StoreChanges &changes, Error *) override
    {
        // Inserted records need a primary key written back into the change set. Nothing is kept
        // here: after a save the records exist in the context alone.
        for (StoredRecord &record : changes.inserted)
            record.primaryKey = ++m_lastKey;
        return true;
    }

private:
    // Incremented before use, so the first key is 1, and the count runs on over several saves of
    // the same store.
    qint64 m_lastKey = 0;
};

const QString kEntity = QStringLiteral("Destination");
const QString kOrder = QStringLiteral("order");
const QString kName = QStringLiteral("name");

} // namespace

// There is no init(), so a test must call makeDestinations before it uses m_context or m_byName.
class Test_listordering : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ManagedObjectContext> m_context;
    // Holds records of the current m_context, so the two must be replaced together. Looking up an
    // unknown letter gives a null pointer.
    QHash<QString, ManagedObject *> m_byName;

    // Destinations named by the letters of names, holding the given orders (absent: -1).
    void makeDestinations(const QString &names, const QList<int> &orders)
    {
        // A new context for every call keeps the numbers and pending changes of one data row away
        // from the next.
        m_context = std::make_unique<ManagedObjectContext>(ManagedObjectModel::destinations(),
                                                           std::make_unique<MemoryStore>());
        m_byName.clear();
        for (qsizetype i = 0; i < names.size(); ++i) {
            ManagedObject *record = insertNewEntity(m_context.get(), kEntity);
            QVERIFY(record);
            record->setValueForKey(QString(names.at(i)), kName);
            // value(i, -1) also covers a list shorter than names: with {} no order is written at
            // all. An order of 0 is written, while -1 leaves what the insertion gave.
            if (orders.value(i, -1) >= 0)
                record->setValueForKey(qlonglong(orders.at(i)), kOrder);
            m_byName.insert(QString(names.at(i)), record);
        }
        // Saving here makes hasChanges() afterwards speak of the tested call alone;
        // renumberingTheSameOrderLeavesNoChanges relies on it.
        QVERIFY(m_context->save());
    }

    // The result follows the letters, not the stored orders: "DB" gives D before B, which is how a
    // test states the sequence of the moved records.
    QList<ManagedObject *> records(const QString &names) const
    {
        QList<ManagedObject *> list;
        for (const QChar c : names)
            list.append(m_byName.value(QString(c)));
        return list;
    }

    // The reverse of records(). One letter per name keeps the string unambiguous, and a failed
    // comparison prints both sequences.
    static QString namesOf(const QList<ManagedObject *> &list)
    {
        QString names;
        for (const ManagedObject *record : list)
            names += record->valueForKey(kName).toString();
        return names;
    }

    // The names in the order the list shows them, after checking that the orders are the integers 1…n.
    QString displayOrder(bool ascending)
    {
        QList<ManagedObject *> all = get_all_entities(m_context.get(), kEntity);
        QList<qlonglong> numbers;
        for (const ManagedObject *record : all) {
            const QVariant value = record->valueForKey(kOrder);
            // A missing or differently typed order is returned as a sentence, which can't equal an
            // expected sequence and so shows the reason in the failed comparison.
            if (value.typeId() != QMetaType::LongLong)
                return QStringLiteral("order of %1 is %2").arg(record->valueForKey(kName).toString(), value.toString());
            numbers.append(value.toLongLong());
        }
        // Comparing the sorted numbers with their positions finds gaps and duplicates alike: 1, 2,
        // 2 fails at index 2, where 3 is due, and 2, 3 fails at index 0.
        std::sort(numbers.begin(), numbers.end());
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            if (numbers.at(i) != i + 1)
                return QStringLiteral("orders are not 1…n");
        }
        // std::sort isn't stable, but the check above has shown the orders to be distinct, so the
        // result is unique.
        std::sort(all.begin(), all.end(), [ascending](const ManagedObject *a, const ManagedObject *b) {
            return ascending ? a->integerForKey(kOrder) < b->integerForKey(kOrder)
                             : a->integerForKey(kOrder) > b->integerForKey(kOrder);
        });
        return namesOf(all);
    }

private slots:
    // The numbers in orders belong to A to E by position. The column shown reads from the top of
    // the list, so in a descending row its first letter holds the highest number.
    void reorder_data()
    {
        QTest::addColumn<QList<int>>("orders"); // of ABCDE
        QTest::addColumn<QString>("moved");
        QTest::addColumn<QString>("anchor");    // empty: none
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("shown");

        const QList<int> ascendingOrders{1, 2, 3, 4, 5};
        QTest::newRow("no anchor: moved first, in their order")
            << ascendingOrders << QStringLiteral("DB") << QString() << true << QStringLiteral("DBACE");
        QTest::newRow("after an anchor") << ascendingOrders << QStringLiteral("A") << QStringLiteral("C") << true
                                         << QStringLiteral("BCADE");
        QTest::newRow("after the last record") << ascendingOrders << QStringLiteral("AB") << QStringLiteral("E") << true
                                               << QStringLiteral("CDEAB");
        // An anchor that moves too can't serve as the place to insert. The nearest record above it
        // that stays is used instead: above D that is C, so A, C, E become A, C, B, D, E.
        QTest::newRow("anchor among the moved") << ascendingOrders << QStringLiteral("BD") << QStringLiteral("D") << true
                                                << QStringLiteral("ACBDE");
        // Nothing above A stays, so this acts as if there were no anchor and the moved records
        // come first.
        QTest::newRow("anchor among the moved, nothing stays above it")
            << ascendingOrders << QStringLiteral("CA") << QStringLiteral("A") << true << QStringLiteral("CABDE");
        // The search upwards from E passes D and C, which both move, and stops at B.
        QTest::newRow("anchor among the moved, runs of moved records above it")
            << ascendingOrders << QStringLiteral("CDE") << QStringLiteral("E") << true << QStringLiteral("ABCDE");
        QTest::newRow("nothing moved closes gaps") << QList<int>{10, 20, 30, 40, 50} << QString() << QString() << true
                                                   << QStringLiteral("ABCDE");
        // These orders show the records as C, E, B, D, A. Taking C out and putting it after B
        // gives E, B, C, D, A.
        QTest::newRow("unsorted orders are sorted first")
            << QList<int>{5, 3, 1, 4, 2} << QStringLiteral("C") << QStringLiteral("B") << true << QStringLiteral("EBCDA");
        // "After" means below in the shown list. From E, D, C, B, A the A goes under D, so A ends
        // with 3, C with 2 and B with 1.
        QTest::newRow("descending, after an anchor")
            << ascendingOrders << QStringLiteral("A") << QStringLiteral("D") << false << QStringLiteral("EDACB");
        QTest::newRow("descending, no anchor")
            << ascendingOrders << QStringLiteral("B") << QString() << false << QStringLiteral("BEDCA");
        // Shown as E, D, C, B, A, the nearest record above C that stays is D, so C and A follow D
        // and B comes last.
        QTest::newRow("descending, anchor among the moved")
            << ascendingOrders << QStringLiteral("CA") << QStringLiteral("C") << false << QStringLiteral("EDCAB");
    }

    void reorder()
    {
        QFETCH(QList<int>, orders);
        QFETCH(QString, moved);
        QFETCH(QString, anchor);
        QFETCH(bool, ascending);
        QFETCH(QString, shown);

        makeDestinations(QStringLiteral("ABCDE"), orders);
        // An empty anchor column becomes a null pointer, which stands for no anchor.
        reorderEntities(m_context.get(), kEntity, records(moved), anchor.isEmpty() ? nullptr : m_byName.value(anchor),
                        kOrder, ascending);
        QCOMPARE(displayOrder(ascending), shown);
    }

    void reorderRenumbersRecordsWithoutOrder()
    {
        // New records start at 0 (or hold none); after a reorder every record has a place of its own.
        makeDestinations(QStringLiteral("ABCD"), {0, -1, 0, 0});
        reorderEntities(m_context.get(), kEntity, records(QStringLiteral("C")), nullptr, kOrder, true);
        const QString shown = displayOrder(true);
        // A, B and D have no distinct orders to go by, so their sequence is left open. The size
        // check also rejects the messages of displayOrder, which are longer than four characters.
        QCOMPARE(shown.size(), 4);
        QVERIFY2(shown.startsWith(u'C'), qPrintable(shown));
        QVERIFY(m_context->hasChanges());
    }

    void reorderIgnoresRecordsOfOtherContexts()
    {
        makeDestinations(QStringLiteral("AB"), {1, 2});
        ManagedObjectContext other(ManagedObjectModel::destinations(), std::make_unique<MemoryStore>());
        ManagedObject *stranger = insertNewEntity(&other, kEntity);
        stranger->setValueForKey(QStringLiteral("Z"), kName);
        // The stranger comes first in the list, so B reaches the top only if the foreign record is
        // skipped without taking a number.
        reorderEntities(m_context.get(), kEntity, {stranger, m_byName.value(QStringLiteral("B"))}, nullptr, kOrder, true);
        QCOMPARE(displayOrder(true), QStringLiteral("BA"));
        QVERIFY(!stranger->valueForKey(kOrder).isValid() || stranger->integerForKey(kOrder) == 0);
    }

    void renumberingTheSameOrderLeavesNoChanges()
    {
        makeDestinations(QStringLiteral("ABC"), {1, 2, 3});
        // B already follows A, so the numbers come out as 1, 2, 3 again, equal to the saved ones.
        reorderEntities(m_context.get(), kEntity, records(QStringLiteral("B")), m_byName.value(QStringLiteral("A")),
                        kOrder, true);
        QVERIFY(!m_context->hasChanges());
    }

    // One row serves both functions: with anchor B, inserting after gives A, B, X, Y, C and
    // inserting before gives A, X, Y, B, C. Without a usable anchor both put the records at the
    // front.
    void insert_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("anchor"); // empty: none; "Z": a record not in the list
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("before");

        QTest::newRow("no anchor") << "ABC" << "XY" << "" << "XYABC" << "XYABC";
        QTest::newRow("first record") << "ABC" << "XY" << "A" << "AXYBC" << "XYABC";
        QTest::newRow("middle record") << "ABC" << "XY" << "B" << "ABXYC" << "AXYBC";
        QTest::newRow("last record") << "ABC" << "XY" << "C" << "ABCXY" << "ABXYC";
        QTest::newRow("anchor not in the list") << "ABC" << "XY" << "Z" << "XYABC" << "XYABC";
        QTest::newRow("empty list") << "" << "XY" << "A" << "XY" << "XY";
        QTest::newRow("nothing to insert") << "ABC" << "" << "B" << "ABC" << "ABC";
    }

    void insert()
    {
        QFETCH(QString, list);
        QFETCH(QString, inserted);
        QFETCH(QString, anchor);
        QFETCH(QString, after);
        QFETCH(QString, before);

        makeDestinations(QStringLiteral("ABCXYZ"), {});
        ManagedObject *anchorRecord = anchor.isEmpty() ? nullptr : m_byName.value(anchor);

        // Both functions change the list they are given, so each gets a list of its own.
        QList<ManagedObject *> afterList = records(list);
        listInsertObjectAfter(afterList, records(inserted), anchorRecord);
        QCOMPARE(namesOf(afterList), after);

        QList<ManagedObject *> beforeList = records(list);
        listInsertObjectBefore(beforeList, records(inserted), anchorRecord);
        QCOMPARE(namesOf(beforeList), before);
    }

    void prepareReorder()
    {
        makeDestinations(QStringLiteral("ABCD"), {3, 1, 4, 2});
        const QList<ManagedObject *> all = records(QStringLiteral("ABCD"));
        // The orders 3, 1, 4, 2 sort the records as B, D, A, C. Records in the second argument are
        // left out, here D.
        QCOMPARE(namesOf(listPrepareReorder(all, records(QStringLiteral("D")), kOrder)), QStringLiteral("BAC"));
        QCOMPARE(namesOf(listPrepareReorder(all, {}, SortDescriptor{kOrder, false})), QStringLiteral("CADB"));
        QCOMPARE(namesOf(listPrepareReorder(all, records(QStringLiteral("ABCD")), kOrder)), QString());
        // Equal keys keep the order they were given in.
        QCOMPARE(namesOf(listPrepareReorder(all, {}, QStringLiteral("in_menu"))), QStringLiteral("ABCD"));
    }

    void storeOrder()
    {
        makeDestinations(QStringLiteral("ABC"), {7, 0, -1});
        // Numbers follow the position in the list from 1; the earlier values 7, 0 and none have no
        // influence.
        listStoreOrder(records(QStringLiteral("CAB")), kOrder);
        QCOMPARE(m_byName.value(QStringLiteral("C"))->valueForKey(kOrder), QVariant(qlonglong(1)));
        QCOMPARE(m_byName.value(QStringLiteral("A"))->valueForKey(kOrder), QVariant(qlonglong(2)));
        QCOMPARE(m_byName.value(QStringLiteral("B"))->valueForKey(kOrder), QVariant(qlonglong(3)));
    }

    void storeOrderRecursive_data()
    {
        QTest::addColumn<bool>("asRecordList");
        QTest::newRow("children as a list of variants") << false;
        QTest::newRow("children as a list of records") << true;
    }

    void storeOrderRecursive()
    {
        QFETCH(bool, asRecordList);
        // 99 is a number the recursion would not assign to so few records, so it marks one left
        // untouched.
        makeDestinations(QStringLiteral("PQabcdef"), {99, 99, 99, 99, 99, 99, 99, 99});
        auto setChildren = [&](const QString &parent, const QString &names) {
            QVariantList variants;
            for (ManagedObject *child : records(names))
                variants.append(QVariant::fromValue<QObject *>(child));
            m_byName.value(parent)->setProperty("children", asRecordList ? QVariant::fromValue(records(names))
                                                                         : QVariant(variants));
        };
        setChildren(QStringLiteral("P"), QStringLiteral("cab"));
        setChildren(QStringLiteral("Q"), QStringLiteral("d"));  // a single child
        setChildren(QStringLiteral("d"), QStringLiteral("fe")); // below it, a list of two
        // A child that lists its ancestors again must not send the numbering round in circles.
        setChildren(QStringLiteral("b"), QStringLiteral("PQ"));

        // Q and P get 1 and 2, then c, a, b get 1, 2, 3. The single child d keeps 99, yet the
        // numbering goes on below it to f and e. Following b's children would turn P into 1 and Q
        // into 2.
        listStoreOrderRecursive(records(QStringLiteral("QP")), kOrder, QStringLiteral("children"));

        const QList<QPair<QChar, qint64>> expected{{u'Q', 1}, {u'P', 2}, {u'c', 1}, {u'a', 2},
                                                   {u'b', 3}, {u'd', 99}, {u'f', 1}, {u'e', 2}};
        for (const auto &[name, order] : expected)
            QCOMPARE(m_byName.value(QString(name))->integerForKey(kOrder), order);
    }

    void allEntities()
    {
        makeDestinations(QStringLiteral("AB"), {1, 2});
        insertNewEntity(m_context.get(), kEntity); // unsaved, still one of them
        QCOMPARE(get_all_entities(m_context.get(), kEntity).size(), 3);
        // A null context and an unknown entity both give an empty list, so callers can loop over
        // the result without a check.
        QVERIFY(get_all_entities(nullptr, kEntity).isEmpty());
        QVERIFY(get_all_entities(m_context.get(), QStringLiteral("NoSuchEntity")).isEmpty());
    }
};

// Runs without a GUI application. The moc include below is needed because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(Test_listordering)
#include "tst_listordering.moc"
