#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MYIntroTextView;
class MYLinkButton;
class QDialog;
class QLabel;
class QPushButton;
class Settings;

// The welcome window, "Welcome to Tolvaran": the welcome text of ${APP_RESOURCES}/FinishUp.html,
// whether the "Print to Tolvaran" printer is installed (with a button that installs it when it is
// not), a link to the home page. It stays above other windows. It is shown once at a user's first
// normal start, and again whenever force_intro_window is set (the driver installer sets it before
// it relaunches the program); showing it clears both reasons.
class IntroController : public QObject
{
    Q_OBJECT

public:
    // What the window needs from the program: whether the print driver is installed and current,
    // and the driver installation (asks, then runs the installer).
    struct Driver
    {
        std::function<bool()> installed;
        std::function<void()> install;
    };

    // A welcome text file larger than this is not one.
    static constexpr qint64 maxTextBytes = 256 * 1024;

    // The welcome text's file.
    static QString welcomeTextPath();
    // True when the window is to be shown at this start (not in agent mode): at the first normal
    // start of a user, and whenever force_intro_window is set.
    static bool isDue(const Settings &settings);

    // The text is read once, here, from textPath; a missing or malformed file gives a short text of
    // our own and one log line.
    IntroController(Settings &settings, Driver driver, const QString &textPath = welcomeTextPath(),
                    QObject *parent = nullptr);
    ~IntroController() override;

    // Brings the window to the front, active, with the driver's state as it is now, and clears
    // force_intro_window and the first start's reason, so it comes by itself only once.
    void show();

    QDialog *window() const { return m_window.get(); }
    MYIntroTextView *introView() const { return m_introView; }
    // Whether the text is the built-in one because the file could not be used.
    bool usesBuiltInText() const { return m_builtInText; }
    QPushButton *installButton() const { return m_installButton; }
    QLabel *driverStatus() const { return m_driverStatus; }

    // The welcome text of the file, or why it cannot be used (unreadable, too large, not UTF-8, no
    // HTML document, no text).
    struct TextFile
    {
        std::optional<QString> html;
        QString error;
    };
    static TextFile readWelcomeText(const QString &path);

private:
    void updateDriverStatus();
    void installDriver();

    Settings &m_settings;
    Driver m_driver;
    std::unique_ptr<QDialog> m_window;
    MYIntroTextView *m_introView;
    QLabel *m_driverIcon;
    QLabel *m_driverStatus;
    QPushButton *m_installButton;
    MYLinkButton *m_homePage;
    QPushButton *m_closeButton;
    bool m_builtInText = false;
};
