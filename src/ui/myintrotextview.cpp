/*
 * Shows read-only rich text whose clicks, with the browser's own navigation switched off, arrive
 * as anchorClicked and go through clickedOnLink: a bare fragment scrolls the view, anything else
 * is resolved and passed to open_url.
 */
#include "ui/myintrotextview.h"

#include "platform/desktopservices.h"

#include <QTextDocument>

MYIntroTextView::MYIntroTextView(QWidget *parent) : QTextBrowser(parent)
{
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(inset);
    connect(this, &QTextBrowser::anchorClicked, this, &MYIntroTextView::clickedOnLink);
}

void MYIntroTextView::setBaseUrl(const QUrl &base)
{
    m_baseUrl = base;
    document()->setBaseUrl(base);
    if (base.isLocalFile())
        setSearchPaths({base.toLocalFile()});
}

bool MYIntroTextView::clickedOnLink(const QUrl &link)
{
    // A place within the text itself.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        scrollToAnchor(link.fragment());
        return true;
    }
    // With a base folder /a/b/, c.html resolves to /a/b/c.html; without a valid base the link
    // stays as written.
    const QUrl target = link.isRelative() && m_baseUrl.isValid() ? m_baseUrl.resolved(link) : link;
    if (!target.isValid() || target.isEmpty())
        return false;
    return open_url(target);
}
