#pragma once
// The dev instance as a child process for end-to-end tests and tools: started
// on a free port, plain JSON calls to it, its test controls, and a sign-in as
// its demo user through the real authorisation endpoints.
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QStringList>

class DevInstance {
public:
    // Arguments after "--port 0"; the default gives test controls and no demo agent.
    explicit DevInstance(QStringList args = {QStringLiteral("--test-control"), QStringLiteral("--no-agent")});
    ~DevInstance();
    DevInstance(const DevInstance &) = delete;
    DevInstance &operator=(const DevInstance &) = delete;

    // Starts the executable named by ELVENT_DEVINSTANCE (or `executable`) and
    // waits for the base address it prints. False with `error` set on failure.
    bool start(QString *error = nullptr, const QString &executable = {});
    void stop();
    // Talk to an instance someone else started.
    void attach(const QString &baseUrl) { m_base = baseUrl; }
    QString baseUrl() const { return m_base; }
    QProcess &process() { return m_process; }
    QNetworkAccessManager *network() { return &m_net; }

    // One request; the answer's JSON object (empty when it is not one).
    QJsonObject call(const QByteArray &method, const QString &path, const QJsonObject &body = {}, int *status = nullptr,
                     QByteArray *location = nullptr);
    // POST /__test/<path>: true when the instance answered 2xx.
    bool control(const QString &path, const QJsonObject &body = {});
    QJsonObject state() { return call("GET", QStringLiteral("/__test/state")); }
    QJsonObject log() { return call("GET", QStringLiteral("/__test/log")); }

    QString demoUserId() { return state().value(QStringLiteral("demoUserId")).toString(); }
    // The first person (not agent) other than the demo user.
    QString otherUser();
    // The first channel of that type the demo user is (or is not) a member of, not archived.
    QJsonObject channelOfType(const QString &type, bool member = true);
    QJsonObject channelNamed(const QString &name);
    // How many cable commands of that kind the instance received on a
    // subscription whose identifier holds `identifier`, with `dataPart` in their data.
    int cableCommands(const QString &command, const QString &identifier, const QString &dataPart = {});
    // How many requests of that method reached that path.
    int requestsTo(const QString &path, const QString &method = QStringLiteral("GET"));

    struct Tokens {
        QString access;
        QString refresh;
        QJsonObject answer;
    };
    // Authorisation (approved at once by the instance) and code exchange with PKCE.
    Tokens signIn(const QString &clientId = QStringLiteral("elvent-desktop-dev"),
                  const QString &redirectUri = QStringLiteral("http://127.0.0.1:4567/callback"));

private:
    QStringList m_args;
    QProcess m_process;
    QString m_base;
    QNetworkAccessManager m_net;
};
