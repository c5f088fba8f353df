#pragma once

#include "platform/browserview.h"

#include <memory>

class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

namespace webengine_detail {
class CaptureWindow;
class PageCallbackObject;
} // namespace webengine_detail

// The browser view on QtWebEngine: an off-the-record profile without HTTP cache, one page in a
// QWebEngineView filling a 400 x 768 window titled with the page's title, and a QWebChannel that
// publishes one object, "SSBDocument", to the page's main world. Lives in the module
// tolvaran_webengine, the only part of the program that links QtWebEngine.
class WebEngineBrowserView : public BrowserView
{
    Q_OBJECT

public:
    WebEngineBrowserView();
    ~WebEngineBrowserView() override;

    void build(const Options &options) override;
    void load(const QUrl &url) override;
    void runJavaScript(const QString &code) override;
    void injectCSS(const QString &code) override;
    void printToPdf(const QString &path, const QPageLayout &layout) override;
    bool isWindowVisible() const override;

    // The script installed in every new document of the main frame, in its main world: the
    // channel's client, SSBDocument and ssbcallback; qwebchannelSource is qwebchannel.js.
    static QString documentScript(const QString &qwebchannelSource);

protected:
    bool handOverToWindow() override;

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void queryTitle();

    // Declared in the order that lets each part go before what it uses: the window (and its view)
    // first, then the page, the channel, and the profile last.
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<webengine_detail::PageCallbackObject> m_pageObject;
    std::unique_ptr<QWebChannel> m_channel;
    std::unique_ptr<QWebEnginePage> m_page;
    std::unique_ptr<webengine_detail::CaptureWindow> m_window;
    bool m_onScreen = false;
    bool m_loading = false;
    bool m_printing = false;
    QString m_printPath;
    // Set while this view is destroyed: answers the engine still delivers are dropped then.
    bool m_destroying = false;
};
