/*
 * Edits one destination record in a form that holds the rows of every kind and shows those that
 * fit the record's type. Data runs in a circle: a control writes to the record, the record
 * announces the change, and refresh() loads the whole form from it again. Loading must therefore
 * never write, so it blocks the signals of the boxes and relies on signals that only the user's
 * actions raise. Text fields are written when editing ends, and also before another record is
 * shown, before the form is destroyed and through the editors registered with the record's
 * context. Folder, application and screenshot choices hold on to the record they were started for,
 * because the shown one may change meanwhile.
 */
#include "ui/destinationpropertiescontroller.h"

#include "delivery/emailfileprocessor.h"
#include "delivery/namepattern.h"
#include "delivery/printonfileprocessor.h"
#include "delivery/printqueues.h"
#include "foundation/messages.h"
#include "foundation/modalsession.h"
#include "foundation/pasteboard_ext.h"
#include "foundation/string_ext.h"
#include "platform/desktopentry.h"
#include "platform/workspaceactions.h"
#include "store/destinationitem.h"
#include "store/destinationkinds.h"
#include "store/managedobjectcontext.h"
#include "store/storedimage.h"
#include "ui/icons.h"
#include "ui/myopenwithmenuitem.h"
#include "ui/valuetransformers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shows a value without it counting as the user's change.
void setQuietly(QCheckBox *box, bool checked)
{
    // setChecked() emits toggled, and the toggled handlers write to the record; unblocked, showing
    // a record would edit it.
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

const QString desktopSuffix = QStringLiteral(".desktop");
// Where the open panel for applications starts.
const QString systemApplications = QStringLiteral("/usr/share/applications");
// Any PDF file: the open-with list asks which applications open the type, the file is never opened.
const QString samplePdf = QStringLiteral("/Document.pdf");
// The identifier that stands for the desktop's default PDF viewer.
const QString defaultViewerId = QStringLiteral("com.apple.Preview");

QString configKey(const char *key)
{
    return QString::fromLatin1(key);
}

// A folder as the record keeps it: the text of its file URL, with a trailing "/".
QString folderURLText(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

// The desktop-file id of an entry file: its path below an applications folder with "/" made "-",
// else its file name.
QString desktopIdFor(const QFileInfo &file)
{
    // Links are resolved on both sides, so an entry reached through a linked folder is still found
    // below its applications folder. For example "/usr/share/applications/kde/viewer.desktop"
    // gives "kde-viewer.desktop".
    const QString canonical = file.canonicalFilePath();
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        // A folder that does not exist has an empty canonical path and is passed over. The added
        // slash keeps a neighbour such as "/usr/share/applications-old" from matching.
        if (!root.isEmpty() && canonical.startsWith(root + QLatin1Char('/')))
            return canonical.mid(root.size() + 1).replace(QLatin1Char('/'), QLatin1Char('-'));
    }
    return file.fileName();
}

// Fills a pop-up with the choices, after the fixed first items, and selects the value; a value
// that is not among the choices (a removed workflow, a path) is kept as an item of its own so that
// showing the record never changes it.
void fillChoices(QComboBox *popup, int fixedItems, const QStringList &choices, const QString &value)
{
    // Items are removed from the end, so the first fixedItems stay in place and the rest is
    // rebuilt on each call.
    while (popup->count() > fixedItems)
        popup->removeItem(popup->count() - 1);
    for (const QString &choice : choices) {
        if (choice == QStringLiteral("---"))
            popup->insertSeparator(popup->count());
        else
            popup->addItem(choice, choice);
    }
    // An empty value selects an item whose data is empty, such as the filter's "None". Where there
    // is none the index stays -1, nothing is selected and the placeholder text can show.
    int index = popup->findData(value);
    if (index < 0 && !value.isEmpty()) {
        popup->addItem(value, value);
        index = popup->count() - 1;
    }
    // A change of the current index from code does not emit activated, the signal the pop-ups
    // write on, so filling them leaves the record alone.
    popup->setCurrentIndex(index);
}

// A line that says why a value was not taken, in the warning colour; its row starts hidden.
QLabel *warningLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QPalette warning = label->palette();
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x20, 0x20));
    label->setPalette(warning);
    return label;
}

// How the print server's ways of using the sides of the paper read in the pop-up.
QString sidesTitle(const QString &sides)
{
    if (sides == QStringLiteral("one-sided"))
        return DestinationPropertiesController::tr("One-sided");
    if (sides == QStringLiteral("two-sided-long-edge"))
        return DestinationPropertiesController::tr("Two-sided, long edge");
    if (sides == QStringLiteral("two-sided-short-edge"))
        return DestinationPropertiesController::tr("Two-sided, short edge");
    // A value without a title of its own is shown as it is stored, so it can still be listed and
    // kept.
    return sides;
}

QLabel *hintLabel(const QString &text, QWidget *parent)
{
    // No word wrap: a form with a wrapping label lays hidden and shown rows out wrongly.
    auto *label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

} // namespace

// Accepts a path only if it is an existing file with something before the ".desktop" suffix and
// its entry has the type Application; everything else gives nullopt. "org.example.Viewer.desktop"
// yields the name "org.example.Viewer", while the id keeps the suffix.
std::optional<BrowsedApplication> browsedApplication(const QString &desktopEntryPath)
{
    const QFileInfo file(desktopEntryPath);
    if (!file.isFile() || !file.fileName().endsWith(desktopSuffix) || file.fileName() == desktopSuffix)
        return std::nullopt;
    const QString id = desktopIdFor(file);
    const std::optional<DesktopEntry> entry = DesktopEntry::fromFile(file.filePath(), id);
    if (!entry || entry->type() != QStringLiteral("Application"))
        return std::nullopt;
    return BrowsedApplication {file.completeBaseName(), id};
}

std::optional<QString> chooseDesktopEntry(QWidget *parent)
{
    QFileDialog dialog(parent, DestinationPropertiesController::tr("Choose Application"), systemApplications,
                       DestinationPropertiesController::tr("Applications (*.desktop)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The session object lives until the function returns and so covers the whole time the dialog
    // is open.
    const ModalSession session;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

DestinationPropertiesController::DestinationPropertiesController(QWidget *parent) : QWidget(parent)
{
    // The two choosers are held as functions so that setFolderChooser() and setEntryChooser() can
    // put something else in the dialogs' place. A cancelled dialog gives an empty folder, which is
    // passed on as nullopt.
    m_folderChooser = [this](const QString &start) -> std::optional<QString> {
        const ModalSession session;
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose Folder"), start);
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    m_entryChooser = [this] { return chooseDesktopEntry(this); };
    // The order is fixed: connecting needs the controls to exist, and the first refresh, with no
    // record yet, hides and disables what buildForm() has made.
    buildForm();
    connectControls();
    refresh();
}

DestinationPropertiesController::~DestinationPropertiesController()
{
    // What is typed is kept; the fields' own end of editing would come after this object is gone.
    if (m_record)
        commitPending();
    // The fields are children and are deleted by the base class later, when a handler of this
    // class could no longer run; all their connections to this object are cut, not just the one
    // for the end of editing.
    for (QLineEdit *field : {m_name, m_pattern, m_author, m_recipient, m_media})
        disconnect(field, nullptr, this, nullptr);
}

// Creates each control once, for every kind of destination. Nothing here depends on a record:
// refresh() fills in the values and refreshKindRows() decides which rows show.
void DestinationPropertiesController::buildForm()
{
    auto *outer = new QVBoxLayout(this);

    auto *header = new QHBoxLayout;
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconPreviewSide, iconPreviewSide);
    m_icon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_icon);
    auto *iconSide = new QVBoxLayout;
    m_kind = new QLabel(this);
    QFont kindFont = m_kind->font();
    kindFont.setBold(true);
    m_kind->setFont(kindFont);
    iconSide->addWidget(m_kind);
    auto *iconButtons = new QHBoxLayout;
    m_pasteIcon = new QPushButton(tr("Paste &Icon"), this);
    m_pasteIcon->setToolTip(tr("Use the picture on the clipboard as the destination's icon"));
    m_clearIcon = new QPushButton(tr("Clear Icon"), this);
    m_clearIcon->setToolTip(tr("Show the icon of the destination's kind again"));
    m_captureIcon = new QPushButton(tr("Capt&ure Icon…"), this);
    m_captureIcon->setToolTip(tr("Pick an area of the screen as the destination's icon"));
    iconButtons->addWidget(m_pasteIcon);
    iconButtons->addWidget(m_clearIcon);
    iconButtons->addWidget(m_captureIcon);
    iconButtons->addStretch();
    iconSide->addLayout(iconButtons);
    header->addLayout(iconSide, 1);
    outer->addLayout(header);

    m_form = new QFormLayout;
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    m_name = new QLineEdit(this);
    m_form->addRow(tr("&Name:"), m_name);
    // Why the last name was not taken, right below the field.
    m_problem = warningLabel(this);
    m_form->addRow(QString(), m_problem);
    m_form->setRowVisible(m_problem, false);

    m_pattern = new QLineEdit(this);
    m_pattern->setPlaceholderText(tr("The document's own name"));
    m_pattern->setToolTip(tr("%t is replaced by the document's title, %u by the user who printed it and %h by the "
                             "computer it came from. With braces: %{title}, %{user}, %{host}, %{jobid}, %{pages}, "
                             "%{date}, %{time}, %{date:yyyy-MM-dd} (any date format) and %{counter} or %{counter:4}, "
                             "a running number of this destination."));
    m_form->addRow(tr("File na&me:"), m_pattern);
    // Example and hint share one widget and thus one form row, so that both are shown or hidden
    // together.
    auto *patternHelp = new QWidget(this);
    m_patternHelp = patternHelp;
    auto *patternHelpLayout = new QVBoxLayout(patternHelp);
    patternHelpLayout->setContentsMargins(0, 0, 0, 0);
    patternHelpLayout->setSpacing(2);
    m_example = hintLabel(QString(), patternHelp);
    m_patternHint = hintLabel(tr("%t title, %u user, %h computer\n%{date} %{time} %{pages} %{jobid} %{counter}"),
                              patternHelp);
    patternHelpLayout->addWidget(m_example);
    patternHelpLayout->addWidget(m_patternHint);
    m_form->addRow(QString(), patternHelp);

    m_filter = new QComboBox(this);
    // This item has empty data and is the one fixed item refreshFilterChoices() keeps; it is what
    // a record without a filter selects.
    m_filter->addItem(tr("None"), QString());
    m_form->addRow(tr("Fil&ter:"), m_filter);
    m_compress = new QCheckBox(tr("&Compress the PDF"), this);
    m_form->addRow(QString(), m_compress);
    m_overwrite = new QCheckBox(tr("O&verwrite a file of the same name"), this);
    m_form->addRow(QString(), m_overwrite);
    m_ask = new QCheckBox(tr("As&k where to save each document"), this);
    m_form->addRow(QString(), m_ask);
    m_collect = new QCheckBox(tr("Hold jobs until Deliver Now joins them into one PDF"), this);
    m_form->addRow(QString(), m_collect);

    m_folderRow = new QWidget(this);
    auto *folderLayout = new QHBoxLayout(m_folderRow);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    m_folder = new QLineEdit(m_folderRow);
    // The path can only be changed with the button, so the field needs no check and no commit of
    // its own.
    m_folder->setReadOnly(true);
    m_chooseFolder = new QPushButton(tr("Choose…"), m_folderRow);
    folderLayout->addWidget(m_folder, 1);
    folderLayout->addWidget(m_chooseFolder);
    m_form->addRow(tr("F&older:"), m_folderRow);
    // The label's key goes to what can be used in the row: the button.
    if (auto *label = qobject_cast<QLabel *>(m_form->labelForField(m_folderRow)))
        label->setBuddy(m_chooseFolder);
    m_clipboard = new QCheckBox(tr("Copy a sharing &link after each delivery"), this);
    m_form->addRow(QString(), m_clipboard);

    m_applicationRow = new QWidget(this);
    auto *applicationLayout = new QHBoxLayout(m_applicationRow);
    applicationLayout->setContentsMargins(0, 0, 0, 0);
    m_application = new QLabel(m_applicationRow);
    m_chooseApplication = new QToolButton(m_applicationRow);
    m_chooseApplication->setText(tr("Choose"));
    m_chooseApplication->setPopupMode(QToolButton::InstantPopup);
    m_applicationMenu = new QMenu(m_chooseApplication);
    m_openWith = new MYOpenWithMenuItem(tr("Default PDF Viewer"), m_applicationMenu);
    m_openWith->setProperty("tag", changeApplicationTag);
    m_applicationMenu->addAction(m_openWith);
    m_applicationMenu->addSeparator();
    QAction *browse = m_applicationMenu->addAction(tr("&Browse…"));
    browse->setProperty("tag", changeApplicationTag);
    connect(browse, &QAction::triggered, this, &DestinationPropertiesController::browseApplication);
    m_chooseApplication->setMenu(m_applicationMenu);
    applicationLayout->addWidget(m_application, 1);
    applicationLayout->addWidget(m_chooseApplication);
    m_form->addRow(tr("Applicati&on:"), m_applicationRow);
    if (auto *label = qobject_cast<QLabel *>(m_form->labelForField(m_applicationRow)))
        label->setBuddy(m_chooseApplication);

    m_plugin = new QComboBox(this);
    m_plugin->setPlaceholderText(tr("Choose a plug-in"));
    m_form->addRow(tr("Plug-in:"), m_plugin);
    m_reusePath = new QCheckBox(tr("Hand the job file itself to the workflow"), this);
    m_form->addRow(QString(), m_reusePath);

    m_author = new QLineEdit(this);
    m_author->setPlaceholderText(tr("Unknown"));
    m_form->addRow(tr("Auth&or:"), m_author);

    m_transfer = new QComboBox(this);
    // The data of these two items equals their position, 0 and 1. The data is what gets written,
    // while refresh() selects by position, so a new item or another order must be matched there.
    m_transfer->addItem(tr("Copy to the device over USB"), 0);
    m_transfer->addItem(tr("Hand to the Send to Kindle program"), 1);
    m_form->addRow(tr("Transfer:"), m_transfer);
    m_eject = new QCheckBox(tr("Eject the device after c&opying"), this);
    m_form->addRow(QString(), m_eject);

    m_recipient = new QLineEdit(this);
    m_recipient->setPlaceholderText(tr("Chosen in the message"));
    m_form->addRow(tr("Recipient:"), m_recipient);
    m_recipientProblem = warningLabel(this);
    m_form->addRow(QString(), m_recipientProblem);
    m_form->setRowVisible(m_recipientProblem, false);

    m_queue = new QComboBox(this);
    m_queue->setPlaceholderText(tr("Choose a printer"));
    m_form->addRow(tr("Printer:"), m_queue);
    m_copies = new QSpinBox(this);
    m_copies->setRange(1, PrintOnSettings::maxCopies);
    // The value is reported when typing is finished and not at each digit, so entering 12 does not
    // first write 1.
    m_copies->setKeyboardTracking(false);
    m_form->addRow(tr("Copies:"), m_copies);
    m_sides = new QComboBox(this);
    // Empty data stands for no setting at all; the handler of this pop-up writes an invalid value
    // for it rather than an empty text.
    m_sides->addItem(tr("The printer's own"), QString());
    for (const QString &sides : PrintOnSettings::sidesChoices())
        m_sides->addItem(sidesTitle(sides), sides);
    m_form->addRow(tr("Sides:"), m_sides);
    m_media = new QLineEdit(this);
    m_media->setPlaceholderText(tr("The printer's own (A4, Letter …)"));
    m_form->addRow(tr("Paper:"), m_media);
    m_printProblem = warningLabel(this);
    m_form->addRow(QString(), m_printProblem);

    outer->addLayout(m_form);
    outer->addStretch(1);
}

void DestinationPropertiesController::connectControls()
{
    connect(m_pasteIcon, &QPushButton::clicked, this, &DestinationPropertiesController::pasteIcon);
    connect(m_clearIcon, &QPushButton::clicked, this, &DestinationPropertiesController::clearIcon);
    connect(m_captureIcon, &QPushButton::clicked, this, &DestinationPropertiesController::captureIcon);

    connect(m_name, &QLineEdit::editingFinished, this, &DestinationPropertiesController::commitName);
    // textEdited comes from typing alone, so the warning goes at the next key but survives when
    // commitName() puts the old name back.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_form->setRowVisible(m_problem, false); });
    connect(m_pattern, &QLineEdit::editingFinished, this, &DestinationPropertiesController::commitPattern);
    // textChanged also follows text set from code, so the example stays in step with the field
    // however it was filled.
    connect(m_pattern, &QLineEdit::textChanged, this,
            [this](const QString &pattern) { showExample(pattern); });
    connect(m_author, &QLineEdit::editingFinished, this, &DestinationPropertiesController::commitAuthor);

    // Only the user's changes write (toggled, activated): showing a record sets the boxes with their
    // signals blocked, so it never edits it. A box toggled by assistive technology emits no clicked.
    connect(m_compress, &QCheckBox::toggled, this, [this](bool on) {
        if (m_record)
            m_record->setDo_compress(on);
    });
    connect(m_overwrite, &QCheckBox::toggled, this, [this](bool on) {
        if (m_record)
            m_record->setDo_overwrite(on);
    });
    connect(m_filter, &QComboBox::activated, this, [this](int index) {
        if (m_record)
            m_record->setTranform(m_filter->itemData(index).toString());
    });
    // The key is spelt just as refresh() reads it. The spelling is part of the stored record, so
    // it has to stay the same in both places.
    connect(m_ask, &QCheckBox::toggled, this, [this](bool on) { writeConfig(configKey("ask_to_confim"), on); });
    connect(m_collect, &QCheckBox::toggled, this, [this](bool on) { writeConfig(configKey("collect"), on); });
    connect(m_clipboard, &QCheckBox::toggled, this, [this](bool on) { writeConfig(configKey("copy_to_clipboard"), on); });
    connect(m_reusePath, &QCheckBox::toggled, this, [this](bool on) { writeConfig(configKey("reuse_path"), on); });
    connect(m_eject, &QCheckBox::toggled, this, [this](bool on) { writeConfig(configKey("eject_kindle"), on); });
    connect(m_plugin, &QComboBox::activated, this,
            [this](int index) { writeConfig(configKey("plugin_name"), m_plugin->itemData(index).toString()); });
    // The choice is written as a number, because refresh() reads it back with toInt().
    connect(m_transfer, &QComboBox::activated, this,
            [this](int index) { writeConfig(configKey("transfer_type"), m_transfer->itemData(index).toInt()); });
    connect(m_chooseFolder, &QPushButton::clicked, this, &DestinationPropertiesController::chooseFolder);
    connect(m_recipient, &QLineEdit::editingFinished, this, &DestinationPropertiesController::commitRecipient);
    connect(m_recipient, &QLineEdit::textEdited, this, [this] { m_form->setRowVisible(m_recipientProblem, false); });
    connect(m_media, &QLineEdit::editingFinished, this, &DestinationPropertiesController::commitMedia);
    connect(m_queue, &QComboBox::activated, this,
            [this](int index) { writeConfig(configKey("queue"), m_queue->itemData(index).toString()); });
    connect(m_sides, &QComboBox::activated, this, [this](int index) {
        const QString sides = m_sides->itemData(index).toString();
        writeConfig(configKey("sides"), sides.isEmpty() ? QVariant() : QVariant(sides));
    });
    // The spin box is set while a record is shown; only the user's changes write.
    connect(m_copies, &QSpinBox::valueChanged, this, [this](int copies) {
        // Compares with the count as the record's settings are read, so a report of the value that
        // already applies makes no edit.
        if (m_record && copies != PrintOnSettings::fromConfig(m_record->config()).copies)
            writeConfig(configKey("copies"), copies);
    });

    // The applications are looked up when the menu opens, so installs and removals since show.
    connect(m_applicationMenu, &QMenu::aboutToShow, this, &DestinationPropertiesController::expandApplications);
    connect(m_applicationMenu, &QMenu::triggered, this, [this](QAction *item) {
        // Browse is in the same menu but has a handler of its own; without this test it would also
        // be taken for an application.
        if (item == m_openWith || m_openWith->expandedItems().contains(item))
            addApplication(item);
    });
}

// Rebuilds the application items each time the menu is about to open and then turns them into
// plain choices. What a chosen item does is left to the handler of the menu's triggered signal.
void DestinationPropertiesController::expandApplications()
{
    m_openWith->setTitleText(samplePdf);
    // The list's items would open their document; here they only name an application.
    disconnect(m_openWith, &QAction::triggered, m_openWith, nullptr);
    // Only the connections from an item to m_openWith are cut; the menu still reports the item as
    // triggered. The loop has to come after the title is set, since it works on the items present
    // at that time.
    for (QAction *item : m_openWith->expandedItems())
        disconnect(item, &QAction::triggered, m_openWith, nullptr);
}

// Switches the form to another record, or to none with null. Showing the same record again does
// nothing, so text being typed is not lost.
void DestinationPropertiesController::setRepresentedObject(DestinationItem *record)
{
    if (m_record == record)
        return;
    // The commit functions write to m_record, so this must happen before the pointer changes;
    // later, the old record's unfinished text would go to the new one.
    if (m_record)
        commitPending();
    // The old record may live on and change; without these calls its signals would go on
    // refreshing a form that shows another destination.
    disconnect(m_recordChanges);
    disconnect(m_iconChanges);
    disconnect(m_recordGone);
    m_record = record;
    m_form->setRowVisible(m_problem, false);
    m_form->setRowVisible(m_recipientProblem, false);
    // The print server is asked once for each destination shown, not at every edit.
    if (record && record->type() == QStringLiteral("P"))
        m_printQueues = printableQueueNames();
    if (record) {
        // Each announced change reloads the whole form, whether it came from this form, from an
        // undo or from elsewhere.
        m_recordChanges = connect(record, &ManagedObject::valueChanged, this, [this] { refresh(); });
        // The icon is known anew only once the record has announced it.
        m_iconChanges = connect(record, &DestinationItem::iconChanged, this, &DestinationPropertiesController::refreshIcon);
        m_recordGone = connect(record, &QObject::destroyed, this, [this] { refresh(); });
        registerEditors();
    }
    refresh();
}

DestinationItem *DestinationPropertiesController::representedObject() const
{
    return m_record;
}

// Hands the context one commit function per text field. commitName() and commitRecipient() return
// false for text they refuse, while the other three always return true. The functions work on the
// record shown when they are called, not on the one shown at registration.
void DestinationPropertiesController::registerEditors()
{
    ManagedObjectContext *context = m_record->managedObjectContext();
    if (!context)
        return;
    // Save commits what is typed but not yet finished; each field registers once per context.
    context->registerEditor(m_name, [this] { return commitName(); });
    context->registerEditor(m_pattern, [this] { return commitPattern(); });
    context->registerEditor(m_author, [this] { return commitAuthor(); });
    context->registerEditor(m_recipient, [this] { return commitRecipient(); });
    context->registerEditor(m_media, [this] { return commitMedia(); });
}

void DestinationPropertiesController::setFilterFiles(const QStringList &filters)
{
    m_filterFiles = filters;
    refreshFilterChoices();
}

void DestinationPropertiesController::setPluginFiles(const QStringList &plugins)
{
    m_pluginFiles = plugins;
    refreshPluginChoices();
}

void DestinationPropertiesController::setFolderChooser(FolderChooser chooser)
{
    // An empty function is allowed; chooseFolder() then does nothing.
    m_folderChooser = std::move(chooser);
}

void DestinationPropertiesController::setEntryChooser(EntryChooser chooser)
{
    m_entryChooser = std::move(chooser);
}

// Climbs from the control through its parents until one is found in the form: the folder button is
// not in the form itself, but its parent m_folderRow is. A control outside the form, such as the
// icon buttons, reaches this widget and counts as not shown.
bool DestinationPropertiesController::showsRowOf(QWidget *control) const
{
    // A control inside a row's field widget belongs to that row.
    for (QWidget *widget = control; widget && widget != this; widget = widget->parentWidget()) {
        // getWidgetPosition() leaves the row at -1 for a widget the form does not hold, so it has
        // to start at -1 in each round.
        int row = -1;
        QFormLayout::ItemRole role;
        m_form->getWidgetPosition(widget, &row, &role);
        if (row >= 0)
            return m_form->isRowVisible(row);
    }
    return false;
}

// Expects a widget that the form holds directly, because setRowVisible() does not look at parents
// as showsRowOf() does. A row already in the wanted state is left alone, which spares the layout
// needless work.
void DestinationPropertiesController::setRowShown(QWidget *control, bool shown)
{
    if (showsRowOf(control) == shown)
        return;
    m_form->setRowVisible(control, shown);

    // The layout keeps the empty size of a hidden widget until told again.
    if (shown)
        control->updateGeometry();
}

// Loads every control from the record, or empties and disables them when there is none. It may run
// in answer to any change, so no step in it may write to the record.
void DestinationPropertiesController::refresh()
{
    const DestinationItem *record = m_record;
    // Comes first because it switches all direct children alike; the narrower rules for the eject
    // box and the Clear Icon button further down would otherwise be overridden.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setEnabled(record != nullptr);

    m_name->setText(record ? record->name() : QString());
    m_pattern->setText(record ? record->name_pattern() : QString());
    // Called even though a changed text does this by itself: two records with the same pattern
    // raise no textChanged, yet the example also depends on the record's recid.
    showExample(m_pattern->text());
    setQuietly(m_compress, record && record->do_compress());
    setQuietly(m_overwrite, record && record->do_overwrite());
    const QVariantMap config = record ? record->config() : QVariantMap();
    setQuietly(m_ask, config.value(configKey("ask_to_confim")).toBool());
    setQuietly(m_collect, config.value(configKey("collect")).toBool());
    // The folder is shown without its trailing slash: "/home/me/Scans/" reads "/home/me/Scans". It
    // is asked of outputFolder() and not read from the settings directly.
    m_folder->setText(record ? QDir::cleanPath(DestinationItem::outputFolder(config)) : QString());
    m_folder->setToolTip(m_folder->text());
    setQuietly(m_clipboard, config.value(configKey("copy_to_clipboard")).toBool());
    setQuietly(m_reusePath, config.value(configKey("reuse_path")).toBool());
    m_author->setText(config.value(configKey("author_name")).toString());
    // Only the value 1 means the other way; a missing setting reads as 0 and counts as USB, as
    // does any other number.
    const bool overUsb = config.value(configKey("transfer_type")).toInt() != 1;
    m_transfer->setCurrentIndex(overUsb ? 0 : 1);
    setQuietly(m_eject, config.value(configKey("eject_kindle")).toBool());
    // Ejecting goes with the copy over USB, so the box is greyed for the other transfer but keeps
    // its stored value.
    m_eject->setEnabled(record && overUsb);
    m_recipient->setText(config.value(configKey("recipient")).toString());
    const PrintOnSettings print = PrintOnSettings::fromConfig(config);
    // With no fixed items the list is just the known queues, plus the stored one if the print
    // server did not name it.
    fillChoices(m_queue, 0, m_printQueues, print.queue);
    {
        // valueChanged follows code as well as the user, so the spin box has to be silenced like
        // the check boxes.
        const QSignalBlocker quiet(m_copies);
        m_copies->setValue(print.copies);
    }
    // A stored value outside the known choices gets an item of its own, so showing the record does
    // not change it. The item stays in the pop-up and is found here the next time, so it is not
    // added twice.
    const int sides = m_sides->findData(print.sides);
    if (sides < 0)
        m_sides->addItem(sidesTitle(print.sides), print.sides);
    m_sides->setCurrentIndex(sides < 0 ? m_sides->count() - 1 : sides);
    m_media->setText(print.media);
    const QString printProblem = record ? print.valueProblem() : QString();
    // Has to be set before refreshKindRows(), which shows the warning's row only when this text is
    // not empty.
    m_printProblem->setText(printProblem);
    m_clearIcon->setEnabled(record && !record->image().isEmpty());

    refreshFilterChoices();
    refreshPluginChoices();
    refreshApplication();
    refreshKindRows();
    refreshIcon();
}

// Runs at every refresh and again when the record announces a new icon, since the icon may not be
// ready when the value change arrives.
void DestinationPropertiesController::refreshIcon()
{
    const QImage image = m_record ? m_record->icon() : QImage();
    if (image.isNull()) {
        m_icon->clear();
        return;
    }
    // The pixmap is asked for at the screen's pixel ratio, so the preview stays sharp on a scaled
    // display.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = Icons::fromImage(image).pixmap(QSize(iconPreviewSide, iconPreviewSide), ratio);
    m_icon->setPixmap(pixmap);
}

// Decides from the record's type alone which rows show, and hides the rest; values in hidden rows
// stay in the record. The warning rows are only hidden here, except the printing one, because the
// commit functions are what show them.
void DestinationPropertiesController::refreshKindRows()
{
    const QString kind = m_record ? m_record->type() : QString();
    QStringList knownKinds;
    for (const DestinationKind &known : destinationKinds())
        knownKinds << known.code;
    // Any kind the program does not know is delivered as a folder copy.
    const bool folder = m_record && (kind == QStringLiteral("F") || kind == QStringLiteral("D") || !knownKinds.contains(kind));
    const bool transforms = m_record && TypeAllowTrans::transformedValue(kind);
    // Mail and printing hand the file on themselves; the copy step's settings do not apply.
    const bool handsOn = kind == QStringLiteral("M") || kind == QStringLiteral("P");
    // Excludes mail and printing by name, so the overwrite and ask rows stay hidden for them
    // whatever IsNotPluginType says.
    const bool copies = m_record && IsNotPluginType::transformedValue(kind) && !handsOn;
    m_kind->setText(m_record ? destinationKindName(kind) : tr("No destination selected"));
    // Without a destination only that line shows.
    for (QWidget *always : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_pattern), m_patternHelp})
        setRowShown(always, m_record != nullptr);
    // Without a record there is nothing to warn about; with one, the row is left as it is, since a
    // refresh must not remove a warning that was just given.
    if (!m_record)
        setRowShown(m_problem, false);
    // The icon buttons sit in the header and not in the form, so they are hidden directly and not
    // by row.
    for (QWidget *button : {m_pasteIcon, m_clearIcon, m_captureIcon})
        button->setVisible(m_record != nullptr);
    setRowShown(m_filter, transforms);
    setRowShown(m_compress, transforms);
    setRowShown(m_overwrite, copies);
    setRowShown(m_ask, copies);
    // Every kind can hold its jobs and deliver them joined.
    setRowShown(m_collect, m_record != nullptr);
    setRowShown(m_folderRow, folder);
    setRowShown(m_clipboard, m_record && kind == QStringLiteral("D"));
    setRowShown(m_applicationRow, m_record && kind == QStringLiteral("O"));
    setRowShown(m_plugin, m_record && kind == QStringLiteral("X"));
    setRowShown(m_reusePath, m_record && kind == QStringLiteral("X"));
    setRowShown(m_author, m_record && (kind == QStringLiteral("I") || kind == QStringLiteral("B")));
    setRowShown(m_transfer, m_record && kind == QStringLiteral("K"));
    setRowShown(m_eject, m_record && kind == QStringLiteral("K"));
    const bool mail = m_record && kind == QStringLiteral("M");
    setRowShown(m_recipient, mail);
    // The same rule as for the name's warning: hidden for other kinds, but never shown from here.
    if (!mail)
        setRowShown(m_recipientProblem, false);
    const bool print = m_record && kind == QStringLiteral("P");
    for (QWidget *control : {static_cast<QWidget *>(m_queue), static_cast<QWidget *>(m_copies),
                             static_cast<QWidget *>(m_sides), static_cast<QWidget *>(m_media)})
        setRowShown(control, print);
    // Shown only when refresh() found something to say about the print settings; this is the one
    // warning that follows the stored values and not a refused input.
    setRowShown(m_printProblem, print && !m_printProblem->text().isEmpty());
}

void DestinationPropertiesController::refreshFilterChoices()
{
    QString value = m_record ? m_record->tranform() : QString();
    // "none" is how some records say they have no filter.
    if (value.compare(QStringLiteral("none"), Qt::CaseInsensitive) == 0)
        value.clear();
    QStringList choices = m_filterFiles;
    // fillChoices() would turn "---" into a separator line; the filter pop-up has none, so these
    // entries are dropped. The plug-in list keeps them.
    choices.removeAll(QStringLiteral("---"));
    fillChoices(m_filter, 1, choices, value);
}

void DestinationPropertiesController::refreshPluginChoices()
{
    const QString value = m_record ? m_record->config().value(configKey("plugin_name")).toString() : QString();
    fillChoices(m_plugin, 0, m_pluginFiles, value);
}

// Three cases: no application set, one whose name can be found, and one whose name comes back
// empty, which is shown by its identifier as not installed. The tooltip carries the identifier
// itself in each case.
void DestinationPropertiesController::refreshApplication()
{
    const QString appid = m_record ? m_record->config().value(configKey("appid")).toString() : QString();
    QString text;
    if (appid.isEmpty())
        text = tr("The document's default application");
    else if (const QString name = AppIDToName::transformedValue(appid); !name.isEmpty())
        text = name;
    else
        text = tr("%1 (not installed)").arg(appid);
    m_application->setText(text);
    m_application->setToolTip(appid);
}

void DestinationPropertiesController::showExample(const QString &pattern)
{
    // The recid goes along because the example is made for this destination; without a record an
    // empty one is used.
    m_example->setText(tr("Example: %1").arg(patternExample(pattern, m_record ? m_record->recid() : QString())));
}

void DestinationPropertiesController::showProblem(const QString &text)
{
    m_problem->setText(text);
    m_form->setRowVisible(m_problem, true);
}

// Returns false only for a refused name; having no record or no change counts as success. Outer
// spaces are dropped before the comparison, so " Scans " is stored as "Scans".
bool DestinationPropertiesController::commitName()
{
    if (!m_record)
        return true;
    const QString name = trim(m_name->text());
    // Leaves a showing warning in place on purpose of order: after a refusal the field holds the
    // stored name again, and the next end of editing ends here without wiping the reason.
    if (name == m_record->name())
        return true;
    if (name.isEmpty()) {
        showProblem(tr("A name of only spaces is not taken: a destination needs a name."));
        // Setting the text from code does not emit textEdited, so the warning shown a line earlier
        // stays visible.
        m_name->setText(m_record->name());
        return false;
    }
    m_form->setRowVisible(m_problem, false);
    m_record->setName(name);
    return true;
}

// The pattern is stored just as typed, outer spaces included, unlike the other text fields, which
// are trimmed.
bool DestinationPropertiesController::commitPattern()
{
    // An absent pattern shows as an empty field; leaving the field is no edit.
    if (m_record && m_pattern->text() != m_record->name_pattern())
        m_record->setName_pattern(m_pattern->text());
    return true;
}

// Writes unfinished text to the record still in m_record. Results are ignored: a refused name or
// recipient leaves the stored value standing. Check boxes and pop-ups write as they change and
// need nothing here.
void DestinationPropertiesController::commitPending()
{
    commitName();
    commitPattern();
    commitAuthor();
    commitRecipient();
    commitMedia();
}

bool DestinationPropertiesController::commitRecipient()
{
    if (!m_record)
        return true;
    const QString recipient = trim(m_recipient->text());
    const QString stored = m_record->config().value(configKey("recipient")).toString();
    if (recipient == stored)
        return true;
    // The check comes after the comparison, so an unchanged recipient is never refused, even if it
    // would not pass now.
    if (!EmailFileProcessor::isUsableRecipient(recipient)) {
        m_recipientProblem->setText(tr("“%1” is not one plain e-mail address.").arg(recipient));
        setRowShown(m_recipientProblem, true);
        // The refused text lives on in the warning, while the field goes back to what the record
        // holds, so the two do not disagree.
        m_recipient->setText(stored);
        return false;
    }
    setRowShown(m_recipientProblem, false);
    // Clearing the field writes an invalid value instead of an empty text; read back, a missing
    // entry gives an empty string, which equals the empty field and causes no second write.
    writeConfig(configKey("recipient"), recipient.isEmpty() ? QVariant() : QVariant(recipient));
    return true;
}

// Takes any text without a check; trouble with the print settings is reported by refresh() from
// valueProblem().
bool DestinationPropertiesController::commitMedia()
{
    if (!m_record)
        return true;
    const QString media = trim(m_media->text());
    if (media != m_record->config().value(configKey("media")).toString())
        writeConfig(configKey("media"), media.isEmpty() ? QVariant() : QVariant(media));
    return true;
}

bool DestinationPropertiesController::commitAuthor()
{
    if (!m_record)
        return true;
    const QString author = trim(m_author->text());
    const QString stored = m_record->config().value(configKey("author_name")).toString();
    // Written only when it differs, so that leaving an untouched field makes no edit.
    if (author != stored)
        writeConfig(configKey("author_name"), author.isEmpty() ? QVariant() : QVariant(author));
    return true;
}

void DestinationPropertiesController::writeConfig(const QString &key, const QVariant &value)
{
    if (m_record)
        m_record->setValueForKeyPath(value, QStringLiteral("config.") + key);
}

void DestinationPropertiesController::chooseFolder()
{
    if (!m_record || !m_folderChooser)
        return;
    // Events run while the dialog is open, so the record may be deleted or another one shown. The
    // guarded pointer keeps to the record the question was asked for and turns null if it is gone.
    const QPointer<DestinationItem> record = m_record;
    const std::optional<QString> folder = m_folderChooser(DestinationItem::outputFolder(record->config()));
    if (folder && !folder->isEmpty() && record)
        record->setValueForKeyPath(folderURLText(QDir::cleanPath(*folder)), QStringLiteral("config.output_dir"));
}

// Shrinks only, never enlarges, and keeps the proportions: a picture twice maxIconSide wide and
// maxIconSide high becomes maxIconSide wide and half as high.
QImage DestinationPropertiesController::iconImage(const QImage &image)
{
    if (image.width() <= maxIconSide && image.height() <= maxIconSide)
        return image;
    return image.scaled(maxIconSide, maxIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void DestinationPropertiesController::storeIcon(DestinationItem *record, const QImage &image)
{
    if (!record || image.isNull())
        return;
    const QByteArray bytes = storedImageBytes(iconImage(image));
    // Empty bytes mean the picture could not be encoded; writing them would clear the present
    // icon, as clearIcon() does on purpose.
    if (!bytes.isEmpty())
        record->setImage(bytes);
}

void DestinationPropertiesController::pasteIcon()
{
    if (!m_record)
        return;
    QString refusal;
    const QImage image = Pasteboard::general().image(&refusal);
    if (image.isNull()) {
        // A null picture without a reason is passed over in silence; the alert is only for a
        // picture that was refused.
        if (!refusal.isEmpty())
            MYDisplayAlert(tr("The picture on the clipboard cannot be the icon\n%1").arg(refusal));
        return;
    }
    storeIcon(m_record, image);
}

void DestinationPropertiesController::clearIcon()
{
    // Empty bytes are what refresh() takes as no icon of its own, so the Clear Icon button is
    // disabled afterwards.
    if (m_record)
        m_record->setImage({});
}

void DestinationPropertiesController::captureIcon()
{
    if (!m_record)
        return;
    // The picture comes in later through setScreenshot(), when another destination may be shown,
    // so the record it is meant for is remembered here.
    m_captureRecord = m_record;
    MYWorkspaceActions::sharedActions().takeScreenshot(this);
}

void DestinationPropertiesController::setScreenshot(const QImage &image)
{
    m_screenshot = image;
    storeIcon(m_captureRecord, image);
    // One capture serves one record: a picture that comes without a new captureIcon() finds no
    // record and is kept in m_screenshot only. A null picture leaves the icon as it was.
    m_captureRecord = nullptr;
}

void DestinationPropertiesController::addApplication(const QAction *item)
{
    if (!m_record || !item)
        return;
    // An item without an identifier is the default viewer's and gets the identifier that stands
    // for it, so the record never ends up with an empty appid from this menu.
    QString appid = item->data().value<OpenWithInfo>().appid;
    if (appid.isEmpty())
        appid = defaultViewerId;
    QUndoStack *undo = m_record->managedObjectContext() ? m_record->managedObjectContext()->undoManager() : nullptr;
    // The pattern and the application change together, as one step to undo.
    if (undo)
        undo->beginMacro(tr("Change Application"));
    // Replaces whatever pattern the record had with the document's title plus ".pdf".
    m_record->setName_pattern(QStringLiteral("%t.pdf"));
    m_record->setValueForKeyPath(appid, QStringLiteral("config.appid"));
    if (undo)
        undo->endMacro();
}

void DestinationPropertiesController::browseApplication()
{
    if (!m_record || !m_entryChooser)
        return;
    // As in chooseFolder(), the choice belongs to the record shown when the panel opened, and is
    // dropped if that record has gone.
    const QPointer<DestinationItem> record = m_record;
    const std::optional<QString> path = m_entryChooser();
    if (!path || !record)
        return;
    const std::optional<BrowsedApplication> application = browsedApplication(*path);
    if (!application) {
        MYDisplayAlert(tr("%1 is not an application\nChoose the desktop entry (a .desktop file) of an application.")
                           .arg(QFileInfo(*path).fileName()));
        return;
    }
    // Sets the application alone, as a single change, so no undo macro is needed and the file name
    // pattern stays as it is.
    record->setValueForKeyPath(application->appid, QStringLiteral("config.appid"));
}

QString DestinationPropertiesController::patternExample(const QString &pattern, const QString &destinationId)
{
    return exampleFileName(pattern, destinationId);
}
