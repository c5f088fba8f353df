// The page-feed server against nginx on loopback, measured in the same run.
//
//   cmake --build build --target bench_http && build/bench/bench_http [--duration SECONDS]
//
// Needs wrk, nginx and curl on PATH (Debian: wrk, nginx-light, curl). For a small file, a 10 MB
// file and the RSS feed of 1,000 files it runs wrk (1 thread, 32 kept-alive connections) against
// our server and against one nginx worker serving the same folder (for the feed, a static copy of
// our document), and reports requests per second and mean latency as ratios. Then it samples the
// resident memory of our server process while 20 curl clients download a 10 MB and a 1 GB file at
// once. Goals: at least half of nginx's throughput for the small file; memory that does not grow
// with the file size.
#include "net/httpserver.h"
#include "net/pagefeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <cstdio>
#include <optional>

namespace {

// The defaults are zero, so a field that wrk printed nothing for reads as none. Latency is in
// microseconds whatever unit wrk chose, which lets two results be divided directly.
struct WrkResult
{
    double requestsPerSecond = 0;
    double latencyMicroseconds = 0;
    qint64 errors = 0;
};

// A port nobody listens on now.
quint16 freePort()
{
    // With no port given, listen() lets the system pick a free one. The probe closes on return and
    // nothing reserves the port afterwards, so hand it to the server straight away.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file of that size without writing it (sparse), so the 1 GB download costs no disk.
bool makeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// wrk scales its latency to a readable unit; this undoes that, so 1.25 with "ms" becomes 1250. The
// pattern in runWrk lets four units through, which is why the last line can take what remains as
// minutes.
double toMicroseconds(double value, const QString &unit)
{
    if (unit == QLatin1String("us"))
        return value;
    if (unit == QLatin1String("ms"))
        return value * 1000;
    if (unit == QLatin1String("s"))
        return value * 1e6;
    return value * 60e6; // "m"
}

std::optional<WrkResult> runWrk(const QString &url, int seconds)
{
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t1"), QStringLiteral("-c32"),
                                      QStringLiteral("-d%1s").arg(seconds), QStringLiteral("-H"),
                                      QStringLiteral("Connection: keep-alive"), url});
    // The wait is the measuring time plus 30 seconds, 35 seconds for a 5-second run, so only a
    // stuck wrk hits the limit. A wrk that cannot be started also ends up here.
    if (!wrk.waitForFinished(seconds * 1000 + 30000) || wrk.exitCode() != 0) {
        fprintf(stderr, "wrk failed for %s: %s\n", qPrintable(url), wrk.readAllStandardError().constData());
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    WrkResult result;
    const QRegularExpressionMatch rps = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    // The first figure after "Latency" is the average column. "ms" has to stand before "m" in the
    // alternation, or 1.20ms would be read as 1.20 minutes.
    const QRegularExpressionMatch latency =
        QRegularExpression(QStringLiteral("Latency\\s+([0-9.]+)(us|ms|s|m)")).match(out);
    // wrk prints this line only when there were such answers. Its absence therefore means zero,
    // and the check below does not ask for it.
    const QRegularExpressionMatch errors =
        QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).match(out);
    if (!rps.hasMatch() || !latency.hasMatch()) {
        fprintf(stderr, "unexpected wrk output:\n%s\n", qPrintable(out));
        return std::nullopt;
    }
    result.requestsPerSecond = rps.captured(1).toDouble();
    result.latencyMicroseconds = toMicroseconds(latency.captured(1).toDouble(), latency.captured(2));
    result.errors = errors.hasMatch() ? errors.captured(1).toLongLong() : 0;
    return result;
}

// Reads the VmRSS line of /proc: "VmRSS:   20480 kB" loses its 6-character label and the spaces,
// and the first word gives 20480. A process that is gone yields -1, which can never win against a
// real sample in std::max.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Peak resident memory of the process while the clients download the URL at once.
qint64 peakWhileDownloading(qint64 pid, const QString &url, int clients)
{
    // A QProcess can be neither copied nor moved, so the vector holds pointers. All clients are
    // started before the first wait, which makes their downloads overlap.
    std::vector<std::unique_ptr<QProcess>> curls;
    for (int i = 0; i < clients; ++i) {
        curls.push_back(std::make_unique<QProcess>());
        curls.back()->start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                     QStringLiteral("/dev/null"), url});
    }
    qint64 peak = residentKiB(pid);
    bool running = true;
    while (running) {
        running = false;
        for (const auto &curl : curls) {
            // No event loop runs here, so this call is what lets QProcess notice that curl has
            // ended. It also paces the sampling: with 20 running clients one round takes about 20
            // ms. It stands before the test of "running" so that every client is served in every
            // round.
            curl->waitForFinished(1);
            running = running || curl->state() != QProcess::NotRunning;
        }
        peak = std::max(peak, residentKiB(pid));
    }
    for (const auto &curl : curls) {
        if (curl->exitCode() != 0)
            fprintf(stderr, "a download of %s failed\n", qPrintable(url));
    }
    return peak;
}

// The server alone, in its own process so that its memory is its own.
int serve(const QString &folder)
{
    // The feed is declared before the server that keeps a pointer to it, so it is destroyed after
    // it. The delegate is set before listen() so that the first request already finds it. The PORT
    // line is the signal the parent waits for, so it is printed only once the port is known, and
    // flushed before the event loop starts.
    PageFeed feed(folder);
    HTTPServer server;
    server.setDelegate(&feed);
    server.listen();
    if (!server.isRunning())
        return 1;
    printf("PORT %d\n", int(server.port()));
    fflush(stdout);
    return QCoreApplication::exec();
}

bool waitForPort(quint16 port)
{
    // A refused connection fails at once, so 200 tries with 20 ms between them last about 4
    // seconds; if each try ran into its 100 ms limit it would be 24 seconds.
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Both ratios are ours divided by nginx, so they read in opposite ways: 30000 against 50000
// requests gives 0.60, which is slower, while 900 µs against 600 µs gives 1.50, which is also
// slower. Error answers on either side mark the row, as its figures then do not describe the file
// being served.
void printRow(const char *name, const WrkResult &ours, const WrkResult &nginx)
{
    printf("%-18s %12.0f %12.0f %8.2f   %10.0f %10.0f %8.2f%s\n", name, ours.requestsPerSecond,
           nginx.requestsPerSecond, ours.requestsPerSecond / nginx.requestsPerSecond, ours.latencyMicroseconds,
           nginx.latencyMicroseconds, ours.latencyMicroseconds / nginx.latencyMicroseconds,
           ours.errors || nginx.errors ? "   (non-2xx answers!)" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Line buffering makes each row appear as soon as it is finished, also when the output goes
    // into a pipe.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    // The benchmark starts its own executable again as the server. This test comes before any
    // setup, so the child neither builds test files nor starts children of its own.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--serve"))
        return serve(arguments.at(2));
    int seconds = 5;
    // The value must follow the option; otherwise 5 seconds stay. Text that is no number converts
    // to 0 and is raised to 1 second.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--duration")); at > 0 && at + 1 < arguments.size())
        seconds = std::max(1, arguments.at(at + 1).toInt());

    // Declared before the processes that use it, so on every return they are destroyed first and
    // the folder is removed after them.
    QTemporaryDir root;
    const QString pages = root.filePath(QStringLiteral("pages"));
    const QString large = root.filePath(QStringLiteral("large"));
    QDir().mkpath(pages);
    QDir().mkpath(large);
    // QTemporaryDir creates a folder only its owner can enter. This opens it to other accounts, in
    // case nginx reads the files under one.
    QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    // 1,000 pages: a small one, a 10 MB one and 998 of a few kilobytes.
    writeFile(pages + QStringLiteral("/small.pdf"), QByteArray(4096, 's'));
    QByteArray ten(10 * 1024 * 1024, '\0');
    // 131 is odd, so the bytes run through all 256 values before they repeat: 0, 131, 6 (262 -
    // 256) and so on.
    for (qsizetype i = 0; i < ten.size(); ++i)
        ten[i] = char(i * 131);
    writeFile(pages + QStringLiteral("/ten.bin"), ten);
    for (int i = 0; i < 998; ++i)
        writeFile(pages + QStringLiteral("/page %1.pdf").arg(i, 4, 10, QLatin1Char('0')), QByteArray(2048 + i, 'p'));
    makeSparseFile(large + QStringLiteral("/huge.bin"), qint64(1) << 30);
    QFile::copy(pages + QStringLiteral("/ten.bin"), large + QStringLiteral("/ten.bin"));

    // Our server, in a child with settings of its own.
    QProcess ours;
    // The settings folder lies inside the temporary one, so the server neither reads nor changes
    // the settings of the user who runs the benchmark.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ours.setProcessEnvironment(environment);
    // Errors go straight to the terminal, while standard output stays readable here for the PORT
    // line.
    ours.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ours.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), pages});
    if (!ours.waitForReadyRead(10000)) {
        fprintf(stderr, "our server did not start\n");
        return 1;
    }
    // From "PORT 40123" the section after the first space is taken, giving 40123.
    const quint16 ourPort = quint16(QString::fromLatin1(ours.readLine()).section(QLatin1Char(' '), 1).toUInt());
    const QString ourBase = QStringLiteral("http://127.0.0.1:%1").arg(ourPort);

    // The same feed as a static file for nginx.
    QProcess fetch;
    // Our server has to be up for this. The feed is saved in the folder that is nginx's root, next
    // to pages/, so nginx offers it as /feed.xml.
    fetch.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), root.filePath(QStringLiteral("feed.xml")),
                                         ourBase + QStringLiteral("/feed.xml")});
    fetch.waitForFinished(60000);

    const quint16 nginxPort = freePort();
    const QString conf = root.filePath(QStringLiteral("nginx.conf"));
    // Without a master process or daemon mode nginx is a single process, and killing it leaves no
    // worker behind. The temporary paths point into our folder so that no root rights are needed,
    // and the high keepalive_requests stops nginx from closing wrk's connections during a run. The
    // first arg() fills %1 and %2 together, the second the remaining %3. The user directive counts
    // only for root, so it is left out otherwise.
    writeFile(conf, QStringLiteral("%1worker_processes 1;\ndaemon off;\nmaster_process off;\npid %2/nginx.pid;\n"
                                   "error_log %2/nginx-error.log;\nevents { worker_connections 1024; }\n"
                                   "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 1000000;\n"
                                   "  types { application/pdf pdf; application/rss+xml xml; }\n"
                                   "  default_type application/octet-stream;\n"
                                   "  client_body_temp_path %2/body;\n  proxy_temp_path %2/proxy;\n"
                                   "  fastcgi_temp_path %2/fastcgi;\n  uwsgi_temp_path %2/uwsgi;\n  scgi_temp_path %2/scgi;\n"
                                   "  server { listen 127.0.0.1:%3; root %2; }\n}\n")
                    .arg(::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), root.path())
                    .arg(nginxPort)
                    .toUtf8());
    QProcess nginx;
    nginx.setProcessChannelMode(QProcess::ForwardedChannels);
    nginx.start(QStringLiteral("nginx"), {QStringLiteral("-p"), root.path(), QStringLiteral("-c"), conf});
    // nginx does not report on standard output that it is ready, so its port is tried instead.
    if (!waitForPort(nginxPort)) {
        fprintf(stderr, "nginx did not start\n");
        ours.kill();
        return 1;
    }
    const QString nginxBase = QStringLiteral("http://127.0.0.1:%1").arg(nginxPort);

    struct Case
    {
        const char *name;
        QString ourPath;
        QString nginxPath;
    };
    const Case cases[] = {
        {"small file (4 KB)", QStringLiteral("/file/small.pdf"), QStringLiteral("/pages/small.pdf")},
        {"10 MB file", QStringLiteral("/file/ten.bin"), QStringLiteral("/pages/ten.bin")},
        {"RSS of 1,000", QStringLiteral("/feed.xml"), QStringLiteral("/feed.xml")},
    };
    printf("%-18s %12s %12s %8s   %10s %10s %8s\n", "", "ours req/s", "nginx req/s", "ratio", "ours µs", "nginx µs",
           "ratio");
    double smallRatio = 0;
    bool failed = false;
    // The two servers are loaded one after the other, never at once, so they do not compete for
    // the processor. A case without both results is skipped and makes the exit code 1, but the
    // remaining cases still run.
    for (const Case &c : cases) {
        const std::optional<WrkResult> a = runWrk(ourBase + c.ourPath, seconds);
        const std::optional<WrkResult> b = runWrk(nginxBase + c.nginxPath, seconds);
        if (!a || !b) {
            failed = true;
            continue;
        }
        printRow(c.name, *a, *b);
        // Comparing addresses works because c is a reference into the array; a copy would never
        // match.
        if (&c == &cases[0])
            smallRatio = a->requestsPerSecond / b->requestsPerSecond;
    }
    nginx.kill();
    nginx.waitForFinished();

    // Memory: the server process serving large/ (restarted over that folder).
    ours.kill();
    // A fresh process is measured, so memory left over from the throughput runs does not count.
    ours.waitForFinished();
    QProcess big;
    big.setProcessEnvironment(environment);
    big.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    big.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), large});
    if (!big.waitForReadyRead(10000))
        return 1;
    const quint16 bigPort = quint16(QString::fromLatin1(big.readLine()).section(QLatin1Char(' '), 1).toUInt());
    const QString bigBase = QStringLiteral("http://127.0.0.1:%1").arg(bigPort);
    const qint64 idle = residentKiB(big.processId());
    // Both downloads use the same process, small file first, so the second peak includes whatever
    // the first left resident. A ratio near 1 means memory does not follow the file size: 20000
    // KiB and then 21000 KiB gives 1.05.
    const qint64 peakTen = peakWhileDownloading(big.processId(), bigBase + QStringLiteral("/file/ten.bin"), 20);
    const qint64 peakHuge = peakWhileDownloading(big.processId(), bigBase + QStringLiteral("/file/huge.bin"), 20);
    big.kill();
    big.waitForFinished();

    printf("\nresident memory of our server: idle %lld KiB; peak with 20 clients: 10 MB file %lld KiB, "
           "1 GB file %lld KiB (ratio %.2f)\n",
           idle, peakTen, peakHuge, double(peakHuge) / double(peakTen));
    // The goal is only reported. A ratio of 0.49 prints as below it and still exits with 0; only a
    // failed wrk run changes the exit code here.
    printf("small-file throughput ratio %.2f: %s\n", smallRatio, smallRatio >= 0.5 ? "goal met" : "below the goal of 0.5");
    return failed ? 1 : 0;
}
