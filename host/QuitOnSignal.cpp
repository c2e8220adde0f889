/*
 * Passes a signal from its handler to the event loop through a socket pair. The handler writes the
 * signal's number as one byte, the notifier on the other end wakes readSignal(), and that
 * announces the number and quits. The descriptors are process-wide because a handler receives no
 * object.
 */
#include "QuitOnSignal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_fds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number)
{
    // write() may change errno, which the interrupted code may still read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Async-signal-safe; a full socket means a quit is on its way already.
    [[maybe_unused]] const ssize_t written = ::write(g_fds[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitOnSignal::QuitOnSignal(QObject *parent) : QObject(parent)
{
    // An open pair belongs to another object; m_notifier stays null, so this one's destructor
    // leaves it alone.
    if (g_fds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        qWarning("[host] quit on SIGTERM not installed");
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnSignal::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!m_notifier)
        return;
    // The handlers go before the descriptors close, or a late signal would write to a closed one.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void QuitOnSignal::readSignal()
{
    unsigned char byte = 0;
    int number = 0;
    // Reads until the non-blocking socket is empty; SIGINT then SIGTERM (2, 15) gives one quit,
    // reported as 15.
    while (::read(g_fds[0], &byte, 1) == 1)
        number = byte;
    if (number == 0)
        return;
    qInfo().noquote() << "[host] signal" << number << "received, quitting";
    Q_EMIT received(number);
    QCoreApplication::quit();
}
