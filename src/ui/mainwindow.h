#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <optional>

class ManagedObject;
class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QUndoStack;
class Settings;

// The program's window: the preferences as tabs (General, Printer, Destinations, Workflows,
// Sharing, History), the menus for saving, exporting and importing destinations, undo and redo of the
// destination edits, the jobs in hand and help. Closing it hides it: the program goes on
// delivering from the tray. Its frame is remembered across starts.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    enum Tab { GeneralTab, PrinterTab, DestinationsTab, WorkflowsTab, SharingTab, HistoryTab, TabCount };

    // What the menus do; each is the controller's entry point of the same name. Empty ones leave
    // their item without effect.
    struct Commands
    {
        std::function<void()> saveAction;
        std::function<void()> saveAs;
        std::function<void(ManagedObject *record)> saveItem;
        std::function<void()> mergeFrom;
        // The destination store's undo stack; null while there is no store.
        std::function<QUndoStack *()> undoStack;
        std::function<void()> goToHomePage;
        std::function<void()> sendBugReport;
        // The program's normal quit.
        std::function<void()> quit;
        // Whether a tray icon shows the program while the window is closed.
        std::function<bool()> trayIconShown;
        // The shell's preview panel toggle, for the list that has the keyboard.
        std::function<void()> togglePreviewPanel;
        // Shows the welcome window.
        std::function<void()> showWelcome;
    };

    // The frame as the setting keeps it ("x y width height"); none for anything else.
    static std::optional<QRect> frameFromText(const QString &text);
    static QString frameText(const QRect &frame);
    // Where a remembered frame goes among the screens' available areas: unchanged while one of them
    // shows its title bar, else its size (within the first area) centred on the first area; none
    // without screens.
    static std::optional<QRect> placedFrame(const QRect &frame, const QList<QRect> &screenAreas);

    // The settings must outlive the window.
    MainWindow(Settings &settings, Commands commands, QWidget *parent = nullptr);
    ~MainWindow() override;

    QTabWidget *tabs() const { return m_tabs; }
    // The page of a tab, taking ownership; the one it replaces is deleted. Until set, a tab holds an
    // empty page.
    void setPage(Tab tab, QWidget *page);
    QWidget *page(Tab tab) const;
    void setDestinationsPage(QWidget *page) { setPage(DestinationsTab, page); }
    // Asked by Export Selected… for the destination to export; the item is disabled while it gives null.
    void setSelectedDestinationProvider(std::function<ManagedObject *()> provider);
    // A Jobs menu of the actions given (null entries become separators); aboutToShow runs before it
    // opens, so that their texts and states are current.
    void setJobActions(const QList<QAction *> &actions, std::function<void()> aboutToShow = {});
    // The line on what is happening, shown at the bottom of the window.
    void setStatusText(const QString &text);
    QString statusText() const;
    // Where the desktop has no taskbar entry for it; applies to the window from now on.
    void setShowsInTaskbar(bool shows);

    // Brings the window forward and makes it active; a tab above 0 is selected first (0 keeps the
    // current one; one past the last is ignored).
    void showPreferences(int tab);
    // Has every page read its settings and states again.
    void refreshPages();

    QAction *saveItem() const { return m_save; }
    QAction *exportItem() const { return m_export; }
    QAction *exportSelectedItem() const { return m_exportSelected; }
    QAction *importItem() const { return m_import; }
    QAction *closeItem() const { return m_close; }
    QAction *quitItem() const { return m_quit; }
    QAction *undoItem() const { return m_undo; }
    QAction *redoItem() const { return m_redo; }
    QAction *cutItem() const { return m_cut; }
    QAction *copyItem() const { return m_copy; }
    QAction *pasteItem() const { return m_paste; }
    QAction *deleteItem() const { return m_delete; }
    QAction *homePageItem() const { return m_homePage; }
    QAction *bugReportItem() const { return m_bugReport; }
    QAction *quickLookItem() const { return m_quickLook; }
    QAction *welcomeItem() const { return m_welcome; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildMenus();
    void bindUndoStack();
    void updateExportSelected();
    void forwardToFocus(int standardKey);
    void restoreFrame();
    void saveFrame();
    // Whether closing goes on in the background (true) or quits; asks once where no tray shows us.
    bool keepsRunningWhenClosed();

    Settings &m_settings;
    Commands m_commands;
    std::function<ManagedObject *()> m_selectedDestination;
    QTabWidget *m_tabs;
    std::array<QPointer<QWidget>, TabCount> m_pages;
    QLabel *m_status;
    QMenu *m_editMenu = nullptr;
    QMenu *m_jobsMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_save = nullptr;
    QAction *m_export = nullptr;
    QAction *m_exportSelected = nullptr;
    QAction *m_import = nullptr;
    QAction *m_close = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_homePage = nullptr;
    QAction *m_bugReport = nullptr;
    QAction *m_quickLook = nullptr;
    QAction *m_welcome = nullptr;
    QPointer<QUndoStack> m_boundStack;
    bool m_restoring = false;
};
