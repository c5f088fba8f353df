// Printing latency: N documents (20) printed one after another with `lp` to the Tolvaran queue of a
// private cupsd, and in the same run to a cups-pdf queue of the same cupsd, as the baseline. For
// each document the time from starting `lp` to the file on disk: for Tolvaran the job in the spool
// (the backend's work) and the delivered file on the Desktop of a running headless tolvaran (the
// whole path); for cups-pdf its PDF in its output folder. Reports the medians, the ratio and the
// difference to cups-pdf; the goal is at most 150 ms more than cups-pdf for the spool file.
//
// Needs root (CUPS runs both backends as root), cups, cups-client, cups-filters and
// printer-driver-cups-pdf. cups-pdf reads its settings only from /etc/cups: the benchmark writes a
// per-queue file /etc/cups/cups-pdf-<queue>.conf (for the device URI cups-pdf:/<queue>), pointing
// every path cups-pdf uses into a temporary folder, and removes it at the end; /etc/cups/cups-pdf.conf
// is never touched.
//
// Usage: cmake --build build --target bench_print && sudo build/bench/bench_print [--documents N]

#include "e2efixture.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr int kTimeoutMs = 120000;
const QString tolvaranQueue = QStringLiteral("Print_to_Tolvaran");

bool writePdf(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    for (int page = 1; page <= 3; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QRect(300, 300, 6000, 500), QStringLiteral("Benchmark page %1").arg(page));
        painter.fillRect(QRect(300, 1000, 5000, 3000), QColor(40 * page, 120, 200));
    }
    return painter.end();
}

// True when the file holds a whole PDF: it ends with its end-of-file marker.
bool completePdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16 || !file.seek(file.size() - 16))
        return false;
    return file.read(16).contains("%%EOF");
}

// Files that appear, complete, in the folders watched: renamed or linked into place, or closed
// after writing.
class Arrivals
{
public:
    Arrivals() : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) { }
    ~Arrivals()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Arrivals(const Arrivals &) = delete;
    Arrivals &operator=(const Arrivals &) = delete;

    bool watch(const QString &folder)
    {
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE);
        if (wd < 0)
            return false;
        m_folders[wd] = folder;
        return true;
    }

    // Waits for the file of that folder whose name the test accepts; false when time runs out.
    bool waitFor(const QString &folder, const std::function<bool(const QString &)> &accept, const QElapsedTimer &clock,
                 double *seconds)
    {
        while (clock.elapsed() < kTimeoutMs) {
            for (auto it = m_seen.begin(); it != m_seen.end(); ++it) {
                if (it->folder == folder && accept(it->name)) {
                    *seconds = double(it->nanoseconds) / 1e9;
                    m_seen.erase(it);
                    return true;
                }
            }
            struct pollfd ready = {m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0)
                readEvents(clock);
        }
        return false;
    }

    void forget() { m_seen.clear(); }

private:
    struct Seen {
        QString folder;
        QString name;
        qint64 nanoseconds;
    };

    void readEvents(const QElapsedTimer &clock)
    {
        alignas(struct inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return;
            const qint64 now = clock.nsecsElapsed();
            for (ssize_t offset = 0; offset < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
                // A file created by name is only there once it is closed, unless it was linked
                // into place whole.
                const QString folder = m_folders.value(event->wd);
                const QString name = event->len > 0 ? QFile::decodeName(event->name) : QString();
                if (!name.isEmpty()
                    && (!(event->mask & IN_CREATE) || completePdf(folder + QLatin1Char('/') + name)))
                    m_seen.push_back({folder, name, now});
                offset += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
    }

    int m_fd;
    QMap<int, QString> m_folders;
    std::vector<Seen> m_seen;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The per-queue settings file of cups-pdf, removed when it goes.
class CupsPdfSettings
{
public:
    CupsPdfSettings(const QString &queue, const QString &folder)
        : m_path(QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(queue))
    {
        QDir(folder).mkpath(QStringLiteral("out"));
        QDir(folder).mkpath(QStringLiteral("spool"));
        QDir(folder).mkpath(QStringLiteral("log"));
        QFile file(m_path);
        if (file.exists() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        file.write(QStringLiteral("Out %1/out\nAnonDirName %1/out\nSpool %1/spool\nLog %1/log\nLabel 1\nGrp root\n")
                       .arg(folder)
                       .toUtf8());
        m_written = file.error() == QFile::NoError;
    }
    ~CupsPdfSettings()
    {
        if (m_written)
            QFile::remove(m_path);
    }
    CupsPdfSettings(const CupsPdfSettings &) = delete;
    CupsPdfSettings &operator=(const CupsPdfSettings &) = delete;

    bool written() const { return m_written; }
    QString path() const { return m_path; }

private:
    QString m_path;
    bool m_written = false;
};

int fail(const QString &why)
{
    std::fprintf(stderr, "bench_print: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption documentsOption(QStringLiteral("documents"), QStringLiteral("Documents to print to each queue."),
                                             QStringLiteral("N"), QStringLiteral("20"));
    parser.addOption(documentsOption);
    parser.process(application);
    const int documents = std::max(1, parser.value(documentsOption).toInt());

    if (const QString why = PrivateCups::cannotRun(); !why.isEmpty())
        return fail(why);
    if (!QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
        return fail(QStringLiteral("cups-pdf is not installed (package printer-driver-cups-pdf)"));

    QTemporaryDir scratch;
    const QString pdf = scratch.filePath(QStringLiteral("document.pdf"));
    if (!scratch.isValid() || !writePdf(pdf))
        return fail(QStringLiteral("cannot write the document"));
    // cups-pdf runs as root and as lp; its folders must be reachable.
    QFile::setPermissions(scratch.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const QString cupsPdfQueue = QStringLiteral("tolvaranbench%1").arg(::getpid());
    const CupsPdfSettings settings(cupsPdfQueue, scratch.filePath(QStringLiteral("cups-pdf")));
    if (!settings.written())
        return fail(QStringLiteral("cannot write %1").arg(settings.path()));

    E2EWorld world;
    if (!world.startBus())
        return fail(world.error());
    PrivateCups cups;
    if (!cups.addBackend(QStringLiteral("tolvaran"), QStringLiteral(TOLVARAN_BACKEND)))
        return fail(QStringLiteral("cannot install the backend"));
    if (!cups.start({{QStringLiteral("TOLVARAN_SHARED_DIR"), world.sharedDir()},
                     {QStringLiteral("TOLVARAN_SESSION_BUS_ADDRESS"), world.busAddress()}}))
        return fail(cups.error());
    if (!cups.addQueue(tolvaranQueue, QStringLiteral("tolvaran:/"), QStringLiteral(TOLVARAN_PPD))
        || !cups.addQueue(cupsPdfQueue, QStringLiteral("cups-pdf:/") + cupsPdfQueue,
                          QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd")))
        return fail(cups.error());
    if (!world.startInstance())
        return fail(QStringLiteral("tolvaran did not start"));

    const QString cupsPdfOut = scratch.filePath(QStringLiteral("cups-pdf/out"));
    Arrivals arrivals;
    if (!arrivals.watch(world.spoolDir()) || !arrivals.watch(world.desktopDir()) || !arrivals.watch(cupsPdfOut))
        return fail(QStringLiteral("cannot watch the folders"));

    std::vector<double> spool;
    std::vector<double> delivered;
    std::vector<double> cupsPdf;
    // The first document of each warms caches and starts what starts once; it is not counted.
    for (int i = 0; i <= documents; ++i) {
        const QString title = QStringLiteral("bench-%1").arg(i);
        arrivals.forget();
        QElapsedTimer clock;
        clock.start();
        if (cups.print(tolvaranQueue, pdf, {QStringLiteral("-t"), title, QStringLiteral("-o"),
                                            QStringLiteral("tolvaran-destination=copy_to_desktop")}) == 0)
            return fail(QStringLiteral("lp refused a job for %1").arg(tolvaranQueue));
        double inSpool = 0;
        double onDesktop = 0;
        if (!arrivals.waitFor(world.spoolDir(), [&](const QString &name) { return name == QStringLiteral("root-D3F2UG-%1.pdf").arg(title); }, clock, &inSpool)
            || !arrivals.waitFor(world.desktopDir(), [&](const QString &name) { return name == title + QStringLiteral(".pdf"); }, clock, &onDesktop))
            return fail(QStringLiteral("document %1 did not arrive through Tolvaran").arg(i));

        arrivals.forget();
        clock.restart();
        if (cups.print(cupsPdfQueue, pdf, {QStringLiteral("-t"), title}) == 0)
            return fail(QStringLiteral("lp refused a job for cups-pdf"));
        double baseline = 0;
        if (!arrivals.waitFor(cupsPdfOut, [&](const QString &name) {
                return name.endsWith(QStringLiteral(".pdf")) && completePdf(cupsPdfOut + QLatin1Char('/') + name);
            }, clock, &baseline))
            return fail(QStringLiteral("document %1 did not arrive through cups-pdf (see %2)").arg(i).arg(cups.errorLog()));
        if (i == 0)
            continue;
        spool.push_back(inSpool);
        delivered.push_back(onDesktop);
        cupsPdf.push_back(baseline);
    }

    const double ours = median(spool);
    const double whole = median(delivered);
    const double base = median(cupsPdf);
    std::printf("documents per queue:            %d (after one warm-up each)\n", documents);
    std::printf("cups-pdf, lp to PDF on disk:    %8.1f ms (median)\n", base * 1000);
    std::printf("Tolvaran, lp to job in spool:   %8.1f ms (median)  ratio %.2f  difference %+.1f ms\n", ours * 1000,
                base > 0 ? ours / base : 0.0, (ours - base) * 1000);
    std::printf("Tolvaran, lp to delivered file: %8.1f ms (median)  ratio %.2f  difference %+.1f ms\n", whole * 1000,
                base > 0 ? whole / base : 0.0, (whole - base) * 1000);
    std::printf("goal (spool at most 150 ms more than cups-pdf): %s\n", ours - base <= 0.150 ? "met" : "NOT met");
    // The scan waits 0.1 s after the trigger by design: what the program adds besides that wait.
    constexpr double scanDelaySeconds = 0.1;
    std::printf("goal (delivered file at most as late as cups-pdf's PDF): %s; without the 0.1 s scan delay %.1f ms, ratio %.2f\n",
                whole <= base ? "met" : "NOT met", (whole - scanDelaySeconds) * 1000,
                base > 0 ? (whole - scanDelaySeconds) / base : 0.0);
    return 0;
}
