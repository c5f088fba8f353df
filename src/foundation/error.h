#pragma once

#include <QString>

#include <memory>

// An error as the program reports it: where it comes from, its code, what failed and why.
struct Error
{
    QString domain;
    qint64 code = 0;
    QString description;
    QString failureReason;
    std::shared_ptr<const Error> underlying;

    // "description (failure reason)" in one line, for logs.
    QString summary() const
    {
        return failureReason.isEmpty() ? description : description + QStringLiteral(" (") + failureReason + QLatin1Char(')');
    }
};
