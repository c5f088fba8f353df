#pragma once

#include <QString>
#include <QStringList>

// The mounted volumes a user sees (removable media, user mounts) and the way to eject one, so that
// a device can be looked for and safely removed after a delivery onto it.
class VolumeSource
{
public:
    virtual ~VolumeSource() = default;

    // Paths of the mounted volumes a user sees (removable media, user mounts), in the platform's order.
    virtual QStringList mountedVolumes() = 0;
    // Unmounts the volume mounted at the path and powers off (or ejects) its drive; true when unmounted.
    virtual bool eject(const QString &volumePath) = 0;
};

// The source in use: the one the application installed, else one with no volumes whose eject fails.
VolumeSource &volumeSource();
// Installs the source (not owned; it must outlive its use); null uninstalls it.
void setVolumeSource(VolumeSource *source);
