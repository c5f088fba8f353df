/*
 * Keeps one process-wide pointer to the installed volume source and hands out an empty built-in
 * one while it is null, so callers need no null check.
 */
#include "platform/volumes.h"

namespace {

class NoVolumes : public VolumeSource
{
public:
    QStringList mountedVolumes() override { return {}; }
    bool eject(const QString &) override { return false; }
};

VolumeSource *installedSource = nullptr;

} // namespace

VolumeSource &volumeSource()
{
    static NoVolumes none;
    return installedSource ? *installedSource : none;
}

void setVolumeSource(VolumeSource *source)
{
    installedSource = source;
}
