#include "store/sqlitestore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// Kills a child that saves a store in a loop (storecrash_child.cpp) with SIGKILL at random moments,
// and after every kill checks that the file opens and holds exactly one generation: the last one the
// child reported saved, or the one it committed without living to report it.
class Test_storecrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileSavingLeavesOneGeneration();
};

namespace {

constexpr int kFixedRecords = 8;
constexpr int kMinimumRounds = 30;
constexpr int kMaximumRounds = 1000;
constexpr int kMinimumSaves = 400;
// A slow machine (sanitizers, a loaded CI) makes fewer saves per round; the test then takes more
// rounds, up to this long.
constexpr qint64 kTimeBudgetMs = 180 * 1000;

struct Observed
{
    bool ok = false;
    QString problem;
    qint64 generation = 0; // 0: the file holds no records yet
};

// The one generation the file holds, or what is wrong with it.
Observed readGeneration(const QString &path)
{
    Observed observed;
    SqliteStore store(path);
    QList<StoredRecord> records;
    Error error;
    if (!store.load(records, &error)) {
        observed.problem = QStringLiteral("the store does not open: ") + error.summary();
        return observed;
    }
    if (records.isEmpty()) {
        observed.ok = true;
        return observed;
    }
    QMap<QString, qint64> fixed;
    QStringList extras;
    qint64 generation = -1;
    for (const StoredRecord &record : std::as_const(records)) {
        const QString recid = record.values.value(QStringLiteral("recid")).toString();
        const qint64 order = record.values.value(QStringLiteral("order")).toLongLong();
        if (recid.startsWith(QLatin1String("extra-"))) {
            extras << recid;
            continue;
        }
        const QVariantMap config = record.values.value(QStringLiteral("config")).toMap();
        if (record.values.value(QStringLiteral("name")).toString() != QStringLiteral("generation %1").arg(order)
            || config.value(QStringLiteral("generation")).toLongLong() != order
            || config.value(QStringLiteral("payload")).toString() != QStringLiteral("generation %1 ").arg(order).repeated(600)) {
            observed.problem = QStringLiteral("record %1 is torn").arg(recid);
            return observed;
        }
        if (generation >= 0 && order != generation) {
            observed.problem = QStringLiteral("generations %1 and %2 mixed").arg(generation).arg(order);
            return observed;
        }
        generation = order;
        fixed.insert(recid, order);
    }
    if (fixed.size() != kFixedRecords) {
        observed.problem = QStringLiteral("%1 fixed records instead of %2").arg(fixed.size()).arg(kFixedRecords);
        return observed;
    }
    if (extras != QStringList {QStringLiteral("extra-%1").arg(generation)}) {
        observed.problem = QStringLiteral("generation %1 with extras %2").arg(generation).arg(extras.join(u','));
        return observed;
    }
    observed.ok = true;
    observed.generation = generation;
    return observed;
}

QString integrityCheck(const QString &path)
{
    const QString name = QStringLiteral("integrity-check");
    QString result;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (database.open()) {
            QSqlQuery query(database);
            if (query.exec(QStringLiteral("PRAGMA integrity_check")) && query.next())
                result = query.value(0).toString();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

void Test_storecrash::killedWhileSavingLeavesOneGeneration()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("Tolvaran.internalbd"));
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QString context = QStringLiteral("seed %1: ").arg(seed);

    qint64 known = 0; // the newest generation known to be committed
    int saves = 0;
    int rounds = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while ((rounds < kMinimumRounds || saves < kMinimumSaves) && rounds < kMaximumRounds
           && elapsed.elapsed() < kTimeBudgetMs) {
        ++rounds;
        QProcess child;
        child.start(QStringLiteral(STORECRASH_CHILD), {path});
        QVERIFY2(child.waitForStarted(), qPrintable(context + child.errorString()));
        // Every fourth round dies while the file is still being opened; the others some saves in,
        // counted from the first save so that a slow start does not starve the test of saves.
        if (random.bounded(4) != 0)
            child.waitForReadyRead(10000);
        QThread::msleep(random.bounded(0, 150));
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY2(child.exitStatus() == QProcess::CrashExit,
                 qPrintable(context + QStringLiteral("the child ended by itself: ") + QString::fromLocal8Bit(child.readAllStandardError())));

        qint64 reported = known;
        const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines) {
            if (line.startsWith("saved ")) {
                reported = line.mid(6).toLongLong();
                ++saves;
            }
        }
        const Observed observed = readGeneration(path);
        QVERIFY2(observed.ok, qPrintable(context + QStringLiteral("round %1: ").arg(rounds) + observed.problem));
        QVERIFY2(observed.generation == reported || observed.generation == reported + 1,
                 qPrintable(context + QStringLiteral("round %1: the file holds generation %2, the child reported %3")
                                          .arg(rounds)
                                          .arg(observed.generation)
                                          .arg(reported)));
        QCOMPARE(integrityCheck(path), QStringLiteral("ok"));
        known = observed.generation;
    }
    QVERIFY2(saves >= kMinimumSaves, qPrintable(context + QStringLiteral("only %1 saves in %2 rounds").arg(saves).arg(rounds)));
    qInfo("%d saves over %d kills", saves, rounds);
}

QTEST_GUILESS_MAIN(Test_storecrash)
#include "tst_storecrash.moc"
