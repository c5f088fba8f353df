#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <utility>

class Settings;

// The generic application controller the program's own controllers derive from. It registers the
// default settings when it is created, owns the application context, answers requests to open a
// location through an overridable hook, and flushes the settings when the program quits.
class MYApplicationDelegate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap applicationContext READ applicationContext NOTIFY applicationContextChanged)
    Q_PROPERTY(bool displayDockIcon READ displayDockIcon NOTIFY displayDockIconChanged)

public:
    // The error pair a location request gets when no controller handled it.
    static constexpr qint64 kLocationNotHandledError = -1708;

    // The answer to one open-location request.
    struct OpenLocationReply
    {
        bool handled = false;
        qint64 errorNumber = 0; // kLocationNotHandledError when a well-formed URL was not handled
        QString errorText;      // "error handling this URL" then
    };

    // Creates a controller and runs its creation step (init), so the most derived registerDefaults
    // runs before anything else touches it.
    template <class Delegate, class... Args>
    static std::unique_ptr<Delegate> create(Args &&...arguments)
    {
        auto delegate = std::make_unique<Delegate>(std::forward<Args>(arguments)...);
        delegate->init();
        return delegate;
    }

    // settings: the store the defaults are registered into and flushed at quit.
    explicit MYApplicationDelegate(Settings &settings, QObject *parent = nullptr);
    ~MYApplicationDelegate() override;

    // The creation step: registerDefaults (the most derived version), then the empty application
    // context. Runs once; later calls do nothing.
    void init();

    Settings &settings() const { return m_settings; }

    // The application context, shared by controllers, windows and bindings for the process's life.
    // Empty until init() has made it: a registerDefaults must not use it.
    const QVariantMap &applicationContext() const { return m_applicationContext; }
    QVariant contextValue(const QString &key) const { return m_applicationContext.value(key); }
    // Stores a value (an invalid one removes the key); observers hear of every change.
    void setContextValue(const QString &key, const QVariant &value);
    void removeContextValue(const QString &key);
    // The value, removed from the context (invalid when there was none).
    QVariant takeContextValue(const QString &key);

    // Registers "Defaults.plist" of ${APP_RESOURCES} as default settings; a missing or unreadable
    // file registers nothing. Subclasses register their own values first, then call this one, so
    // the file's values win.
    virtual void registerDefaults();

    // The shell's part of the launch; the main controller runs it before its own steps.
    virtual void applicationDidFinishLaunching();
    // The shell's part of quitting: pending settings are written to disk.
    virtual void applicationWillTerminate();

    // A request to open a location, as URL text: nothing for text that is empty or no valid URL;
    // else the hook's answer, with the error pair when it did not handle the URL (logged).
    OpenLocationReply handleOpenLocation(const QString &text);
    // Hook: true when the URL was handled. The shell handles none.
    virtual bool openLocation(const QUrl &url);

    // What a settings check box's change came to: when not ok, the box goes back and error says why.
    struct ToggleResult
    {
        bool ok = false;
        QString error;
    };

    // Whether the program shows in the taskbar: the opposite of the setting LSUIElement as it was at
    // launch (absent = shown). Fixed for the process; a change takes effect at the next start. The
    // tray icon is not tied to it.
    bool displayDockIcon() const { return m_displayDockIcon; }
    bool showsInTaskbar() const { return m_displayDockIcon; }
    // Stores the taskbar choice of a check box (state > 0 shows the program) for the next start.
    ToggleResult toggleDockIcon(int state);

    // Whether the program starts at login (the desktop's autostart entries); kept as the last answer.
    bool launchAtLogin();
    // Starts the program at login as an agent (state > 0), or no longer.
    ToggleResult toggleLaunchAtLogin(int state);

    // Opens a new mail to the support address with the subject "BUG REPORT <program name>".
    bool sendBugReport();
    // Opens the HOME_PAGE setting's address; false when it is not set.
    bool goToHomePage();
    // Shows the shared preview panel with the selection of the list that has the keyboard, or hides
    // it when it is visible.
    void togglePreviewPanel();

    // The mailto: address sendBugReport opens.
    static QUrl bugReportURL();

signals:
    void applicationContextChanged(const QString &key);
    void displayDockIconChanged();

private:
    Settings &m_settings;
    bool m_initialized = false;
    bool m_displayDockIcon = true;
    bool m_launchAtLogin = false;
    QVariantMap m_applicationContext;
};
