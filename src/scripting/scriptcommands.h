#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// What the script commands ask of the application. The application controller answers; tests
// answer with a recording stand-in.
class ScriptingHost
{
public:
    virtual ~ScriptingHost() = default;

    // The default destination: its name or identifier, or "Ask" when there is none.
    virtual QString defaultDestination() const = 0;
    // "Ask" removes the default, an empty text changes nothing, any other text becomes it.
    virtual void setDefaultDestination(const QString &destination) = 0;
    // Each PDF becomes a job at once; other documents are printed by their applications.
    virtual void printDocuments(const QVariantList &files) = 0;
    // The front document of the frontmost application becomes a job.
    virtual void printForemostDocument() = 0;
    // Copies of the files, one new temporary folder for them all, each under its own name.
    virtual QStringList temporaryCopies(const QStringList &paths) = 0;
    // The job loop over the paths towards the destination (empty: the default rules and the
    // chooser); true when the whole list was handed over.
    virtual bool processPDFFiles(const QStringList &paths, const QString &destination) = 0;
    // The main window forward, at the tab of that index.
    virtual void showPreferences(int tab) = 0;
    // The screenshot job: the user picks an area, the capture goes through the job loop.
    virtual void takeScreenShot() = 0;
};

// The argument keys the commands read.
namespace script_keys {
inline constexpr QLatin1StringView page_url("page_url");
inline constexpr QLatin1StringView file_list("file_list");
inline constexpr QLatin1StringView destination_name("destination_name");
// ReformatPDF: the document (a path, file URL text or QUrl) and its page settings (see
// pageSettingsFrom in workflows/pdfreformat.h: "paper", "orientation", "fit_to_page").
inline constexpr QLatin1StringView file("file");
inline constexpr QLatin1StringView page_settings("page_settings");
} // namespace script_keys

// One incoming command: made for one call, filled with its arguments, performed once. Commands
// never fail towards the caller: unusable arguments give no result and do nothing.
class ScriptCommand
{
public:
    ScriptCommand(ScriptingHost &host, const QVariantMap &arguments) : m_host(host), m_arguments(arguments) { }
    virtual ~ScriptCommand() = default;

    // Does what the command says; the result for the caller, or an invalid QVariant for nothing.
    virtual QVariant performDefaultImplementation() = 0;

    const QVariantMap &evaluatedArguments() const { return m_arguments; }

protected:
    ScriptingHost &host() const { return m_host; }

private:
    ScriptingHost &m_host;
    QVariantMap m_arguments;
};

// The page address and capture parameters carried by one page_url text: the URL, then optionally
// one TAB and the standard Base64 of a JSON object of capture parameters. A TAB at the start counts
// as none; parameters that do not decode are left empty, so the capture runs with its defaults.
struct PageRequest
{
    QString urlText;
    QVariantMap parameters;
};
PageRequest parsePageURL(const QString &pageUrl);
// The inverse, for senders: the URL alone when there are no parameters.
QString formatPageURL(const QString &urlText, const QVariantMap &parameters);

// Captures the page as a PDF: the PDF's file URL (a QUrl), or nothing.
class PrintWebView : public ScriptCommand
{
public:
    using ScriptCommand::ScriptCommand;
    QVariant performDefaultImplementation() override;
};

// Prints the listed documents through their applications, towards destination_name when given
// (the default destination comes back afterwards); with no list, the foremost document.
class PrintFiles : public ScriptCommand
{
public:
    using ScriptCommand::ScriptCommand;
    QVariant performDefaultImplementation() override;
};

// Copies the listed files and delivers the copies like print jobs, towards destination_name.
class SendFiles : public ScriptCommand
{
public:
    using ScriptCommand::ScriptCommand;
    QVariant performDefaultImplementation() override;
};

// Lays the PDF out again on the pages its settings describe: the new document's path, or nothing.
class ReformatPDF : public ScriptCommand
{
public:
    using ScriptCommand::ScriptCommand;
    QVariant performDefaultImplementation() override;
};

// Starts the screenshot job.
class TakeScreenShot : public ScriptCommand
{
public:
    using ScriptCommand::ScriptCommand;
    QVariant performDefaultImplementation() override;
};

// Shows the preferences at their third tab.
class SnowPreferences : public ScriptCommand
{
public:
    using ScriptCommand::ScriptCommand;
    QVariant performDefaultImplementation() override;
};

// A list item as a path: a QUrl's local path, a "file:" URL text's path, other text with its path
// variables and a leading "~" expanded; empty when it gives none.
QString pathOfItem(const QVariant &item);
