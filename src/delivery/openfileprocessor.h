#pragma once

#include "delivery/copyfileprocessor.h"

// Delivers by opening the job in an application (config's "appid": a desktop-entry id or one of
// the identifiers the records keep; absent means the file's default application). Nothing is
// compressed, transformed or copied to a folder; a job in a temporary or shared location, which
// goes away after the delivery, is opened from a copy of its own under the delivered name.
class OpenFileProcessor final : public CopyFileProcessor
{
    Q_OBJECT

public:
    explicit OpenFileProcessor(QObject *parent = nullptr);

    // True once the application was started with the file (it opens it in its own time).
    bool processFile(const QString &path) override;

    // Whether files at the path are removed after processing: the temporary folders, the shared
    // folder of the print backend and the system's variable data.
    static bool liesInPassingLocation(const QString &path);
};
