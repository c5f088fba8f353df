#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

class QObject;

// Deferred and repeated calls, and notification bindings, on the event loop of the main thread.
//
// An operation is a slot or Q_INVOKABLE method of the target, named by its name ("record") or, to pick
// one overload, by its signature ("record(QString,int)"). Arguments fill the parameters in order and are
// converted to the parameter types (QVariant parameters take them as they are); parameters left over
// get default values, and so does an invalid QVariant. Among overloads the first one taking exactly the
// given arguments wins, else the one with the fewest parameters beyond them (at most ten). Arguments are
// copied, so they live until the call runs. Everything runs on the main thread, and so must the targets:
// calls are made directly, deferred ones in the order they come due.
//
// Refusals, each one log line and nothing scheduled or bound: a null target, no application object (for
// timed calls), an operation the target does not have, more arguments than any overload takes, an
// argument that does not convert to its parameter's type. A bound call that cannot take what a
// notification carries is logged when the notification arrives.
//
// Deferred calls and bindings are entries of one registry, each describing itself as
// "__NotificationProxy:<event>" (event = the operation's name, or the notification's name). An entry is
// removed when its target is destroyed, so a destroyed target is never called.

// Calls the operation of target once, delaySeconds from now (0, negative, NaN: on the next pass), as a
// registered pending call.
void eval_func_after(QObject *target, const char *method, const QVariantList &arguments, double delaySeconds);

// As eval_func_after, after cancelling the first pending call of the same target and operation name.
void eval_single_func_after(QObject *target, const char *method, const QVariantList &arguments, double delaySeconds);

// Calls the operation of target every intervalSeconds for as long as target lives; not registered, so
// clear_all_notifications leaves it running (the timer is a child of target).
void eval_func_every(QObject *target, const char *method, const QVariantList &arguments, double intervalSeconds);

// Cancels every pending deferred call of target; its bindings and repeated calls stay.
void clear_all_notifications(QObject *target);

// Calls the operation of target whenever sender (any sender when null) posts the notification called
// name through NotificationCenter::defaultCenter(). Ignored when target already has a binding for name,
// whatever its sender or operation. A list under the user-information key "__NotificationProxy_args"
// fills the parameters (extra elements are dropped); without that list the Notification itself is the
// first argument, if the operation takes one.
void bind_notification(QObject *sender, const QString &name, QObject *target, const char *method);

// Removes the binding of target for name, from every sender; sender is not consulted.
void unbind_notification(QObject *sender, const QString &name, QObject *target);

// Descriptions of the registry's entries for target (every entry when null), in registration order.
QStringList registered_calls(const QObject *target = nullptr);
