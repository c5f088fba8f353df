#pragma once

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class BrowserView;

// Keys of the capture parameters; every one is optional.
namespace capture_keys {
inline constexpr QLatin1String printinfo("printinfo");             // page settings, see pageLayoutFromPrintInfo
inline constexpr QLatin1String show_window("show_window");         // flag: show the window, leave it open
inline constexpr QLatin1String print_bg("print_bg");               // flag: print backgrounds
inline constexpr QLatin1String wait_time("wait_time");             // seconds between load and print, at least 1
inline constexpr QLatin1String extract_text("extract_text");       // flag: run textx.js instead of scrolling down
inline constexpr QLatin1String javascript_code("javascript_code"); // script run after the load
inline constexpr QLatin1String css_code("css_code");               // style sheet added after the load
} // namespace capture_keys

// Loads one web page in a browser view (off screen unless show_window), lets it settle, runs the
// extra script and style code, and prints it to "<private temporary folder>/<title>.pdf" with the
// title beside it in "<that path>.title". The capture is synchronous: reprintURL() turns the main
// loop until the page is printed, its load fails, or about 31.5 seconds have passed. Main thread;
// one capture at a time per controller.
class WebController : public QObject
{
    Q_OBJECT

public:
    explicit WebController(QObject *parent = nullptr);
    ~WebController() override;

    // Captures the page at url: the path of the PDF, or nothing (no URL, no browser engine, load
    // failure, time limit, print failure). Parameters and print settings are used up by it.
    std::optional<QString> reprintURL(const QUrl &url);
    // Whether a capture is loading or printing now.
    bool isRunning() const { return m_running; }

    // The capture parameters (capture_keys) for the next capture.
    void setParameters(const QVariantMap &parameters) { m_parameters = parameters; }
    const QVariantMap &parameters() const { return m_parameters; }
    // Page settings for the next capture, taking precedence over the printinfo parameter.
    void setPrintInfo(const QPageLayout &layout) { m_info = layout; }
    const std::optional<QPageLayout> &printInfo() const { return m_info; }

private:
    void buildWebView();
    void cleanUp();
    void titleReceived(const QString &title);
    void loadFinished(bool ok);
    void resourceLoadFailed(const QUrl &url);
    void pageCallback(const QString &message, const QVariant &data);
    void printWebFrameView();
    void pdfPrinted(const QString &path, bool ok);

    bool m_running = false;
    bool m_initialized = false;
    // The window holding the page goes with the view.
    std::unique_ptr<BrowserView> m_webView;
    QUrl m_url;
    QString m_outputFile;
    QString m_title;
    std::optional<QPageLayout> m_info;
    QVariantMap m_parameters;
    // The print scheduled after the load; it belongs to the capture and ends with it.
    QTimer m_printTimer;
    bool m_showWindow = false;
};

// The application's shared page settings: the locale's usual paper (Letter where imperial
// measures are used, else A4), portrait, no margins.
QPageLayout sharedPrintInfo();

// Page settings from a printinfo value: a map, or the text (or UTF-8 bytes) of a JSON object, with
//   "paper":       a paper name as QPageSize knows it ("A4", "Letter", "Legal", "A3", "A5", "Tabloid" …),
//                  case does not matter; absent: the shared paper
//   "orientation": "portrait" or "landscape"; absent: portrait
// Margins are always 0. Nothing (and one log line) for a value that is neither, or that names an
// unknown paper or orientation.
std::optional<QPageLayout> pageLayoutFromPrintInfo(const QVariant &printinfo);

// A parameter read as a flag: true, non-zero numbers, and the texts "1", "true", "yes" (any case).
bool captureFlag(const QVariant &value);

// The file name (without folder) for a title: "Untitled" for an empty one; every "/", NUL and other
// control character becomes "-", as does a leading "." (so the name is never "." or "..", nor
// hidden); cut at a character boundary so that the name with ".pdf.title" fits in 255 UTF-8 bytes.
// Then ".pdf".
QString captureFileName(const QString &title);
