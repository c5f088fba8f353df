/*
 * Turns a link text into a URL each time one is needed and opens it on click. Text and settings
 * meet in target(), where linkTarget expands and classifies them; the tooltip and openLink both go
 * through it, and an empty URL stands for no target.
 */
#include "ui/mylinkbutton.h"

#include "foundation/settings.h"
#include "platform/desktopservices.h"

#include <QDir>
#include <QPalette>

MYLinkButton::MYLinkButton(QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::ButtonText, linkPalette.color(QPalette::Link));
    setPalette(linkPalette);
    connect(this, &QPushButton::clicked, this, &MYLinkButton::openLink);
}

MYLinkButton::MYLinkButton(const QString &title, const QString &link, QWidget *parent) : MYLinkButton(parent)
{
    setText(title);
    setLink(link);
}

void MYLinkButton::setLink(const QString &link)
{
    m_link = link;
    setToolTip(target().toDisplayString(QUrl::PreferLocalFile));
}

QUrl MYLinkButton::linkTarget(const QString &link, const VariableLookup &values)
{
    if (link.isEmpty())
        return {};
    const QString text = expandStr(link, values).trimmed();
    if (text.isEmpty())
        return {};
    // At index 0 no scheme precedes the separator, so such text drops to the path branch and,
    // lacking a leading slash, gives an empty URL.
    if (text.indexOf(QLatin1String("://")) > 0) {
        const QUrl url(text, QUrl::StrictMode);
        return url.isValid() && !url.scheme().isEmpty() ? url : QUrl();
    }
    QString path = text;
    // With home /home/u, ~/a/../b ends as /home/u/b; ~x/b is left alone and fails the slash test
    // below.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path.replace(0, 1, QDir::homePath());
    // A relative path names no particular file.
    return path.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(QDir::cleanPath(path)) : QUrl();
}

QUrl MYLinkButton::target() const
{
    return linkTarget(m_link, m_settings ? m_settings->lookup() : VariableLookup());
}

bool MYLinkButton::openLink()
{
    const QUrl url = target();
    return url.isValid() && !url.isEmpty() && open_url(url);
}
