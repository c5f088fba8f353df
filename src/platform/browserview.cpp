/*
 * Keeps one process-wide maker of browser views and hands out the views it makes.
 */
#include "platform/browserview.h"

#include "foundation/log.h"

namespace {

// The static is built on first use, so a factory can be installed even during static
// initialisation elsewhere.
BrowserViewFactory &installedFactory()
{
    static BrowserViewFactory factory;
    return factory;
}

} // namespace

void BrowserView::leaveOpen(std::unique_ptr<BrowserView> view)
{
    if (view && view->handOverToWindow())
        view.release(); // the window owns it now
}

void setBrowserViewFactory(BrowserViewFactory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<BrowserView> makeBrowserView()
{
    const BrowserViewFactory &factory = installedFactory();
    if (!factory) {
        log_line(QStringLiteral("web capture: no browser engine is installed"));
        return nullptr;
    }
    return factory();
}
