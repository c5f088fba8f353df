#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class DestinationItem;
class MYOpenWithMenuItem;
class QAction;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;

// An application the user picked as a desktop entry file: the entry is read, never run.
struct BrowsedApplication
{
    QString fileBaseName; // the file's name without ".desktop"
    QString appid;        // its desktop-file id
};
// The application a desktop entry file describes; none for a file that is no application's entry.
std::optional<BrowsedApplication> browsedApplication(const QString &desktopEntryPath);
// The open panel for a desktop entry, starting among the installed applications; none when cancelled.
std::optional<QString> chooseDesktopEntry(QWidget *parent);

// The properties of one destination, shown beside the destination list and following its
// selection: name, file-name pattern with an example, compression, overwriting, the filter, the
// kind's own settings, and the custom icon (paste, clear, capture from the screen). Every control
// writes its attribute as one undoable change of the record's context when its editing is finished,
// and shows what the record holds after any change made elsewhere (undo, the list, the bus).
class DestinationPropertiesController : public QWidget
{
    Q_OBJECT
    // The icon capture of the workspace actions delivers its picture here.
    Q_PROPERTY(QImage screenshot READ screenshot WRITE setScreenshot)

public:
    // Pasted and captured icons are stored at most this many pixels either way.
    static constexpr int maxIconSide = 256;
    // Edge of the icon shown in the panel.
    static constexpr int iconPreviewSide = 64;
    // The menu tag of application items that change the shown destination (1 would create one).
    static constexpr int changeApplicationTag = 2;

    // The folder dialog: the chosen folder, or none; starts in the given folder.
    using FolderChooser = std::function<std::optional<QString>(const QString &start)>;
    // The desktop-entry dialog: the chosen file, or none.
    using EntryChooser = std::function<std::optional<QString>()>;

    explicit DestinationPropertiesController(QWidget *parent = nullptr);
    ~DestinationPropertiesController() override;

    // The destination shown and edited; null shows an empty, disabled panel. Pending edits of the
    // previous one are written to it first.
    void setRepresentedObject(DestinationItem *record);
    DestinationItem *representedObject() const;

    // The choices of the filter and plug-in pop-ups ("---" entries of the plug-ins separate groups).
    void setFilterFiles(const QStringList &filters);
    void setPluginFiles(const QStringList &plugins);

    // The dialogs, replaceable (tests answer them).
    void setFolderChooser(FolderChooser chooser);
    void setEntryChooser(EntryChooser chooser);

    // The custom icon: the clipboard's image, scaled down to maxIconSide (an image too large to
    // read is refused with an alert; no image changes nothing); none, so the kind's icon shows;
    // an area of the screen the user picks.
    void pasteIcon();
    void clearIcon();
    void captureIcon();
    // The application of an open-with item (its data's appid; none: the default PDF viewer) becomes
    // the destination's, with the name pattern "%t.pdf"; the desktop entry the user picks becomes
    // its application alone.
    void addApplication(const QAction *item);
    void browseApplication();

    QImage screenshot() const { return m_screenshot; }
    // A captured picture becomes the icon of the destination shown when the capture was asked for.
    void setScreenshot(const QImage &image);

    // What a job titled "Report" is delivered as under the pattern (the destination's running number
    // shown, not used up).
    static QString patternExample(const QString &pattern, const QString &destinationId = QString());
    // The image made small enough to store as an icon: at most maxIconSide either way, aspect kept.
    static QImage iconImage(const QImage &image);

    // The controls, for the window's tab order and for tests.
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *patternField() const { return m_pattern; }
    QLabel *patternExampleLabel() const { return m_example; }
    QCheckBox *compressBox() const { return m_compress; }
    QCheckBox *overwriteBox() const { return m_overwrite; }
    QCheckBox *askBox() const { return m_ask; }
    QCheckBox *collectBox() const { return m_collect; }
    QComboBox *filterPopup() const { return m_filter; }
    QLineEdit *folderField() const { return m_folder; }
    QPushButton *folderButton() const { return m_chooseFolder; }
    QCheckBox *clipboardBox() const { return m_clipboard; }
    QLabel *applicationLabel() const { return m_application; }
    QToolButton *applicationButton() const { return m_chooseApplication; }
    QMenu *applicationMenu() const { return m_applicationMenu; }
    QComboBox *pluginPopup() const { return m_plugin; }
    QCheckBox *reusePathBox() const { return m_reusePath; }
    QLineEdit *authorField() const { return m_author; }
    QComboBox *transferPopup() const { return m_transfer; }
    QCheckBox *ejectBox() const { return m_eject; }
    QLineEdit *recipientField() const { return m_recipient; }
    QLabel *recipientProblemLabel() const { return m_recipientProblem; }
    QComboBox *queuePopup() const { return m_queue; }
    QSpinBox *copiesBox() const { return m_copies; }
    QComboBox *sidesPopup() const { return m_sides; }
    QLineEdit *mediaField() const { return m_media; }
    QLabel *printProblemLabel() const { return m_printProblem; }
    QLabel *iconView() const { return m_icon; }
    QLabel *problemLabel() const { return m_problem; }
    QPushButton *pasteIconButton() const { return m_pasteIcon; }
    QPushButton *clearIconButton() const { return m_clearIcon; }
    QPushButton *captureIconButton() const { return m_captureIcon; }
    // Whether the form shows the row of the control (kinds show only their own settings).
    bool showsRowOf(QWidget *control) const;

    // Shows what the record holds and what the desktop says of it (application names, icons).
    void refresh();

private:
    void buildForm();
    void connectControls();
    void refreshIcon();
    void refreshKindRows();
    void refreshFilterChoices();
    void refreshPluginChoices();
    void refreshApplication();
    void showProblem(const QString &text);
    void showExample(const QString &pattern);
    void setRowShown(QWidget *control, bool shown);
    void registerEditors();

    // Writes of the controls; each is one undo step, none when the value is already the record's.
    bool commitName();
    bool commitPattern();
    bool commitAuthor();
    bool commitRecipient();
    bool commitMedia();
    void commitPending();
    void writeConfig(const QString &key, const QVariant &value);
    void chooseFolder();
    void storeIcon(DestinationItem *record, const QImage &image);
    void expandApplications();

    QPointer<DestinationItem> m_record;
    QPointer<DestinationItem> m_captureRecord;
    QImage m_screenshot;
    QStringList m_filterFiles;
    QStringList m_pluginFiles;
    FolderChooser m_folderChooser;
    EntryChooser m_entryChooser;
    QMetaObject::Connection m_recordChanges;
    QMetaObject::Connection m_iconChanges;
    QMetaObject::Connection m_recordGone;

    QFormLayout *m_form = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_kind = nullptr;
    QPushButton *m_pasteIcon = nullptr;
    QPushButton *m_clearIcon = nullptr;
    QPushButton *m_captureIcon = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_pattern = nullptr;
    QLabel *m_patternHint = nullptr;
    QWidget *m_patternHelp = nullptr;
    QLabel *m_example = nullptr;
    QComboBox *m_filter = nullptr;
    QCheckBox *m_compress = nullptr;
    QCheckBox *m_overwrite = nullptr;
    QCheckBox *m_ask = nullptr;
    QCheckBox *m_collect = nullptr;
    QLineEdit *m_folder = nullptr;
    QPushButton *m_chooseFolder = nullptr;
    QWidget *m_folderRow = nullptr;
    QCheckBox *m_clipboard = nullptr;
    QLabel *m_application = nullptr;
    QToolButton *m_chooseApplication = nullptr;
    QWidget *m_applicationRow = nullptr;
    QMenu *m_applicationMenu = nullptr;
    MYOpenWithMenuItem *m_openWith = nullptr;
    QComboBox *m_plugin = nullptr;
    QCheckBox *m_reusePath = nullptr;
    QLineEdit *m_author = nullptr;
    QComboBox *m_transfer = nullptr;
    QCheckBox *m_eject = nullptr;
    QLineEdit *m_recipient = nullptr;
    QLabel *m_recipientProblem = nullptr;
    QComboBox *m_queue = nullptr;
    QSpinBox *m_copies = nullptr;
    QComboBox *m_sides = nullptr;
    QLineEdit *m_media = nullptr;
    QLabel *m_printProblem = nullptr;
    QStringList m_printQueues;
    QLabel *m_problem = nullptr;
};
