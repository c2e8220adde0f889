#include "LoopbackListener.h"

#include "HostBridge.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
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

enum class Wait { Ready, TimedOut, Stopped };

// Waits until `fd` has `events`, the deadline passes or the listener is stopped.
Wait waitFor(int fd, short events, Clock::time_point deadline, const LoopbackWake &wake)
{
    for (;;) {
        pollfd p[2]{{fd, events, 0}, {wake.fd, POLLIN, 0}};
        const int n = ::poll(p, wake.fd >= 0 ? 2 : 1, remainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0 && (p[1].revents & POLLIN))
            return Wait::Stopped;
        if (n > 0)
            return Wait::Ready;
        return Wait::TimedOut;
    }
}

// Reads lines from one connection through an 8192-byte buffer, all under one
// deadline and one byte budget for the whole request head.
class LineReader {
public:
    enum class Status { Line, TooLong, Ended };

    LineReader(int fd, Clock::time_point deadline, qsizetype budget, const LoopbackWake &wake)
        : m_fd(fd), m_deadline(deadline), m_budget(budget), m_wake(wake)
    {
    }

    // One line including its line feed (without one at the end of the stream)
    // of at most `limit` bytes, also bounded by what is left of the budget.
    // Ended: the stream ended, failed or timed out with nothing left.
    Status readLine(qsizetype limit, QByteArray *line)
    {
        limit = std::min(limit, m_budget);
        line->clear();
        for (;;) {
            const qsizetype lf = m_pending.indexOf('\n');
            const qsizetype take = lf >= 0 ? lf + 1 : m_pending.size();
            if (line->size() + take > limit)
                return Status::TooLong;
            line->append(m_pending.constData(), take);
            m_pending.remove(0, take);
            m_budget -= take;
            if (lf >= 0)
                return Status::Line;
            if (m_ended || !fill()) {
                m_ended = true;
                return line->isEmpty() ? Status::Ended : Status::Line;
            }
        }
    }

private:
    bool fill()
    {
        char buffer[8192];
        for (;;) {
            if (waitFor(m_fd, POLLIN, m_deadline, m_wake) != Wait::Ready)
                return false;
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_pending.append(buffer, n);
                return true;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            return false;
        }
    }

    int m_fd;
    Clock::time_point m_deadline;
    qsizetype m_budget;
    const LoopbackWake &m_wake;
    QByteArray m_pending;
    bool m_ended = false;
};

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

void writeAll(int fd, const QByteArray &data, Clock::time_point deadline, const LoopbackWake &wake)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        if (waitFor(fd, POLLOUT, deadline, wake) != Wait::Ready)
            return;
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            return; // write errors are ignored
        sent += n;
    }
}

// Ends the answer and lets the client read it: closing with unread request
// bytes would reset the connection and could drop the answer in flight.
void closeAfterAnswer(int fd, const LoopbackWake &wake)
{
    ::shutdown(fd, SHUT_WR);
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    char buffer[8192];
    for (qsizetype drained = 0; drained < 64 * 1024;) {
        if (waitFor(fd, POLLIN, deadline, wake) != Wait::Ready)
            break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break;
        drained += n;
    }
    ::close(fd);
}

// Serves one connection; true when it carried the sign-in callback.
bool serveConnection(int fd, quint16 port, const LoopbackListener::Limits &limits, const LoopbackWake &wake)
{
    LineReader reader(fd, Clock::now() + limits.read, limits.headBytes, wake);
    QByteArray line;
    const LineReader::Status first = reader.readLine(limits.requestLineBytes, &line);
    if (first == LineReader::Status::TooLong) {
        writeAll(fd, plainAnswer("414 URI Too Long"), Clock::now() + limits.write, wake);
        return false;
    }
    const std::optional<QString> target = requestTarget(line);
    const bool callback = target && isCallback(*target);
    // Stored before the rest is read, so the interface can take it while the
    // browser still waits for the page.
    if (callback) {
        const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(port) + *target;
        CallbackSlot &slot = callbackSlot();
        std::lock_guard lock(slot.mutex);
        slot.url = url;
    }
    // The rest of the head, within the head's budget.
    while (reader.readLine(limits.headBytes, &line) == LineReader::Status::Line) {
        if (line.trimmed().isEmpty())
            break;
    }
    writeAll(fd, callback ? LoopbackListener::response() : plainAnswer("404 Not Found"),
             Clock::now() + limits.write, wake);
    return callback;
}

// Serves connections until one carries the callback, the accept limit passes
// or the listener is stopped.
void serve(int listenFd, quint16 port, LoopbackListener::Limits limits, std::shared_ptr<LoopbackWake> wake)
{
    const auto deadline = Clock::now() + limits.accept;
    for (;;) {
        if (waitFor(listenFd, POLLIN, deadline, *wake) != Wait::Ready)
            break;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED)
                continue;
            break;
        }
        const bool captured = serveConnection(fd, port, limits, *wake);
        closeAfterAnswer(fd, *wake);
        if (captured)
            break;
    }
    ::close(listenFd);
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

quint16 LoopbackListener::start()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw HostError(systemError(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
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
        std::thread(serve, fd, port, m_limits, std::move(wake)).detach();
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
