// The page-feed server against nginx on loopback, measured in the same run.
//
//   cmake --build build --target bench_http && build/bench/bench_http [--duration SECONDS]
//
// Needs wrk, nginx and curl on PATH (Debian: wrk, nginx-light, curl). For a small file, a 10 MB
// file and the RSS feed of 1,000 files it runs wrk (1 thread, 32 kept-alive connections) against
// our server and against one nginx worker serving the same folder (for the feed, a static copy of
// our document), and reports requests per second and mean latency as ratios. For the RSS feed of
// 10,000 files one client asks again and again on one kept connection, once the feed is warm, and
// the median time of an answer is reported, ours and nginx's for the same document. Then it
// samples the resident memory of our server process while 20 curl clients download a 10 MB and a
// 1 GB file at once. At the end every goal is printed with its figure and whether it is met.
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

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// The figures taken from the text of one wrk run. Latency is kept in microseconds whatever unit
// wrk printed, so that two results can be divided by each other; errors stays 0 when wrk prints no
// line about them.
struct WrkResult
{
    double requestsPerSecond = 0;
    double latencyMicroseconds = 0;
    qint64 errors = 0;
};

// A port nobody listens on now.
quint16 freePort()
{
    QTcpServer probe;
    // With no port given the system picks a free one. The probe closes when it goes out of scope,
    // which releases the port for nginx to bind.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// True only when every byte was accepted. An existing file is truncated, and the destructor closes
// the file on return, so a server started afterwards reads it whole.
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

// wrk picks the unit to suit the number, so "1.25ms" arrives here as 1.25 and "ms" and becomes
// 1250.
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

// Runs wrk to its end and picks the figures out of its report. There is no result when wrk does
// not finish in time, exits with an error or prints a report without the rate or the latency.
std::optional<WrkResult> runWrk(const QString &url, int seconds)
{
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), {QStringLiteral("-t1"), QStringLiteral("-c32"),
                                      QStringLiteral("-d%1s").arg(seconds), QStringLiteral("-H"),
                                      QStringLiteral("Connection: keep-alive"), url});
    // The limit is the measuring time plus 30 seconds of slack: 35,000 ms for a run of 5 seconds.
    if (!wrk.waitForFinished(seconds * 1000 + 30000) || wrk.exitCode() != 0) {
        fprintf(stderr, "wrk failed for %s: %s\n", qPrintable(url), wrk.readAllStandardError().constData());
        return std::nullopt;
    }
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    WrkResult result;
    const QRegularExpressionMatch rps = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)")).match(out);
    // The first number after "Latency" is the average. In the list of units "ms" has to stand
    // before "m": the other way round, 1.25ms would match as 1.25 minutes and count as 75,000,000
    // µs.
    const QRegularExpressionMatch latency =
        QRegularExpression(QStringLiteral("Latency\\s+([0-9.]+)(us|ms|s|m)")).match(out);
    const QRegularExpressionMatch errors =
        QRegularExpression(QStringLiteral("Non-2xx or 3xx responses: (\\d+)")).match(out);
    // Only the rate and the latency are required. The line about non-2xx answers is missing from a
    // run without such answers, so its absence counts as 0 errors.
    if (!rps.hasMatch() || !latency.hasMatch()) {
        fprintf(stderr, "unexpected wrk output:\n%s\n", qPrintable(out));
        return std::nullopt;
    }
    result.requestsPerSecond = rps.captured(1).toDouble();
    result.latencyMicroseconds = toMicroseconds(latency.captured(1).toDouble(), latency.captured(2));
    result.errors = errors.hasMatch() ? errors.captured(1).toLongLong() : 0;
    return result;
}

// Resident memory as the kernel reports it, in KiB, or -1 when the process is gone or its status
// has no such line.
qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the whole text is read first and then split,
    // without relying on the size.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Peak resident memory of the process while the clients download the URL at once.
qint64 peakWhileDownloading(qint64 pid, const QString &url, int clients)
{
    // A QProcess cannot be copied or moved, so the vector holds pointers to them.
    std::vector<std::unique_ptr<QProcess>> curls;
    for (int i = 0; i < clients; ++i) {
        curls.push_back(std::make_unique<QProcess>());
        curls.back()->start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"),
                                                     QStringLiteral("/dev/null"), url});
    }
    qint64 peak = residentKiB(pid);
    bool running = true;
    // Each pass assumes that all clients are done until one is found running, then takes a sample.
    // The loop ends after the first pass that finds none.
    while (running) {
        running = false;
        for (const auto &curl : curls) {
            // No event loop runs here, so this call is what lets QProcess notice that curl has
            // ended. It also paces the sampling: with 20 running clients a pass takes about 20 ms.
            curl->waitForFinished(1);
            running = running || curl->state() != QProcess::NotRunning;
        }
        // A reading of -1, from a process that has gone, cannot lower the peak.
        peak = std::max(peak, residentKiB(pid));
    }
    for (const auto &curl : curls) {
        // A failed download is only reported; the peak seen so far is still returned.
        if (curl->exitCode() != 0)
            fprintf(stderr, "a download of %s failed\n", qPrintable(url));
    }
    return peak;
}

// The server alone, in its own process so that its memory is its own.
int serve(const QString &folder)
{
    // The server is given the address of the feed, so the feed is declared first and is destroyed
    // last.
    PageFeed feed(folder);
    HTTPServer server;
    server.setDelegate(&feed);
    server.listen();
    if (!server.isRunning())
        return 1;
    // startOurs() in the parent process waits for this line and reads the port from it. It is
    // printed only once the server is running, so the parent can connect at once.
    printf("PORT %d\n", int(server.port()));
    fflush(stdout);
    return QCoreApplication::exec();
}

// Tries up to 200 times. A refused connection fails at once and costs just the 20 ms pause, about
// 4 seconds in all; attempts that hang for their full 100 ms stretch this to about 24 seconds.
bool waitForPort(quint16 port)
{
    for (int i = 0; i < 200; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The median time of an answer to GET path on one kept connection, after a few to warm up; none
// when an answer does not come whole.
std::optional<double> medianLatencyMs(quint16 port, const QByteArray &path, int requests)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without this, the kernel could hold back a small request while earlier data is
    // unacknowledged, and that wait would be counted as the server's.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: keep-alive\r\n\r\n";
    std::vector<double> times;
    std::vector<char> buffer(1 << 20);
    constexpr int warmUp = 5;
    // The first 5 answers are fetched but not timed: 200 requests make 205 turns. A turn that
    // breaks off ends the whole loop and leaves times too short, which is how the failure is
    // noticed below.
    for (int i = 0; i < warmUp + requests; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // MSG_NOSIGNAL turns a connection closed by the server into an error here; otherwise
        // SIGPIPE would end the benchmark.
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            break;
        QByteArray head;
        // The number of body bytes still to come, or -1 as long as the header is incomplete.
        qint64 body = -1;
        while (body < 0) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            head.append(buffer.data(), n);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            const qsizetype at = head.indexOf("Content-Length: ");
            // Without a length in the header the end of the answer cannot be told on a kept
            // connection, so body stays -1 and the run ends.
            if (at < 0 || at > end)
                break;
            const qint64 length = head.mid(at + 16, head.indexOf("\r\n", at) - at - 16).toLongLong();
            // The first reads usually bring part of the body along. With 1,000 bytes received and
            // the blank line at 196, 800 of them are body; of a length of 5,000 that leaves 4,200.
            body = length - (head.size() - end - 4);
        }
        // Asks for no more than what is missing, and the clock stops only after the last byte, so
        // the time covers the whole document.
        while (body > 0) {
            const ssize_t n = ::recv(fd, buffer.data(), size_t(std::min<qint64>(body, qint64(buffer.size()))), 0);
            if (n <= 0)
                break;
            body -= n;
        }
        if (body != 0)
            break;
        if (i >= warmUp)
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ::close(fd);
    if (int(times.size()) != requests)
        return std::nullopt;
    std::sort(times.begin(), times.end());
    // For 200 times this is the element at index 100, the upper of the two middle ones.
    return times[times.size() / 2];
}

// A server of ours over the folder, in a process of its own; its port, or 0.
quint16 startOurs(QProcess &process, const QProcessEnvironment &environment, const QString &folder)
{
    process.setProcessEnvironment(environment);
    // The child's messages go straight to our standard error, while its standard output stays
    // readable for the port line.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), folder});
    if (!process.waitForReadyRead(10000))
        return 0;
    // From "PORT 40123" the part after the space is taken. Text that is no number gives 0, which
    // callers treat as a failed start.
    return quint16(QString::fromLatin1(process.readLine()).section(QLatin1Char(' '), 1).toUInt());
}

bool fetch(const QString &url, const QString &file)
{
    QProcess curl;
    // With -f curl exits with an error on an HTTP error status, so an error page is not taken for
    // the feed.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), file, url});
    return curl.waitForFinished(120000) && curl.exitCode() == 0;
}

// One row of the closing table. The texts are only for printing; met is decided from the unrounded
// numbers.
struct Goal
{
    QString what;
    QString figure;
    QString target;
    bool met = false;
};

// The two ratios read in opposite directions: for requests per second more than 1 means that we
// are faster, for latency less than 1 does.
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
    // Line buffering lets each row appear as soon as it is measured, even when the output goes to
    // a pipe or a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const QStringList arguments = app.arguments();
    // The child started by startOurs() branches off here, before any test data is created.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--serve"))
        return serve(arguments.at(2));
    int seconds = 5;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--duration")); at > 0 && at + 1 < arguments.size())
        seconds = std::max(1, arguments.at(at + 1).toInt());

    QTemporaryDir root;
    const QString pages = root.filePath(QStringLiteral("pages"));
    const QString many = root.filePath(QStringLiteral("many"));
    const QString large = root.filePath(QStringLiteral("large"));
    for (const QString &folder : {pages, many, large})
        QDir().mkpath(folder);
    // A temporary folder starts out open to its owner alone; others get the right to read and
    // enter it, so that a server process under another account can reach the pages.
    QFile::setPermissions(root.path(), QFile::permissions(root.path()) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    // 1,000 pages: a small one, a 10 MB one and 998 of a few kilobytes.
    writeFile(pages + QStringLiteral("/small.pdf"), QByteArray(4096, 's'));
    QByteArray ten(10 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < ten.size(); ++i)
        ten[i] = char(i * 131);
    writeFile(pages + QStringLiteral("/ten.bin"), ten);
    for (int i = 0; i < 998; ++i)
        writeFile(pages + QStringLiteral("/page %1.pdf").arg(i, 4, 10, QLatin1Char('0')), QByteArray(2048 + i, 'p'));
    // 10,000 pages of a few kilobytes for the large feed.
    for (int i = 0; i < 10000; ++i)
        writeFile(many + QStringLiteral("/page %1.pdf").arg(i, 5, 10, QLatin1Char('0')), QByteArray(2048 + i % 1000, 'm'));
    makeSparseFile(large + QStringLiteral("/huge.bin"), qint64(1) << 30);
    QFile::copy(pages + QStringLiteral("/ten.bin"), large + QStringLiteral("/ten.bin"));

    // Our server, in a child with settings of its own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess ours;
    const quint16 ourPort = startOurs(ours, environment, pages);
    if (ourPort == 0) {
        fprintf(stderr, "our server did not start\n");
        return 1;
    }
    const QString ourBase = QStringLiteral("http://127.0.0.1:%1").arg(ourPort);

    // The same feeds as static files for nginx.
    if (!fetch(ourBase + QStringLiteral("/feed.xml"), root.filePath(QStringLiteral("feed.xml")))) {
        fprintf(stderr, "the feed of 1,000 could not be fetched\n");
        return 1;
    }

    const quint16 nginxPort = freePort();
    const QString conf = root.filePath(QStringLiteral("nginx.conf"));
    // With daemon and master process off, the process started below is the server itself, so
    // killing it stops nginx. The high keepalive_requests keeps nginx from closing wrk's
    // connections in mid-run, and the temporary paths keep it out of system folders. Its root is
    // the whole temporary folder, so feeds saved there later are served without a reload.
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
    if (!waitForPort(nginxPort)) {
        fprintf(stderr, "nginx did not start\n");
        // Our own server is already running at this point and is ended before leaving.
        ours.kill();
        return 1;
    }
    const QString nginxBase = QStringLiteral("http://127.0.0.1:%1").arg(nginxPort);

    // The same content has different paths on the two servers: ours offers its folder under
    // /file/, nginx shows it as /pages/ below its root.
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
    // A case that could not be measured keeps 0, so its goal is printed as not met.
    double ratios[3] = {0, 0, 0};
    bool failed = false;
    for (int i = 0; i < 3; ++i) {
        const Case &c = cases[i];
        // The two servers are loaded one after the other, so they do not compete for the
        // processor.
        const std::optional<WrkResult> a = runWrk(ourBase + c.ourPath, seconds);
        const std::optional<WrkResult> b = runWrk(nginxBase + c.nginxPath, seconds);
        if (!a || !b) {
            failed = true;
            continue;
        }
        printRow(c.name, *a, *b);
        ratios[i] = a->requestsPerSecond / b->requestsPerSecond;
    }
    ours.kill();
    ours.waitForFinished();

    // The feed of 10,000, one client, warm: its own server, nginx with a static copy of the document.
    QProcess manyServer;
    const quint16 manyPort = startOurs(manyServer, environment, many);
    // Fetching the feed does two things: it stores the copy that the running nginx serves as
    // /many.xml, and it makes our server produce the feed once before the timing.
    if (manyPort == 0 || !fetch(QStringLiteral("http://127.0.0.1:%1/many.xml").arg(manyPort), root.filePath(QStringLiteral("many.xml")))) {
        fprintf(stderr, "the feed of 10,000 could not be fetched\n");
        return 1;
    }
    constexpr int latencyRequests = 200;
    const std::optional<double> ourLatency = medianLatencyMs(manyPort, "/many.xml", latencyRequests);
    const std::optional<double> nginxLatency = medianLatencyMs(nginxPort, "/many.xml", latencyRequests);
    manyServer.kill();
    manyServer.waitForFinished();
    nginx.kill();
    nginx.waitForFinished();
    if (ourLatency && nginxLatency)
        printf("%-18s %12s %12s %8s   %10.0f %10.0f %8.2f   (one client, median of %d)\n", "RSS of 10,000", "", "", "",
               *ourLatency * 1000, *nginxLatency * 1000, *ourLatency / *nginxLatency, latencyRequests);
    else
        failed = true;

    // Memory: a server of ours over large/.
    QProcess big;
    // A new process, so that memory used for the earlier feeds does not count.
    const quint16 bigPort = startOurs(big, environment, large);
    if (bigPort == 0)
        return 1;
    const QString bigBase = QStringLiteral("http://127.0.0.1:%1").arg(bigPort);
    const qint64 idle = residentKiB(big.processId());
    // Both downloads run against the same process, the smaller file first. A ratio near 1 between
    // the peaks means that memory does not grow with the size of the file.
    const qint64 peakTen = peakWhileDownloading(big.processId(), bigBase + QStringLiteral("/file/ten.bin"), 20);
    const qint64 peakHuge = peakWhileDownloading(big.processId(), bigBase + QStringLiteral("/file/huge.bin"), 20);
    big.kill();
    big.waitForFinished();

    printf("\nresident memory of our server: idle %lld KiB; peak with 20 clients: 10 MB file %lld KiB, "
           "1 GB file %lld KiB (ratio %.2f)\n",
           idle, peakTen, peakHuge, double(peakHuge) / double(peakTen));

    const auto ratio = [](double value) { return QStringLiteral("%1x nginx").arg(value, 0, 'f', 2); };
    // The first three goals compare with nginx; the last two have fixed limits. The memory limit
    // is compared in KiB, 40 * 1024 = 40,960, and a peak of 0 or -1 means no reading and does not
    // meet the goal.
    const Goal goals[] = {
        {QStringLiteral("small file (4 KB), req/s"), ratio(ratios[0]), QStringLiteral(">= 0.80x nginx"), ratios[0] >= 0.8},
        {QStringLiteral("10 MB file, req/s"), ratio(ratios[1]), QStringLiteral(">= 0.90x nginx"), ratios[1] >= 0.9},
        {QStringLiteral("RSS of 1,000, req/s"), ratio(ratios[2]), QStringLiteral(">= 0.30x nginx"), ratios[2] >= 0.3},
        {QStringLiteral("RSS of 10,000, one client"),
         ourLatency ? QStringLiteral("%1 ms (%2x nginx)").arg(*ourLatency, 0, 'f', 2).arg(*ourLatency / *nginxLatency, 0, 'f', 2)
                    : QStringLiteral("not measured"),
         QStringLiteral("<= 20 ms"), ourLatency && *ourLatency <= 20},
        {QStringLiteral("20 clients on 1 GB, resident"), QStringLiteral("%1 MB").arg(double(peakHuge) / 1024, 0, 'f', 1),
         QStringLiteral("< 40 MB"), peakHuge > 0 && peakHuge < 40 * 1024},
    };
    printf("\n%-30s %-26s %-16s %s\n", "goal", "measured", "target", "");
    for (const Goal &goal : goals)
        printf("%-30s %-26s %-16s %s\n", qPrintable(goal.what), qPrintable(goal.figure), qPrintable(goal.target),
               goal.met ? "met" : "NOT MET");
    // The exit status tells whether the speed measurements were completed, not whether the goals
    // were met: a missed goal still exits with 0.
    return failed ? 1 : 0;
}
