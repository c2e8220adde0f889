#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (a desktop logout, a shutdown, Ctrl+C) into
// an ordinary quit of the event loop, so that what quitting saves (drafts,
// the local copy) is saved. The handler only writes one byte to a socket
// pair; the quit happens on the event loop. One per process.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Before the quit is asked for; the signal's number.
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
