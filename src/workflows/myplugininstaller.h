#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Installs packaged workflows: a zip archive holding a property list with the package's "name"
// and "description" and the files to install. The generic installer takes packages of one
// extension into one folder; subclasses pick the folder per package.
class MYPluginInstaller : public QObject
{
    Q_OBJECT
    // The extension (without dot) of acceptable packages; empty stands for "zip".
    Q_PROPERTY(QString pluginExtension READ pluginExtension WRITE setPluginExtension)
    // The install folder, with path variables; "${APP_SUPPORT_PLUGINS}" unless set otherwise.
    Q_PROPERTY(QString pluginDirectory READ pluginDirectory WRITE setPluginDirectory)

public:
    explicit MYPluginInstaller(QObject *parent = nullptr);

    QString pluginExtension() const { return m_pluginExtension; }
    void setPluginExtension(const QString &extension) { m_pluginExtension = extension; }
    QString pluginDirectory() const { return m_pluginDirectory; }
    void setPluginDirectory(const QString &directory) { m_pluginDirectory = directory; }

    // The extensions the open panel accepts: pluginExtension alone, or "zip" when it is empty.
    virtual QStringList pluginFileTypes() const;

    // True when the name can be a file name inside a folder: not empty, no "/", not "." or "..".
    static bool isUsableName(const QString &name);

public slots:
    // Called after every installation that reached the copying step; does nothing here.
    virtual void finishedInstalling();
    // Creates the install folder when missing and opens it in the file manager.
    virtual void openPluginDirectory();
    // Asks for one package in the open panel (acceptable types only) and installs it.
    virtual void choosePlugin();
    // Copies each item into the install folder under its own name; an item whose name is taken
    // there is skipped and the existing one stays. All new items arrive, or none of them.
    virtual void processFiles(const QStringList &items, const QVariantMap &info);
    // Unpacks the package into a fresh temporary folder, checks it, asks the user and installs it.
    virtual void installPluginFile(const QString &path);

private:
    QString m_pluginExtension;
    QString m_pluginDirectory;
};
