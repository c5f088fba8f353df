#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

// A file manager on a test's bus (org.freedesktop.FileManager1 at /org/freedesktop/FileManager1):
// it notes what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};
