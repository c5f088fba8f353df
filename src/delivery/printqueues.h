#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The print server's queues, as its own client (lpstat) lists them, for the print-on kind: which
// queues there are, and which of them are ours. A queue is ours when it is the program's own
// queue, when its device is our backend, or when it prints to our queue shared on the network;
// printing to one would bring the job straight back.
struct PrintQueue
{
    QString name;
    QString deviceUri;
    bool ours = false;
};

// The program's own queue.
inline constexpr QLatin1StringView ownQueueName("Print_to_Tolvaran");

// Every queue of the print server (CUPS_SERVER and the client's settings apply), in its order;
// empty when there are none or the server cannot be asked.
QList<PrintQueue> printQueues();
// The names of the queues a print-on destination may use: all but ours.
QStringList printableQueueNames();
// The queue of that name (print server names ignore case); none when there is no such queue.
std::optional<PrintQueue> findPrintQueue(const QString &name);

// Whether the device of a queue leads back to us.
bool isOurDevice(const QString &deviceUri);
// Whether the text can name a queue at all (what the print server accepts, and nothing an
// argument list could read as an option).
bool isPlausibleQueueName(const QString &name);
