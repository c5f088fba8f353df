#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantMap>

class ApplicationObject;
class ScriptingHost;

// The script commands on the bus (com.mendrel.Tolvaran.Scripting, described for callers in the
// interface file shipped beside the program). Each call makes one command with the call's
// arguments under the command's own keys and answers with its result; an absent result is an
// empty text. Commands never answer with an error.
class ScriptingAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.mendrel.Tolvaran.Scripting")
    Q_PROPERTY(QString defaultDestination READ defaultDestination WRITE setDefaultDestination)

public:
    // Attaches the interface to the exported object, which owns it.
    ScriptingAdaptor(ApplicationObject *object, ScriptingHost &host);

    QString defaultDestination() const;
    void setDefaultDestination(const QString &destination);

public slots:
    QString PrintWebView(const QString &page_url);
    void PrintFiles(const QStringList &file_list, const QString &destination_name);
    void SendFiles(const QStringList &file_list, const QString &destination_name);
    QString ReformatPDF(const QString &file, const QVariantMap &page_settings);
    void TakeScreenShot();
    void SnowPreferences();

private:
    ScriptingHost &m_host;
};
