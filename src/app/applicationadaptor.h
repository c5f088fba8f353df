#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class MainAppDelegate;

// The bus name the running program owns and the object its interfaces live at.
inline constexpr QLatin1StringView kServiceName("com.mendrel.Tolvaran");
inline constexpr QLatin1StringView kObjectPath("/com/mendrel/Tolvaran");

// The freedesktop application interface of the running program: what the desktop, the print
// backend and a second start of the program use to reach it. The command line's forwarding proxy
// is generated from this declaration.
//
// Actions (ActivateAction): "retry" retries the queue (the Failed Jobs first, then one spool scan),
// "stop" stops the batch before its next job, "clear" deletes everything in the spool, "service"
// hands the links or files given as its parameters (texts) to the job loop as the Services entry
// does, "choose" asks for PDF files in the open panel and delivers copies of them. Each takes no
// parameters but "service".
class ApplicationAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    // Attaches the interface to the exported object, which owns it.
    explicit ApplicationAdaptor(class ApplicationObject *object);

public slots:
    // Brings the program forward, as reopening it does; as the first request of a start by the
    // bus it is a user's launch, so agent mode ends first.
    Q_SCRIPTABLE void Activate(const QVariantMap &platform_data);
    // Opens file URIs (or absolute paths) through the open-files handler, in one request; other
    // URIs are open-location requests. An error reply when a URI could be handled by neither.
    Q_SCRIPTABLE void Open(const QStringList &uris, const QVariantMap &platform_data);
    // Runs one of the actions above; an error reply for an unknown one.
    Q_SCRIPTABLE void ActivateAction(const QString &action_name, const QVariantList &parameter,
                                     const QVariantMap &platform_data);

public:
    // The bus started the program for a request that has not arrived yet.
    void setStartedByBus(bool started) { m_awaitingFirstRequest = started; }

private:
    ApplicationObject *m_object;
    MainAppDelegate *m_application;
    bool m_awaitingFirstRequest = false;
};

// The object the program exports at kObjectPath, carrying its interfaces (this one, the script
// commands and the setup interface), which it owns. The bus keeps the
// context of a call (who called, how to answer with an error) on the exported object, not on its
// adaptors, so that is where QDBusContext lives.
class ApplicationObject : public QObject, public QDBusContext
{
    Q_OBJECT

public:
    explicit ApplicationObject(MainAppDelegate *application, QObject *parent = nullptr);

    MainAppDelegate *application() const { return m_application; }
    ApplicationAdaptor *applicationInterface() const { return m_interface; }

private:
    MainAppDelegate *m_application;
    ApplicationAdaptor *m_interface; // child of this
};
