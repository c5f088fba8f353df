#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// SIGTERM and SIGINT (a session's logout, Ctrl+C) as a request to quit the normal way: the signal
// handler only writes a byte into a pipe; the event loop reads it and emits quitRequested, so the
// quit itself runs on the main thread like any other event.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; only one object may exist at a time. Without a pipe the signals keep
    // their default action (one log line says so).
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    // One signal arrived; signo is its number.
    void quitRequested(int signo);

private:
    void readSignals();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
