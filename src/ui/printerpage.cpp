/*
 * Builds the preferences tab for the print driver, the kept jobs and the backend's log, and keeps
 * it in step with the disk. Driver state and job list are read afresh each time: refresh() does
 * both, and a button that changes one of them runs its command and then reads that part again. A
 * folder watcher also triggers the job list, and the log reader's signal triggers the log view.
 * Showing and hiding the page tells the reader whether its text is wanted. The last text shown is
 * kept so that the next one can be compared with it.
 */
#include "ui/printerpage.h"

#include "foundation/messagesport.h"
#include "intake/failedjobs.h"
#include "intake/jobinfo.h"
#include "intake/logreader.h"
#include "ui/icons.h"
#include "ui/myquicklookcontroller.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The path identifies a row: refreshFailedJobs() matches rows to jobs by it, and the preview opens
// the file it names.
constexpr int pathRole = Qt::UserRole;
// The job's title as its row shows it, for the preview.
constexpr int titleRole = Qt::UserRole + 1;

// The job's details are read from a file beside it, named by adding to the full name: job.pdf has
// job.pdf.info.
QString keptJobTitle(const QString &path)
{
    return job_title(path, read_info(path + QStringLiteral(".info")));
}

// The time shown is the job file's last modification, so a row's text can change while its path
// stays the same. Both values go into one arg() call, so a title that itself contains %2 is left
// as it is.
QString keptJobText(const QString &path, const QString &title)
{
    const QDateTime kept = QFileInfo(path).lastModified();
    return QStringLiteral("%1 — %2").arg(title, QLocale().toString(kept, QLocale::ShortFormat));
}

} // namespace

// Once the driver is known not to be current, the backend file alone decides: with a description
// file but no backend the state is Missing, not Outdated.
PrinterPage::DriverState PrinterPage::driverState(const PrintDriverPaths &paths)
{
    if (isPrintDriverCurrent(paths))
        return DriverState::Current;
    return QFileInfo::exists(paths.installedBackend) ? DriverState::Outdated : DriverState::Missing;
}

PrinterPage::PrinterPage(const PrintDriverPaths &paths, FailedJobs &failedJobs, LogReader &log, Commands commands,
                         QWidget *parent)
    : PreferencesPage(parent),
      m_paths(paths),
      m_failedJobs(failedJobs),
      m_logReader(log),
      m_commands(std::move(commands)),
      m_driverIcon(new QLabel(this)),
      m_driverText(new QLabel(this)),
      m_install(new QPushButton(this)),
      m_remove(new QPushButton(tr("Re&move Driver…"), this)),
      m_printerSettings(new QPushButton(tr("Printer Se&ttings…"), this)),
      m_defaultApp(new QPushButton(tr("Make Tolvaran the Default PDF &Application…"), this)),
      m_failed(new QListWidget(this)),
      m_failedNote(makeNote(tr("A job that could not be delivered waits here until Retry delivers it."))),
      m_retry(new QPushButton(tr("&Retry"), this)),
      m_clear(new QPushButton(tr("&Clear…"), this)),
      m_log(new QPlainTextEdit(this)),
      m_watcher(new QFileSystemWatcher(this))
{
    auto *driver = new QGroupBox(tr("Print driver"), this);
    auto *driverLayout = new QGridLayout(driver);
    m_driverText->setWordWrap(true);
    m_driverText->setTextFormat(Qt::PlainText);
    auto *status = new QHBoxLayout;
    status->addWidget(m_driverIcon);
    status->addWidget(m_driverText, 1);
    driverLayout->addLayout(status, 0, 0, 1, 4);
    driverLayout->addWidget(m_install, 1, 0);
    driverLayout->addWidget(m_remove, 1, 1);
    driverLayout->addWidget(m_printerSettings, 1, 2);
    // The empty fourth column takes the spare width, so the buttons stay together on the left.
    driverLayout->setColumnStretch(3, 1);
    driverLayout->addWidget(m_defaultApp, 2, 0, 1, 3, Qt::AlignLeft);
    driverLayout->addWidget(makeNote(tr("PDF files opened from the file manager then come to Tolvaran, which "
                                        "delivers them like print jobs.")),
                            3, 0, 1, 4);

    auto *failed = new QGroupBox(tr("Failed jobs"), this);
    auto *failedLayout = new QGridLayout(failed);
    m_failed->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_failed->setUniformItemSizes(true);
    // Space shows the selected jobs in the preview panel.
    auto *preview = new MYQuickLookController(this);
    // These must be the roles refreshFailedJobs() fills in, or the preview finds no path or title.
    preview->setPathRole(pathRole);
    preview->setTitleRole(titleRole);
    preview->attachToView(m_failed);
    failedLayout->addWidget(m_failed, 0, 0, 3, 1);
    failedLayout->addWidget(m_retry, 0, 1);
    failedLayout->addWidget(m_clear, 1, 1);
    // The list spans three rows; the empty third one takes the spare height and keeps both buttons
    // at the top.
    failedLayout->setRowStretch(2, 1);
    failedLayout->addWidget(m_failedNote, 3, 0, 1, 2);

    auto *logBox = new QGroupBox(tr("Printer log"), this);
    auto *logLayout = new QVBoxLayout(logBox);
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setPlaceholderText(tr("The print backend has written nothing to %1 yet.").arg(log.logPath()));
    m_log->setTabChangesFocus(true);
    logLayout->addWidget(m_log);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(driver);
    layout->addWidget(failed, 2);
    layout->addWidget(logBox, 3);

    // A command may be left empty, and calling an empty std::function throws, hence the test here
    // and in the other handlers. The state is read again in either case.
    connect(m_install, &QPushButton::clicked, this, [this] {
        if (m_commands.installDriver)
            m_commands.installDriver();
        refreshDriver();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_commands.uninstallDriver)
            m_commands.uninstallDriver();
        refreshDriver();
    });
    connect(m_printerSettings, &QPushButton::clicked, this, [this] {
        if (m_commands.showPrinterPreferences)
            m_commands.showPrinterPreferences();
    });
    connect(m_defaultApp, &QPushButton::clicked, this, [this] {
        if (m_commands.makeItDefaultApp)
            m_commands.makeItDefaultApp();
    });
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_commands.retryAgrain)
            m_commands.retryAgrain();
        refreshFailedJobs();
    });
    connect(m_clear, &QPushButton::clicked, this, &PrinterPage::clearFailedJobs);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &PrinterPage::refreshFailedJobs);
    connect(&m_logReader, &LogReader::logContentChanged, this, &PrinterPage::showLogContent);

    refresh();
    // The signal only reports later changes, so text the reader already holds is fetched here.
    showLogContent();
}

// The reader outlives the page and must not go on believing it visible. hideEvent() cannot be
// relied on for this: once the base destructors run, virtual calls no longer reach this class.
PrinterPage::~PrinterPage()
{
    m_logReader.setLogWindowVisible(false);
}

void PrinterPage::refresh()
{
    refreshDriver();
    refreshFailedJobs();
}

void PrinterPage::refreshDriver()
{
    const DriverState state = driverState(m_paths);
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QIcon icon;
    switch (state) {
    case DriverState::Current:
        icon = Icons::themeIcon(QStringLiteral("emblem-ok-symbolic"), style()->standardIcon(QStyle::SP_DialogApplyButton));
        m_driverText->setText(tr("The Tolvaran print driver is installed and up to date: print to the printer "
                                 "“Print to Tolvaran” from any program."));
        m_install->setText(tr("Re&install Driver…"));
        break;
    case DriverState::Outdated:
        icon = Icons::themeIcon(QStringLiteral("dialog-warning"), style()->standardIcon(QStyle::SP_MessageBoxWarning));
        m_driverText->setText(tr("The installed print driver is not the one of this version of Tolvaran, or is "
                                 "incomplete. Install it again."));
        m_install->setText(tr("&Install Driver…"));
        break;
    case DriverState::Missing:
        icon = Icons::themeIcon(QStringLiteral("dialog-error"), style()->standardIcon(QStyle::SP_MessageBoxCritical));
        m_driverText->setText(tr("The print driver is not installed: print jobs cannot reach Tolvaran."));
        m_install->setText(tr("&Install Driver…"));
        break;
    }
    m_driverIcon->setPixmap(icon.pixmap(side, side));
    // Either file is enough, so leftovers of a driver reported as Missing can still be removed.
    m_remove->setEnabled(QFileInfo::exists(m_paths.installedBackend) || QFileInfo::exists(m_paths.installedDescription));
}

// Works in two passes: rows whose job is gone are dropped, then the list is walked in job order.
// With rows A, B, D and jobs A, C, D, B goes first, A matches, C is inserted before D, and D then
// matches at row 2.
void PrinterPage::refreshFailedJobs()
{
    const QStringList jobs = m_failedJobs.jobs();
    // The rows follow the kept jobs one by one, so the selection (and a preview of it) stays on the
    // jobs still kept.
    const QSet<QString> kept(jobs.cbegin(), jobs.cend());
    // Runs backwards so that a removal does not shift rows still to be checked. takeItem() hands
    // over ownership, so the item is deleted here.
    for (int row = m_failed->count() - 1; row >= 0; --row) {
        if (!kept.contains(m_failed->item(row)->data(pathRole).toString()))
            delete m_failed->takeItem(row);
    }
    for (int row = 0; row < jobs.size(); ++row) {
        const QString &path = jobs.at(row);
        QListWidgetItem *item = m_failed->item(row);
        const QString title = keptJobTitle(path);
        if (item && item->data(pathRole).toString() == path) {
            const QString text = keptJobText(path, title);
            if (item->text() != text)
                item->setText(text);
            if (item->data(titleRole).toString() != title)
                item->setData(titleRole, title);
            continue;
        }
        // The job may already have a row further down when the order has changed. That row is
        // deleted before a new one is inserted here, or the job would be listed twice; being new,
        // the row loses its selection.
        for (int later = row + 1; later < m_failed->count(); ++later) {
            if (m_failed->item(later)->data(pathRole).toString() == path) {
                delete m_failed->takeItem(later);
                break;
            }
        }
        item = new QListWidgetItem(keptJobText(path, title));
        item->setData(pathRole, path);
        item->setData(titleRole, title);
        item->setToolTip(path);
        m_failed->insertItem(row, item);
    }
    m_retry->setEnabled(!jobs.isEmpty());
    m_clear->setEnabled(!jobs.isEmpty());
    watchFailedJobs();
}

// Called at every refresh because the folder may not exist yet, and a watcher drops a folder that
// is deleted. The test for a known folder avoids adding it twice.
void PrinterPage::watchFailedJobs()
{
    const QString folder = m_failedJobs.folder();
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
}

void PrinterPage::clearFailedJobs()
{
    const qsizetype count = m_failedJobs.jobs().size();
    if (count == 0)
        return;
    // Both forms spelt out: English has no catalogue to choose between them.
    const QString question =
        count == 1 ? tr("Delete the failed job?\nIt is removed from Failed Jobs and cannot be delivered afterwards.")
                   : tr("Delete %n failed jobs?\nThey are removed from Failed Jobs and cannot be delivered afterwards.",
                        nullptr, int(count));
    const bool confirmed = messagesPort().displayQuestion(question, tr("Delete"), tr("Cancel"));
    if (confirmed)
        m_failedJobs.clear();
    refreshFailedJobs();
}

// Identical text returns early and leaves the view untouched. If the new text begins with the old,
// just the rest is appended: after "ab", "abcd" adds "cd". Otherwise, as for the first text or a
// log that was cut short, everything is replaced.
void PrinterPage::showLogContent()
{
    const QString text = m_logReader.logContent();
    if (text == m_shownLog)
        return;
    QScrollBar *bar = m_log->verticalScrollBar();
    // Measured before the text changes, since new lines raise the maximum. A log that fits without
    // scrolling has value and maximum 0 and counts as at the end.
    const bool atEnd = bar->value() >= bar->maximum();
    const int previous = bar->value();
    if (!m_shownLog.isEmpty() && text.startsWith(m_shownLog)) {
        // A log only grows between reads, mostly: only the new part is laid out.
        QTextCursor end(m_log->document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(m_shownLog.size()));
    } else {
        m_log->setPlainText(text);
    }
    m_shownLog = text;
    // A reader at the end follows the new lines; one who scrolled up stays put. The scroll bar
    // limits the old value to its range if the log became shorter.
    bar->setValue(atEnd ? bar->maximum() : previous);
}

void PrinterPage::showEvent(QShowEvent *event)
{
    PreferencesPage::showEvent(event);
    m_logReader.setLogWindowVisible(true);
}

void PrinterPage::hideEvent(QHideEvent *event)
{
    PreferencesPage::hideEvent(event);
    m_logReader.setLogWindowVisible(false);
}
