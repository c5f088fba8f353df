/*
 * Captures a web page to PDF by driving an asynchronous browser view from one blocking call.
 * reprintURL() builds the view, starts the load and turns the main loop while signals move the
 * capture on: the finished load runs the extra code and starts a timer, the timer starts the
 * print, and the print result records the output path. m_running is the shared state: clearing it,
 * on success or failure, ends the wait, and the handlers that advance the capture ignore signals
 * once it is false. Parameters and page settings serve one capture and are cleared by cleanUp().
 * The free functions read loosely typed parameters and make file names.
 */
#include "scripting/webcontroller.h"

#include "foundation/globalenv.h"
#include "foundation/log.h"
#include "foundation/mainloop.h"
#include "foundation/tempdir.h"
#include "platform/browserview.h"
#include "workflows/pdfreformat.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QMarginsF>
#include <QPageSize>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// The capture gives up about 0.5 + 31 seconds after it started.
constexpr double FirstWaitSeconds = 0.5;
constexpr double WaitStepSeconds = 1.0;
constexpr int WaitSteps = 31;

// Also the delay used when wait_time is missing or is no number.
constexpr double ShortestPrintDelaySeconds = 1.0;
// Far past the time limit, and still within a timer's range.
constexpr double LongestPrintDelaySeconds = 24 * 60 * 60;

// Longest file name the usual Linux file systems take, in bytes.
constexpr qsizetype NameMaxBytes = 255;

const QString UntitledTitle = QStringLiteral("Untitled");
const QString PdfSuffix = QStringLiteral(".pdf");
const QString TitleSuffix = QStringLiteral(".title");
// Content that loads as the page is scrolled comes in before the print.
const QString ScrollToBottom = QStringLiteral("window.scrollTo(0,document.body.scrollHeight);");

// The bytes a code point starting at text[i] takes in UTF-8, and how many UTF-16 units it has.
std::pair<qsizetype, qsizetype> utf8Length(const QString &text, qsizetype i)
{
    // Callers advance by the returned unit count, so a surrogate pair is kept or dropped whole.
    // U+00E9 gives {2, 1}; U+1F600, stored as a pair, gives {4, 2}.
    const char16_t unit = text.at(i).unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode()))
        return {4, 2};
    if (unit < 0x80)
        return {1, 1};
    if (unit < 0x800)
        return {2, 1};
    return {3, 1}; // a lone surrogate is written as U+FFFD, also 3 bytes
}

QString callbackDataText(const QVariant &data)
{
    if (!data.isValid() || data.isNull())
        return QStringLiteral("(null)");
    switch (data.typeId()) {
    case QMetaType::QString:
        return data.toString();
    case QMetaType::Bool:
        return data.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
        // The shortest text that reads back as the same number: 0.1 is logged as 0.1, without
        // rounding digits.
        return QString::number(data.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        break;
    }
    // QJsonDocument holds only an object or an array at its top, so other values fall through to
    // their plain text.
    const QJsonValue json = QJsonValue::fromVariant(data);
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    return data.toString();
}

// Examples: 0.2 and "abc" give 1, 5 stays 5, and 1000000 is cut to 86400.
double printDelaySeconds(const QVariant &value)
{
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // NaN needs its own test: it compares false with everything, so it would pass both limits and
    // reach the conversion to int in loadFinished().
    if (!ok || std::isnan(seconds) || seconds < ShortestPrintDelaySeconds)
        return ShortestPrintDelaySeconds;
    return std::min(seconds, LongestPrintDelaySeconds);
}

void writeTitleFile(const QString &path, const QString &title)
{
    // QSaveFile puts the file in place only at commit(), so a failed write leaves no half-written
    // title. A failure is just logged, and the PDF is still returned.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(title.toUtf8()) < 0 || !file.commit())
        log_line(QStringLiteral("web capture: unable to write %1: %2").arg(path, file.errorString()));
}

} // namespace

WebController::WebController(QObject *parent) : QObject(parent)
{
    // One print per start; a second finished load restarts the delay instead of adding another
    // print.
    m_printTimer.setSingleShot(true);
    connect(&m_printTimer, &QTimer::timeout, this, &WebController::printWebFrameView);
}

// Defined here, where BrowserView is a complete type, as the unique_ptr needs to delete it; the
// header only declares the class.
WebController::~WebController() = default;

std::optional<QString> WebController::reprintURL(const QUrl &url)
{
    // Waiting turns the main loop, so other code can call in again during a capture. This return
    // skips cleanUp(), which would tear down the capture in progress.
    if (m_running) {
        log_line(QStringLiteral("web capture: %1 not captured, this controller is still capturing").arg(url.toString()));
        return std::nullopt;
    }
    // Checked before anything is built, so that no window opens for an address that is none.
    if (url.isEmpty() || !url.isValid() || url.isRelative()) {
        // Even a refused address uses up the parameters, so they cannot leak into the next
        // capture.
        cleanUp();
        return std::nullopt;
    }
    buildWebView();
    if (!m_webView) {
        cleanUp();
        return std::nullopt;
    }

    // The state is set before load(), because loadFinished() ignores signals while m_running is
    // false. Clearing the old path and title keeps an earlier capture's result from being
    // returned.
    m_url = url;
    m_running = true;
    m_outputFile.clear();
    m_title.clear();
    m_webView->load(url);
    sleep_main_loop(FirstWaitSeconds);
    // m_running is looked at only between waits, so a result that arrives during a step is acted
    // on after that step.
    for (int step = 0; m_running && step < WaitSteps; ++step)
        sleep_main_loop(WaitStepSeconds);
    if (m_running)
        log_line(QStringLiteral("web capture: gave up on %1, not printed within the time limit").arg(url.toString()));
    // Leaves m_outputFile and m_title alone, as they are read below. After a timeout it also
    // disconnects the view, so a late print result cannot reach this controller.
    cleanUp();

    // pdfPrinted() records the path for a failed print as well, so whether the file exists decides
    // the result.
    if (m_outputFile.isEmpty() || !QFileInfo(m_outputFile).isFile())
        return std::nullopt;
    if (!m_title.isEmpty())
        writeTitleFile(m_outputFile + TitleSuffix, m_title);
    return m_outputFile;
}

void WebController::buildWebView()
{
    if (m_initialized)
        return;
    // Settings from setPrintInfo() win, then a usable printinfo parameter, then the shared
    // settings. After this m_info holds a value, which printWebFrameView() relies on.
    if (!m_info && m_parameters.contains(capture_keys::printinfo))
        m_info = pageLayoutFromPrintInfo(m_parameters.value(capture_keys::printinfo));
    if (!m_info)
        m_info = sharedPrintInfo();

    // Kept in a member because cleanUp() clears the parameters before it decides what happens to
    // the window.
    m_showWindow = captureFlag(m_parameters.value(capture_keys::show_window));
    m_webView = makeBrowserView();
    if (!m_webView)
        return;
    BrowserView *view = m_webView.get();
    // Connected before build() and the later load(), so that no signal from either is missed.
    connect(view, &BrowserView::titleReceived, this, &WebController::titleReceived);
    connect(view, &BrowserView::loadFinished, this, &WebController::loadFinished);
    connect(view, &BrowserView::resourceLoadFailed, this, &WebController::resourceLoadFailed);
    connect(view, &BrowserView::pageCallback, this, &WebController::pageCallback);
    connect(view, &BrowserView::pdfPrinted, this, &WebController::pdfPrinted);
    BrowserView::Options options;
    options.showWindow = m_showWindow;
    options.printBackgrounds = captureFlag(m_parameters.value(capture_keys::print_bg));
    view->build(options);
    m_initialized = true;
}

void WebController::cleanUp()
{
    // A print still scheduled belongs to this capture and goes with it.
    m_printTimer.stop();
    // A view left open outlives the capture. Still connected, it could go on changing m_title,
    // since titleReceived() does not check m_running.
    if (m_webView)
        m_webView->disconnect(this);
    m_parameters.clear();
    m_info.reset();
    m_running = false;
    m_initialized = false;
    // Emptying the member first means the next capture builds a new view, whether this one is left
    // open or destroyed.
    std::unique_ptr<BrowserView> view = std::move(m_webView);
    if (view && m_showWindow)
        BrowserView::leaveOpen(std::move(view));
    // Otherwise the view goes here, and its window closes with it.
}

void WebController::titleReceived(const QString &title)
{
    // Each title replaces the one before; the one held when the print starts names the file.
    m_title = title;
}

void WebController::loadFinished(bool ok)
{
    if (!m_running)
        return;
    // Ends the wait in reprintURL() with no output path, so the caller gets nothing.
    if (!ok) {
        m_running = false;
        return;
    }
    const double delay = printDelaySeconds(m_parameters.value(capture_keys::wait_time));
    const bool extractText = captureFlag(m_parameters.value(capture_keys::extract_text));
    const QString javascriptCode = m_parameters.value(capture_keys::javascript_code).toString();
    const QString cssCode = m_parameters.value(capture_keys::css_code).toString();

    if (extractText) {
        const QString path = f(QStringLiteral("${APP_RESOURCES}/textx.js"));
        QFile script(path);
        // An unreadable script is only logged; the page is still printed, without the extraction.
        if (script.open(QIODevice::ReadOnly))
            m_webView->runJavaScript(QString::fromUtf8(script.readAll()));
        else
            log_line(QStringLiteral("web capture: unable to read %1: %2").arg(path, script.errorString()));
    } else {
        m_webView->runJavaScript(ScrollToBottom);
    }
    // The delay counts from here, so whatever the code below changes has to settle within it. It
    // also counts against the overall time limit: a wait_time of 40 runs out of time before the
    // print. Rounding up never shortens a wait: 1.0005 seconds become 1001 ms.
    m_printTimer.start(int(std::ceil(delay * 1000)));
    if (!javascriptCode.isEmpty())
        m_webView->runJavaScript(javascriptCode);
    if (!cssCode.isEmpty())
        m_webView->injectCSS(cssCode);
}

void WebController::resourceLoadFailed(const QUrl &url)
{
    // Only the requested address ends the capture; a failed image or style sheet leaves it
    // running.
    if (m_running && url == m_url)
        m_running = false;
}

void WebController::pageCallback(const QString &message, const QVariant &data)
{
    // Messages from the page are only logged and do not affect the capture.
    log_line(QStringLiteral("SSBCallback:%1 %2").arg(message, callbackDataText(data)));
}

void WebController::printWebFrameView()
{
    if (!m_running || !m_webView)
        return;
    if (m_title.isEmpty())
        m_title = UntitledTitle;
    // Each early return below clears m_running, otherwise reprintURL() would wait out its full
    // time limit.
    const QString folder = private_temp_dir();
    if (folder.isEmpty()) {
        log_line(QStringLiteral("web capture: no temporary folder to print %1 into").arg(m_url.toString()));
        m_running = false;
        return;
    }
    const QString path = folder + QLatin1Char('/') + captureFileName(m_title);
    // An earlier capture's file must not pass for this one's if this print fails.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        log_line(QStringLiteral("web capture: unable to replace %1").arg(path));
        m_running = false;
        return;
    }
    // A copy, so m_info keeps its own margins. The capture stays running after printToPdf() until
    // pdfPrinted() reports the outcome.
    QPageLayout layout = *m_info;
    layout.setMargins(QMarginsF(0, 0, 0, 0));
    m_webView->printToPdf(path, layout);
}

void WebController::pdfPrinted(const QString &path, bool ok)
{
    if (!m_running)
        return;
    if (!ok) {
        log_line(QStringLiteral("web capture: printing %1 to %2 failed").arg(m_url.toString(), path));
        // Removes a partial file, which reprintURL() would otherwise take for a finished PDF.
        QFile::remove(path);
    }
    m_outputFile = path;
    m_running = false;
}

QPageLayout sharedPrintInfo()
{
    return QPageLayout(localePaper(), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// Starts from the shared settings and overrides what is named: {"paper": "a4", "orientation":
// "Landscape"} gives A4 landscape. One unknown value rejects the whole set, so with a misspelt
// paper the orientation is lost too, and buildWebView() uses the shared settings.
std::optional<QPageLayout> pageLayoutFromPrintInfo(const QVariant &printinfo)
{
    QVariantMap settings;
    const int type = printinfo.typeId();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantHash) {
        settings = printinfo.toMap();
    } else if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const QByteArray text = type == QMetaType::QString ? printinfo.toString().toUtf8() : printinfo.toByteArray();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        // Covers both text that does not parse and valid JSON of another kind, such as an array.
        if (!document.isObject()) {
            log_line(QStringLiteral("web capture: printinfo is not a JSON object (%1)").arg(error.errorString()));
            return std::nullopt;
        }
        settings = document.object().toVariantMap();
    } else {
        log_line(QStringLiteral("web capture: printinfo of type %1 is not a map of page settings")
                     .arg(QString::fromLatin1(printinfo.typeName())));
        return std::nullopt;
    }

    QPageLayout layout = sharedPrintInfo();
    const QVariant paper = settings.value(QStringLiteral("paper"));
    if (paper.isValid()) {
        const std::optional<QPageSize> size = paperNamed(paper.toString().trimmed());
        if (!size) {
            log_line(QStringLiteral("web capture: unknown paper %1 in printinfo").arg(paper.toString()));
            return std::nullopt;
        }
        layout.setPageSize(*size);
    }
    const QVariant orientation = settings.value(QStringLiteral("orientation"));
    if (orientation.isValid()) {
        const QString name = orientation.toString().trimmed();
        if (name.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0) {
            layout.setOrientation(QPageLayout::Landscape);
        } else if (name.compare(QLatin1String("portrait"), Qt::CaseInsensitive) == 0) {
            layout.setOrientation(QPageLayout::Portrait);
        } else {
            log_line(QStringLiteral("web capture: unknown orientation %1 in printinfo").arg(name));
            return std::nullopt;
        }
    }
    return layout;
}

// A missing parameter arrives as an invalid QVariant and reads as false.
bool captureFlag(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // Text is decided here and never reaches the number test: the text "2" is false, while the
        // number 2 is true.
        const QString text = value.toString().trimmed();
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
            || text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    }
    default:
        break;
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && number != 0 && !std::isnan(number);
}

QString captureFileName(const QString &title)
{
    QString name = title.isEmpty() ? UntitledTitle : title;
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('-');
    }
    if (name.startsWith(QLatin1Char('.')))
        name[0] = QLatin1Char('-');

    // The suffixes take 4 + 6 = 10 bytes, leaving 245 for the title. A title of 300 times "a"
    // keeps 245 letters; one of two-byte letters keeps 122, as a 123rd would make 246 bytes.
    const qsizetype budget = NameMaxBytes - (PdfSuffix + TitleSuffix).size();
    qsizetype bytes = 0;
    qsizetype kept = 0;
    while (kept < name.size()) {
        const auto [length, units] = utf8Length(name, kept);
        if (bytes + length > budget)
            break;
        bytes += length;
        kept += units;
    }
    name.truncate(kept);
    return name + PdfSuffix;
}
