#pragma once

#include <QString>
#include <QUrl>

// A URL with the title shown for it.
struct MYURLLink
{
    QUrl url;
    QString name;

    static MYURLLink URLWithString(const QString &text, const QString &name) { return {QUrl(text), name}; }
    static MYURLLink fileURLWithPath(const QString &path, const QString &name) { return {QUrl::fromLocalFile(path), name}; }

    // The URL's text, percent-encoded as other programs expect to read it back.
    QString stringValue() const { return url.toString(QUrl::FullyEncoded); }
    bool operator==(const MYURLLink &) const = default;
};
