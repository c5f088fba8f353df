/*
 * Turns a target and an operation written as text into a direct call through Qt's meta-object
 * system, made when a timer fires or a notification arrives. Timed calls pick their overload and
 * convert their arguments when scheduled; a binding does both at each delivery, because its
 * arguments come with the notification. One-off calls and bindings are entries owned by a single
 * registry, and removal must go through it, since that is where timers are stopped and observers
 * unregistered. Repeated calls bypass the registry and run on a timer owned by the target. The
 * registry has no locking, so all of this must stay on one thread.
 */
#include "foundation/deferredcalls.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QMetaMethod>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// QMetaMethod::invoke takes at most ten arguments.
constexpr int MaxParameters = 10;
constexpr QLatin1String ArgumentsKey("__NotificationProxy_args");

struct Operation
{
    QByteArray text;      // as the caller wrote it
    QByteArray name;      // the part before any parameter list
    QByteArray signature; // normalised; empty when named without parameters
};

// Splits the caller's text at the first parenthesis. "record( const QString &, int )" gives the
// name "record" and the signature "record(QString,int)", the normalised form that indexOfMethod
// expects; plain "record" leaves the signature empty, which candidatesFor takes as "every
// overload".
Operation parseOperation(const char *method)
{
    Operation operation;
    operation.text = QByteArray(method).trimmed();
    const qsizetype parenthesis = operation.text.indexOf('(');
    if (parenthesis < 0) {
        operation.name = operation.text;
    } else {
        operation.name = operation.text.left(parenthesis).trimmed();
        operation.signature = QMetaObject::normalizedSignature(operation.text.constData());
    }
    return operation;
}

// Signals are left out, so naming one counts as an unknown operation. Access is not consulted:
// private slots qualify too.
bool isCallable(const QMetaMethod &method)
{
    return method.methodType() == QMetaMethod::Slot || method.methodType() == QMetaMethod::Method;
}

// A signature yields at most one method, a bare name all overloads, inherited ones included. Base
// class methods have the lower indexes and so come first, an order the stable sort in prepareCall
// keeps between equal fits.
QList<QMetaMethod> candidatesFor(const QMetaObject *metaObject, const Operation &operation)
{
    QList<QMetaMethod> found;
    if (!operation.signature.isEmpty()) {
        const int index = metaObject->indexOfMethod(operation.signature.constData());
        if (index >= 0 && isCallable(metaObject->method(index)))
            found.append(metaObject->method(index));
        return found;
    }
    for (int i = 0; i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        if (isCallable(method) && method.name() == operation.name)
            found.append(method);
    }
    return found;
}

// Names the class that declares the method, which may be a base of the target's class. The method
// must be valid, as enclosingMetaObject() is dereferenced.
QString describe(const QMetaMethod &method)
{
    return QStringLiteral("%1::%2").arg(QLatin1String(method.enclosingMetaObject()->className()),
                                        QString::fromLatin1(method.methodSignature()));
}

// The value as the parameter type wants it; an invalid value stands for the type's default.
std::optional<QVariant> asParameter(const QVariant &value, QMetaType type)
{
    // Has to come before the validity test below: a QVariant parameter receives even an invalid
    // value unchanged instead of a default.
    if (type == QMetaType::fromType<QVariant>())
        return value;
    if (!type.isValid())
        return std::nullopt;
    // A default-constructed value of the type, such as 0 for int or an empty QString.
    if (!value.isValid())
        return QVariant(type);
    if (value.metaType() == type)
        return value;
    // convert() changes the variant in place, so it works on a copy. For an int parameter the text
    // "12" becomes 12, while "abc" fails and rules the overload out.
    QVariant converted = value;
    if (!converted.convert(type))
        return std::nullopt;
    return converted;
}

// Target, operation and arguments, each argument already of its parameter's type.
struct PreparedCall
{
    QMetaMethod method;
    // One entry per parameter of method, in order and defaults included, so an index here is also
    // a parameter index; perform relies on that.
    QVariantList arguments;
};

// Picks the overload and converts the arguments; on failure says why in `failure`.
std::optional<PreparedCall> prepareCall(const QObject *target, const Operation &operation,
                                        const QVariantList &arguments, bool dropExtraArguments, QString *failure)
{
    QList<QMetaMethod> candidates = candidatesFor(target->metaObject(), operation);
    if (candidates.isEmpty()) {
        *failure = QStringLiteral("%1 has no operation %2")
                       .arg(QLatin1String(target->metaObject()->className()), QString::fromUtf8(operation.text));
        return std::nullopt;
    }
    const qsizetype given = arguments.size();
    // Exact fit first, then the fewest parameters left to defaults, then the fewest arguments dropped.
    const auto misfit = [given](const QMetaMethod &method) {
        // With 2 arguments given, overloads of 2, 3, 1 and 0 parameters score 0, 1, 12 and 13. The
        // offset of MaxParameters + 1 puts every overload that would drop arguments behind those
        // that can take them all.
        const qsizetype parameters = method.parameterCount();
        return parameters >= given ? parameters - given : MaxParameters + 1 + (given - parameters);
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&misfit](const QMetaMethod &a, const QMetaMethod &b) { return misfit(a) < misfit(b); });

    // Candidates are tried best fit first, so the first problem noted concerns the closest
    // overload and is the one worth reporting. Later problems are discarded.
    QString firstProblem;
    const auto note = [&firstProblem](const QString &problem) {
        if (firstProblem.isEmpty())
            firstProblem = problem;
    };
    // A conversion failure moves on to the next overload instead of ending the search, so a poorer
    // fit in number can still win when the better one cannot take the types.
    for (const QMetaMethod &method : std::as_const(candidates)) {
        const int parameters = method.parameterCount();
        if (parameters > MaxParameters) {
            note(QStringLiteral("%1 takes more than %2 arguments").arg(describe(method)).arg(MaxParameters));
            continue;
        }
        if (parameters < given && !dropExtraArguments) {
            note(QStringLiteral("%1 takes %2 arguments, %3 given").arg(describe(method)).arg(parameters).arg(given));
            continue;
        }
        PreparedCall call{method, {}};
        bool fits = true;
        for (int i = 0; i < parameters && fits; ++i) {
            // Parameters beyond the given arguments get an invalid value, which asParameter turns
            // into the type's default.
            const QVariant value = i < given ? arguments.at(i) : QVariant();
            const std::optional<QVariant> parameter = asParameter(value, method.parameterMetaType(i));
            if (parameter) {
                call.arguments.append(*parameter);
                continue;
            }
            note(QStringLiteral("%1 cannot take argument %2 of type %3")
                     .arg(describe(method))
                     .arg(i + 1)
                     .arg(value.isValid() ? QLatin1String(value.typeName()) : QLatin1String("none")));
            fits = false;
        }
        if (fits)
            return call;
    }
    *failure = firstProblem;
    return std::nullopt;
}

// Passes pointers into call.arguments, so the caller must keep the call alive until this returns;
// the direct connection ensures nothing is read later. The operation's return value is discarded,
// and false means that Qt refused the invocation.
bool perform(QObject *target, const PreparedCall &call)
{
    std::array<QGenericArgument, MaxParameters> argv;
    // Stays within argv because prepareCall rejects methods with more than MaxParameters
    // parameters. Slots left untouched have no type name, which marks the end of the arguments for
    // invoke.
    for (int i = 0; i < call.arguments.size(); ++i) {
        const QMetaType type = call.method.parameterMetaType(i);
        const QVariant &value = call.arguments.at(i);
        // For a QVariant parameter the argument is the variant object itself; for other types it
        // is the value stored inside.
        const void *data =
            type == QMetaType::fromType<QVariant>() ? static_cast<const void *>(&value) : value.constData();
        argv[i] = QGenericArgument(type.name(), data);
    }
    return call.method.invoke(target, Qt::DirectConnection, QGenericReturnArgument(), argv[0], argv[1], argv[2],
                              argv[3], argv[4], argv[5], argv[6], argv[7], argv[8], argv[9]);
}

int toMilliseconds(double seconds)
{
    if (!(seconds > 0)) // NaN as well
        return 0;
    // Rounds up so that a call never comes noticeably early: 0.0015 s becomes 2 ms. The small
    // subtraction keeps a product that floating point left just above a whole number from gaining
    // an extra millisecond. Huge and infinite delays are capped at INT_MAX below.
    const double milliseconds = std::ceil(seconds * 1000.0 - 1e-6);
    return milliseconds >= double(INT_MAX) ? INT_MAX : int(milliseconds);
}

// Checks shared by every function that starts a timer; logs the reason when the call cannot be made.
std::optional<PreparedCall> prepareTimedCall(const char *function, QObject *target, const Operation &operation,
                                             const QVariantList &arguments)
{
    // The null test has to come first, since the later checks dereference target. Arguments are
    // converted here, at scheduling time, so an unsuitable one is refused at once and not when the
    // timer fires.
    const QString prefix = QLatin1String(function) + QLatin1String(": ");
    if (!target || operation.text.isEmpty()) {
        log_line(prefix + QStringLiteral("no target or no operation"));
        return std::nullopt;
    }
    if (!QCoreApplication::instance()) {
        log_line(prefix +
                 QStringLiteral("no application object, %1 not scheduled").arg(QString::fromUtf8(operation.text)));
        return std::nullopt;
    }
    if (target->thread() != QThread::currentThread()) {
        log_line(prefix +
                 QStringLiteral("%1 lives on another thread").arg(QLatin1String(target->metaObject()->className())));
        return std::nullopt;
    }
    QString failure;
    std::optional<PreparedCall> call = prepareCall(target, operation, arguments, false, &failure);
    if (!call)
        log_line(prefix + failure);
    return call;
}

// One deferred call (asyncmode) or one notification binding.
class NotificationProxy : public QObject
{
public:
    bool asyncmode = false;
    // Weak, so an entry does not keep its target alive; users must test it for null before
    // calling.
    QPointer<QObject> destination;
    QString event;
    // Parsed again by deliver at each notification. A deferred call runs from invocation instead,
    // which stays empty for a binding.
    QByteArray selector;
    QBasicTimer timer; // its events go to the registry, which runs the call
    PreparedCall invocation;

    QMetaObject::Connection destinationWatch;

    QString description() const { return QStringLiteral("__NotificationProxy:%1").arg(event); }
};

using Entry = std::shared_ptr<NotificationProxy>;

class PendingCallRegistry : public QObject
{
public:
    // Built on first use, which also fixes the thread that receives the timer events, so that
    // first use belongs on the main thread.
    static PendingCallRegistry &instance()
    {
        static PendingCallRegistry registry;
        return registry;
    }

    // Adds the entry; a deferred call's timer starts now.
    void add(const Entry &entry, int delayMs)
    {
        NotificationProxy *proxy = entry.get();
        // The proxy is the context, so the watch dies with it and never names a stale entry.
        entry->destinationWatch = connect(entry->destination.data(), &QObject::destroyed, proxy,
                                          [proxy] { PendingCallRegistry::instance().remove(proxy); });
        if (entry->asyncmode) {
            if (!m_cleanupRegistered) {
                // Timers have to stop while the application's event dispatcher still exists.
                qAddPostRoutine(&PendingCallRegistry::clearAtShutdown);
                m_cleanupRegistered = true;
            }
            entry->timer.start(delayMs, Qt::PreciseTimer, this);
        }
        m_entries.push_back(entry);
    }

    // Compares entry addresses and not targets: when destroyed() is emitted, QPointers to the
    // object are already null. An entry that has already gone is simply not found.
    void remove(const NotificationProxy *entry)
    {
        removeWhere([entry](const NotificationProxy &candidate) { return &candidate == entry; });
    }

    // The predicate must not touch the registry, because m_entries holds moved-from pointers while
    // the loop runs.
    void removeWhere(const std::function<bool(const NotificationProxy &)> &matches)
    {
        std::vector<Entry> kept;
        std::vector<Entry> removed;
        for (Entry &entry : m_entries)
            (matches(*entry) ? removed : kept).push_back(std::move(entry));
        // The list is complete again before timers, connections and observers are undone, so code
        // reached from those steps finds a consistent registry.
        m_entries = std::move(kept);
        for (const Entry &entry : removed) {
            entry->timer.stop();
            disconnect(entry->destinationWatch);
            if (!entry->asyncmode)
                NotificationCenter::defaultCenter().removeObserver(entry.get());
        }
    }

    Entry findFirst(const QObject *target, const QString &event, bool asyncmode) const
    {
        const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry &entry) {
            return entry->asyncmode == asyncmode && entry->destination.data() == target && entry->event == event;
        });
        return found == m_entries.cend() ? Entry() : *found;
    }

    QStringList descriptions(const QObject *target) const
    {
        QStringList found;
        for (const Entry &entry : m_entries) {
            if (!target || entry->destination.data() == target)
                found.append(entry->description());
        }
        return found;
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        // Timer events carry only an id, which is matched against the entries; an id that belongs
        // to none goes to the base class.
        const auto found = std::find_if(m_entries.cbegin(), m_entries.cend(), [event](const Entry &entry) {
            return entry->timer.timerId() == event->timerId();
        });
        if (found == m_entries.cend()) {
            QObject::timerEvent(event);
            return;
        }
        // Held here: the call may cancel this very entry (or clear the registry) while it runs.
        const Entry entry = *found;
        // A basic timer repeats, so it is stopped before the call; otherwise an event loop run
        // inside the operation could start the same call again.
        entry->timer.stop();
        if (QObject *target = entry->destination.data(); target && !perform(target, entry->invocation))
            log_line(entry->description() +
                     QStringLiteral(": call of %1 failed").arg(describe(entry->invocation.method)));
        // The entry stays registered while its call runs and is still listed by registered_calls.
        // If the operation has already cancelled it, this does nothing.
        remove(entry.get());
    }

private:
    // Runs as the application object goes; a later application object registers it again.
    static void clearAtShutdown()
    {
        PendingCallRegistry &registry = instance();
        registry.removeWhere([](const NotificationProxy &) { return true; });
        registry.m_cleanupRegistered = false;
    }

    PendingCallRegistry()
    {
        // Entries unregister from the centre as they go, so the centre must be built first and thus outlive us.
        NotificationCenter::defaultCenter();
    }

    std::vector<Entry> m_entries;
    bool m_cleanupRegistered = false;
};

void scheduleCall(const char *function, QObject *target, const char *method, const QVariantList &arguments,
                  double delaySeconds, bool replacePending)
{
    const Operation operation = parseOperation(method ? method : "");
    std::optional<PreparedCall> call = prepareTimedCall(function, target, operation, arguments);
    if (!call)
        return;
    PendingCallRegistry &registry = PendingCallRegistry::instance();
    const QString event = QString::fromUtf8(operation.name);
    // Reached only once the new call has been accepted, so a refused one leaves the pending call
    // in place. Entries are compared by bare name: "record(int)" also replaces a pending
    // "record(QString)".
    if (replacePending) {
        if (const Entry pending = registry.findFirst(target, event, true))
            registry.remove(pending.get());
    }
    auto entry = std::make_shared<NotificationProxy>();
    entry->asyncmode = true;
    entry->destination = target;
    entry->event = event;
    entry->selector = operation.text;
    entry->invocation = std::move(*call);
    registry.add(entry, toMilliseconds(delaySeconds));
}

// Tests for the exact list types, so that a single text or number under the key is not mistaken
// for a list of arguments.
bool isArgumentList(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QByteArrayList;
}

void deliver(NotificationProxy &binding, const Notification &notification)
{
    QObject *target = binding.destination.data();
    if (!target)
        return;
    const QVariant listed = notification.userInfo.value(ArgumentsKey);
    const QVariantList arguments =
        isArgumentList(listed) ? listed.toList() : QVariantList{QVariant::fromValue(notification)};
    QString failure;
    // Dropping extras lets an operation without parameters serve as a handler: the lone
    // Notification is then one argument too many and is left out.
    const std::optional<PreparedCall> call =
        prepareCall(target, parseOperation(binding.selector.constData()), arguments, true, &failure);
    if (!call)
        log_line(binding.description() + QLatin1String(": ") + failure);
    else if (!perform(target, *call))
        log_line(binding.description() + QStringLiteral(": call of %1 failed").arg(describe(call->method)));
}

} // namespace

void eval_func_after(QObject *target, const char *method, const QVariantList &arguments, double delaySeconds)
{
    scheduleCall("eval_func_after", target, method, arguments, delaySeconds, false);
}

void eval_single_func_after(QObject *target, const char *method, const QVariantList &arguments, double delaySeconds)
{
    scheduleCall("eval_single_func_after", target, method, arguments, delaySeconds, true);
}

void eval_func_every(QObject *target, const char *method, const QVariantList &arguments, double intervalSeconds)
{
    // Converted once; every repetition then reuses the same argument values.
    std::optional<PreparedCall> call =
        prepareTimedCall("eval_func_every", target, parseOperation(method ? method : ""), arguments);
    if (!call)
        return;
    auto *timer = new QTimer(target); // owned by the target: the repetition ends with it
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(
        timer, &QTimer::timeout, timer, [destination = QPointer<QObject>(target), repeated = std::move(*call)] {
            if (destination && !perform(destination.data(), repeated))
                log_line(QStringLiteral("eval_func_every: call of %1 failed").arg(describe(repeated.method)));
        });
    timer->start(toMilliseconds(intervalSeconds));
}

void clear_all_notifications(QObject *target)
{
    if (!target)
        return;
    // The asyncmode test is what spares the target's bindings, which sit in the same list.
    PendingCallRegistry::instance().removeWhere(
        [target](const NotificationProxy &entry) { return entry.asyncmode && entry.destination.data() == target; });
}

void bind_notification(QObject *sender, const QString &name, QObject *target, const char *method)
{
    const Operation operation = parseOperation(method ? method : "");
    if (!target || operation.text.isEmpty()) {
        log_line(QStringLiteral("bind_notification: no target or no operation for %1").arg(name));
        return;
    }
    PendingCallRegistry &registry = PendingCallRegistry::instance();
    if (registry.findFirst(target, name, false))
        return;
    // Only the operation's existence can be checked here, as the arguments are unknown until a
    // notification arrives.
    if (candidatesFor(target->metaObject(), operation).isEmpty()) {
        log_line(QStringLiteral("bind_notification: %1 has no operation %2")
                     .arg(QLatin1String(target->metaObject()->className()), QString::fromUtf8(operation.text)));
        return;
    }
    auto entry = std::make_shared<NotificationProxy>();
    entry->asyncmode = false;
    entry->destination = target;
    entry->event = name;
    entry->selector = operation.text;
    // The observer captures a weak pointer, leaving the registry as the lasting owner; a shared
    // one would keep the entry alive from inside the centre.
    NotificationCenter::defaultCenter().addObserver(
        entry.get(), name, sender, [weak = std::weak_ptr<NotificationProxy>(entry)](const Notification &n) {
            // Held for the call: the operation may unbind itself.
            if (const Entry binding = weak.lock())
                deliver(*binding, n);
        });
    registry.add(entry, 0);
}

void unbind_notification(QObject *sender, const QString &name, QObject *target)
{
    Q_UNUSED(sender) // a binding is removed for every sender
    PendingCallRegistry &registry = PendingCallRegistry::instance();
    // Removing the first match is enough, because bind_notification refuses a second binding for
    // the same target and name.
    if (const Entry binding = registry.findFirst(target, name, false))
        registry.remove(binding.get()); // also unregisters it from the centre, whatever the sender
}

QStringList registered_calls(const QObject *target)
{
    return PendingCallRegistry::instance().descriptions(target);
}
