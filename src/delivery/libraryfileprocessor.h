#pragma once

#include "delivery/copyfileprocessor.h"

// Delivers into one of the user's libraries: the job is named and prepared in a temporary folder,
// then a handler of the macros script adds it to the library under the destination's author.
class LibraryFileProcessor : public CopyFileProcessor
{
    Q_OBJECT

public:
    // A new temporary folder; empty when none can be made.
    QString outputDir() override;
    // Copies the prepared file, then hands it to the library with config's "author_name" ("Unknown"
    // when absent or empty); true, and the banner, only when the library took it.
    bool copyTempFile(const QString &preparedPath, const QString &targetPath) override;

protected:
    LibraryFileProcessor(QString handler, QString bannerText, QObject *parent);

private:
    QString m_handler;
    QString m_bannerText;
};

// The music library ("I").
class iTunesFileProcessor final : public LibraryFileProcessor
{
    Q_OBJECT

public:
    explicit iTunesFileProcessor(QObject *parent = nullptr);
};

// The books library ("B").
class iBooksFileProcessor final : public LibraryFileProcessor
{
    Q_OBJECT

public:
    explicit iBooksFileProcessor(QObject *parent = nullptr);
};
