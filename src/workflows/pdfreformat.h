#pragma once

#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QVariantMap>

#include <optional>

// How a document is laid out again: every page goes onto a sheet of this paper, either scaled to
// fit (keeping its proportions, centred) or at its natural size, centred and cut at the edges.
struct PageSettings
{
    QPageSize paper;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    bool fitToPage = true;
};

// Settings from a script's record: "paper" (a paper key or name such as "A4", "Letter", "A5",
// "Legal"; case does not matter), "orientation" ("portrait" or "landscape") and "fit_to_page".
// Missing or unknown values take the defaults: the locale's paper, portrait, fit; unknown ones
// are logged.
PageSettings pageSettingsFrom(const QVariantMap &values);

// The paper of the default locale: Letter where US measures are used, A4 elsewhere.
QPageSize localePaper();
// The paper a key or name stands for ("A4", "letter", "A4 (210 x 297 mm)"; case does not matter).
std::optional<QPageSize> paperNamed(const QString &text);

// Lays every page of the PDF file onto the settings' paper as an image of at most 300 dpi and
// writes the result into the private temporary folder under the document's file name (with a
// number added when that name is taken there, the source included); the document's title is
// kept. The new file's path, or nothing for a missing, unreadable, encrypted or non-PDF file.
std::optional<QString> reprintPDFFile(const QString &pdfPath, const PageSettings &settings);
