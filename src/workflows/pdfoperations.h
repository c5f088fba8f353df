#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class CompressionFilter;

// Operations that change a PDF file in place. They run synchronously, report nothing to the user
// (diagnostics are single log lines) and never throw. A file that is not a PDF, or one that qpdf
// can open only by repairing it, is left byte for byte as it was.

// Shrinks the file with ${APP_RESOURCES}/ReduceFileSize.qfilter when enabled and the name ends in
// ".pdf" (case-sensitive); keeps the result only when it is valid, has the same pages and is
// strictly smaller.
void compress_pdf(const QString &path, bool enabled);
// compress_pdf's work with the given filter, whatever the name; true when the file was replaced.
bool compress_pdf_with(const QString &path, const CompressionFilter &filter);

// The document's keywords: the information dictionary's /Keywords split at commas, trimmed,
// without empty entries; empty when there are none or the file cannot be opened.
QStringList pdf_keywords(const QString &path);
// Appends the keyword to the list and rewrites the file atomically. Keywords are stored joined with
// ", ", so a keyword that holds a comma reads back as two.
void add_pdf_keyword(const QString &path, const QString &keyword);
// The first keyword that begins with "D7E_r2id"; nothing when there is none or no readable document.
std::optional<QString> get_pdf_keyword(const QString &path);
// Removes the first marker keyword and its exact duplicates, rewrites the file (also when there was
// no marker) and returns the removed keyword, or nothing.
std::optional<QString> rem_pdf_keyword(const QString &path);

// The XMP packet with pdf:Keywords set to the keywords joined with ", " (removed when there are
// none) and an existing dc:subject bag holding them; the rest of the text is kept as it was.
// Nothing when the packet is not well-formed XML or has no rdf:RDF element to hold the keywords.
std::optional<QString> xmp_with_keywords(const QString &xmp, const QStringList &keywords);
