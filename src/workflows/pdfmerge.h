#pragma once

#include <QString>
#include <QStringList>

// Reading page counts and joining PDF files into one, with qpdf. A file qpdf can read only by
// repairing it counts as damaged, as it does for the other PDF operations. Synchronous, never
// throws; diagnostics are single log lines.

// The number of pages of the PDF file; -1 when it is not a PDF or is damaged.
int pdf_page_count(const QString &path);

struct PdfMergeResult
{
    // The output was written and holds the pages of every file not left out.
    bool written = false;
    // The inputs that were left out because they are damaged or hold no pages, in input order.
    QStringList leftOut;
    // Why nothing was written; empty when written.
    QString reason;
};

// Writes the pages of the inputs, in their order, into a new PDF at output (replacing a file
// there), titled by title when it is not empty. Damaged inputs are left out and named; nothing is
// written when no input is left.
PdfMergeResult merge_pdfs(const QStringList &inputs, const QString &output, const QString &title = QString());
