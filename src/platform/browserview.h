#pragma once

#include <QObject>
#include <QPageLayout>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtPlugin>

#include <functional>
#include <memory>

// One browser page in its own window, as the web capture drives it. The engine behind it is loaded
// only when a capture needs one, so nothing else of the program depends on it.
//
// Every new document of the main frame gets, before any of its own scripts run, a global
// "SSBDocument" whose only operation is ssbcallback_data_(msg, data), and the global function
// "ssbcallback(msg, data)" that forwards to it; page scripts reach nothing else of the program.
// Signals concern the main frame only. A view serves one load at a time and is not reused: the
// capture builds a new one for every page.
class BrowserView : public QObject
{
    Q_OBJECT

public:
    // How the window and the page are set up. The rest is fixed: JavaScript on, Java and plug-ins
    // off, animated images off, no page cache, not editable, no back/forward list.
    struct Options
    {
        bool showWindow = false;       // put the window on screen and bring it to the front
        bool printBackgrounds = false; // print background colours and images
    };

    ~BrowserView() override = default;

    // Builds the 400 x 768 window holding the page; call once, before everything else below.
    virtual void build(const Options &options) = 0;
    // Starts loading url in the main frame; the outcome arrives as loadFinished.
    virtual void load(const QUrl &url) = 0;
    // Runs code in the main frame's global object without waiting for it; its result is dropped.
    virtual void runJavaScript(const QString &code) = 0;
    // Appends a "style" element of type "text/css" holding code to the first "head" of the document.
    virtual void injectCSS(const QString &code) = 0;
    // Prints the main frame to a PDF at path with the layout; pdfPrinted follows exactly once.
    virtual void printToPdf(const QString &path, const QPageLayout &layout) = 0;
    // Whether the window is on screen now.
    virtual bool isWindowVisible() const = 0;

    // Leaves the window open for the user: the view lives on until the window is closed and is
    // deleted then (at once when the window is not open).
    static void leaveOpen(std::unique_ptr<BrowserView> view);

signals:
    // The document's title as it is now (empty for a document without one); later ones replace it.
    void titleReceived(const QString &title);
    // The load started by load() ended, successfully or not (unreachable, refused, aborted).
    void loadFinished(bool ok);
    // A resource failed to load; url is the request's initial URL.
    void resourceLoadFailed(const QUrl &url);
    // A page script called ssbcallback(message, data); data is null when the script gave none.
    void pageCallback(const QString &message, const QVariant &data);
    // The print started by printToPdf() ended; ok is false when no complete file was written.
    void pdfPrinted(const QString &path, bool ok);

protected:
    // Makes the window own this view from now on, deleting it when it closes; false when the
    // window is not open, and then the caller deletes the view.
    virtual bool handOverToWindow() = 0;
};

// What a browser engine module exports: a maker of views.
class BrowserViewPlugin
{
public:
    virtual ~BrowserViewPlugin() = default;
    // A new view, not built yet.
    virtual std::unique_ptr<BrowserView> createBrowserView() = 0;
};

#define TolvaranBrowserViewPlugin_iid "com.mendrel.Tolvaran.BrowserViewPlugin/1.0"
Q_DECLARE_INTERFACE(BrowserViewPlugin, TolvaranBrowserViewPlugin_iid)

using BrowserViewFactory = std::function<std::unique_ptr<BrowserView>()>;

// Installs the maker of views for the whole process; an empty one leaves the process without. A
// maker without an engine returns null after one log line saying why.
void setBrowserViewFactory(BrowserViewFactory factory);
// A new view from the installed maker; null, with one log line, when no engine can be had.
std::unique_ptr<BrowserView> makeBrowserView();
