#pragma once

// PDFs whose pages carry a word each, written with QPdfWriter, and read back with the poppler
// tools (pdfinfo, pdftotext) as a user's viewer would.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace test_support {

// One page per text, each showing its text; true when written.
inline bool writeTextPdf(const QString &path, const QStringList &pages, const QString &title = QString())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A6));
    writer.setResolution(72);
    if (!title.isEmpty())
        writer.setTitle(title);
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(20, 60), pages.at(i));
    }
    return painter.end();
}

// A PDF cut off in its middle, as a crashed writer leaves it.
inline bool writeTruncatedPdf(const QString &path, const QStringList &pages)
{
    if (!writeTextPdf(path, pages))
        return false;
    QFile file(path);
    return file.resize(file.size() / 2);
}

inline QString runPoppler(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(tool, QString::fromLocal8Bit(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of each page, in page order, as pdftotext reads them.
inline QStringList pdfPageTexts(const QString &path)
{
    const QString text = runPoppler(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    QStringList pages = text.split(QChar(u'\f'));
    // pdftotext ends every page with a form feed, the last one too.
    if (!pages.isEmpty() && pages.constLast().trimmed().isEmpty())
        pages.removeLast();
    for (QString &page : pages)
        page = page.simplified();
    return pages;
}

// A field of pdfinfo's report ("Pages", "Title" …); empty when absent.
inline QString pdfInfoField(const QString &path, const QString &field)
{
    const QString report = runPoppler(QStringLiteral("pdfinfo"), {path});
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(report);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

} // namespace test_support
