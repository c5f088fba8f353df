// Saves a store in a loop until it is killed, for tst_storecrash.
//
// Usage: storecrash_child STORE_FILE
//
// Every save writes one generation number N into each record of a fixed set ("fixed-0" …), deletes the
// extra record of the previous generation and inserts "extra-N"; after the save has returned it prints
// "saved N". A store that holds any records therefore holds exactly one generation, and whoever reads it
// after a crash can tell a mix at once. The first save of a new file is generation 1.

#include "store/context_ext.h"
#include "store/destinationitem.h"
#include "store/managedobjectcontext.h"
#include "store/sqlitestore.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int kFixedRecords = 8;

// Large enough that one generation spans several pages of the file.
QString payload(qint64 generation)
{
    return QStringLiteral("generation %1 ").arg(generation).repeated(600);
}

void say(const QByteArray &line)
{
    const QByteArray text = line + '\n';
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, text.constData() + written, size_t(text.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: storecrash_child STORE_FILE\n");
        return 2;
    }
    ManagedObjectContext context(ManagedObjectModel::destinations(),
                                 std::make_unique<SqliteStore>(QString::fromLocal8Bit(argv[1])));
    if (!context.hasStore()) {
        std::fprintf(stderr, "error: %s\n", qPrintable(context.loadError()->summary()));
        return 3;
    }
    // Nobody undoes here, and the loop must not grow the undo stack.
    context.disableUndoRegistration();

    const QString entity = DestinationItem::entityName();
    QList<DestinationItem *> fixed;
    qint64 generation = 1;
    for (int i = 0; i < kFixedRecords; ++i) {
        auto *record = qobject_cast<DestinationItem *>(
            firstEntity(&context, entity, QStringLiteral("recid == 'fixed-%1'").arg(i)));
        if (record) {
            generation = std::max(generation, record->order() + 1);
        } else {
            record = qobject_cast<DestinationItem *>(insertNewEntity(&context, entity));
            record->setRecid(QStringLiteral("fixed-%1").arg(i));
        }
        fixed.append(record);
    }

    for (;; ++generation) {
        for (DestinationItem *record : std::as_const(fixed)) {
            record->setOrder(generation);
            record->setName(QStringLiteral("generation %1").arg(generation));
            record->setConfig({{QStringLiteral("generation"), generation}, {QStringLiteral("payload"), payload(generation)}});
        }
        deleteEntities(&context, entity, QStringLiteral("recid BEGINSWITH 'extra-'"));
        auto *extra = qobject_cast<DestinationItem *>(insertNewEntity(&context, entity));
        extra->setRecid(QStringLiteral("extra-%1").arg(generation));
        extra->setOrder(generation);

        Error error;
        if (!context.save(&error)) {
            std::fprintf(stderr, "error: %s\n", qPrintable(error.summary()));
            return 4;
        }
        say("saved " + QByteArray::number(generation));
    }
}
