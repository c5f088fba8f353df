#pragma once

#include "app/instanceforwarding.h"
#include "ui/historyactions.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

class ApplicationObject;
class AvahiDnsSd;
class DBusDesktopNotifications;
class DBusFileRevealer;
class DestinationPanel;
class IntroController;
class LogindSessionMonitor;
class MainAppDelegate;
class MainWindow;
class MessagesPort;
class ProcessWorkflowEngine;
class QuitSignals;
class Settings;
class TrayShell;
class TriggerWatcher;
class UDisksVolumes;

// How this start of the program runs.
struct ProgramOptions
{
    bool agent = false;    // in the background, without windows, as when jobs start it
    bool headless = false; // no display: questions answer themselves
    bool startedByBus = false; // by the session bus for a request still to come, which decides
    InstanceRequest request;
};

// The composition root: picks the adapters (messages port, banners, session test, workflow
// engine), creates the application controller, offers it on the session bus, watches the trigger
// file and the quit signals, and quits the normal way.
class Program : public QObject
{
    Q_OBJECT

public:
    enum class Start {
        Running,    // this process is the running instance now
        HandedOver, // another instance took the bus name first; the request went to it
    };

    Program(const ProgramOptions &options, const QDBusConnection &sessionBus, QObject *parent = nullptr);
    ~Program() override;

    // Brings the program up and runs this start's own request before the launch steps.
    Start start();

    // Quits the normal way: the batch stops, the store answers the quit question (waiting for its
    // save when it asks to), the settings are flushed, and the event loop ends with status 0.
    void requestQuit();

    MainAppDelegate &delegate() const { return *m_delegate; }
    // The program's window with its tabs; null when headless.
    MainWindow *mainWindow() const { return m_mainWindow.get(); }
    // The quit has run to its end; when that happened inside start() (a launch question was open),
    // the event loop it ended was that question's, and the program must not enter its own.
    bool hasQuit() const { return m_exited; }

private:
    bool offerOnBus();
    void runOwnRequest();
    void makeMainWindow(Settings &settings);
    // What the history's entries do, in the tray and on the History tab.
    HistoryCommands historyCommands() const;
    void finishQuit();

    ProgramOptions m_options;
    QDBusConnection m_bus;
    // Declared before the controller, so that they outlive it.
    std::unique_ptr<DBusDesktopNotifications> m_notifications;
    std::unique_ptr<DBusFileRevealer> m_revealer;
    std::unique_ptr<MessagesPort> m_messagesPort;
    std::unique_ptr<LogindSessionMonitor> m_sessionMonitor;
    std::unique_ptr<ProcessWorkflowEngine> m_workflowEngine;
    std::unique_ptr<UDisksVolumes> m_volumes;
    std::unique_ptr<AvahiDnsSd> m_dnsSd;
    std::unique_ptr<MainAppDelegate> m_delegate;
    std::unique_ptr<TrayShell> m_tray;
    // The destination chooser the messages port asks; none when headless.
    std::unique_ptr<DestinationPanel> m_chooser;
    // After the tray and the controller, whose parts its pages show, so that it goes first.
    std::unique_ptr<MainWindow> m_mainWindow;
    // The welcome window, made when it is first due.
    std::unique_ptr<IntroController> m_intro;
    std::unique_ptr<ApplicationObject> m_busObject;
    std::unique_ptr<TriggerWatcher> m_triggerWatcher;
    std::unique_ptr<QuitSignals> m_quitSignals;
    bool m_ownsName = false;
    bool m_quitting = false;
    bool m_terminated = false;
    bool m_exited = false;
};
