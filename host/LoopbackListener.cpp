#include "LoopbackListener.h"

#include "HostBridge.h"

#include <QDebug>
#include <QRegularExpression>
#include <QStringDecoder>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <system_error>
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

// Waits until `fd` is readable or the deadline passes.
bool waitReadable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// Reads lines from the connection through an 8192-byte buffer, all under one
// deadline. A read error, a time-out and the end of the stream all end it.
class LineReader {
public:
    LineReader(int fd, Clock::time_point deadline) : m_fd(fd), m_deadline(deadline) {}

    // One line including its line feed (without one at the end of the stream);
    // nothing once the stream ended with no bytes left.
    std::optional<QByteArray> readLine()
    {
        QByteArray line;
        for (;;) {
            const qsizetype lf = m_pending.indexOf('\n');
            if (lf >= 0) {
                line += m_pending.left(lf + 1);
                m_pending.remove(0, lf + 1);
                return line;
            }
            line += m_pending;
            m_pending.clear();
            if (m_ended || !fill()) {
                m_ended = true;
                if (line.isEmpty())
                    return std::nullopt;
                return line;
            }
        }
    }

private:
    bool fill()
    {
        char buffer[8192];
        if (!waitReadable(m_fd, m_deadline))
            return false;
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                m_pending.append(buffer, n);
                return true;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
    }

    int m_fd;
    Clock::time_point m_deadline;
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

void writeAll(int fd, const QByteArray &data, Clock::time_point deadline)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return;
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // write errors are ignored
        sent += n;
    }
}

void serveOne(int listenFd, quint16 port, LoopbackListener::Limits limits)
{
    const bool incoming = waitReadable(listenFd, Clock::now() + limits.accept);
    const int fd = incoming ? ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(listenFd); // one connection per listener
    if (fd < 0)
        return;

    LineReader reader(fd, Clock::now() + limits.read);
    const QByteArray first = reader.readLine().value_or(QByteArray());
    // Stored before the rest is read, so the interface can take it while the
    // browser still waits for the page.
    if (const auto target = requestTarget(first)) {
        const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(port) + *target;
        CallbackSlot &slot = callbackSlot();
        std::lock_guard lock(slot.mutex);
        slot.url = url;
    }
    while (const auto line = reader.readLine()) {
        if (line->trimmed().isEmpty())
            break;
    }

    writeAll(fd, LoopbackListener::response(), Clock::now() + limits.write);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

} // namespace

LoopbackListener::LoopbackListener() : LoopbackListener(Limits{}) {}
LoopbackListener::LoopbackListener(Limits limits) : m_limits(limits) {}
LoopbackListener::~LoopbackListener() = default;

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
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw HostError(systemError(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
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
    try {
        std::thread(serveOne, fd, port, m_limits).detach();
    } catch (const std::system_error &e) {
        qFatal("could not start the sign-in listener thread: %s", e.what());
    }
    return port;
}

std::optional<QString> LoopbackListener::poll()
{
    CallbackSlot &slot = callbackSlot();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.url, std::nullopt);
}
