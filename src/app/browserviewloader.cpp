#include "app/browserviewloader.h"

#include "foundation/log.h"
#include "platform/browserview.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QStringList>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// Qt keeps the share context of all the program's OpenGL contexts behind these two functions of
// its GUI library (they are exported, not declared in its public headers): the web engine makes
// its contexts as members of that context's share group.
QOpenGLContext *qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

const QString ModuleFileName = QStringLiteral("libtolvaran_webengine.so");

// The folders to look in, most specific first, without repeats.
QStringList moduleFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("TOLVARAN_PLUGIN_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty()) {
        folders << QDir::cleanPath(programFolder + QStringLiteral("/../lib/tolvaran"));
        const QString libraryFolder = QStringLiteral(TOLVARAN_INSTALL_LIBDIR);
        if (QDir::isAbsolutePath(libraryFolder))
            folders << QDir::cleanPath(libraryFolder + QStringLiteral("/tolvaran"));
        else
            folders << QDir::cleanPath(programFolder + QStringLiteral("/../") + libraryFolder + QStringLiteral("/tolvaran"));
    }
    // The build tree's path means nothing on other machines, where anybody could have created it:
    // it counts only for a program that lies in that tree itself.
    const QString buildTree = QDir::cleanPath(QStringLiteral(TOLVARAN_BUILD_DIR));
    if (programFolder.startsWith(buildTree + QLatin1Char('/')))
        folders << buildTree + QStringLiteral("/lib/tolvaran");
    folders.removeDuplicates();
    return folders;
}

// Code that somebody else could have replaced is not loaded: the file must belong to us or to
// root and be writable by nobody else.
bool isTrustworthy(const QString &path, QString *reason)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *reason = QStringLiteral("cannot be examined");
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *reason = QStringLiteral("is not a file");
        return false;
    }
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) {
        *reason = QStringLiteral("belongs to another user");
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *reason = QStringLiteral("is writable by others");
        return false;
    }
    return true;
}

// Chromium refuses to start its sandbox as root and then shows no page at all.
void allowRunningAsRoot()
{
    if (::geteuid() != 0)
        return;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.split(' ').contains("--no-sandbox"))
        return;
    if (!flags.trimmed().isEmpty())
        flags += ' ';
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + "--no-sandbox");
}

// What Qt makes at start-up for a program that asks for shared contexts, made only now that a page
// is to be captured: a context at start-up would hold the graphics driver (tens of megabytes)
// for as long as the program runs, and most runs capture nothing.
void shareOpenGLContexts()
{
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // The application owns it; it goes with the application, before the windowing system does.
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
    QObject::connect(context, &QObject::destroyed, [] { qt_gl_set_global_share_context(nullptr); });
}

// The module's maker of views, or null and why not.
BrowserViewPlugin *loadModule(QString *failure)
{
    allowRunningAsRoot();
    shareOpenGLContexts();
    QStringList tried;
    for (const QString &folder : moduleFolders()) {
        const QString path = folder + QLatin1Char('/') + ModuleFileName;
        if (!QFileInfo::exists(path))
            continue;
        QString reason;
        if (!isTrustworthy(path, &reason)) {
            tried << QStringLiteral("%1 %2").arg(path, reason);
            continue;
        }
        // The loader object may go; the module stays loaded for the rest of the process, as
        // QtWebEngine needs to shut down with the application.
        QPluginLoader loader(path);
        QObject *root = loader.instance();
        if (!root) {
            tried << QStringLiteral("%1: %2").arg(path, loader.errorString());
            continue;
        }
        if (auto *plugin = qobject_cast<BrowserViewPlugin *>(root))
            return plugin;
        tried << QStringLiteral("%1 is not a browser engine module").arg(path);
    }
    if (tried.isEmpty())
        *failure = QStringLiteral("%1 not found in %2").arg(ModuleFileName, moduleFolders().join(QStringLiteral(", ")));
    else
        *failure = tried.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace

void installBrowserViewLoader()
{
    struct State
    {
        bool tried = false;
        BrowserViewPlugin *plugin = nullptr;
        QString failure;
    };
    auto state = std::make_shared<State>();
    setBrowserViewFactory([state]() -> std::unique_ptr<BrowserView> {
        if (!state->tried) {
            state->tried = true;
            state->plugin = loadModule(&state->failure);
        }
        if (!state->plugin) {
            log_line(QStringLiteral("web capture: no browser engine: %1").arg(state->failure));
            return nullptr;
        }
        return state->plugin->createBrowserView();
    });
}
