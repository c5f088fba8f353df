#include "workflows/pdfmerge.h"

#include "foundation/log.h"
#include "foundation/pathnames.h"

#include <QFile>
#include <QTemporaryFile>

#include <qpdf/qpdf-c.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One qpdf handle that refuses to repair anything: an error or a warning marks it unhealthy.
class QpdfHandle
{
public:
    QpdfHandle() : m_qpdf(qpdf_init())
    {
        qpdf_silence_errors(m_qpdf);
        qpdf_set_suppress_warnings(m_qpdf, QPDF_TRUE);
        qpdf_set_attempt_recovery(m_qpdf, QPDF_FALSE);
    }
    ~QpdfHandle() { qpdf_cleanup(&m_qpdf); }
    QpdfHandle(const QpdfHandle &) = delete;
    QpdfHandle &operator=(const QpdfHandle &) = delete;

    qpdf_data get() const { return m_qpdf; }

    bool open(const QString &path)
    {
        m_path = QFile::encodeName(path);
        qpdf_read(m_qpdf, m_path.constData(), nullptr);
        return healthy();
    }

    bool healthy()
    {
        if (!m_reason.isEmpty())
            return false;
        if (qpdf_has_error(m_qpdf))
            m_reason = describe(qpdf_get_error(m_qpdf));
        else if (qpdf_more_warnings(m_qpdf))
            m_reason = describe(qpdf_next_warning(m_qpdf));
        return m_reason.isEmpty();
    }
    QString reason() const { return m_reason; }

private:
    QString describe(qpdf_error error)
    {
        const char *text = qpdf_get_error_full_text(m_qpdf, error);
        return text && *text ? QString::fromUtf8(text) : QStringLiteral("damaged");
    }

    qpdf_data m_qpdf;
    QByteArray m_path; // qpdf keeps the name it reads from
    QString m_reason;
};

// Appends every page of the source to the target; false when either side fails on the way.
bool appendPages(QpdfHandle &target, QpdfHandle &source)
{
    const int pages = qpdf_get_num_pages(source.get());
    if (pages <= 0 || !source.healthy())
        return false;
    for (int page = 0; page < pages; ++page) {
        qpdf_add_page(target.get(), source.get(), qpdf_get_page_n(source.get(), size_t(page)), QPDF_FALSE);
        if (!source.healthy() || !target.healthy())
            return false;
    }
    return true;
}

// Whether the file can be joined: it opens without repair, has pages, and every object its pages
// use can be read (copying them into a scratch document reads them all).
bool joinable(const QString &path, QString &reason)
{
    QpdfHandle source;
    if (!source.open(path)) {
        reason = source.reason();
        return false;
    }
    QpdfHandle scratch;
    qpdf_empty_pdf(scratch.get());
    if (!appendPages(scratch, source)) {
        reason = !source.reason().isEmpty() ? source.reason()
            : !scratch.reason().isEmpty()   ? scratch.reason()
                                            : QStringLiteral("no pages");
        return false;
    }
    return true;
}

void setTitle(QpdfHandle &document, const QString &title)
{
    qpdf_data qpdf = document.get();
    const qpdf_oh info = qpdf_oh_new_dictionary(qpdf);
    qpdf_oh_replace_key(qpdf, info, "/Title", qpdf_oh_new_unicode_string(qpdf, title.toUtf8().constData()));
    qpdf_oh_replace_key(qpdf, qpdf_get_trailer(qpdf), "/Info", qpdf_make_indirect_object(qpdf, info));
}

} // namespace

int pdf_page_count(const QString &path)
{
    QpdfHandle document;
    if (!document.open(path))
        return -1;
    const int pages = qpdf_get_num_pages(document.get());
    return document.healthy() ? pages : -1;
}

PdfMergeResult merge_pdfs(const QStringList &inputs, const QString &output, const QString &title)
{
    PdfMergeResult result;
    QStringList usable;
    for (const QString &input : inputs) {
        QString reason;
        if (joinable(input, reason)) {
            usable << input;
        } else {
            log_line(QStringLiteral("left out of the joined PDF: %1 (%2)").arg(input, reason));
            result.leftOut << input;
        }
    }
    if (usable.isEmpty()) {
        result.reason = QStringLiteral("no readable document to join");
        return result;
    }

    QpdfHandle joined;
    qpdf_empty_pdf(joined.get());
    // The sources must stay open until the joined document is written: it refers to their objects.
    std::vector<std::unique_ptr<QpdfHandle>> sources;
    for (const QString &input : std::as_const(usable)) {
        auto source = std::make_unique<QpdfHandle>();
        if (!source->open(input) || !appendPages(joined, *source)) {
            result.reason = QStringLiteral("%1 could not be joined: %2").arg(input, source->reason() + joined.reason());
            return result;
        }
        sources.push_back(std::move(source));
    }
    if (!title.isEmpty())
        setTitle(joined, title);

    // Written beside the output and renamed into place, so that no half-written file takes its name.
    QTemporaryFile side(path_dirname(output) + QStringLiteral("/.tolvaran-join-XXXXXX"));
    if (!side.open()) {
        result.reason = QStringLiteral("unable to write %1: %2").arg(output, side.errorString());
        return result;
    }
    const QByteArray sidePath = QFile::encodeName(side.fileName());
    qpdf_init_write(joined.get(), sidePath.constData());
    qpdf_write(joined.get());
    if (!joined.healthy()) {
        result.reason = QStringLiteral("unable to write %1: %2").arg(output, joined.reason());
        return result;
    }
    if (std::rename(sidePath.constData(), QFile::encodeName(output).constData()) != 0) {
        result.reason = QStringLiteral("unable to write %1: %2").arg(output, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    side.setAutoRemove(false);
    result.written = true;
    return result;
}
