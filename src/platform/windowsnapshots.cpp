/*
 * Answers two questions over Qt's own xcb connection: which window is in front, and what a given
 * window looks like. The front window is found by resolving the active window to its client and
 * its owner, then walking the stacked windows until one of the same owner passes the candidate
 * tests. A picture is cut to the part of the window on the screen, fetched from the server,
 * converted to a QImage and, if part was cut off, laid onto a transparent image of full size. Each
 * step asks the server anew, so a window may vanish in between; a missing reply then counts as
 * "no" or "nothing".
 */
#include "platform/windowsnapshots.h"

#include <QGuiApplication>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Width and height must each reach this: 36 × 36 passes, 200 × 35 does not.
constexpr int minimumSide = 36;
// Frames put the client a level or two below the window the window manager maps.
constexpr int frameDepth = 3;

// xcb allocates replies and errors with malloc, so they must be released with free, not delete.
struct FreeDeleter
{
    void operator()(void *pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Errors come back with the reply instead of reaching Qt's event handling, which would log them.
template <typename T, typename Cookie, typename Function>
Reply<T> replyOf(xcb_connection_t *connection, Function function, Cookie cookie)
{
    // Stays null when the request succeeds, and freeing null does nothing. On failure the reply is
    // null instead, so every caller has to test the result before using it.
    xcb_generic_error_t *error = nullptr;
    Reply<T> reply(function(connection, cookie, &error));
    std::free(error);
    return reply;
}

// Null when there is no QGuiApplication (none created yet, or only a QCoreApplication) or when Qt
// runs on a platform other than X11. The connection belongs to Qt and must not be closed here.
xcb_connection_t *x11Connection()
{
    auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!application)
        return nullptr;
    auto *x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Indexes into atomNames and Atoms: the entries must keep the same order as the strings in
// atomNames. AtomCount has to stay last, since it sizes both arrays.
enum Atom {
    NetActiveWindow,
    NetClientListStacking,
    WmState,
    NetWmPid,
    WmClientLeader,
    NetWmName,
    NetWmWindowType,
    TypeNormal,
    TypeDialog,
    NetWmState,
    StateHidden,
    StateAbove,
    StateBelow,
    AtomCount
};

const std::array<const char *, AtomCount> atomNames = {
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST_STACKING",
    "WM_STATE",
    "_NET_WM_PID",
    "WM_CLIENT_LEADER",
    "_NET_WM_NAME",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
};

using Atoms = std::array<xcb_atom_t, AtomCount>;

// Atoms nobody has interned are absent (XCB_NONE): no window can carry them.
Atoms internAtoms(xcb_connection_t *connection)
{
    // All requests go out before the first reply is awaited, so the whole set costs about one
    // round trip instead of one per atom.
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
    // The 1 is only_if_exists: the server looks the name up without creating an atom for it.
    for (int index = 0; index < AtomCount; ++index)
        cookies[index] = xcb_intern_atom(connection, 1, std::strlen(atomNames[index]), atomNames[index]);
    Atoms atoms;
    for (int index = 0; index < AtomCount; ++index) {
        const auto reply = replyOf<xcb_intern_atom_reply_t>(connection, xcb_intern_atom_reply, cookies[index]);
        atoms[index] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}

// Reads a property of whatever type. The result is null for an atom that was never interned, a
// failed request or a property the window does not have, so callers need only one test for all
// three.
Reply<xcb_get_property_reply_t> property(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE)
        return {};
    // Counted in units of four bytes: 65536 units allow 262144 bytes, and a longer value is cut
    // there.
    constexpr quint32 maximumLongs = 1 << 16;
    auto reply = replyOf<xcb_get_property_reply_t>(
        connection, xcb_get_property_reply,
        xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, maximumLongs));
    // For a property that is not set the server sends a valid reply with type None, not an error.
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return reply;
}

// A property that is set but empty still counts as present; hasName is stricter and asks for
// content.
bool hasProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom)
{
    return property(connection, window, atom) != nullptr;
}

// Reads a property as a list of 32-bit numbers such as window ids, atoms or a process id. A
// missing property and one stored in 8- or 16-bit units both give an empty list.
QList<quint32> values32(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t atom)
{
    const auto reply = property(connection, window, atom);
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values. The list copies them, because the reply is
    // freed on return.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return QList<quint32>(values, values + count);
}

bool hasName(xcb_connection_t *connection, xcb_window_t window, const Atoms &atoms)
{
    // Tries the newer UTF-8 name first, then the classic WM_NAME, which is predefined by the
    // protocol and needs no interning. One name that is not empty is enough.
    for (const xcb_atom_t atom : {atoms[NetWmName], xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        const auto reply = property(connection, window, atom);
        if (reply && xcb_get_property_value_length(reply.get()) > 0)
            return true;
    }
    return false;
}

// A window's place in the window tree. When the query failed, valid is false and children is
// empty, so loops over the children need no check of their own, while clientOf can tell a vanished
// window from one without a parent.
struct Tree
{
    xcb_window_t parent = XCB_WINDOW_NONE;
    QList<xcb_window_t> children; // bottom to top
    bool valid = false;
};

Tree queryTree(xcb_connection_t *connection, xcb_window_t window)
{
    const auto reply = replyOf<xcb_query_tree_reply_t>(connection, xcb_query_tree_reply, xcb_query_tree(connection, window));
    Tree tree;
    if (!reply)
        return tree;
    tree.valid = true;
    tree.parent = reply->parent;
    const xcb_window_t *children = xcb_query_tree_children(reply.get());
    tree.children = QList<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()));
    return tree;
}

// Searches downwards for a window carrying WM_STATE, going at most depth levels below the given
// one. All direct children are tested before any is entered, so a marked child wins over a marked
// window deeper inside a sibling. With depth 3, children, grandchildren and great-grandchildren
// are reached, and the call with depth 0 ends the recursion.
xcb_window_t clientBelow(xcb_connection_t *connection, xcb_window_t window, const Atoms &atoms, int depth)
{
    if (depth <= 0)
        return XCB_WINDOW_NONE;
    const Tree tree = queryTree(connection, window);
    for (const xcb_window_t child : tree.children) {
        if (hasProperty(connection, child, atoms[WmState]))
            return child;
    }
    for (const xcb_window_t child : tree.children) {
        if (const xcb_window_t found = clientBelow(connection, child, atoms, depth - 1))
            return found;
    }
    return XCB_WINDOW_NONE;
}

// The application's own window for any window of its tree: the nearest one up the tree that the
// window manager marked with WM_STATE, else one inside the top-level frame, else the top level.
xcb_window_t clientOf(xcb_connection_t *connection, xcb_window_t window, xcb_window_t root, const Atoms &atoms)
{
    xcb_window_t current = window;
    // The cap bounds the number of server round trips, since the tree can change while it is being
    // climbed.
    for (int level = 0; level < 256; ++level) {
        if (hasProperty(connection, current, atoms[WmState]))
            return current;
        const Tree tree = queryTree(connection, current);
        if (!tree.valid)
            return XCB_WINDOW_NONE;
        // A parent that is the root means current is the top-level window, usually the window
        // manager's frame. Its WM_STATE was already found missing, so the search turns downwards
        // from here.
        if (tree.parent == root || tree.parent == XCB_WINDOW_NONE)
            break;
        current = tree.parent;
    }
    const xcb_window_t inside = clientBelow(connection, current, atoms, frameDepth);
    return inside != XCB_WINDOW_NONE ? inside : current;
}

// Which application a window belongs to, as far as the window tells.
struct Owner
{
    quint32 pid = 0;
    xcb_window_t leader = XCB_WINDOW_NONE;
    xcb_window_t window = XCB_WINDOW_NONE;

    bool sameAs(const Owner &other) const
    {
        // The strongest evidence known for both sides decides alone. Process ids 400 and 401 mean
        // different applications even with a shared leader; if one id is 0 (unknown), equal
        // leaders make them the same. Without either in common, a window matches only itself.
        if (pid && other.pid)
            return pid == other.pid;
        if (leader && other.leader)
            return leader == other.leader;
        return window == other.window;
    }
};

Owner ownerOf(xcb_connection_t *connection, xcb_window_t window, const Atoms &atoms)
{
    Owner owner;
    owner.window = window;
    // value(0) gives 0 for an empty list, so a window without the property gets the "unknown" that
    // sameAs skips.
    owner.pid = values32(connection, window, atoms[NetWmPid]).value(0);
    owner.leader = values32(connection, window, atoms[WmClientLeader]).value(0);
    return owner;
}

// Tells whether a window may be reported as the front one; the owner is compared separately by the
// caller. A request that fails makes the window unfit.
bool isCandidate(xcb_connection_t *connection, xcb_window_t window, const Atoms &atoms, bool namesRequired)
{
    const auto attributes = replyOf<xcb_get_window_attributes_reply_t>(
        connection, xcb_get_window_attributes_reply, xcb_get_window_attributes(connection, window));
    // Viewable means the window and all its ancestors are mapped, so a client inside an unmapped
    // frame is rejected too.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    // The property lists types by preference, and one normal or dialog entry anywhere is enough. A
    // window that states no type is let through.
    const QList<quint32> types = values32(connection, window, atoms[NetWmWindowType]);
    if (!types.isEmpty() && !types.contains(atoms[TypeNormal]) && !types.contains(atoms[TypeDialog]))
        return false;
    const QList<quint32> states = values32(connection, window, atoms[NetWmState]);
    for (const Atom state : {StateHidden, StateAbove, StateBelow}) {
        // An atom that was not interned is 0 and is skipped, so that a stray 0 in the window's
        // state list cannot match it.
        if (atoms[state] != XCB_ATOM_NONE && states.contains(atoms[state]))
            return false;
    }
    if (namesRequired && !hasName(connection, window, atoms))
        return false;
    const auto geometry = replyOf<xcb_get_geometry_reply_t>(connection, xcb_get_geometry_reply,
                                                            xcb_get_geometry(connection, window));
    return geometry && geometry->width >= minimumSide && geometry->height >= minimumSide;
}

// The application windows of the screen, front to back.
QList<xcb_window_t> windowsFrontToBack(xcb_connection_t *connection, xcb_window_t root, const Atoms &atoms)
{
    // Both sources list windows bottom to top, so the list is reversed at the end: A, B, C with C
    // on top becomes C, B, A.
    QList<xcb_window_t> windows;
    const QList<quint32> stacking = values32(connection, root, atoms[NetClientListStacking]);
    if (!stacking.isEmpty()) {
        for (const quint32 window : stacking)
            windows << window;
    } else {
        // Without a stacking list the root's children are used. These may be frames, so each is
        // resolved to its client; children that vanish meanwhile are left out.
        for (const xcb_window_t child : queryTree(connection, root).children) {
            if (const xcb_window_t client = clientOf(connection, child, root, atoms); client != XCB_WINDOW_NONE)
                windows << client;
        }
    }
    std::reverse(windows.begin(), windows.end());
    return windows;
}

qint64 frontmostOnScreen(xcb_connection_t *connection, xcb_window_t root, const Atoms &atoms)
{
    const QList<quint32> active = values32(connection, root, atoms[NetActiveWindow]);
    // The root is ruled out because clientOf would search down from it and could come back with an
    // unrelated window.
    if (active.isEmpty() || active.first() == XCB_WINDOW_NONE || active.first() == root)
        return -1;
    const xcb_window_t activeClient = clientOf(connection, active.first(), root, atoms);
    if (activeClient == XCB_WINDOW_NONE)
        return -1;
    const Owner application = ownerOf(connection, activeClient, atoms);

    QList<xcb_window_t> windows = windowsFrontToBack(connection, root, atoms);
    // The active window may be missing from the list. Put in front, it is tested first and its
    // name counts towards namesRequired.
    if (!windows.contains(activeClient))
        windows.prepend(activeClient);
    // Asked of all windows on the screen, not just those of the active application: as soon as one
    // has a name, nameless ones are passed over.
    const bool namesRequired = std::any_of(windows.cbegin(), windows.cend(),
                                           [&](xcb_window_t window) { return hasName(connection, window, atoms); });
    // The active window itself need not win. If it is too small or kept above the others, the
    // application's next suitable window is returned.
    for (const xcb_window_t window : windows) {
        if (ownerOf(connection, window, atoms).sameAs(application) && isCandidate(connection, window, atoms, namesRequired))
            return window;
    }
    return -1;
}

// Searches every depth of every screen for the visual's description. The pointer leads into the
// connection's setup data, so it must not be freed; null means the id is unknown.
const xcb_visualtype_t *visualType(xcb_connection_t *connection, xcb_visualid_t visual)
{
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths)) {
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
                if (visuals.data->visual_id == visual)
                    return visuals.data;
            }
        }
    }
    return nullptr;
}

// How many bits one pixel of this depth takes in an image, padding included: depth 24 is commonly
// sent as 32. An unknown depth gives 0, which fails the caller's comparison with 32.
int bitsPerPixel(xcb_connection_t *connection, quint8 depth)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel;
    }
    return 0;
}

// The pixels of a 24- or 32-bit true-colour image in the host's byte order, which is what every
// usual X server sends; anything else is left to Qt's own grabbing.
std::optional<QImage> imageFromReply(xcb_connection_t *connection, const xcb_get_image_reply_t *reply, int width, int height)
{
    const xcb_visualtype_t *visual = visualType(connection, reply->visual);
    const quint8 hostOrder = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    // The copy below moves pixels unchanged, so channel masks, pixel size and byte order must all
    // match QImage's 32-bit layout exactly.
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xff0000
        || visual->green_mask != 0xff00 || visual->blue_mask != 0xff || (reply->depth != 24 && reply->depth != 32)
        || bitsPerPixel(connection, reply->depth) != 32 || xcb_get_setup(connection)->image_byte_order != hostOrder)
        return std::nullopt;
    const int length = xcb_get_image_data_length(reply);
    // Testing the height first keeps the division from dividing by zero. The second test rejects
    // replies with rows too short for the copy: 90 pixels need at least 360 bytes per row.
    if (height <= 0 || length / height < width * 4)
        return std::nullopt;
    const int stride = length / height;
    const bool opaque = reply->depth == 24;
    QImage image(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    const uint8_t *data = xcb_get_image_data(reply);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        // Rows are copied one by one because the server's stride may include padding and differ
        // from QImage's.
        std::memcpy(line, data + qsizetype(y) * stride, qsizetype(width) * 4);
        if (opaque) {
            for (int x = 0; x < width; ++x)
                line[x] |= 0xff000000u;
        }
    }
    return image;
}

} // namespace

std::optional<QImage> take_window_screenshot(qint64 window)
{
    xcb_connection_t *connection = x11Connection();
    // Window ids have 32 bits. A larger number would be cut by the cast below and name some other
    // window: 4294967301 would turn into 5.
    if (!connection || window <= 0 || window > std::numeric_limits<xcb_window_t>::max())
        return std::nullopt;
    const auto id = xcb_window_t(window);
    const auto attributes = replyOf<xcb_get_window_attributes_reply_t>(
        connection, xcb_get_window_attributes_reply, xcb_get_window_attributes(connection, id));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    const auto geometry = replyOf<xcb_get_geometry_reply_t>(connection, xcb_get_geometry_reply, xcb_get_geometry(connection, id));
    if (!geometry || geometry->width <= 1 || geometry->height < 1)
        return std::nullopt;
    const auto rootGeometry = replyOf<xcb_get_geometry_reply_t>(connection, xcb_get_geometry_reply,
                                                                xcb_get_geometry(connection, geometry->root));
    // The window's own geometry is relative to its parent, often a frame, so its top left corner
    // is translated to root coordinates before it is compared with the screen.
    const auto origin = replyOf<xcb_translate_coordinates_reply_t>(
        connection, xcb_translate_coordinates_reply, xcb_translate_coordinates(connection, id, geometry->root, 0, 0));
    if (!rootGeometry || !origin)
        return std::nullopt;

    // The server gives only what lies on the screen; the rest of the window stays transparent.
    const QRect whole(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    const QRect visible = whole & QRect(0, 0, rootGeometry->width, rootGeometry->height);
    if (visible.isEmpty())
        return std::nullopt;
    // The image request counts from the window's corner, not the screen's. A 100 × 50 window at
    // (-10, 20) has a visible part of 90 × 50 at (0, 20), which gives the offset (10, 0).
    const QPoint offset = visible.topLeft() - whole.topLeft();
    const auto reply = replyOf<xcb_get_image_reply_t>(
        connection, xcb_get_image_reply,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, id, offset.x(), offset.y(), visible.width(),
                      visible.height(), std::numeric_limits<quint32>::max()));
    if (!reply)
        return std::nullopt;
    std::optional<QImage> part = imageFromReply(connection, reply.get(), visible.width(), visible.height());
    // The server did answer, but in a pixel layout that is not converted here, so Qt grabs the
    // same rectangle.
    if (!part) {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return std::nullopt;
        part = screen->grabWindow(WId(id), offset.x(), offset.y(), visible.width(), visible.height()).toImage();
        if (part->isNull())
            return std::nullopt;
    }
    if (visible == whole)
        return part;
    QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; the fill is what makes the parts outside the screen
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(offset, *part);
    painter.end();
    return image;
}

qint64 frontmost_window_id()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return -1;
    const Atoms atoms = internAtoms(connection);
    // Atoms were looked up afresh for this call, so names interned since the last one are known.
    // Each X screen has its own root and active window; the first screen with a suitable window
    // decides.
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens)) {
        if (const qint64 window = frontmostOnScreen(connection, screens.data->root, atoms); window != -1)
            return window;
    }
    return -1;
}
