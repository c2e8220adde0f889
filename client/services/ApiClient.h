#pragma once

#include "ApiError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// One part of a multipart form upload.
struct FormPart {
    QString name;
    QByteArray data;
    QString fileName; // empty for a plain field
    QString contentType; // empty: left to the platform
};
using FormData = QList<FormPart>;

struct ApiClientOptions {
    QString baseUrl;
    // Current access token; an empty text means none. Read before every attempt.
    std::function<QCoro::Task<QString>()> getToken;
    // Optional: obtain a fresh token; true when getToken now yields it.
    std::function<QCoro::Task<bool>()> refreshToken;
    // Optional: called once per request that ends in an unrecoverable 401.
    std::function<void()> onUnauthorized;
    // Optional: value of the "X-CSRF-Token" header.
    std::function<QString()> getCsrfToken;
    int timeoutMs = 30000;
    int uploadTimeoutMs = 120000;
    // Answers larger than this are refused (NetworkError, a console line)
    // instead of being held in memory.
    qint64 maxResponseBytes = 64 * 1024 * 1024;
};

// Answer of one timed request: the HTTP status and the raw body.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// The transport to the instance's REST interface. Joins base URL and path,
// attaches the bearer token, bounds the wait for the response head, turns
// non-success statuses into ApiError, decodes JSON, and recovers once from an
// expired token through the shared refresh.
//
// A resolved answer of "nothing" (204, empty body) is QJsonValue::Undefined.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(ApiClientOptions options, QObject *parent = nullptr);
    ~ApiClient() override;

    QCoro::Task<QJsonValue> get(QString path);
    QCoro::Task<QJsonValue> post(QString path, QJsonValue body = QJsonValue(QJsonValue::Undefined));
    QCoro::Task<QJsonValue> patch(QString path, QJsonValue body = QJsonValue(QJsonValue::Undefined));
    QCoro::Task<QJsonValue> del(QString path);
    QCoro::Task<QJsonValue> postForm(QString path, FormData form);

    const QString &baseUrl() const { return m_options.baseUrl; }

    // The refresh that 401 answers share: joins the one in flight or starts
    // one. True when getToken now yields a fresh token. Other users of the
    // session's tokens (the realtime link) go through it too, so one refresh
    // token is never spent twice at once.
    QCoro::Task<bool> sharedRefresh();
    QNetworkAccessManager *network() { return &m_network; }

    // One request whose wait for the response head is bounded by timeoutMs;
    // throws NetworkError when no HTTP answer arrives (abort included).
    // `body` is sent when `hasBody`; `form` replaces it for uploads.
    static QCoro::Task<HttpAnswer> timedRequest(QNetworkAccessManager *network, QNetworkRequest request,
                                                QByteArray method, QByteArray body, bool hasBody,
                                                int timeoutMs, const FormData *form = nullptr,
                                                qint64 maxResponseBytes = 64 * 1024 * 1024);

private:
    QCoro::Task<QJsonValue> jsonRequest(QByteArray method, QString path, QJsonValue body);
    QCoro::Task<QNetworkRequest> buildRequest(QString url, bool json);
    // Returns when the caller may retry; throws ApiError(401) otherwise.
    QCoro::Task<void> unauthorized(bool retryAllowed);

    struct RefreshFlight;
    static QCoro::Task<void> runRefresh(QPointer<ApiClient> self, std::shared_ptr<RefreshFlight> flight,
                                        std::function<QCoro::Task<bool>()> refresh);

    ApiClientOptions m_options;
    QNetworkAccessManager m_network;
    std::shared_ptr<RefreshFlight> m_refresh;
};
