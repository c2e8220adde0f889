#pragma once

#include "ElventError.h"

#include <QNetworkReply>

// Raised for every non-success HTTP status. `body` is the raw response text
// (or "Unauthorized" for an unrecoverable 401).
class ApiError : public ElventError {
public:
    ApiError(int status, QString body)
        : ElventError(QStringLiteral("API Error %1: %2").arg(status).arg(body)), m_status(status),
          m_body(std::move(body))
    {
    }
    int status() const noexcept { return m_status; }
    const QString &body() const noexcept { return m_body; }
    static QString name() { return QStringLiteral("ApiError"); }

private:
    int m_status;
    QString m_body;
};

// The request never produced an HTTP answer: the network failed, or the
// request was aborted (its time limit ran out, or it was cancelled).
class NetworkError : public ElventError {
public:
    NetworkError(QNetworkReply::NetworkError code, QString message)
        : ElventError(std::move(message)), m_code(code)
    {
    }
    QNetworkReply::NetworkError code() const noexcept { return m_code; }
    bool isAbort() const noexcept { return m_code == QNetworkReply::OperationCanceledError; }

private:
    QNetworkReply::NetworkError m_code;
};

// A success answer whose body is not JSON.
class JsonSyntaxError : public ElventError {
public:
    using ElventError::ElventError;
};
