#pragma once

#include <QDateTime>
#include <QString>

// What became of one job: what the job loop, a collection's delivery and the history tell each
// other once a job has left a processor's hands.
struct DeliveryReport
{
    enum class Result {
        Delivered,    // resultPath holds what was delivered
        Collected,    // held in its destination's collection (resultPath is the collected copy)
        Failed,       // failure says why; the job was kept or stays where it was
        NotDelivered, // nobody chose a destination, or the user said it goes nowhere
    };

    QDateTime time;
    // The job as it was handed over (for the job loop, the path given to it).
    QString jobPath;
    QString title;
    // The destination's recid and name; empty when there was none.
    QString destinationId;
    QString destinationName;
    Result result = Result::NotDelivered;
    // Where the job was delivered (or was to go, when it failed there); may be empty.
    QString resultPath;
    // Why it was not delivered, in words for the user; empty when delivered or collected.
    QString failure;

    bool succeeded() const { return result == Result::Delivered || result == Result::Collected; }
};
