#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every failure the client raises through a coroutine. Carries a
// human-readable message; what() returns it as UTF-8.
class ElventError : public std::exception {
public:
    explicit ElventError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A host operation that was refused or failed.
class HostError : public ElventError {
public:
    using ElventError::ElventError;
};
