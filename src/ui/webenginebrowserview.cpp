#include "ui/webenginebrowserview.h"

#include "foundation/log.h"
#include "foundation/messagesport.h"

#include <QCloseEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWidget>

#include <functional>

namespace webengine_detail {

// The one object the page can reach. QWebChannel publishes every public method and property of a
// QObject, so this class adds nothing but the callback and has no signals of its own. What it
// inherits stays harmless: the channel refuses deleteLater for registered objects, and a name
// written from the page is taken back at once.
class PageCallbackObject : public QObject
{
    Q_OBJECT

public:
    using Receiver = std::function<void(const QString &message, const QVariant &data)>;

    explicit PageCallbackObject(Receiver receiver) : m_receiver(std::move(receiver))
    {
        connect(this, &QObject::objectNameChanged, this, [this] {
            if (!objectName().isEmpty())
                setObjectName(QString());
        });
    }

    Q_INVOKABLE void ssbcallback_data_(const QString &msg, const QVariant &data) { m_receiver(msg, data); }

private:
    Receiver m_receiver;
};

// The capture window; it tells its view when the user closes it.
class CaptureWindow : public QWidget
{
public:
    void setCloseHandler(std::function<void()> handler) { m_closeHandler = std::move(handler); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        if (event->isAccepted() && m_closeHandler)
            m_closeHandler();
    }

private:
    std::function<void()> m_closeHandler;
};

// The capture's page. Nobody is there to answer a page's alert, confirm or prompt, and the
// engine's own dialog would hold the whole program in its modal loop, so each is answered at once
// as a dismissed dialog and logged, the first few of them (a page may ask in an endless loop).
class CapturePage : public QWebEnginePage
{
public:
    static constexpr int loggedDialogs = 5;
    static constexpr qsizetype loggedLength = 200;

    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl &origin, const QString &message) override { dismissed("alert", origin, message); }
    bool javaScriptConfirm(const QUrl &origin, const QString &message) override
    {
        dismissed("confirmation", origin, message);
        return false;
    }
    bool javaScriptPrompt(const QUrl &origin, const QString &message, const QString &, QString *) override
    {
        dismissed("prompt", origin, message);
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override
    {
        dismissed("file choice", url(), QString());
        return {};
    }

private:
    void dismissed(const char *what, const QUrl &origin, const QString &message)
    {
        ++m_dismissed;
        if (m_dismissed > loggedDialogs + 1)
            return;
        if (m_dismissed > loggedDialogs) {
            log_line(QStringLiteral("web capture: %1 asks for more dialogs, none of them shown or logged").arg(origin.toString()));
            return;
        }
        const QString text = message.size() > loggedLength ? message.left(loggedLength) + QStringLiteral("…") : message;
        log_line(QStringLiteral("web capture: the %1 of %2 was not shown: %3")
                     .arg(QLatin1String(what), origin.toString(), quotedForLog(text)));
    }

    int m_dismissed = 0;
};

} // namespace webengine_detail

using webengine_detail::CapturePage;
using webengine_detail::CaptureWindow;
using webengine_detail::PageCallbackObject;

namespace {

constexpr int WindowWidth = 400;
constexpr int WindowHeight = 768;

const QString CallbackObjectName = QStringLiteral("SSBDocument");

// The function every page script calls; the text is fixed, so that scripts written for the
// callback keep working unchanged.
const QString CallbackFunction = QStringLiteral(
    "ssbcallback = function(msg, data) { var d = data;if(typeof(d)=='undefined')d=null; "
    "SSBDocument.ssbcallback_data_(msg,d); }");

// A JavaScript string literal holding text.
QString javaScriptString(const QString &text)
{
    QByteArray array = QJsonDocument(QJsonArray {text}).toJson(QJsonDocument::Compact);
    // "[...]" around the one element.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QString readQWebChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly)) {
        log_line(QStringLiteral("web capture: qwebchannel.js is missing from QtWebChannel: %1").arg(file.errorString()));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

WebEngineBrowserView::WebEngineBrowserView() = default;

WebEngineBrowserView::~WebEngineBrowserView()
{
    m_destroying = true;
    if (m_page)
        m_page->disconnect(this);
    // The members go in reverse order of declaration: window, page, channel, object, profile.
}

QString WebEngineBrowserView::documentScript(const QString &qwebchannelSource)
{
    // qwebchannel.js is strict code: it runs inside its own function, so that the callback's
    // assignment to an undeclared global below stays the sloppy code it was written as.
    // SSBDocument forwards the callback alone and holds calls made before the channel is up. The
    // engine delivers the channel's messages through the page's qt.webChannelTransport, so that
    // stays where it is: what guards the program is what the channel publishes, not the page.
    return QStringLiteral("var SSBDocument = (function () {\n"
                          "var Client = (function () {\n")
        + qwebchannelSource
        + QStringLiteral("\n;return QWebChannel;\n})();\n"
                         "var target = null;\n"
                         "var pending = [];\n"
                         "if (window.qt && window.qt.webChannelTransport) {\n"
                         "  new Client(window.qt.webChannelTransport, function (channel) {\n"
                         "    target = channel.objects.SSBDocument;\n"
                         "    var calls = pending;\n"
                         "    pending = null;\n"
                         "    for (var i = 0; i < calls.length; ++i)\n"
                         "      target.ssbcallback_data_(calls[i][0], calls[i][1]);\n"
                         "  });\n"
                         "}\n"
                         "return Object.freeze({\n"
                         "  ssbcallback_data_: function (msg, data) {\n"
                         "    if (target)\n"
                         "      target.ssbcallback_data_(msg, data);\n"
                         "    else if (pending)\n"
                         "      pending.push([msg, data]);\n"
                         "  }\n"
                         "});\n"
                         "})();\n")
        + CallbackFunction + QLatin1Char('\n');
}

void WebEngineBrowserView::build(const Options &options)
{
    // A profile without a storage name is off the record: nothing of the page stays on disk.
    m_profile = std::make_unique<QWebEngineProfile>();
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);

    m_pageObject = std::make_unique<PageCallbackObject>([this](const QString &message, const QVariant &data) {
        if (!m_destroying)
            emit pageCallback(message, data);
    });
    m_channel = std::make_unique<QWebChannel>();
    m_channel->registerObject(CallbackObjectName, m_pageObject.get());

    m_page = std::make_unique<CapturePage>(m_profile.get());
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, options.printBackgrounds);
    // A failed load ends the capture; Chromium's own error page would only bring a title of its own.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);

    m_page->setWebChannel(m_channel.get(), QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("tolvaran-ssbcallback"));
    script.setSourceCode(documentScript(readQWebChannelScript()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    m_page->scripts().insert(script);

    m_window = std::make_unique<CaptureWindow>();
    // A capture window never ends the program by being the last one closed.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWebEngineView(m_window.get());
    layout->addWidget(view);
    view->setPage(m_page.get());
    m_window->resize(WindowWidth, WindowHeight);

    connect(m_page.get(), &QWebEnginePage::loadingChanged, this, &WebEngineBrowserView::loadingChanged);
    connect(m_page.get(), &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        m_window->setWindowTitle(title);
        queryTitle();
    });
    connect(m_page.get(), &QWebEnginePage::pdfPrintingFinished, this, [this](const QString &path, bool ok) {
        if (!m_printing)
            return;
        m_printing = false;
        emit pdfPrinted(path, ok);
    });
    connect(m_page.get(), &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                if (status == QWebEnginePage::NormalTerminationStatus)
                    return;
                log_line(QStringLiteral("web capture: the page's render process ended (status %1, exit code %2)")
                             .arg(int(status))
                             .arg(exitCode));
                if (m_loading) {
                    m_loading = false;
                    emit loadFinished(false);
                }
                if (m_printing) {
                    m_printing = false;
                    emit pdfPrinted(m_printPath, false);
                }
            });

    m_onScreen = options.showWindow;
    if (m_onScreen) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    } else {
        // Chromium treats a page nobody sees as a background tab: slowed timers, no animation
        // frames, lazy content held back. Shown without going on screen, it renders as it would
        // for a reader.
        m_window->setAttribute(Qt::WA_DontShowOnScreen);
        m_window->show();
    }
}

void WebEngineBrowserView::load(const QUrl &url)
{
    if (!m_page)
        return;
    m_loading = true;
    m_page->load(url);
}

void WebEngineBrowserView::runJavaScript(const QString &code)
{
    if (m_page)
        m_page->runJavaScript(code, QWebEngineScript::MainWorld);
}

void WebEngineBrowserView::injectCSS(const QString &code)
{
    if (!m_page)
        return;
    // Run apart from the page's scripts, so that nothing the page redefined changes what is added.
    m_page->runJavaScript(QStringLiteral("(function (css) {"
                                         " var head = document.getElementsByTagName('head')[0];"
                                         " if (!head) return;"
                                         " var style = document.createElement('style');"
                                         " style.setAttribute('type', 'text/css');"
                                         " style.appendChild(document.createTextNode(css));"
                                         " head.appendChild(style);"
                                         "})(%1);")
                              .arg(javaScriptString(code)),
                          QWebEngineScript::ApplicationWorld);
}

void WebEngineBrowserView::printToPdf(const QString &path, const QPageLayout &layout)
{
    if (!m_page || m_printing) {
        // The engine runs one print at a time and would drop this one without a word.
        QMetaObject::invokeMethod(
            this, [this, path] { emit pdfPrinted(path, false); }, Qt::QueuedConnection);
        return;
    }
    m_printing = true;
    m_printPath = path;
    m_page->printToPdf(path, layout);
}

bool WebEngineBrowserView::isWindowVisible() const
{
    return m_onScreen && m_window && m_window->isVisible();
}

bool WebEngineBrowserView::handOverToWindow()
{
    if (!isWindowVisible())
        return false;
    m_window->setCloseHandler([this] { deleteLater(); });
    return true;
}

void WebEngineBrowserView::loadingChanged(const QWebEngineLoadingInfo &info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_loading = true;
        return;
    }
    const bool failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus;
    // A server's own page for an HTTP error (404 …) is a page like any other.
    const bool serverPage =
        failed && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage();
    if (failed && !serverPage)
        emit resourceLoadFailed(info.url());
    if (!m_loading)
        return;
    m_loading = false;
    emit loadFinished(info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || serverPage);
}

void WebEngineBrowserView::queryTitle()
{
    // The engine names a document without a title after its URL; the document itself knows better.
    m_page->runJavaScript(QStringLiteral("document.title"), QWebEngineScript::ApplicationWorld,
                          [this](const QVariant &title) {
                              if (!m_destroying)
                                  emit titleReceived(title.toString());
                          });
}

// The module's entry point: the program finds the maker of views through it.
class WebEngineBrowserViewPlugin : public QObject, public BrowserViewPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TolvaranBrowserViewPlugin_iid)
    Q_INTERFACES(BrowserViewPlugin)

public:
    std::unique_ptr<BrowserView> createBrowserView() override { return std::make_unique<WebEngineBrowserView>(); }
};

#include "webenginebrowserview.moc"
