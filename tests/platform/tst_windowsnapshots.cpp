/*
 * Checks the window lookup and the window capture against a real X server that this process
 * starts, and checks their answers without X in a second copy of the same program on Qt's
 * offscreen platform. main starts the server and sets the environment before the application
 * exists, so Qt and the test's own xcb connection both reach that server. An X11 test builds a
 * scene with create, writes the root window properties that a window manager would write, and
 * compares window numbers or pixels. The helpers end with a round trip to the server, so the scene
 * is complete before the tested function looks at it.
 */
#include "platform/windowsnapshots.h"

#include "support/imagepixels.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Handed to posix_spawn so that Xvfb inherits this process's environment.
extern char **environ;

namespace {

// The tests that place windows beyond the right edge compute from this width, so it has to be the
// size Xvfb is started with.
constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
// Written to _NET_WM_PID as plain numbers. The tests start no processes with these ids; the two
// only have to differ.
constexpr quint32 firstApplication = 4242;
constexpr quint32 secondApplication = 5353;
// Colours are 0xRRGGBB and go to the server unconverted as background pixels, which fits the
// 24-bit screen requested below.
constexpr quint32 red = 0xff0000;
constexpr quint32 green = 0x00ff00;
constexpr quint32 blue = 0x0000ff;

// Set in the copy of this test that checks the behaviour without an X server.
const char *const stayOffscreenVariable = "TOLVARAN_TEST_STAY_OFFSCREEN";

// A private X server for this process, on a display number it picks itself.
class PrivateXServer
{
public:
    PrivateXServer()
    {
        const QString program = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (program.isEmpty()) {
            m_reason = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        int channel[2];
        // Close-on-exec keeps both pipe ends out of Xvfb, apart from the duplicate made on
        // descriptor 3, the number given to -displayfd.
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            m_reason = "no pipe for Xvfb";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], 3);
        const QByteArray path = QFile::encodeName(program);
        const QByteArray size = QByteArray::number(screenWidth) + 'x' + QByteArray::number(screenHeight) + "x24";
        // argv points into these arrays, so the list must stay alive and unchanged until
        // posix_spawn has returned. The loop takes references for the same reason: copies would
        // leave dangling pointers.
        QList<QByteArray> arguments {path, "-displayfd", "3", "-screen", "0", size, "-nolisten", "tcp", "-noreset"};
        QList<char *> argv;
        for (QByteArray &argument : arguments)
            argv << argument.data();
        // posix_spawn finds the end of the arguments by this null pointer.
        argv << nullptr;
        const int spawned = posix_spawn(&m_pid, path.constData(), &actions, nullptr, argv.data(), environ);
        // The parent's write end is closed next. If it stayed open, read would never report end of
        // file when Xvfb exits early, and the loop below would sit out its whole timeout.
        posix_spawn_file_actions_destroy(&actions);
        ::close(channel[1]);
        // posix_spawn returns the error number instead of setting errno. After a failure the pid
        // is unspecified, so it goes back to -1 and the destructor leaves it alone.
        if (spawned != 0) {
            m_pid = -1;
            ::close(channel[0]);
            m_reason = "Xvfb did not start";
            return;
        }
        // Xvfb writes the display number once it accepts connections.
        QByteArray number;
        pollfd ready {channel[0], POLLIN, 0};
        // The number can arrive in pieces, such as "9" and then "9\n", so reading goes on until
        // the newline. Each wait lasts up to 30 seconds; a timeout, a poll error or end of file
        // ends the loop with the number incomplete.
        while (!number.endsWith('\n') && ::poll(&ready, 1, 30000) > 0) {
            char chunk[16];
            const ssize_t got = ::read(channel[0], chunk, sizeof chunk);
            if (got <= 0)
                break;
            number.append(chunk, got);
        }
        ::close(channel[0]);
        // The process may still be running here. m_pid stays set, so the destructor stops it even
        // though display() is empty.
        if (!number.endsWith('\n')) {
            m_reason = "Xvfb gave no display number";
            return;
        }
        // "99\n" becomes ":99", the form that DISPLAY takes.
        m_display = ':' + number.trimmed();
    }

    ~PrivateXServer()
    {
        // The guard matters because kill with -1 would signal every process this user may signal.
        // The wait reaps the child and starts again when a signal interrupts it.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // A copy would signal and reap the same process a second time.
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // Empty means there is no usable server, and reason() then says why. The reasons are string
    // literals, so the pointer stays valid after this object is gone.
    QByteArray display() const { return m_display; }
    const char *reason() const { return m_reason; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
    const char *m_reason = "";
};

// The tests fill this by position, so the order of the fields is part of its use: {rect, green, 0,
// QByteArray(), true, false} is a green window with no pid, no name and no WM_STATE. A pid of 0 or
// an empty name leaves that property off the window altogether.
struct WindowLayout
{
    // Relative to the parent window, not to the screen.
    QRect geometry;
    quint32 background = blue;
    quint32 pid = firstApplication;
    QByteArray name = "window";
    bool mapped = true;
    bool client = true; // marked with WM_STATE, as a window manager marks its clients
};

} // namespace

// Each X11 test starts from an empty scene because cleanup removes the windows and root properties
// of the one before. A null connection means the program is not on xcb, and the X11 tests then
// skip.
class Test_windowsnapshots : public QObject
{
    Q_OBJECT

public:
    explicit Test_windowsnapshots(const char *skipReason)
        : m_skipReason(skipReason)
    {
    }

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void offscreenAnswersNothing();

    void noActiveWindowGivesNone();
    void activeApplicationsFrontWindow();
    void frontWindowSize_data();
    void frontWindowSize();
    void windowsThatDoNotCount_data();
    void windowsThatDoNotCount();
    void namesAreWaivedWhenNoWindowHasOne();
    void activeWindowInsideItsClient_data();
    void activeWindowInsideItsClient();
    void withoutAClientListTheRootsChildrenCount();
    void activeWindowGoneGivesNone();

    void screenshotOfAWindow();
    void screenshotOfAWindowPartlyOffScreen();
    void noScreenshot_data();
    void noScreenshot();

private:
    bool onX11() const { return m_connection != nullptr; }
    xcb_atom_t atom(const char *name);
    xcb_window_t create(const WindowLayout &layout, xcb_window_t parent = XCB_WINDOW_NONE);
    void setWindows(xcb_window_t window, const char *property, const QList<xcb_window_t> &windows);
    void setAtoms(xcb_window_t window, const char *property, const QList<const char *> &names);
    void setActive(xcb_window_t window) { setWindows(m_root, "_NET_ACTIVE_WINDOW", {window}); }
    // The last window in the list is the front one.
    void setStacking(const QList<xcb_window_t> &bottomToTop) { setWindows(m_root, "_NET_CLIENT_LIST_STACKING", bottomToTop); }
    // Waits until the server has carried out everything sent so far.
    void sync();

    // Not owned; the text must outlive the test object.
    const char *m_skipReason;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    // Top-level windows that cleanup has to destroy. A test that destroys one itself must also
    // take it out of this list.
    QList<xcb_window_t> m_windows;
};

// Opens a connection separate from Qt's. The null display name makes xcb read DISPLAY, which main
// has set by then. xcb_connect reports failure through an error state on the connection object,
// hence the second check.
void Test_windowsnapshots::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb"_L1)
        return;
    m_connection = xcb_connect(nullptr, nullptr);
    QVERIFY(m_connection && !xcb_connection_has_error(m_connection));
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

// Runs after each test, skipped ones included. The two properties sit on the root window and
// outlive the windows they name, so a leftover would change later tests that depend on a missing
// active window or client list.
void Test_windowsnapshots::cleanup()
{
    if (!onX11())
        return;
    for (const xcb_window_t window : std::as_const(m_windows))
        xcb_destroy_window(m_connection, window);
    m_windows.clear();
    xcb_delete_property(m_connection, m_root, atom("_NET_ACTIVE_WINDOW"));
    xcb_delete_property(m_connection, m_root, atom("_NET_CLIENT_LIST_STACKING"));
    sync();
}

void Test_windowsnapshots::cleanupTestCase()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

// Waits for the server on each call. The 0 asks it to create an unknown atom, so XCB_ATOM_NONE
// comes back only when the request fails. The reply belongs to the caller and is released with
// free.
xcb_atom_t Test_windowsnapshots::atom(const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Creates the window, sets its properties and maps it last, so it never appears half described.
// Without a parent it becomes a child of the root.
xcb_window_t Test_windowsnapshots::create(const WindowLayout &layout, xcb_window_t parent)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The array holds one value for each bit in the value mask, here just the background pixel.
    // The server paints that background itself, so no drawing code is needed.
    const quint32 values[] = {layout.background};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, parent ? parent : m_root, layout.geometry.x(),
                      layout.geometry.y(), layout.geometry.width(), layout.geometry.height(), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
    if (layout.pid)
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &layout.pid);
    // The format is 8 bits, so the length counts UTF-8 bytes, not characters.
    if (!layout.name.isEmpty())
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            layout.name.size(), layout.name.constData());
    if (layout.client) {
        // The second element is the icon window, of which there is none.
        const quint32 state[] = {1, XCB_WINDOW_NONE}; // NormalState
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("WM_STATE"), atom("WM_STATE"), 32, 2, state);
    }
    if (layout.mapped)
        xcb_map_window(m_connection, window);
    // Children are not recorded because they vanish with their parent; destroying them again would
    // be an error on a window that no longer exists.
    if (!parent)
        m_windows << window;
    sync();
    return window;
}

// Replaces the earlier list. Window numbers are 32 bits wide, so the list's memory matches the
// property format and is sent as it is.
void Test_windowsnapshots::setWindows(xcb_window_t window, const char *property, const QList<xcb_window_t> &windows)
{
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_WINDOW, 32,
                        windows.size(), windows.constData());
    sync();
}

void Test_windowsnapshots::setAtoms(xcb_window_t window, const char *property, const QList<const char *> &names)
{
    QList<xcb_atom_t> atoms;
    for (const char *name : names)
        atoms << atom(name);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32, atoms.size(),
                        atoms.constData());
    sync();
}

// The server handles the requests of one connection in order, so a reply to this small query
// proves that the earlier ones are done. Without it, the tested code could look before the scene
// exists, since requests on different connections have no fixed order.
void Test_windowsnapshots::sync()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

// On xcb the process starts itself again, limited to this one function. The copy runs on the
// offscreen platform, so it takes the second half and starts no further copy.
void Test_windowsnapshots::offscreenAnswersNothing()
{
    if (QGuiApplication::platformName() == "xcb"_L1) {
        // The same checks in a copy of this test that has no X server.
        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // This variable stops the copy's main from starting a server and from setting the platform
        // back to xcb.
        environment.insert(QString::fromLatin1(stayOffscreenVariable), u"1"_s);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.remove(u"DISPLAY"_s);
        copy.setProcessEnvironment(environment);
        // Lets the copy's own failure messages appear in this test's output.
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QCoreApplication::applicationFilePath(), {u"offscreenAnswersNothing"_s});
        QVERIFY(copy.waitForFinished(120000));
        // Checked before the exit code, which means nothing after a crash. qExec returns the
        // number of failed tests, so 0 means that the copy passed.
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        return;
    }
    // A window is really shown, so the -1 below cannot come merely from there being nothing open.
    QWindow window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(frontmost_window_id(), -1);
    QCOMPARE(take_window_screenshot(qint64(window.winId())), std::nullopt);
    QCOMPARE(take_window_screenshot(1), std::nullopt);
}

// The window is mapped, named, large enough and listed; only the active window is missing, and
// that alone must give -1.
void Test_windowsnapshots::noActiveWindowGivesNone()
{
    if (!onX11())
        QSKIP(m_skipReason);
    const xcb_window_t window = create({QRect(10, 10, 200, 150)});
    setStacking({window});
    QCOMPARE(frontmost_window_id(), -1);
}

void Test_windowsnapshots::activeApplicationsFrontWindow()
{
    if (!onX11())
        QSKIP(m_skipReason);
    const xcb_window_t firstBack = create({QRect(10, 10, 200, 150)});
    const xcb_window_t firstFront = create({QRect(20, 20, 200, 150)});
    const xcb_window_t other = create({QRect(30, 30, 200, 150), blue, secondApplication});
    // Bottom to top, the other application's window is in front of both windows of the first one.
    setStacking({firstBack, firstFront, other});

    // Another application's window in front does not matter, nor which of its own windows is active.
    setActive(firstBack);
    // The answer is the front window of the active application: with firstBack active it is
    // firstFront, neither the active window itself nor the topmost one.
    QCOMPARE(frontmost_window_id(), qint64(firstFront));
    setActive(other);
    QCOMPARE(frontmost_window_id(), qint64(other));
}

// Puts the limit between 35 and 36 pixels, and shows that one short side is enough to rule a
// window out.
void Test_windowsnapshots::frontWindowSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("counts");
    QTest::newRow("36 × 36") << QSize(36, 36) << true;
    QTest::newRow("35 wide") << QSize(35, 200) << false;
    QTest::newRow("35 high") << QSize(200, 35) << false;
}

void Test_windowsnapshots::frontWindowSize()
{
    QFETCH(QSize, size);
    QFETCH(bool, counts);
    if (!onX11())
        QSKIP(m_skipReason);
    const xcb_window_t back = create({QRect(10, 10, 200, 150)});
    const xcb_window_t front = create({QRect(QPoint(40, 40), size)});
    setStacking({back, front});
    setActive(front);
    // A front window that is too small is passed over even though it is the active one, and the
    // next window of the same application is taken.
    QCOMPARE(frontmost_window_id(), qint64(counts ? front : back));
}

// Each row spoils the front window in a single way; apart from that it would be the answer.
void Test_windowsnapshots::windowsThatDoNotCount_data()
{
    QTest::addColumn<QString>("spoiler");
    QTest::newRow("unmapped") << u"unmapped"_s;
    QTest::newRow("hidden") << u"hidden"_s;
    QTest::newRow("kept above") << u"above"_s;
    QTest::newRow("a dock") << u"dock"_s;
    QTest::newRow("without a name") << u"unnamed"_s;
}

void Test_windowsnapshots::windowsThatDoNotCount()
{
    QFETCH(QString, spoiler);
    if (!onX11())
        QSKIP(m_skipReason);
    const xcb_window_t back = create({QRect(10, 10, 200, 150)});
    WindowLayout layout {QRect(20, 20, 200, 150)};
    layout.mapped = spoiler != "unmapped"_L1;
    if (spoiler == "unnamed"_L1)
        layout.name.clear();
    // States and types are set after creation, before the lookup is made.
    const xcb_window_t front = create(layout);
    if (spoiler == "hidden"_L1)
        setAtoms(front, "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"});
    if (spoiler == "above"_L1)
        setAtoms(front, "_NET_WM_STATE", {"_NET_WM_STATE_ABOVE"});
    if (spoiler == "dock"_L1)
        setAtoms(front, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    setStacking({back, front});
    setActive(front);
    QCOMPARE(frontmost_window_id(), qint64(back));

    // With no other window of the application left, there is none.
    xcb_unmap_window(m_connection, back);
    sync();
    QCOMPARE(frontmost_window_id(), -1);
}

// The counterpart to the "without a name" row: when none of the windows has a name, the missing
// names no longer exclude them. The other application's window is on top, so the answer also shows
// that the application still matters.
void Test_windowsnapshots::namesAreWaivedWhenNoWindowHasOne()
{
    if (!onX11())
        QSKIP(m_skipReason);
    WindowLayout unnamed {QRect(10, 10, 200, 150)};
    unnamed.name.clear();
    const xcb_window_t back = create(unnamed);
    unnamed.geometry.translate(10, 10);
    const xcb_window_t front = create(unnamed);
    unnamed.pid = secondApplication;
    const xcb_window_t other = create(unnamed);
    setStacking({back, front, other});
    setActive(back);
    QCOMPARE(frontmost_window_id(), qint64(front));
}

void Test_windowsnapshots::activeWindowInsideItsClient_data()
{
    QTest::addColumn<bool>("activeIsFrame");
    QTest::newRow("a window inside the client") << false;
    QTest::newRow("the frame around the client") << true;
}

// Nests frame, client and inner window as a reparenting window manager would. Only the client has
// a pid, a name and WM_STATE, and only it is listed, so the lookup has to reach it from the frame
// above or from the window inside.
void Test_windowsnapshots::activeWindowInsideItsClient()
{
    QFETCH(bool, activeIsFrame);
    if (!onX11())
        QSKIP(m_skipReason);
    WindowLayout frameLayout {QRect(10, 10, 220, 180), green, 0, QByteArray(), true, false};
    const xcb_window_t frame = create(frameLayout);
    // Placed relative to the frame, so its corner is at (20, 40) on the screen.
    const xcb_window_t client = create({QRect(10, 30, 200, 150)}, frame);
    const xcb_window_t inside = create({QRect(5, 5, 50, 50), red, 0, QByteArray(), true, false}, client);
    setStacking({client});
    setActive(activeIsFrame ? frame : inside);
    QCOMPARE(frontmost_window_id(), qint64(client));
}

// Sets no stacking list, so the order comes from the window tree, where a new window starts on top
// of its siblings. The two windows created last lie above front but must not win: one is 20 × 20,
// the other belongs to another application.
void Test_windowsnapshots::withoutAClientListTheRootsChildrenCount()
{
    if (!onX11())
        QSKIP(m_skipReason);
    const xcb_window_t back = create({QRect(10, 10, 200, 150)});
    const xcb_window_t front = create({QRect(20, 20, 200, 150)});
    create({QRect(30, 30, 20, 20)});
    create({QRect(40, 40, 200, 150), blue, secondApplication});
    setActive(back);
    QCOMPARE(frontmost_window_id(), qint64(front));
}

// Destroying the window leaves both root properties naming a number that no longer exists.
void Test_windowsnapshots::activeWindowGoneGivesNone()
{
    if (!onX11())
        QSKIP(m_skipReason);
    const xcb_window_t window = create({QRect(10, 10, 200, 150)});
    setStacking({window});
    setActive(window);
    xcb_destroy_window(m_connection, window);
    m_windows.removeAll(window);
    sync();
    QCOMPARE(frontmost_window_id(), -1);
}

void Test_windowsnapshots::screenshotOfAWindow()
{
    if (!onX11())
        QSKIP(m_skipReason);
    const xcb_window_t window = create({QRect(100, 80, 64, 48), red});
    // The picture must include child windows. This one covers 256 of the 3072 pixels, which leaves
    // 2816 red ones.
    create({QRect(8, 8, 16, 16), green, 0}, window);
    const std::optional<QImage> image = take_window_screenshot(window);
    QVERIFY(image);
    QCOMPARE(image->size(), QSize(64, 48));
    // The mask drops the alpha byte, so a pixel 0xffff0000 matches red, which is 0xff0000.
    const auto count = [&image](QRect area, QRgb colour) {
        return test_support::countPixels(image->copy(area), [colour](QRgb pixel) { return (pixel & 0xffffff) == colour; });
    };
    QCOMPARE(count(image->rect(), red), 64 * 48 - 16 * 16);
    QCOMPARE(count(QRect(8, 8, 16, 16), green), 16 * 16);
}

void Test_windowsnapshots::screenshotOfAWindowPartlyOffScreen()
{
    if (!onX11())
        QSKIP(m_skipReason);
    // The left edge is at 610, so columns 610 to 639 are visible and the other 50 of the 80 lie
    // beyond the screen.
    const xcb_window_t window = create({QRect(screenWidth - 30, 10, 80, 40), red});
    const std::optional<QImage> image = take_window_screenshot(window);
    QVERIFY(image);
    // The picture keeps the window's full size instead of being cut to the visible part.
    QCOMPARE(image->size(), QSize(80, 40));
    QCOMPARE(test_support::countPixels(image->copy(0, 0, 30, 40), [](QRgb pixel) { return pixel == 0xffff0000; }), 30 * 40);
    // Column 30 is the first one beyond the screen and (79, 39) is the far corner. Both must be
    // fully transparent, while the visible part is opaque red.
    QCOMPARE(image->convertToFormat(QImage::Format_ARGB32).pixel(30, 0), QRgb(0));
    QCOMPARE(image->convertToFormat(QImage::Format_ARGB32).pixel(79, 39), QRgb(0));
}

void Test_windowsnapshots::noScreenshot_data()
{
    QTest::addColumn<QString>("which");
    QTest::newRow("unmapped") << u"unmapped"_s;
    QTest::newRow("destroyed") << u"destroyed"_s;
    QTest::newRow("one pixel wide") << u"narrow"_s;
    QTest::newRow("entirely off the screen") << u"off screen"_s;
    QTest::newRow("no window number") << u"zero"_s;
    QTest::newRow("a negative number") << u"negative"_s;
    QTest::newRow("beyond 32 bits") << u"huge"_s;
}

void Test_windowsnapshots::noScreenshot()
{
    QFETCH(QString, which);
    if (!onX11())
        QSKIP(m_skipReason);
    // The "zero" row matches no branch below and keeps this value.
    qint64 window = 0;
    if (which == "unmapped"_L1) {
        WindowLayout layout {QRect(10, 10, 50, 50)};
        layout.mapped = false;
        window = create(layout);
    } else if (which == "destroyed"_L1) {
        const xcb_window_t gone = create({QRect(10, 10, 50, 50)});
        xcb_destroy_window(m_connection, gone);
        m_windows.removeAll(gone);
        sync();
        window = gone;
    } else if (which == "narrow"_L1) {
        window = create({QRect(10, 10, 1, 50)});
    } else if (which == "off screen"_L1) {
        // Starts at 650 on a screen 640 wide, so no column is visible.
        window = create({QRect(screenWidth + 10, 10, 50, 50)});
    } else if (which == "negative"_L1) {
        window = -2;
    } else if (which == "huge"_L1) {
        // The low 32 bits name a real, visible window. Cutting the number to 32 bits would
        // therefore produce a picture instead of nothing.
        window = create({QRect(10, 10, 50, 50)}) + (qint64(1) << 32);
    }
    QCOMPARE(take_window_screenshot(window), std::nullopt);
}

int main(int argc, char *argv[])
{
    // The server must outlive the application's connection to it.
    std::unique_ptr<PrivateXServer> server;
    // Not set in an ordinary run; the copy started by offscreenAnswersNothing sets it and so gets
    // no server.
    if (qEnvironmentVariableIsEmpty(stayOffscreenVariable)) {
        server = std::make_unique<PrivateXServer>();
        if (!server->display().isEmpty()) {
            // These must be set before QGuiApplication is constructed, because it chooses its
            // platform and opens its display then. Without a server the environment stays as it
            // was.
            qputenv("DISPLAY", server->display());
            qputenv("QT_QPA_PLATFORM", "xcb");
            qunsetenv("WAYLAND_DISPLAY");
        }
    }
    // The inner block destroys the test and the application before the function returns, and only
    // then does the server's destructor stop Xvfb.
    int status = 0;
    {
        QGuiApplication application(argc, argv);
        Test_windowsnapshots test(server ? server->reason() : "");
        status = QTest::qExec(&test, argc, argv);
    }
    return status;
}

#include "tst_windowsnapshots.moc"
