#pragma once

#include "delivery/copyfileprocessor.h"

// Opens a new message in the user's mail program with the delivered PDF attached ("M"): the job is
// named and prepared (compressed when the destination says so, transformed) in a temporary folder
// that outlives the job, then xdg-email gets it with the job's title as the subject and, when
// config's "recipient" is set, that address. The mail program may read the attachment long after
// the job, so the file stays. A recipient that is not a plain address is refused with an alert and
// the job is not delivered; the attachment's name holds none of the characters mail programs'
// command lines treat specially.
class EmailFileProcessor : public CopyFileProcessor
{
    Q_OBJECT

public:
    // How long the mail program's opener is waited for; one still running then has opened the
    // message window and is left to run.
    static constexpr int openerWaitMs = 5000;

    explicit EmailFileProcessor(QObject *parent = nullptr);

    // Whether the text can be the fixed recipient: empty (none), or one plain address
    // (local@domain, letters, digits and . _ % + - only, not starting with "-").
    static bool isUsableRecipient(const QString &recipient);
    // The subject for a title: one line, without control characters or quotes a mail program's
    // command line could take for its own.
    static QString subjectFor(const QString &title);
    // The attachment's file name for a delivered name.
    static QString attachmentName(const QString &name);

    // The recipient checked (alert and none when it is not usable), then a new temporary folder.
    QString outputDir() override;
    // Copies the prepared file under its attachment name, then opens the message; true, and the
    // banner, only when the mail program's opener did not fail.
    bool copyTempFile(const QString &preparedPath, const QString &targetPath) override;
};
