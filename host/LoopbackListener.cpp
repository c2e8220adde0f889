#include "LoopbackListener.h"

#include "HostBridge.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <vector>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <system_error>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The last captured callback URL, shared by every listener thread. Allocated
// once and never destroyed: a detached listener may outlive static teardown.
struct CallbackSlot {
    std::mutex mutex;
    std::optional<QString> url;
};

CallbackSlot &callbackSlot()
{
    static auto *slot = new CallbackSlot;
    return *slot;
}

const char kPage[] = R"HTML(<!DOCTYPE html>
<html lang="fr">
<head>
  <meta charset="utf-8">
  <meta name="viewport" content="width=device-width,initial-scale=1">
  <title>elvent</title>
  <style>
    *{box-sizing:border-box;margin:0;padding:0}
    body{min-height:100vh;display:flex;align-items:center;justify-content:center;background:linear-gradient(135deg,#667eea,#764ba2);font-family:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,sans-serif}
    .card{background:#fff;border-radius:16px;box-shadow:0 20px 60px rgba(0,0,0,0.15);max-width:420px;width:100%;padding:2.5rem 2rem;text-align:center}
    .icon{width:64px;height:64px;margin:0 auto 1.5rem;display:block}
    h1{font-size:1.375rem;font-weight:700;color:#1a1a2e;margin-bottom:0.75rem}
    p{font-size:.9375rem;color:#6b7280;line-height:1.6}
    .hint{font-size:.8125rem;color:#9ca3af;margin-top:1rem}
  </style>
</head>
<body>
<div class="card">
    <svg class="icon" aria-hidden="true" viewBox="0 0 24 24" fill="none" stroke="#22c55e" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="10"/><path d="m9 12 2 2 4-4"/></svg>
    <h1>Connexion réussie</h1>
    <p>Vous êtes connecté. Retournez à l'application elvent.</p>
    <p class="hint">Vous pouvez fermer cette fenêtre en toute sécurité.</p>
</div>
</body>
</html>
)HTML";

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(std::min<long long>(left, 1 << 30)) : 0;
}

} // namespace

// Wakes a listener thread from another thread. The descriptor lives as long as
// the last owner (the thread or a stop() in progress), so it is never reused
// under a late stop().
struct LoopbackWake {
    int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~LoopbackWake()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void signal() const
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
};

namespace {

// The request target of a request line, when it has at least two fields.
std::optional<QString> requestTarget(const QByteArray &line)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(line);
    if (decoder.hasError())
        text.clear(); // not UTF-8: counts as an empty line
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList fields = text.split(whitespace, Qt::SkipEmptyParts);
    if (fields.size() < 2)
        return std::nullopt;
    return fields.at(1);
}

// Only the sign-in redirect is captured; anything else (a port scan, a
// browser asking for an icon) leaves the pending sign-in alone.
bool isCallback(const QString &target)
{
    return target == u"/callback" || target.startsWith(u"/callback?");
}

// The redirect of the sign-in this listener waits for carries its state.
// Any other process of this machine can reach the port, so a callback with
// another state (or none) is answered and ignored.
bool carriesState(const QString &target, const QString &expected)
{
    if (expected.isEmpty())
        return false;
    const qsizetype mark = target.indexOf(u'?');
    if (mark < 0)
        return false;
    const QUrlQuery query(target.mid(mark + 1));
    const QList<QString> states = query.allQueryItemValues(QStringLiteral("state"), QUrl::FullyDecoded);
    return states.size() == 1 && states.first() == expected;
}

QByteArray plainAnswer(const char *status)
{
    const QByteArray body = QByteArray(status) + '\n';
    return "HTTP/1.1 " + QByteArray(status)
        + "\r\n"
          "Content-Type: text/plain; charset=utf-8\r\n"
          "Content-Length: "
        + QByteArray::number(body.size())
        + "\r\n"
          "Connection: close\r\n"
          "\r\n"
        + body;
}

// One connection, served without blocking the others: its request head is
// read, then the answer written, then what the client still sends is drained
// for a moment so that closing does not reset the answer in flight.
struct Connection {
    enum class Phase { Head, Answer, Drain };
    int fd = -1;
    Phase phase = Phase::Head;
    Clock::time_point deadline;
    QByteArray head;       // bytes of the request head read so far
    bool lineRead = false; // the request line is complete
    bool captured = false; // it carried the awaited callback
    bool ignoredCallback = false;
    QByteArray answer;
    qsizetype sent = 0;
    qsizetype drained = 0;
};

class Server {
public:
    Server(int listenFd, quint16 port, QString expectedState, const LoopbackListener::Limits &limits,
           std::shared_ptr<LoopbackWake> wake)
        : m_listenFd(listenFd), m_port(port), m_expectedState(std::move(expectedState)), m_limits(limits),
          m_wake(std::move(wake))
    {
    }

    // Serves until the awaited callback was answered, the accept limit
    // passes or the listener is stopped.
    void run()
    {
        const auto acceptDeadline = Clock::now() + m_limits.accept;
        for (;;) {
            if (m_listenFd >= 0 && Clock::now() >= acceptDeadline)
                closeListener();
            if (m_listenFd < 0 && m_connections.empty())
                break;
            std::vector<pollfd> fds;
            fds.push_back({m_wake->fd, POLLIN, 0});
            if (m_listenFd >= 0)
                fds.push_back({m_listenFd, POLLIN, 0});
            const size_t first = fds.size();
            Clock::time_point next = m_listenFd >= 0 ? acceptDeadline : Clock::time_point::max();
            for (const Connection &c : m_connections) {
                fds.push_back({c.fd, short(c.phase == Connection::Phase::Answer ? POLLOUT : POLLIN), 0});
                next = std::min(next, c.deadline);
            }
            const int n = ::poll(fds.data(), nfds_t(fds.size()),
                                 next == Clock::time_point::max() ? -1 : remainingMs(next));
            if (n < 0 && errno != EINTR)
                break;
            if (n > 0 && (fds[0].revents & POLLIN))
                break; // stopped
            // Connections first (the indexes of `fds` follow m_connections),
            // then new ones.
            for (size_t i = m_connections.size(); i-- > 0;) {
                if (n > 0 && fds[first + i].revents != 0)
                    progress(m_connections[i]);
                if (Clock::now() >= m_connections[i].deadline)
                    timedOut(m_connections[i]);
                if (m_connections[i].fd < 0)
                    m_connections.erase(m_connections.begin() + qsizetype(i));
            }
            if (m_listenFd >= 0 && n > 0 && (fds[1].revents & POLLIN))
                acceptAll();
        }
        closeListener();
        for (Connection &c : m_connections)
            closeNow(c);
    }

private:
    void closeListener()
    {
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
    }

    static void closeNow(Connection &c)
    {
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
    }

    void acceptAll()
    {
        for (;;) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    closeListener();
                return;
            }
            // At the bound, the connection that has waited longest for its
            // request makes room: a crowd of silent clients cannot keep the
            // browser out.
            if (qsizetype(m_connections.size()) >= m_limits.connections) {
                auto oldest = std::find_if(m_connections.begin(), m_connections.end(),
                                           [](const Connection &c) { return c.phase == Connection::Phase::Head; });
                if (oldest == m_connections.end())
                    oldest = m_connections.begin();
                closeNow(*oldest);
                m_connections.erase(oldest);
            }
            Connection c;
            c.fd = fd;
            c.deadline = Clock::now() + m_limits.read;
            m_connections.push_back(std::move(c));
        }
    }

    void progress(Connection &c)
    {
        switch (c.phase) {
        case Connection::Phase::Head:
            readHead(c);
            break;
        case Connection::Phase::Answer:
            writeAnswer(c);
            break;
        case Connection::Phase::Drain:
            drain(c);
            break;
        }
    }

    void timedOut(Connection &c)
    {
        if (c.fd < 0)
            return;
        if (c.phase == Connection::Phase::Head)
            startAnswer(c); // answered with what arrived
        else
            closeNow(c);
    }

    void readHead(Connection &c)
    {
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                // Ended (or failed) before the head did: answer what came.
                startAnswer(c);
                return;
            }
            c.head.append(buffer, n);
            if (!c.lineRead) {
                const qsizetype lf = c.head.indexOf('\n');
                if ((lf < 0 && c.head.size() > m_limits.requestLineBytes) || lf + 1 > m_limits.requestLineBytes) {
                    c.answer = plainAnswer("414 URI Too Long");
                    startAnswer(c);
                    return;
                }
                if (lf < 0)
                    continue;
                c.lineRead = true;
                requestLine(c, c.head.left(lf + 1));
            }
            if (headEnded(c.head) || c.head.size() >= m_limits.headBytes) {
                startAnswer(c);
                return;
            }
        }
    }

    static bool headEnded(const QByteArray &head)
    {
        // An empty line (only white space) after the request line.
        qsizetype from = head.indexOf('\n');
        while (from >= 0) {
            const qsizetype next = head.indexOf('\n', from + 1);
            if (next < 0)
                return false;
            if (head.mid(from + 1, next - from - 1).trimmed().isEmpty())
                return true;
            from = next;
        }
        return false;
    }

    void requestLine(Connection &c, const QByteArray &line)
    {
        const std::optional<QString> target = requestTarget(line);
        if (!target || !isCallback(*target))
            return;
        if (m_captured || !carriesState(*target, m_expectedState)) {
            c.ignoredCallback = true;
            return;
        }
        // Stored before the rest is read, so the interface can take it while
        // the browser still waits for the page.
        m_captured = true;
        c.captured = true;
        const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + *target;
        CallbackSlot &slot = callbackSlot();
        std::lock_guard lock(slot.mutex);
        slot.url = url;
    }

    void startAnswer(Connection &c)
    {
        if (c.answer.isEmpty()) {
            c.answer = c.captured ? LoopbackListener::response()
                : c.ignoredCallback ? plainAnswer("400 Bad Request")
                                    : plainAnswer("404 Not Found");
        }
        if (c.captured) {
            // Nothing else is awaited: no new connections, and those still
            // sending their request are closed.
            closeListener();
            for (Connection &other : m_connections)
                if (&other != &c && other.phase == Connection::Phase::Head)
                    closeNow(other);
        }
        c.phase = Connection::Phase::Answer;
        c.deadline = Clock::now() + m_limits.write;
        writeAnswer(c);
    }

    void writeAnswer(Connection &c)
    {
        while (c.sent < c.answer.size()) {
            const ssize_t n = ::send(c.fd, c.answer.constData() + c.sent, size_t(c.answer.size() - c.sent), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                closeNow(c); // write errors are ignored
                return;
            }
            c.sent += n;
        }
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Connection::Phase::Drain;
        c.deadline = Clock::now() + std::chrono::milliseconds(500);
        drain(c);
    }

    static void drain(Connection &c)
    {
        char buffer[8192];
        while (c.drained < 64 * 1024) {
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0)
                break;
            c.drained += n;
        }
        closeNow(c);
    }

    int m_listenFd;
    quint16 m_port;
    QString m_expectedState;
    LoopbackListener::Limits m_limits;
    std::shared_ptr<LoopbackWake> m_wake;
    std::vector<Connection> m_connections;
    bool m_captured = false;
};

void serve(int listenFd, quint16 port, QString expectedState, LoopbackListener::Limits limits,
           std::shared_ptr<LoopbackWake> wake)
{
    Server(listenFd, port, std::move(expectedState), limits, std::move(wake)).run();
}

} // namespace

LoopbackListener::LoopbackListener() : LoopbackListener(Limits{}) {}
LoopbackListener::LoopbackListener(Limits limits) : m_limits(limits) {}
LoopbackListener::~LoopbackListener()
{
    // Listeners still waiting end with their owner.
    for (const auto &[port, weak] : m_running)
        if (const std::shared_ptr<LoopbackWake> wake = weak.lock())
            wake->signal();
}

QByteArray LoopbackListener::confirmationPage() { return QByteArray(kPage, sizeof kPage - 1); }

QByteArray LoopbackListener::response()
{
    const QByteArray page = confirmationPage();
    return "HTTP/1.1 200 OK\r\n"
           "Content-Type: text/html; charset=utf-8\r\n"
           "Content-Length: "
        + QByteArray::number(page.size())
        + "\r\n"
          "Connection: close\r\n"
          "\r\n"
        + page;
}

quint16 LoopbackListener::start(const QString &expectedState)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw HostError(systemError(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        const int error = errno;
        ::close(fd);
        throw HostError(systemError(error));
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length) != 0) {
        const int error = errno;
        ::close(fd);
        throw HostError(systemError(error));
    }
    const quint16 port = ntohs(bound.sin_port);
    {
        CallbackSlot &slot = callbackSlot();
        std::lock_guard lock(slot.mutex);
        slot.url.reset(); // a URL of an earlier sign-in is dropped
    }
    auto wake = std::make_shared<LoopbackWake>();
    if (wake->fd < 0) {
        const int error = errno;
        ::close(fd);
        throw HostError(systemError(error));
    }
    std::erase_if(m_running, [](const auto &entry) { return entry.second.expired(); });
    m_running[port] = wake;
    try {
        std::thread(serve, fd, port, expectedState, m_limits, std::move(wake)).detach();
    } catch (const std::system_error &e) {
        qFatal("could not start the sign-in listener thread: %s", e.what());
    }
    return port;
}

void LoopbackListener::stop(quint16 port)
{
    const auto it = m_running.find(port);
    if (it == m_running.end())
        return;
    if (const std::shared_ptr<LoopbackWake> wake = it->second.lock())
        wake->signal();
    m_running.erase(it);
}

std::optional<QString> LoopbackListener::poll()
{
    CallbackSlot &slot = callbackSlot();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.url, std::nullopt);
}
