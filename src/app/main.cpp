#include "app/commandline.h"
#include "app/instanceforwarding.h"
#include "app/instancelock.h"
#include "app/program.h"
#include "app/translations.h"
#include "foundation/log.h"
#include "intake/sharedfiles.h"
#include "intake/sharedpaths.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QUrl>

namespace {

// Without a display the program runs headless rather than failing to find a platform plugin.
void chooseHeadlessPlatformWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool isHeadlessPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// What the command line asks of the running instance.
InstanceRequest requestFrom(const QCommandLineParser &parser, bool agent)
{
    InstanceRequest request;
    const QStringList items = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("service"))) {
        request.kind = InstanceRequest::Kind::Action;
        request.action = QStringLiteral("service");
        // The instance runs in another folder: files travel as absolute paths.
        for (const QString &item : items)
            request.parameters << (QFileInfo::exists(item) ? QFileInfo(item).absoluteFilePath() : item);
    } else if (parser.isSet(QStringLiteral("choose"))) {
        request.kind = InstanceRequest::Kind::Action;
        request.action = QStringLiteral("choose");
    } else if (parser.isSet(QStringLiteral("trigger"))) {
        request.kind = InstanceRequest::Kind::Open;
        request.uris = InstanceRequest::urisFor(QStringList {endTriggerFile()} + items);
    } else if (!items.isEmpty()) {
        request.kind = InstanceRequest::Kind::Open;
        request.uris = InstanceRequest::urisFor(items);
    } else {
        request.kind = agent ? InstanceRequest::Kind::None : InstanceRequest::Kind::Activate;
    }
    return request;
}

// A command for the running instance needs neither a display nor the program's own state.
int runCommand(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tolvaran"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLVARAN_VERSION));
    Translations translations;
    translations.install(QLocale::system(), Translations::programFolder());
    QTextStream out(stdout);
    QTextStream err(stderr);
    return commandline::run(QCoreApplication::arguments(), QDBusConnection::sessionBus(), out, err);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (commandline::isCommand(arguments))
        return runCommand(argc, argv);

    chooseHeadlessPlatformWithoutDisplay();
    // The web engine's shared OpenGL contexts are set up when a page is first captured (see the
    // browser view loader), not here.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tolvaran"));
    QApplication::setOrganizationName(QStringLiteral("mendrel"));
    QApplication::setOrganizationDomain(QStringLiteral("mendrel.com"));
    QApplication::setApplicationVersion(QStringLiteral(TOLVARAN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.mendrel.Tolvaran"));
    // A background helper: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    Translations translations;
    translations.install(QLocale::system(), Translations::programFolder());

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate("main",
        "Turns printing into delivery. Started again while it runs, it hands its files, links and "
        "requests to the running instance and exits.\n\n")
        + commandline::commandsOverview());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("agent"), QCoreApplication::translate("main", "Run in the background, without windows.")});
    // The session bus's way of starting the program for a request it is about to deliver.
    QCommandLineOption startedByBus(QStringLiteral("started-by-bus"));
    startedByBus.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(startedByBus);
    parser.addOption({QStringLiteral("trigger"), QCoreApplication::translate("main", "Process the jobs waiting in the spool.")});
    parser.addOption({QStringLiteral("service"), QCoreApplication::translate("main", "Deliver the given links or files in place.")});
    parser.addOption({QStringLiteral("choose"), QCoreApplication::translate("main", "Choose PDF files to deliver (copies of them).")});
    parser.addPositionalArgument(QStringLiteral("items"), QCoreApplication::translate("main", "Files or URLs to open."),
                                 QCoreApplication::translate("main", "[FILE|URL…]"));
    parser.process(app);
    // A word that is neither a file nor a link is most likely a mistyped command: not worth
    // starting the program, or handing to it, for a banner that it was not delivered.
    if (!parser.isSet(QStringLiteral("service")) && !parser.isSet(QStringLiteral("choose"))
        && !parser.isSet(QStringLiteral("trigger"))) {
        const QStringList missing = InstanceRequest::missingFiles(parser.positionalArguments());
        if (!missing.isEmpty()) {
            QTextStream err(stderr);
            for (const QString &item : missing)
                err << "tolvaran: " << item << ": "
                    << QCoreApplication::translate("main", "no such file or command (see tolvaran --help)") << '\n';
            return 1;
        }
    }

    ProgramOptions options;
    options.agent = parser.isSet(QStringLiteral("agent"));
    options.startedByBus = parser.isSet(startedByBus);
    options.headless = isHeadlessPlatform();
    options.request = requestFrom(parser, options.agent || options.startedByBus);

    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (instanceIsRunning(bus)) {
        if (forwardToRunningInstance(bus, options.request))
            return 0;
        // An instance that went away in the meantime leaves the name to us.
        if (instanceIsRunning(bus))
            return 1;
    }

    // Where no bus tells that an instance runs, the lock does; the trigger file is how it hears.
    InstanceLock lock;
    if (!lock.acquire()) {
        // One that is still starting takes its bus name soon: the request then goes to it whole.
        for (int wait = 0; bus.isConnected() && wait < 100; ++wait) {
            if (instanceIsRunning(bus) && forwardToRunningInstance(bus, options.request))
                return 0;
            QThread::msleep(100);
        }
        if (!touchSharedFile(endTriggerFile(), 0666)) {
            log_line(QStringLiteral("another Tolvaran is running and its trigger file cannot be written: exiting"));
            return 1;
        }
        log_line(QStringLiteral("another Tolvaran is running: it was told through the trigger file to look at the spool "
                                "(nothing else of this request reaches it); exiting"));
        return 0;
    }
    if (const int removed = lock.removeLeftovers(); removed > 0)
        log_line(QStringLiteral("removed %1 entries that earlier runs left in the private temporary folder").arg(removed));

    Program program(options, bus);
    if (program.start() == Program::Start::HandedOver || program.hasQuit())
        return 0;
    return QApplication::exec();
}
