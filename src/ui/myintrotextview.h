#pragma once

#include <QTextBrowser>
#include <QUrl>

// The welcome window's text: read-only styled text set in from its edges, whose links open with
// the desktop's handler for them instead of inside the view. Links relative to the text are taken
// relative to its base address.
class MYIntroTextView : public QTextBrowser
{
    Q_OBJECT

public:
    // The room between the text and the view's edges, on every side.
    static constexpr int inset = 15;

    explicit MYIntroTextView(QWidget *parent = nullptr);

    // The address relative links and images are resolved against (the text's folder).
    void setBaseUrl(const QUrl &base);
    QUrl baseUrl() const { return m_baseUrl; }

    // Opens the link with the desktop's handler; false when nothing could be opened.
    bool clickedOnLink(const QUrl &link);

private:
    QUrl m_baseUrl;
};
