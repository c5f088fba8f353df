#include "workflows/plugincatalogue.h"

#include "foundation/fileops.h"
#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/pathnames.h"
#include "foundation/settings.h"
#include "foundation/string_ext.h"
#include "platform/desktopservices.h"
#include "store/destinationcreation.h"
#include "store/destinationitem.h"
#include "workflows/workfloweditors.h"

#include <QFileInfo>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

const QString workflowExtension = QStringLiteral(".workflow");

// Long enough for the destination list to have taken up a new record before it is selected.
constexpr std::chrono::milliseconds selectionDelay {100};

// Pairs a workflow's file name in the resources with the name it gets in the user's folder, since
// the two can differ.
struct Sample
{
    const char *source;
    const char *installedAs;
};

constexpr Sample samplePlugins[] = {
    {"SaveAsImage.workflow", "Save as Image.workflow"},
    {"SaveAsText.workflow", "Save as Text.workflow"},
    {"SaveAsWebPage.workflow", "Save as WebPage.workflow"},
    {"FlattenPlugin.workflow", "Save as Flat PDF.workflow"},
};

constexpr Sample sampleFilters[] = {
    {"Monochrome.workflow", "Monochrome.workflow"},
    {"CMYK color.workflow", "CMYK color.workflow"},
    {"Grayscale color.workflow", "Grayscale color.workflow"},
    {"PDF X-3.workflow", "PDF X-3.workflow"},
    {"FlattenFilter.workflow", "Flatten PDF.workflow"},
};

// The folder as a glob pattern that matches only itself, whatever characters its name holds.
QString globEscaped(const QString &folder)
{
    QString escaped;
    escaped.reserve(folder.size());
    for (const QChar c : folder) {
        // A folder "/a[1]" becomes "/a\[1]"; unescaped, the brackets would match "/a1" instead. A
        // "]" needs no escape once its "[" is literal.
        if (c == u'\\' || c == u'*' || c == u'?' || c == u'[')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

QStringList namesIn(const QString &folder)
{
    QStringList names;
    for (const QString &path : workflowsInFolder(folder))
        names << workflowName(path);
    return names;
}

// True when anything, a dangling symbolic link included, is at the path.
bool occupied(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link itself is asked for as
    // well.
    return info.exists() || info.isSymLink();
}

// The table is taken by reference to its array type, which keeps its length and lets the two
// tables of different sizes share this loop.
void installSamples(const QString &sourceFolder, const QString &targetFolder, const auto &samples)
{
    mk_dirs(targetFolder);
    for (const Sample &sample : samples) {
        const QString target = targetFolder + u'/' + QString::fromUtf8(sample.installedAs);
        if (occupied(target))
            continue;
        // A file URL keeps the target from being expanded a second time.
        cp_file(sourceFolder + u'/' + QString::fromUtf8(sample.source), QUrl::fromLocalFile(target));
    }
}

void revealFolder(const QString &folder)
{
    mk_dirs(folder);
    reveal_url(folder);
}

} // namespace

QStringList workflowsInFolder(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    QStringList paths = ls_files(globEscaped(folder) + QStringLiteral("/*") + workflowExtension);
    for (QString &path : paths) {
        // Workflows can be directories, which a listing may mark with a "/" at the end. The size
        // test keeps a lone "/" from becoming empty.
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
    }
    return paths;
}

QString workflowName(const QString &path)
{
    QString name = path_basename(path);
    // The comparison is case-sensitive; a name with another ending is returned whole.
    if (name.endsWith(workflowExtension))
        name.chop(workflowExtension.size());
    return name;
}

QString PluginCatalogue::userPluginFolder()
{
    return f(QStringLiteral("${APP_SUPPORT_PLUGINS}"));
}

QString PluginCatalogue::userFilterFolder()
{
    return f(QStringLiteral("${APP_SUPPORT_PLUGINS}/Filters"));
}

PluginCatalogue::PluginCatalogue(QObject *parent) : QObject(parent) { }

PluginCatalogue::~PluginCatalogue() = default;

void PluginCatalogue::setAllPluginFiles(const QStringList &names)
{
    // An equal list sends no signal, so repeated refreshes do not make the interface rebuild its
    // menus.
    if (names == m_allPluginFiles)
        return;
    m_allPluginFiles = names;
    emit allPluginFilesChanged();
}

void PluginCatalogue::setAllFilterFiles(const QStringList &names)
{
    if (names == m_allFilterFiles)
        return;
    m_allFilterFiles = names;
    emit allFilterFilesChanged();
}

// The link works both ways: refreshPluginList refreshes the editor, and the editor's
// removeWorkflow calls refreshPluginList. The pointer becomes null by itself when the editor is
// destroyed.
void PluginCatalogue::setPluginEditor(PluginEditor *editor)
{
    m_pluginEditor = editor;
    if (editor)
        editor->setCatalogue(this);
}

void PluginCatalogue::setFilterEditor(FilterEditor *editor)
{
    m_filterEditor = editor;
    if (editor)
        editor->setCatalogue(this);
}

// With the user's "B" and "A" and the shipped "A" and "C", the plug-in list becomes "C", "---",
// "A", "B": the shipped "A" gives way to the user's.
void PluginCatalogue::refreshPluginList()
{
    QStringList userPlugins = namesIn(userPluginFolder());
    // Starts with the user's names, which is what hides shipped plug-ins of the same name.
    QSet<QString> taken(userPlugins.cbegin(), userPlugins.cend());
    QStringList shippedPlugins;
    for (const QString &name : namesIn(f(QStringLiteral("${APP_RESOURCES}/PlugIns")))) {
        if (!taken.contains(name)) {
            taken.insert(name);
            shippedPlugins << name;
        }
    }
    std::sort(shippedPlugins.begin(), shippedPlugins.end());
    std::sort(userPlugins.begin(), userPlugins.end());
    QStringList plugins = shippedPlugins;
    if (!shippedPlugins.isEmpty() && !userPlugins.isEmpty())
        plugins << separatorEntry();
    plugins << userPlugins;
    setAllPluginFiles(plugins);

    // Unlike the plug-ins, filters are left unsorted, and the user's come first.
    QStringList filters = namesIn(userFilterFolder());
    QSet<QString> listed(filters.cbegin(), filters.cend());
    for (const QString &name : namesIn(f(QStringLiteral("${APP_RESOURCES}/Filters")))) {
        if (!listed.contains(name)) {
            listed.insert(name);
            filters << name;
        }
    }
    setAllFilterFiles(filters);

    // The editors read their folders themselves, and their refresh does not call back here, so
    // this can't run in a circle.
    if (m_filterEditor)
        m_filterEditor->refresh();
    if (m_pluginEditor)
        m_pluginEditor->refresh();
}

void PluginCatalogue::installWorkflows()
{
    // The paths are expanded here because installSamples adds file names to them as plain text.
    installSamples(f(QStringLiteral("${APP_RESOURCES}/SamplePlugins")), userPluginFolder(), samplePlugins);
    installSamples(f(QStringLiteral("${APP_RESOURCES}/SampleFilters")), userFilterFolder(), sampleFilters);
    refreshPluginList();
}

ManagedObject *PluginCatalogue::addWorkflow(const QString &title, ManagedObjectContext *context)
{
    ManagedObject *record = createWorkflowDestination(context, title);
    if (!record)
        return nullptr;

    QTimer::singleShot(selectionDelay, this, [this, created = QPointer<ManagedObject>(record)] {
        if (created)
            emit selectRecordRequested(created);
    });
    return record;
}

void PluginCatalogue::goToPlugins()
{
    revealFolder(userPluginFolder());
}

void PluginCatalogue::goToFilters()
{
    revealFolder(userFilterFolder());
}

void PluginCatalogue::goToActionIntegration()
{
    const QString address = trim(Settings::standard().stringForKey(actionIntegrationHelpKey()));
    if (address.isEmpty()) {
        log_line(QStringLiteral("no help page to open: the setting %1 is not set").arg(actionIntegrationHelpKey()));
        return;
    }
    // The shipped default names a page among the resources ("${APP_RESOURCES}/help/…").
    open_url(u(address));
}
