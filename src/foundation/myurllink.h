#pragma once

#include <QString>
#include <QUrl>

// A URL with the title shown for it.
struct MYURLLink
{
    QUrl url;
    QString name;

    // The URL's text.
    QString stringValue() const { return url.toString(); }
    bool operator==(const MYURLLink &) const = default;
};
