#include "ApiClient.h"

#include "Guarded.h"

#include <QCoroNetworkReply>
#include <coroutine>
#include <QHttpMultiPart>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

// The refresh now running, shared by every request that got a 401 meanwhile.
struct ApiClient::RefreshFlight {
    bool done = false;
    bool ok = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    // Suspends until the flight settles.
    struct Awaiter {
        RefreshFlight *flight;
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> h) { flight->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }

    // Resumes the waiters from the event loop, not from inside the refresh's
    // frame. Each waiter checks on its own that its client is still alive.
    void settle()
    {
        done = true;
        for (std::coroutine_handle<> h : std::exchange(waiters, {}))
            QTimer::singleShot(0, [h] { h.resume(); });
    }
};

namespace {

QByteArray jsonBytes(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar body: serialise through a one-element array and strip it.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

// Any JSON text, scalars included (QJsonDocument alone takes only objects and
// arrays).
std::optional<QJsonValue> parseJson(const QByteArray &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

bool hasBody(const QJsonValue &body) { return !body.isUndefined() && !body.isNull(); }

// What a request still waiting when its client went away ends with.
NetworkError clientClosed()
{
    return NetworkError(QNetworkReply::OperationCanceledError, QStringLiteral("client closed"));
}

} // namespace

ApiClient::ApiClient(ApiClientOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
}

ApiClient::~ApiClient()
{
    // Requests still in flight end now with an abort, while this client is
    // whole, instead of resuming into a half-destroyed one.
    // The awaiting coroutines are resumed through queued calls on the reply:
    // deliver those at once.
    const auto replies = m_network.findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
    // A reply that finished just now has its call still posted: it is
    // delivered too, or its coroutine would wait for good (a leaked frame).
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished())
            reply->abort();
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
    }
}

QCoro::Task<QJsonValue> ApiClient::get(QString path) { return jsonRequest("GET", std::move(path), {}); }

QCoro::Task<QJsonValue> ApiClient::post(QString path, QJsonValue body)
{
    return jsonRequest("POST", std::move(path), std::move(body));
}

QCoro::Task<QJsonValue> ApiClient::patch(QString path, QJsonValue body)
{
    return jsonRequest("PATCH", std::move(path), std::move(body));
}

QCoro::Task<QJsonValue> ApiClient::del(QString path) { return jsonRequest("DELETE", std::move(path), {}); }

QCoro::Task<HttpAnswer> ApiClient::timedRequest(QNetworkAccessManager *network, QNetworkRequest request,
                                                QByteArray method, QByteArray body, bool withBody,
                                                int timeoutMs, const FormData *form, qint64 maxResponseBytes)
{
    QNetworkReply *reply = nullptr;
    if (form) {
        // A fresh multipart body per attempt, so a retry sends the same form.
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const FormPart &part : *form) {
            QHttpPart p;
            QString disposition = QStringLiteral("form-data; name=\"%1\"").arg(part.name);
            if (!part.fileName.isEmpty())
                disposition += QStringLiteral("; filename=\"%1\"").arg(part.fileName);
            p.setHeader(QNetworkRequest::ContentDispositionHeader, disposition);
            if (!part.contentType.isEmpty())
                p.setHeader(QNetworkRequest::ContentTypeHeader, part.contentType);
            p.setBody(part.data);
            multi->append(p);
        }
        reply = network->sendCustomRequest(request, method, multi);
        multi->setParent(reply);
    } else if (withBody) {
        reply = network->sendCustomRequest(request, method, body);
    } else {
        reply = network->sendCustomRequest(request, method);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply, [](QNetworkReply *r) {
        r->deleteLater();
    });

    // The limit bounds the wait for the response head only.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, &QTimer::stop);
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&tooLarge, reply, maxResponseBytes](qint64 received, qint64 total) {
        if (!tooLarge && (received > maxResponseBytes || total > maxResponseBytes)) {
            tooLarge = true;
            reply->abort();
        }
    });
    timer.start(timeoutMs);
    co_await qCoro(reply).waitForFinished();
    timer.stop();

    if (tooLarge) {
        qWarning().noquote() << "[API] answer of" << reply->url().toString(QUrl::RemoveQuery)
                             << "is larger than" << maxResponseBytes << "bytes; refused";
        throw NetworkError(QNetworkReply::UnknownContentError,
                           QStringLiteral("answer larger than %1 bytes").arg(maxResponseBytes));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || reply->error() == QNetworkReply::OperationCanceledError) {
        const auto code = reply->error() == QNetworkReply::NoError ? QNetworkReply::UnknownNetworkError
                                                                   : reply->error();
        throw NetworkError(code, reply->errorString());
    }
    co_return HttpAnswer{status.toInt(), reply->readAll()};
}

QCoro::Task<QNetworkRequest> ApiClient::buildRequest(QString url, bool json)
{
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "application/json");
    if (json)
        request.setRawHeader("Content-Type", "application/json");
    QString token;
    if (m_options.getToken) {
        auto reading = m_options.getToken();
        token = co_await std::move(reading);
    }
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // Credentials never follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_options.getCsrfToken) {
        const QString csrf = m_options.getCsrfToken();
        if (!csrf.isEmpty())
            request.setRawHeader("X-CSRF-Token", csrf.toUtf8());
    }
    co_return request;
}

QCoro::Task<QJsonValue> ApiClient::jsonRequest(QByteArray method, QString path, QJsonValue body)
{
    // The client may be destroyed while this request waits (sign-out): every
    // await goes through the guard, and the caller then hears clientClosed().
    const QString url = m_options.baseUrl + path;
    const bool withBody = hasBody(body);
    const QByteArray payload = withBody ? jsonBytes(body) : QByteArray();
    for (bool retryAllowed = true;; retryAllowed = false) {
        // Every awaited task is named first: GCC 12 destroys the temporaries
        // of a co_await expression twice when the awaited coroutine throws.
        auto building = buildRequest(url, true);
        QNetworkRequest request = co_await guarded(this, std::move(building), clientClosed);
        auto sending = timedRequest(&m_network, request, method, payload, withBody, m_options.timeoutMs,
                                    nullptr, m_options.maxResponseBytes);
        const HttpAnswer answer = co_await guarded(this, std::move(sending), clientClosed);
        if (answer.status == 401) {
            auto recovering = unauthorized(retryAllowed);
            co_await guarded(this, std::move(recovering), clientClosed);
            continue;
        }
        const QString text = QString::fromUtf8(answer.body);
        if (answer.status < 200 || answer.status > 299)
            throw ApiError(answer.status, text);
        if (text.isEmpty())
            co_return QJsonValue(QJsonValue::Undefined);
        if (auto value = parseJson(answer.body))
            co_return *value;
        // The answer may hold anything the server had (messages, names): the
        // log and the error say only where it came from and how long it was.
        const QString where = QUrl(url).toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        qCritical().noquote() << QStringLiteral("[API] JSON parse failed for %1 %2 (status %3, %4 bytes)")
                                     .arg(QString::fromLatin1(method), where)
                                     .arg(answer.status)
                                     .arg(answer.body.size());
        throw JsonSyntaxError(QStringLiteral("Invalid JSON from %1 %2").arg(QString::fromLatin1(method), where));
    }
}

QCoro::Task<QJsonValue> ApiClient::postForm(QString path, FormData form)
{
    const QString url = m_options.baseUrl + path;
    for (bool retryAllowed = true;; retryAllowed = false) {
        auto building = buildRequest(url, false);
        QNetworkRequest request = co_await guarded(this, std::move(building), clientClosed);
        auto sending = timedRequest(&m_network, request, "POST", {}, false, m_options.uploadTimeoutMs,
                                    &form, m_options.maxResponseBytes);
        const HttpAnswer answer = co_await guarded(this, std::move(sending), clientClosed);
        if (answer.status == 401) {
            auto recovering = unauthorized(retryAllowed);
            co_await guarded(this, std::move(recovering), clientClosed);
            continue;
        }
        if (answer.status < 200 || answer.status > 299)
            throw ApiError(answer.status, QString::fromUtf8(answer.body));
        if (auto value = parseJson(answer.body))
            co_return *value;
        throw JsonSyntaxError(QStringLiteral("Invalid JSON from POST %1").arg(url));
    }
}

QCoro::Task<void> ApiClient::unauthorized(bool retryAllowed)
{
    if (retryAllowed && m_options.refreshToken) {
        auto refreshing = sharedRefresh();
        const bool refreshed = co_await std::move(refreshing); // throws when the client went away
        if (refreshed)
            co_return;
    }
    // May end the session and, with it, this client (after this event).
    if (m_options.onUnauthorized)
        m_options.onUnauthorized();
    throw ApiError(401, QStringLiteral("Unauthorized"));
}

QCoro::Task<bool> ApiClient::sharedRefresh()
{
    if (!m_options.refreshToken)
        co_return false;
    QPointer<ApiClient> self(this);
    std::shared_ptr<RefreshFlight> flight = m_refresh;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        m_refresh = flight;
        runRefresh(self, flight, m_options.refreshToken);
    }
    co_await flight->wait();
    if (!self)
        throw clientClosed();
    if (flight->error)
        std::rethrow_exception(flight->error);
    co_return flight->ok;
}

// Runs outside the client: a refresh that ends the session (and so this
// client) still completes, and settles its waiters, without touching it.
QCoro::Task<void> ApiClient::runRefresh(QPointer<ApiClient> self, std::shared_ptr<RefreshFlight> flight,
                                        std::function<QCoro::Task<bool>()> refresh)
{
    try {
        auto refreshing = refresh();
        flight->ok = co_await std::move(refreshing);
    } catch (...) {
        flight->error = std::current_exception();
    }
    if (self && self->m_refresh == flight)
        self->m_refresh.reset();
    flight->settle();
}
