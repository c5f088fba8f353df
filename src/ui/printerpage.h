#pragma once

#include "intake/printdriver.h"
#include "ui/preferencespage.h"

#include <functional>

class FailedJobs;
class LogReader;
class QFileSystemWatcher;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The Printer tab: whether the print driver is installed and current, installing and removing it,
// the system's printer settings, becoming the default PDF application, the jobs kept in Failed
// Jobs with Retry and Clear, and the backend's log, read while the tab is on screen.
class PrinterPage : public PreferencesPage
{
    Q_OBJECT

public:
    // The controller's entry points of the same names.
    struct Commands
    {
        std::function<void()> installDriver;
        std::function<void()> uninstallDriver;
        std::function<void()> showPrinterPreferences;
        std::function<void()> makeItDefaultApp;
        std::function<void()> retryAgrain;
    };

    enum class DriverState { Current, Outdated, Missing };
    static DriverState driverState(const PrintDriverPaths &paths);

    // The failed jobs and the log reader must outlive the page.
    PrinterPage(const PrintDriverPaths &paths, FailedJobs &failedJobs, LogReader &log, Commands commands,
                QWidget *parent = nullptr);
    ~PrinterPage() override;

    void refresh() override;
    // Lists the kept jobs again (also done when the folder changes while it is watched).
    void refreshFailedJobs();

    QLabel *driverLine() const { return m_driverText; }
    QPushButton *installButton() const { return m_install; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *printerSettingsButton() const { return m_printerSettings; }
    QPushButton *defaultAppButton() const { return m_defaultApp; }
    QListWidget *failedJobList() const { return m_failed; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *clearButton() const { return m_clear; }
    QPlainTextEdit *logView() const { return m_log; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshDriver();
    void showLogContent();
    void clearFailedJobs();
    void watchFailedJobs();

    PrintDriverPaths m_paths;
    FailedJobs &m_failedJobs;
    LogReader &m_logReader;
    Commands m_commands;
    QLabel *m_driverIcon;
    QLabel *m_driverText;
    QPushButton *m_install;
    QPushButton *m_remove;
    QPushButton *m_printerSettings;
    QPushButton *m_defaultApp;
    QListWidget *m_failed;
    QLabel *m_failedNote;
    QPushButton *m_retry;
    QPushButton *m_clear;
    QPlainTextEdit *m_log;
    QFileSystemWatcher *m_watcher;
    QString m_shownLog;
};
