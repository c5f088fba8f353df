#pragma once

#include "delivery/copyfileprocessor.h"

#include <QStringList>

// Delivers to a reading device: onto the documents folder of a device connected over USB
// (config's "transfer_type" 0 or absent), optionally ejecting it afterwards ("eject_kindle"), or
// through the device maker's sending service (transfer type 1, the setting kindle_send_command).
class KindleFileProcessor final : public CopyFileProcessor
{
    Q_OBJECT

public:
    explicit KindleFileProcessor(QObject *parent = nullptr);

    // Transfer type 1: a new temporary folder. Otherwise the documents folder of the first mounted
    // volume that is a reading device; empty after Stop (silently) or when there is none (the user
    // is told to connect one).
    QString outputDir() override;
    // Copies the prepared file there, then ejects the device or sends the file; true, and the
    // banner, only when the file reached the device or the sending service took it.
    bool copyTempFile(const QString &preparedPath, const QString &targetPath) override;

    // Ejects the device found by the last outputDir(), if any.
    void ejectKindle();
    // Hands the files to the sending service; false (and the alert) when none is set up, false when
    // it fails.
    bool sendToKindle(const QStringList &files);

    // The volume of the device found by the last outputDir(); empty when none.
    QString kindleVolume() const { return m_kindleVolume; }

    // Whether the volume at the path is a reading device with a documents folder.
    static bool isKindleVolume(const QString &volumePath);

private:
    bool sendsThroughService() const;

    QString m_kindleVolume;
};
