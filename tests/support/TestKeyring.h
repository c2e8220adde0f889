#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real Secret Service for tests: gnome-keyring-daemon on a session bus of
// the test's own (no service activation, so nothing else answers there),
// its login keyring created and unlocked with a test password. The test
// process's DBUS_SESSION_BUS_ADDRESS points at that bus from construction on,
// before any keyring client connects.
class TestKeyring {
public:
    TestKeyring();
    ~TestKeyring();

    bool isRunning() const { return m_error.isEmpty(); }
    // Why it could not start.
    const QString &error() const { return m_error; }

    // Locks the login keyring: reads and writes need a prompt nobody answers.
    bool lock();
    // Ends the daemon: the bus stays, with no Secret Service on it.
    void stop();

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};
