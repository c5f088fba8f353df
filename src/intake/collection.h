#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// One document held in a collection.
struct CollectedDocument
{
    QString id;          // its file's name in the collection ("0001.pdf"), stable while it is held
    QString path;        // the file
    QString title;       // the job's title
    int pages = -1;      // -1: the file is damaged, it cannot be joined
    QDateTime added;
    QVariantMap context; // the job's context (USER, HOST, JOBID …)
};

// The documents a destination holds, in the order they will be joined.
struct Collection
{
    QString destinationId;
    QList<CollectedDocument> documents;

    bool isEmpty() const { return documents.isEmpty(); }
    // The pages of the documents that can be joined.
    int pages() const;
    // "Collected: N pages in M documents", as the tray shows it.
    QString summary() const;
};

// The jobs held for destinations that collect instead of delivering, one collection per
// destination, kept on disk under ${APP_SUPPORT}/Collected/ so that they survive the program: a
// folder per destination (named by a digest of its recid) holding the documents and an index of
// them. A document's file is complete and flushed before the index names it, and the index is
// replaced atomically, so a crash at any moment leaves every job either collected or still where
// it came from; a job collected again after such a crash (the same source, the same bytes) is
// not held twice. Files the index does not name are leftovers of a crash and go at the next add.
class Collections : public QObject
{
    Q_OBJECT

public:
    // folder replaces ${APP_SUPPORT}/Collected (tests).
    explicit Collections(const QString &folder = QString(), QObject *parent = nullptr);
    ~Collections() override;

    QString folder() const;

    // Every destination's collection that holds something, oldest first.
    QList<Collection> all() const;
    // The destination's collection; empty when it holds nothing.
    Collection collection(const QString &destinationId) const;

    // Holds a job for the destination: copyTo writes its bytes into a new file at the path it is
    // given. source names where it came from (its path), with the bytes telling a job collected a
    // second time. True when the job is held (also when it already was).
    bool add(const QString &destinationId, const QString &source, const QVariantMap &context,
             const std::function<bool(const QString &target)> &copyTo);
    // Puts the documents in the order of the ids, which must name each document once; false (and
    // nothing changed) otherwise.
    bool reorder(const QString &destinationId, const QStringList &ids);
    // Lets the documents go (delivered); unknown ids are ignored.
    void remove(const QString &destinationId, const QStringList &ids);
    // Lets the whole collection go.
    void discard(const QString &destinationId);

signals:
    // The destination's collection changed (documents added, reordered, removed).
    void changed(const QString &destinationId);

private:
    QString m_folder;
};
