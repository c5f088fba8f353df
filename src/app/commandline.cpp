/*
 * Turns a command line such as "tolvaran send a.pdf" into D-Bus calls to the running instance and
 * reports the outcome as text and an exit code. run() has addOptions() prepare a parser for the
 * named command, parses, checks the number of arguments and looks up the command's function in
 * runners(). That function calls Client::reachInstance() before its first request, because a
 * missing instance is started there, and waits for replies in Client::check(), which also reports
 * errors. The command names tie commands(), addOptions(), positionalRange() and runners()
 * together, so they have to agree.
 */
#include "app/commandline.h"

#include "app/applicationadaptor.h"
#include "intake/handeddocuments.h"
#include "scripting/scriptcommands.h"
#include "scriptingproxy.h"
#include "setupproxy.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QUrl>

#include <functional>
#include <map>

namespace commandline {
namespace {

// Commands that deliver wait for the whole batch, which may include the destination chooser.
constexpr int kCallTimeoutMs = 60 * 60 * 1000;
// How long a started instance has to take its bus name.
constexpr int kStartTimeoutMs = 20 * 1000;

// The summary stays the English source: the list is made before any translation is loaded.
struct Command
{
    // Shown after the command's name in usage lines and not translated; where it is empty,
    // usageOf() leaves out the separating space as well.
    QString synopsis;
    const char *summarySource;
    // The context "CommandLine" has to be the one the QT_TRANSLATE_NOOP entries are marked with:
    // with another, the lookup finds nothing and the English source comes back.
    QString summary() const { return QCoreApplication::translate("CommandLine", summarySource); }
};

// In the order --help lists them.
const QList<std::pair<QString, Command>> &commands()
{
    // A new entry needs its counterparts: a function in runners(), or run() throws when it looks
    // the name up ("help" is answered before that point); a range in positionalRange(), or
    // positional arguments are refused; and its options in addOptions(), or the parser rejects
    // them as unknown.
    static const QList<std::pair<QString, Command>> list = {
        {QStringLiteral("print-web"),
         {QStringLiteral("URL [--show-window] [--wait SECONDS] [--print-background] [--extract-text] [--js CODE] [--css CODE]"),
          QT_TRANSLATE_NOOP("CommandLine", "Capture a web page as a PDF; prints the PDF's path.")}},
        {QStringLiteral("print"),
         {QStringLiteral("[FILE…] [--to DESTINATION]"),
          QT_TRANSLATE_NOOP("CommandLine", "Print documents through their applications (PDF files are delivered at once); "
                         "without files, the front document of the frontmost application.")}},
        {QStringLiteral("send"),
         {QStringLiteral("FILE… [--to DESTINATION]"),
          QT_TRANSLATE_NOOP("CommandLine", "Deliver copies of PDF files like print jobs, by default to the default destination; the files stay as they are.")}},
        {QStringLiteral("default"),
         {QStringLiteral("[NAME|Ask]"),
          QT_TRANSLATE_NOOP("CommandLine", "Print the default destination, or set it (\"Ask\": ask for every job).")}},
        {QStringLiteral("preferences"), {QString(), QT_TRANSLATE_NOOP("CommandLine", "Show the preferences.")}},
        {QStringLiteral("screenshot"),
         {QString(), QT_TRANSLATE_NOOP("CommandLine", "Pick an area of the screen and deliver it as a PDF.")}},
        {QStringLiteral("destinations"),
         {QStringLiteral("[--json]"),
          QT_TRANSLATE_NOOP("CommandLine", "List the destinations in menu order: identifier, kind and name, tab-separated; "
                         "--json gives every attribute.")}},
        {QStringLiteral("export"), {QStringLiteral("FILE"), QT_TRANSLATE_NOOP("CommandLine", "Write every destination into a settings file.")}},
        {QStringLiteral("import"),
         {QStringLiteral("FILE"), QT_TRANSLATE_NOOP("CommandLine", "Merge the destinations of a settings file and save them.")}},
        {QStringLiteral("collected"),
         {QStringLiteral("[--json]"),
          QT_TRANSLATE_NOOP("CommandLine", "List what destinations that collect are holding: identifier, pages, documents and name, "
                         "tab-separated; --json gives every document.")}},
        {QStringLiteral("deliver-collected"),
         {QStringLiteral("DESTINATION [--title TITLE]"),
          QT_TRANSLATE_NOOP("CommandLine", "Join what the destination holds into one PDF and deliver it; prints the delivered path.")}},
        {QStringLiteral("history"),
         {QStringLiteral("[--json]"),
          QT_TRANSLATE_NOOP("CommandLine", "List the last deliveries, newest first: time, destination, title and the delivered file "
                         "or why it failed, tab-separated; --json gives every field.")}},
        {QStringLiteral("help"), {QStringLiteral("[COMMAND]"), QT_TRANSLATE_NOOP("CommandLine", "Describe the commands, or one of them.")}},
    };
    return list;
}

// The search is exact and case-sensitive. The pointer leads into the static list of commands(), so
// it stays valid after the call and is not the caller's to delete; null means that there is no
// such command.
const Command *findCommand(const QString &name)
{
    for (const auto &[commandName, command] : commands()) {
        if (commandName == name)
            return &command;
    }
    return nullptr;
}

// For "send" this gives "tolvaran send FILE… [--to DESTINATION]", for "preferences" just "tolvaran
// preferences". commandsOverview() cuts the nine characters of "tolvaran " off again, so this
// prefix must not change here alone.
QString usageOf(const QString &name)
{
    const Command *command = findCommand(name);
    QString text = QStringLiteral("tolvaran ") + name;
    if (command && !command->synopsis.isEmpty())
        text += QLatin1Char(' ') + command->synopsis;
    return text;
}

// Either the identifier (recid) or the name may match, compared exactly. A field that is missing
// reads as an empty string and would match an empty name, so the callers deal with an empty name
// before they get here.
bool namesDestination(const QJsonArray &destinations, const QString &name)
{
    for (const QJsonValue &value : destinations) {
        const QJsonObject destination = value.toObject();
        if (destination.value(QStringLiteral("recid")).toString() == name
            || destination.value(QStringLiteral("name")).toString() == name)
            return true;
    }
    return false;
}

// Talks to the running instance, starting it when nobody owns the name.
class Client
{
public:
    // The error stream is kept by reference and must outlive the client.
    Client(const QDBusConnection &bus, QTextStream &err)
        : m_bus(bus), m_err(err),
          m_scripting(QString(kServiceName), QString(kObjectPath), bus),
          m_setup(QString(kServiceName), QString(kObjectPath), bus)
    {
        // The proxies would otherwise give up after D-Bus's usual limit of well under a minute,
        // and a delivery that waits for somebody to choose a destination would be reported as
        // failed.
        m_scripting.setTimeout(kCallTimeoutMs);
        m_setup.setTimeout(kCallTimeoutMs);
    }

    // Tries three things in turn: an instance that already owns the name, the bus's own
    // activation, and a detached start of this program. Returns true only once the name is seen to
    // be registered; on false the reason has been written to the error stream, so callers just
    // return kFailed.
    bool reachInstance()
    {
        if (!m_bus.isConnected()) {
            m_err << "tolvaran: no session bus (" << m_bus.lastError().message()
                  << "); run this from within your desktop session\n";
            return false;
        }
        if (isRunning())
            return true;
        // The bus starts the program from its service file; without one (a program run from its
        // build), it is started here.
        const QDBusReply<void> activated = m_bus.interface()->startService(QString(kServiceName));
        // A valid answer is not enough by itself: unless the name is registered too, the program
        // is started below.
        if (activated.isValid() && isRunning())
            return true;
        // The instance outlives this command: it must not hold the command's output open, or a
        // shell reading that output would wait for the instance to end.
        QProcess instance;
        // The same executable as this command. "--agent" is not in commands(), so isCommand() is
        // false for the arguments the new process gets.
        instance.setProgram(QCoreApplication::applicationFilePath());
        instance.setArguments({QStringLiteral("--agent")});
        instance.setStandardInputFile(QProcess::nullDevice());
        instance.setStandardOutputFile(QProcess::nullDevice());
        instance.setStandardErrorFile(QProcess::nullDevice());
        if (!instance.startDetached()) {
            m_err << "tolvaran: unable to start Tolvaran\n";
            return false;
        }
        // startDetached() returns as soon as the process is launched, which can be well before it
        // owns its bus name. Looking every 50 ms for 20000 ms makes at most about 400 attempts; a
        // request sent earlier could find nobody to answer it.
        const QDeadlineTimer deadline(kStartTimeoutMs);
        while (!deadline.hasExpired()) {
            if (isRunning())
                return true;
            QThread::msleep(50);
        }
        m_err << "tolvaran: Tolvaran did not start within " << kStartTimeoutMs / 1000 << " seconds\n";
        return false;
    }

    // True when the call succeeded; else its error is reported.
    bool check(const QDBusPendingCall &call)
    {
        // Copies of a pending call share its state, so waiting on this copy also completes the
        // reply object the caller holds. That is why callers may read reply.value() right after
        // check() returned true, and must not read it before.
        QDBusPendingCall pending(call);
        pending.waitForFinished();
        if (!pending.isError())
            return true;
        m_err << "tolvaran: " << pending.error().message() << '\n';
        return false;
    }

    ScriptingProxy &scripting() { return m_scripting; }
    SetupProxy &setup() { return m_setup; }

    // The destinations as the instance lists them; nothing when they could not be had.
    std::optional<QJsonArray> destinations()
    {
        QDBusPendingReply<QString> reply = m_setup.ListDestinations();
        if (!check(reply))
            return std::nullopt;
        // Text that is not a JSON array becomes an empty list here; an empty optional stands for a
        // failed call alone.
        return QJsonDocument::fromJson(reply.value().toUtf8()).array();
    }

    // The default destination as the instance keeps it ("Ask" when none); nothing when it could
    // not be had (the error is reported).
    std::optional<QString> defaultDestination()
    {
        // The property is read with an explicit Properties.Get message, so that a failure arrives
        // as an error of the call and check() can report it like any other.
        QDBusMessage call = QDBusMessage::createMethodCall(QString(kServiceName), QString(kObjectPath),
                                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << m_scripting.interface() << QStringLiteral("defaultDestination");
        // The timeout set on the proxies does not apply to a message sent through the connection
        // itself, so it is passed again.
        QDBusPendingReply<QDBusVariant> reply = m_bus.asyncCall(call, kCallTimeoutMs);
        if (!check(reply))
            return std::nullopt;
        // Get wraps the property in a D-Bus variant: value() gives the wrapper, variant() what is
        // inside it.
        return reply.value().variant().toString();
    }

    // True when a destination has that recid or name; else the error is reported.
    bool hasDestination(const QString &name)
    {
        // Fetched from the instance at each call, so the check goes by its current destinations.
        // If the fetch fails, check() has already reported why, and no second message about an
        // unknown name is added.
        const std::optional<QJsonArray> list = destinations();
        if (!list)
            return false;
        if (namesDestination(*list, name))
            return true;
        m_err << "tolvaran: no destination is named " << name << " (see: tolvaran destinations)\n";
        return false;
    }

private:
    bool isRunning() const
    {
        // An error while asking the bus counts as not running, so reachInstance() then goes on to
        // its next attempt.
        const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(QString(kServiceName));
        return registered.isValid() && registered.value();
    }

    QDBusConnection m_bus;
    QTextStream &m_err;
    ScriptingProxy m_scripting;
    SetupProxy m_setup;
};

// Files named on the command line as absolute paths (the instance runs in another folder); an
// error for each that does not exist.
std::optional<QStringList> existingFiles(const QStringList &items, QTextStream &err)
{
    // The loop does not stop at the first missing file, so one run names them all; the result is
    // then empty as a whole and nothing is printed or sent in part.
    QStringList paths;
    bool missing = false;
    for (const QString &item : items) {
        const QUrl url(item);
        const QString path = url.isLocalFile() ? url.toLocalFile() : item;
        const QFileInfo info(path);
        if (!info.exists()) {
            err << "tolvaran: " << item << ": no such file\n";
            missing = true;
            continue;
        }
        paths << info.absoluteFilePath();
    }
    if (missing)
        return std::nullopt;
    return paths;
}

// The letter for the second column of the destinations list. A destination without a type reads as
// an empty string, which is not among the kinds, and so shows as "F".
QString kindOf(const QJsonObject &destination)
{
    const QString type = destination.value(QStringLiteral("type")).toString();
    static const QStringList kinds = {QStringLiteral("F"), QStringLiteral("D"), QStringLiteral("I"), QStringLiteral("B"),
                                      QStringLiteral("K"), QStringLiteral("O"), QStringLiteral("X"), QStringLiteral("M"),
                                      QStringLiteral("P")};
    // Anything else is delivered as a folder copy.
    return kinds.contains(type) ? type : QStringLiteral("F");
}


// The options the commands take, made for each run.
struct CommandOptions
{
    // The functions ask the parser by these same objects, as in isSet(options.json), so that an
    // option's name is spelled in one place. Their descriptions are translated when the object is
    // made, unlike the command summaries.
    QCommandLineOption to {QStringLiteral("to"), QCoreApplication::translate("CommandLine", "Deliver towards this destination (name or identifier)."),
                           QStringLiteral("DESTINATION")};
    QCommandLineOption showWindow {QStringLiteral("show-window"),
                                   QCoreApplication::translate("CommandLine", "Show the page while it is captured, and leave it open.")};
    QCommandLineOption wait {QStringLiteral("wait"), QCoreApplication::translate("CommandLine", "Seconds between the end of the load and printing (at least 1)."),
                             QStringLiteral("SECONDS")};
    QCommandLineOption background {QStringLiteral("print-background"), QCoreApplication::translate("CommandLine", "Print background colours and images.")};
    QCommandLineOption extractText {QStringLiteral("extract-text"),
                                    QCoreApplication::translate("CommandLine", "Collect the page's readable text instead of scrolling it.")};
    QCommandLineOption js {QStringLiteral("js"), QCoreApplication::translate("CommandLine", "Script to run in the page after it loaded."), QStringLiteral("CODE")};
    QCommandLineOption css {QStringLiteral("css"), QCoreApplication::translate("CommandLine", "Style sheet to add to the page after it loaded."),
                            QStringLiteral("CODE")};
    QCommandLineOption json {QStringLiteral("json"), QCoreApplication::translate("CommandLine", "Every attribute, as a JSON array.")};
    QCommandLineOption title {QStringLiteral("title"), QCoreApplication::translate("CommandLine", "The joined document's title (else its first job's)."),
                              QStringLiteral("TITLE")};
};

// What a command's function gets to know about its command line. The parser is empty until
// addOptions() has run, and has no answers until parse() has; run() keeps that order.
struct Invocation
{
    QString name;
    QCommandLineParser parser;
    CommandOptions options;
};

using Runner = std::function<int(Invocation &, Client &, QTextStream &, QTextStream &)>;

// Declares what the named command accepts, so that another command's option is a parse error:
// "tolvaran history --to X" fails. A command without a branch here, such as "screenshot", accepts
// only the help option. Call it once per Invocation, as a parser refuses an option it already has.
void addOptions(Invocation &invocation)
{
    QCommandLineParser &parser = invocation.parser;
    parser.addHelpOption();
    const QString &name = invocation.name;
    if (name == QLatin1String("print-web")) {
        const CommandOptions &options = invocation.options;
        parser.addOptions({options.showWindow, options.wait, options.background, options.extractText, options.js, options.css});
        // Positional arguments declared here only shape the help text; the parser does not count
        // them. The limits that run() enforces are those of positionalRange().
        parser.addPositionalArgument(QStringLiteral("URL"), QCoreApplication::translate("CommandLine", "The page's address."));
    } else if (name == QLatin1String("print") || name == QLatin1String("send")) {
        parser.addOption(invocation.options.to);
        parser.addPositionalArgument(QStringLiteral("FILE"), QCoreApplication::translate("CommandLine", "Files (paths or file URLs)."), QStringLiteral("FILE…"));
    } else if (name == QLatin1String("default")) {
        parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("A destination's name or identifier, or \"Ask\"."),
                                     QStringLiteral("[NAME|Ask]"));
    } else if (name == QLatin1String("destinations") || name == QLatin1String("collected") || name == QLatin1String("history")) {
        parser.addOption(invocation.options.json);
    } else if (name == QLatin1String("deliver-collected")) {
        parser.addOption(invocation.options.title);
        parser.addPositionalArgument(QStringLiteral("DESTINATION"), QCoreApplication::translate("CommandLine", "A destination's name or identifier."));
    } else if (name == QLatin1String("export") || name == QLatin1String("import")) {
        parser.addPositionalArgument(QStringLiteral("FILE"), QCoreApplication::translate("CommandLine", "The settings file."));
    } else if (name == QLatin1String("help")) {
        parser.addPositionalArgument(QStringLiteral("COMMAND"), QCoreApplication::translate("CommandLine", "A command."), QStringLiteral("[COMMAND]"));
    }
}

// Writes the message and the command's usage line, then returns the exit code, so that callers can
// end with "return usageError(…)". Nothing has been asked of the instance when run() or printWeb()
// use it.
int usageError(const Invocation &invocation, QTextStream &err, const QString &message)
{
    err << "tolvaran " << invocation.name << ": " << message << "\nusage: " << usageOf(invocation.name) << '\n';
    return kUsage;
}

// How many positional arguments a command takes: at least, at most (-1: any number).
std::pair<int, int> positionalRange(const QString &name)
{
    if (name == QLatin1String("print-web") || name == QLatin1String("export") || name == QLatin1String("import")
        || name == QLatin1String("deliver-collected"))
        return {1, 1};
    if (name == QLatin1String("send"))
        return {1, -1};
    if (name == QLatin1String("print"))
        return {0, -1};
    if (name == QLatin1String("default") || name == QLatin1String("help"))
        return {0, 1};
    // The remaining commands take no positional arguments, so "tolvaran screenshot x" is refused.
    return {0, 0};
}

int printWeb(Invocation &invocation, Client &client, QTextStream &out, QTextStream &err)
{
    const QCommandLineParser &parser = invocation.parser;
    const CommandOptions &options = invocation.options;
    const QString address = parser.positionalArguments().constFirst();
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return usageError(invocation, err, QCoreApplication::translate("CommandLine", "not a URL: %1").arg(address));
    // Holds only what was given on the command line; an option left out is not sent at all, rather
    // than sent as false or zero.
    QVariantMap parameters;
    if (parser.isSet(options.showWindow))
        parameters.insert(QStringLiteral("show_window"), true);
    if (parser.isSet(options.background))
        parameters.insert(QStringLiteral("print_bg"), true);
    if (parser.isSet(options.extractText))
        parameters.insert(QStringLiteral("extract_text"), true);
    if (parser.isSet(options.wait)) {
        // toInt() answers 0 for text it cannot read, which looks like a real number; the flag
        // tells them apart. "--wait 1.5" and "--wait soon" end here, before any instance is
        // started.
        bool ok = false;
        const int seconds = parser.value(options.wait).toInt(&ok);
        if (!ok)
            return usageError(invocation, err, QCoreApplication::translate("CommandLine", "--wait takes a number of seconds"));
        parameters.insert(QStringLiteral("wait_time"), seconds);
    }
    if (parser.isSet(options.js))
        parameters.insert(QStringLiteral("javascript_code"), parser.value(options.js));
    if (parser.isSet(options.css))
        parameters.insert(QStringLiteral("css_code"), parser.value(options.css));
    if (!client.reachInstance())
        return kFailed;
    // The options travel inside the address: formatPageURL() joins both into the one string the
    // call takes.
    QDBusPendingReply<QString> reply = client.scripting().PrintWebView(formatPageURL(address, parameters));
    if (!client.check(reply))
        return kFailed;
    const QUrl pdf(reply.value());
    if (!pdf.isLocalFile()) {
        err << "tolvaran: " << address << " could not be captured\n";
        return kFailed;
    }
    out << pdf.toLocalFile() << '\n';
    return kSucceeded;
}

int printOrSend(Invocation &invocation, Client &client, QTextStream &, QTextStream &err)
{
    // The desktop has no "front document" to ask for: print without files would print nothing.
    if (invocation.name == QLatin1String("print") && invocation.parser.positionalArguments().isEmpty()) {
        err << "tolvaran print: no document to print: give files\n";
        return kFailed;
    }
    // Checked before reachInstance(), so that a mistyped file name does not start an instance.
    std::optional<QStringList> files = existingFiles(invocation.parser.positionalArguments(), err);
    if (!files)
        return kFailed;
    // Sent files go out like print jobs, which are PDF documents: the others are named here, at
    // the terminal, and the rest still go.
    bool refused = false;
    if (invocation.name == QLatin1String("send")) {
        const HandedDocuments sorted = sortHandedDocuments(*files);
        for (const RefusedDocument &document : sorted.refused)
            err << "tolvaran: " << document.path << ": " << QCoreApplication::translate("CommandLine", "not sent: %1").arg(document.reason) << '\n';
        refused = !sorted.refused.isEmpty();
        // With no PDF left there is nothing to send, and the reasons have been written above.
        if (sorted.pdfs.isEmpty())
            return kFailed;
        files = sorted.pdfs;
    }
    // Empty when --to was not given. For print it is passed on empty; for send the default
    // destination is filled in below.
    QString destination = invocation.parser.value(invocation.options.to);
    if (!client.reachInstance())
        return kFailed;
    // Sent like print jobs: without --to they go where print jobs go, the default destination
    // (the bus command alone would ask with the chooser, which a terminal may not see).
    if (invocation.name == QLatin1String("send") && destination.isEmpty()) {
        const std::optional<QString> byDefault = client.defaultDestination();
        if (!byDefault)
            return kFailed;
        // "Ask" is a setting and not a destination: hasDestination() would not find it. The name
        // stays empty instead, and the instance asks with the chooser.
        if (*byDefault != QLatin1String("Ask"))
            destination = *byDefault;
    }
    // Covers a default destination as well as one given with --to: a name the instance does not
    // list ends here with an error, before any file is handed over.
    if (!destination.isEmpty() && !client.hasDestination(destination))
        return kFailed;
    if (invocation.name == QLatin1String("print"))
        return client.check(client.scripting().PrintFiles(*files, destination)) ? kSucceeded : kFailed;
    // The call stands before the test of refused on purpose: the other way round, one refused file
    // would keep the accepted ones from being sent. With two PDFs and one refused file, the two
    // are sent and the exit code is still kFailed.
    return client.check(client.scripting().SendFiles(*files, destination)) && !refused ? kSucceeded : kFailed;
}

int defaultDestination(Invocation &invocation, Client &client, QTextStream &out, QTextStream &err)
{
    if (!client.reachInstance())
        return kFailed;
    const QStringList arguments = invocation.parser.positionalArguments();
    if (arguments.isEmpty()) {
        const std::optional<QString> current = client.defaultDestination();
        if (!current)
            return kFailed;
        out << *current << '\n';
        return kSucceeded;
    }
    const QString destination = arguments.constFirst();
    // An empty argument, as a shell passes for an unset quoted variable, is a usage error and does
    // not clear the default.
    if (destination.isEmpty())
        return usageError(invocation, err, QCoreApplication::translate("CommandLine", "the destination's name is empty"));
    // "Ask" is accepted without a lookup because it is not in the list of destinations.
    if (destination != QLatin1String("Ask") && !client.hasDestination(destination))
        return kFailed;
    QDBusMessage call = QDBusMessage::createMethodCall(QString(kServiceName), QString(kObjectPath),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    // Properties.Set takes the interface, the property's name and a variant. Without the
    // QDBusVariant wrapper the value would go out as a plain string and the message would not have
    // the signature that Set expects.
    call << client.scripting().interface() << QStringLiteral("defaultDestination")
         << QVariant::fromValue(QDBusVariant(destination));
    return client.check(client.scripting().connection().asyncCall(call, kCallTimeoutMs)) ? kSucceeded : kFailed;
}

int preferences(Invocation &, Client &client, QTextStream &, QTextStream &)
{
    // When no instance can be reached the call is not made; reachInstance() has then already
    // written the reason.
    return client.reachInstance() && client.check(client.scripting().SnowPreferences()) ? kSucceeded : kFailed;
}

int screenshot(Invocation &, Client &client, QTextStream &, QTextStream &)
{
    return client.reachInstance() && client.check(client.scripting().TakeScreenShot()) ? kSucceeded : kFailed;
}

int destinations(Invocation &invocation, Client &client, QTextStream &out, QTextStream &)
{
    if (!client.reachInstance())
        return kFailed;
    // An instance without destinations gives an empty list, which is a success: no lines, or an
    // empty array with --json.
    const std::optional<QJsonArray> list = client.destinations();
    if (!list)
        return kFailed;
    if (invocation.parser.isSet(invocation.options.json)) {
        out << QJsonDocument(*list).toJson(QJsonDocument::Indented);
        return kSucceeded;
    }
    for (const QJsonValue &value : *list) {
        const QJsonObject destination = value.toObject();
        // One line each whatever a name holds, so that scripts can read the list line by line.
        QString name = destination.value(QStringLiteral("name")).toString();
        // Only this column is cleaned, and only in the line format; the JSON output above keeps
        // names exactly as the instance sent them.
        name.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << destination.value(QStringLiteral("recid")).toString() << '\t' << kindOf(destination) << '\t' << name << '\n';
    }
    return kSucceeded;
}

int exportOrImport(Invocation &invocation, Client &client, QTextStream &, QTextStream &err)
{
    // The instance resolves relative paths against its own folder, so the path is made absolute
    // while this command's folder still applies.
    const QString path = QFileInfo(invocation.parser.positionalArguments().constFirst()).absoluteFilePath();
    // An import needs a file that exists, and a folder will not do. An export is not checked, as
    // its file may still have to be made.
    if (invocation.name == QLatin1String("import") && !QFileInfo(path).isFile()) {
        err << "tolvaran: " << path << ": no such file\n";
        return kFailed;
    }
    if (!client.reachInstance())
        return kFailed;
    if (invocation.name == QLatin1String("export"))
        return client.check(client.setup().ExportSettings(path)) ? kSucceeded : kFailed;
    return client.check(client.setup().ImportSettings(path)) ? kSucceeded : kFailed;
}

// A call of the running program's interface for collections and the history.
QDBusMessage deliveriesCall(const QString &method, const QVariantList &arguments)
{
    // Built by hand because neither proxy of Client is used for this interface. The message
    // carries no timeout, so those who send it pass kCallTimeoutMs.
    QDBusMessage call = QDBusMessage::createMethodCall(QString(kServiceName), QString(kObjectPath),
                                                       QStringLiteral("com.mendrel.Tolvaran.Deliveries"), method);
    call.setArguments(arguments);
    return call;
}

// A JSON list the running program answers with; nothing (the error reported) when the call failed.
std::optional<QJsonArray> deliveriesList(Client &client, const QString &method)
{
    QDBusPendingReply<QString> reply = client.scripting().connection().asyncCall(deliveriesCall(method, {}), kCallTimeoutMs);
    if (!client.check(reply))
        return std::nullopt;
    // As in Client::destinations(), an answer that is not a JSON array reads as an empty list.
    return QJsonDocument::fromJson(reply.value().toUtf8()).array();
}

// A text as one field of a tab-separated line.
QString field(QString text)
{
    // The text is taken by value, so the replacements change a copy. Each tab or newline becomes
    // one space: "Q1<tab>report" turns into "Q1 report", and the line keeps its number of columns.
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// Lists what the running instance answers to the method: as JSON with --json, else a line a record.
int printDeliveriesList(Invocation &invocation, Client &client, QTextStream &out, const QString &method,
                        const std::function<void(const QJsonObject &)> &printLine)
{
    if (!client.reachInstance())
        return kFailed;
    const std::optional<QJsonArray> list = deliveriesList(client, method);
    if (!list)
        return kFailed;
    // With --json the records are written as they came and printLine is not called, so changes to
    // the columns do not touch the JSON output.
    if (invocation.parser.isSet(invocation.options.json)) {
        out << QJsonDocument(*list).toJson(QJsonDocument::Indented);
        return kSucceeded;
    }
    // printLine is called before this function returns, so the callers' lambdas may hold the
    // output stream by reference.
    for (const QJsonValue &value : *list)
        printLine(value.toObject());
    return kSucceeded;
}

int collected(Invocation &invocation, Client &client, QTextStream &out, QTextStream &)
{
    // The column order is promised in the summary in commands(): identifier, pages, documents,
    // name. A holding of 12 pages from 3 documents prints 12 and 3; the third column is the length
    // of the documents array.
    return printDeliveriesList(invocation, client, out, QStringLiteral("ListCollected"), [&out](const QJsonObject &held) {
        out << held.value(QStringLiteral("destination")).toString() << '\t' << held.value(QStringLiteral("pages")).toInt() << '\t'
            << held.value(QStringLiteral("documents")).toArray().size() << '\t' << field(held.value(QStringLiteral("name")).toString())
            << '\n';
    });
}

int deliverCollected(Invocation &invocation, Client &client, QTextStream &out, QTextStream &)
{
    const QString destination = invocation.parser.positionalArguments().constFirst();
    if (!client.reachInstance())
        return kFailed;
    // The destination is not looked up first, unlike in printOrSend(); an error that the instance
    // answers with is written by check(). Without --title an empty title is sent.
    QDBusPendingReply<QString> reply = client.scripting().connection().asyncCall(
        deliveriesCall(QStringLiteral("DeliverCollected"), {destination, invocation.parser.value(invocation.options.title)}),
        kCallTimeoutMs);
    if (!client.check(reply))
        return kFailed;
    out << reply.value() << '\n';
    return kSucceeded;
}

int history(Invocation &invocation, Client &client, QTextStream &out, QTextStream &)
{
    return printDeliveriesList(invocation, client, out, QStringLiteral("ListHistory"), [&out](const QJsonObject &entry) {
        // An empty or missing failure marks a delivery that worked, and the last column then shows
        // its result. With a failure "disk full" it reads "failed: disk full".
        const QString failure = entry.value(QStringLiteral("failure")).toString();
        out << entry.value(QStringLiteral("time")).toString() << '\t' << field(entry.value(QStringLiteral("name")).toString()) << '\t'
            << field(entry.value(QStringLiteral("title")).toString()) << '\t'
            << field(failure.isEmpty() ? entry.value(QStringLiteral("result")).toString() : QStringLiteral("failed: ") + failure)
            << '\n';
    });
}

// "help" is missing on purpose, since run() answers it itself. "print" and "send" share a
// function, as do "export" and "import"; these tell the two apart by invocation.name, so both
// names must reach them unchanged.
const std::map<QString, Runner> &runners()
{
    static const std::map<QString, Runner> table = {
        {QStringLiteral("print-web"), printWeb},
        {QStringLiteral("print"), printOrSend},
        {QStringLiteral("send"), printOrSend},
        {QStringLiteral("default"), defaultDestination},
        {QStringLiteral("preferences"), preferences},
        {QStringLiteral("screenshot"), screenshot},
        {QStringLiteral("destinations"), destinations},
        {QStringLiteral("export"), exportOrImport},
        {QStringLiteral("import"), exportOrImport},
        {QStringLiteral("collected"), collected},
        {QStringLiteral("deliver-collected"), deliverCollected},
        {QStringLiteral("history"), history},
    };
    return table;
}

// Takes the invocation as changeable because the description is set on its parser. addOptions()
// must have run on it, or the text lists no options.
QString helpOf(Invocation &invocation)
{
    const Command *command = findCommand(invocation.name);
    invocation.parser.setApplicationDescription(command ? command->summary() : QString());
    QString text = invocation.parser.helpText();
    // The parser names the program alone; the command belongs in the first line.
    // The parser's own words, in the language it writes them in.
    const QString usage = QCoreApplication::translate("QCommandLineParser", "Usage: %1");
    // Rebuilds the beginning that Qt's parser gives its help text, which has the program as it was
    // called. "Usage: /usr/bin/tolvaran [options] FILE…" thus becomes "Usage: tolvaran send
    // [options] FILE…". If the text begins otherwise, it is left as it is.
    const QString programUsage = usage.arg(QCoreApplication::arguments().value(0));
    if (text.startsWith(programUsage))
        text.replace(0, programUsage.size(), usage.arg(QStringLiteral("tolvaran ") + invocation.name));
    return text;
}

} // namespace

// Looks at the first argument after the program's name and nowhere else, so "tolvaran --agent" is
// no command. The size is tested first because at(1) needs a second element. Callers of run() need
// this to be true.
bool isCommand(const QStringList &arguments)
{
    return arguments.size() > 1 && findCommand(arguments.at(1));
}

QString commandsOverview()
{
    QString text = QCoreApplication::translate("CommandLine", "Commands (each hands its request to the running Tolvaran, starting it when needed):\n");
    // mid(9) drops "tolvaran " from usageOf(), since the pattern already has it. Both values go
    // into one arg() call, so a percent sign in the first cannot be taken for the place of the
    // second.
    for (const auto &[name, command] : commands())
        text += QStringLiteral("  tolvaran %1\n      %2\n").arg(usageOf(name).mid(9), command.summary());
    text += QCoreApplication::translate("CommandLine", "Run \"tolvaran help COMMAND\" for a command's options; the manual page is tolvaran(1).");
    return text;
}

// Expects a list for which isCommand() is true: with no second argument the list below would be
// empty and have no first element to set, and an unknown name would make the lookup at the end
// throw.
int run(const QStringList &arguments, const QDBusConnection &bus, QTextStream &out, QTextStream &err)
{
    Invocation invocation;
    invocation.name = arguments.value(1);
    addOptions(invocation);
    // The parser skips its first entry as the program's name. {"tolvaran", "send", "a.pdf"} is cut
    // to {"send", "a.pdf"}, and the first entry is then overwritten, giving {"tolvaran", "a.pdf"}:
    // the command's name does not count as a positional argument.
    QStringList commandArguments = arguments.mid(1);
    commandArguments[0] = arguments.value(0);
    if (!invocation.parser.parse(commandArguments))
        return usageError(invocation, err, invocation.parser.errorText());
    // parse() only records the help option and does not act on it. It is looked at before the
    // arguments are counted, so that "tolvaran send --help" works without a file.
    if (invocation.parser.isSet(QStringLiteral("help"))) {
        out << helpOf(invocation);
        return kSucceeded;
    }
    const QStringList positional = invocation.parser.positionalArguments();
    // From here on the functions may rely on the count: those of commands with a least number of 1
    // call constFirst() without looking, which is not allowed on an empty list.
    const auto [least, most] = positionalRange(invocation.name);
    if (positional.size() < least)
        return usageError(invocation, err, QCoreApplication::translate("CommandLine", "missing argument"));
    if (most >= 0 && positional.size() > most)
        return usageError(invocation, err, QCoreApplication::translate("CommandLine", "too many arguments"));

    // Answered before a Client exists, so help works without a session bus and starts no instance.
    if (invocation.name == QLatin1String("help")) {
        if (positional.isEmpty()) {
            out << commandsOverview() << '\n';
            return kSucceeded;
        }
        if (!findCommand(positional.constFirst())) {
            err << "tolvaran help: no command " << positional.constFirst() << '\n';
            return kUsage;
        }
        // A second invocation is needed because the first one's parser already holds the options
        // and arguments of "help" itself.
        Invocation described;
        described.name = positional.constFirst();
        addOptions(described);
        out << helpOf(described);
        return kSucceeded;
    }
    Client client(bus, err);
    // at() throws for a name that is not in the table; the names of commands() other than "help"
    // are all there.
    return runners().at(invocation.name)(invocation, client, out, err);
}

} // namespace commandline
