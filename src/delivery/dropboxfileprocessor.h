#pragma once

#include "delivery/copyfileprocessor.h"

// Delivers into a synchronised folder (config's "output_dir", as a folder copy) and, with config's
// "copy_to_clipboard", puts the file's sharing link on the clipboard.
class DropboxFileProcessor final : public CopyFileProcessor
{
    Q_OBJECT

public:
    explicit DropboxFileProcessor(QObject *parent = nullptr);

    // The folder copy, then the link; true, and the banner, once the file is in the folder (a link
    // that cannot be had is logged, the file is delivered all the same).
    bool copyTempFile(const QString &preparedPath, const QString &targetPath) override;
};
