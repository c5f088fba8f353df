/*
 * Finds the uid of the user whose session is active on seat0, works out a session bus address, and
 * calls Open on the application over such a bus. Both callers of the bus follow one path: connect
 * opens a private connection, call sends a request and blocks for the reply, and the handles close
 * and release everything on return. activeSeatUser has to read ActiveSession first, because the
 * object path found there is the target of the Class and User reads. Failures come back as an
 * empty result with the reason in error.
 */
#include "sessionbus.h"

#include <dbus/dbus.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace tolvaran::backend {

namespace {

constexpr const char *applicationName = "com.mendrel.Tolvaran";
constexpr const char *applicationPath = "/com/mendrel/Tolvaran";
constexpr const char *applicationInterface = "org.freedesktop.Application";
constexpr const char *logindName = "org.freedesktop.login1";
constexpr const char *seatPath = "/org/freedesktop/login1/seat/seat0";
// Applies to each property read separately. activeSeatUser makes up to three of them, so it can
// wait about 15 seconds for replies.
constexpr int logindTimeoutMs = 5000;

// unique_ptr skips the deleter for null, so a Message can also hold a failed allocation or call
// and be tested like a pointer.
struct MessageUnref {
    void operator()(DBusMessage *message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A private connection, closed when it goes: the backend shares no connection with anybody.
struct ConnectionClose {
    void operator()(DBusConnection *connection) const
    {
        // libdbus wants a private connection closed before its last reference is dropped; unref
        // alone does not close it.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

// Holds a DBusError for one scope: libdbus needs it initialised before use and freed afterwards.
// Copying is off because two copies would free the same message.
class Error
{
public:
    Error() { dbus_error_init(&m_error); }
    ~Error() { dbus_error_free(&m_error); }
    Error(const Error &) = delete;
    Error &operator=(const Error &) = delete;
    DBusError *get() { return &m_error; }
    bool isSet() const { return dbus_error_is_set(&m_error); }
    // Returns a copy, since the message belongs to this object and goes away with it.
    std::string text() const { return m_error.message ? m_error.message : "unknown D-Bus error"; }

private:
    DBusError m_error;
};

// An empty address means the system bus, where dbus_bus_get_private also does the registration.
// Any other address yields only a bare connection, which must be registered before the bus routes
// calls for it.
Connection connect(const std::string &address, std::string &error)
{
    Error failure;
    DBusConnection *raw = address.empty() ? dbus_bus_get_private(DBUS_BUS_SYSTEM, failure.get())
                                          : dbus_connection_open_private(address.c_str(), failure.get());
    if (!raw) {
        error = failure.text();
        return nullptr;
    }
    // Connections from dbus_bus_get_private otherwise end the whole process when the bus goes
    // away.
    dbus_connection_set_exit_on_disconnect(raw, FALSE);
    // Takes ownership before registering, so that a failed registration still closes the
    // connection.
    Connection connection(raw);
    if (!address.empty() && !dbus_bus_register(raw, failure.get())) {
        error = failure.text();
        return nullptr;
    }
    return connection;
}

// The request stays the caller's. libdbus turns an error reply into null plus an error text, so a
// non-null result is a normal method return.
Message call(DBusConnection *connection, DBusMessage *request, int timeoutMs, std::string &error)
{
    Error failure;
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(connection, request, timeoutMs, failure.get());
    if (!reply) {
        error = failure.text();
        return nullptr;
    }
    return Message(reply);
}

// A property read with org.freedesktop.DBus.Properties.Get: the reply, its iterator on the value
// inside the variant.
Message getProperty(DBusConnection *connection, const char *path, const char *interface, const char *property,
                    DBusMessageIter &value, std::string &error)
{
    Message request(dbus_message_new_method_call(logindName, path, "org.freedesktop.DBus.Properties", "Get"));
    if (!request || !dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                              DBUS_TYPE_INVALID)) {
        error = "out of memory";
        return nullptr;
    }
    Message reply = call(connection, request.get(), logindTimeoutMs, error);
    if (!reply)
        return nullptr;
    DBusMessageIter top;
    if (!dbus_message_iter_init(reply.get(), &top) || dbus_message_iter_get_arg_type(&top) != DBUS_TYPE_VARIANT) {
        error = std::string("logind answered ") + property + " with no variant";
        return nullptr;
    }
    // The iterator points into the reply, so the caller must keep the returned Message for as long
    // as it reads value or strings taken from it.
    dbus_message_iter_recurse(&top, &value);
    return reply;
}

// The members of a struct value, each checked for its type.
bool structMember(DBusMessageIter &member, int type, void *out)
{
    // get_basic writes whatever the actual type needs into out, so the type is checked first. Past
    // the last member the type is DBUS_TYPE_INVALID, which makes a struct that is too short fail
    // here as well.
    if (dbus_message_iter_get_arg_type(&member) != type)
        return false;
    dbus_message_iter_get_basic(&member, out);
    dbus_message_iter_next(&member);
    return true;
}

} // namespace

std::optional<uid_t> activeSeatUser(const std::string &systemBusAddress, std::string &error)
{
    Connection bus = connect(systemBusAddress, error);
    if (!bus)
        return std::nullopt;

    DBusMessageIter value;
    Message seat = getProperty(bus.get(), seatPath, "org.freedesktop.login1.Seat", "ActiveSession", value, error);
    if (!seat)
        return std::nullopt;
    DBusMessageIter member;
    const char *sessionId = nullptr;
    const char *sessionPath = nullptr;
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRUCT) {
        error = "logind's ActiveSession is not a (so) struct";
        return std::nullopt;
    }
    dbus_message_iter_recurse(&value, &member);
    if (!structMember(member, DBUS_TYPE_STRING, &sessionId) || !structMember(member, DBUS_TYPE_OBJECT_PATH, &sessionPath)) {
        error = "logind's ActiveSession is not a (so) struct";
        return std::nullopt;
    }
    // With no active session the property still holds a well-formed struct, with an empty id and
    // the path "/".
    if (!sessionId[0] || std::strcmp(sessionPath, "/") == 0) {
        error = "nobody is logged in at seat0";
        return std::nullopt;
    }
    const std::string session = sessionPath;

    Message kind = getProperty(bus.get(), session.c_str(), "org.freedesktop.login1.Session", "Class", value, error);
    if (!kind)
        return std::nullopt;
    const char *sessionClass = nullptr;
    // Class is a plain string inside the variant, not a struct, so the helper reads straight from
    // value.
    if (!structMember(value, DBUS_TYPE_STRING, &sessionClass)) {
        error = "logind's session Class is not a string";
        return std::nullopt;
    }
    if (std::strcmp(sessionClass, "user") != 0) {
        error = std::string("the active session at seat0 is a ") + sessionClass + " session, nobody is logged in";
        return std::nullopt;
    }

    Message user = getProperty(bus.get(), session.c_str(), "org.freedesktop.login1.Session", "User", value, error);
    if (!user)
        return std::nullopt;
    dbus_uint32_t uid = 0;
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_STRUCT) {
        error = "logind's session User is not a (uo) struct";
        return std::nullopt;
    }
    dbus_message_iter_recurse(&value, &member);
    // Only the uid is needed; the object path after it is left unread.
    if (!structMember(member, DBUS_TYPE_UINT32, &uid)) {
        error = "logind's session User is not a (uo) struct";
        return std::nullopt;
    }
    return uid_t(uid);
}

std::string sessionBusAddress(uid_t uid)
{
    // A variable that is set but empty counts as unset. Without it, uid 1000 gives
    // "unix:path=/run/user/1000/bus".
    if (const char *address = std::getenv("TOLVARAN_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    return "unix:path=/run/user/" + std::to_string(uid) + "/bus";
}

bool openWithApplication(const std::string &busAddress, const std::string &path, int timeoutMs, std::string &error)
{
    // D-Bus strings must be UTF-8 and end at the first NUL. The validation sees only c_str(), so
    // the separate search catches a NUL inside the path, which would otherwise send a shortened
    // path.
    if (!dbus_validate_utf8(path.c_str(), nullptr) || path.find('\0') != std::string::npos) {
        error = "the path is not UTF-8";
        return false;
    }
    Connection bus = connect(busAddress, error);
    if (!bus)
        return false;
    Message request(dbus_message_new_method_call(applicationName, applicationPath, applicationInterface, "Open"));
    if (!request) {
        error = "out of memory";
        return false;
    }
    dbus_message_set_auto_start(request.get(), TRUE);
    DBusMessageIter arguments;
    DBusMessageIter uris;
    DBusMessageIter platformData;
    const char *uri = path.c_str();
    dbus_message_iter_init_append(request.get(), &arguments);
    // Builds the signature "as" plus "a{sv}": an array with one string, then an empty dictionary.
    // The dictionary must be opened and closed even without entries, or the argument would be
    // missing from the call.
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &uris)
        || !dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri)
        || !dbus_message_iter_close_container(&arguments, &uris)
        || !dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &platformData)
        || !dbus_message_iter_close_container(&arguments, &platformData)) {
        error = "out of memory";
        return false;
    }
    // Any normal reply counts as success; its content is not looked at.
    return call(bus.get(), request.get(), timeoutMs, error) != nullptr;
}

} // namespace tolvaran::backend
