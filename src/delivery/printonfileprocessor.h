#pragma once

#include "delivery/copyfileprocessor.h"

#include <QStringList>

// What a print-on destination ("P") prints with, from its config: "queue" (a queue of the print
// server), "copies" (1 to maxCopies, absent 1), "sides" (one of sidesChoices, absent: the queue's
// own) and "media" (a media name such as "A4" or "iso_a4_210x297mm", absent: the queue's own).
struct PrintOnSettings
{
    static constexpr int maxCopies = 999;
    // The values of "sides", as the print server names them.
    static QStringList sidesChoices();

    QString queue;
    int copies = 1;
    QString sides;
    QString media;

    // The settings of a destination's config; problem() tells whether they can be used.
    static PrintOnSettings fromConfig(const QVariantMap &config);
    // Why these settings cannot be used, for the user; empty when they can. The queue must exist
    // and must not be ours (see printqueues.h), so this asks the print server.
    QString problem() const;
    // The same without asking the print server: the values alone.
    QString valueProblem() const;
    // The print client's arguments that print the file with these settings under the title.
    QStringList lpArguments(const QString &file, const QString &title) const;
};

// Prints the job on a real print queue with lp: the job is named and prepared (compressed,
// transformed) in a temporary folder, then handed to the queue with the destination's copies,
// sides and media. Settings that cannot be used (a queue that does not exist or is ours among
// them) are refused before anything else with an alert, and the job is not delivered.
class PrintOnFileProcessor : public CopyFileProcessor
{
    Q_OBJECT

public:
    explicit PrintOnFileProcessor(QObject *parent = nullptr);

    // The settings checked (alert and none when they cannot be used), then a new temporary folder.
    QString outputDir() override;
    // Copies the prepared file, then prints it; true, and the banner, only when the print server
    // took the job.
    bool copyTempFile(const QString &preparedPath, const QString &targetPath) override;

    // The print server's name of the job printed last ("Queue-12"); empty before.
    QString printJob() const { return m_printJob; }

private:
    PrintOnSettings m_settings;
    QString m_printJob;
};
