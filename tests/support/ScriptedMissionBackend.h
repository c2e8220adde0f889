#pragma once

// A mission backend for tests: stream answers wait until the test releases
// them, other calls end on the next turn of the event loop, live links are
// recorded so the test can feed them and see them closed.
#include "MissionBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <QVariant>

class MissionGate : public QObject {
    Q_OBJECT
public:
    bool isOpen = false;
    void open()
    {
        isOpen = true;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

struct MissionStreamCall {
    MissionGate gate;
    QJsonObject answer;
    QString failure;
    bool fails = false;
};

struct MissionLiveRecord {
    QString wsUrl;
    QString name;
    std::function<void(CableState)> onState;
    std::function<void(const QJsonValue &)> onValue;
    std::shared_ptr<bool> closed = std::make_shared<bool>(false);
};

class ScriptedMissionBackend : public MissionBackend {
public:
    QList<std::shared_ptr<MissionStreamCall>> streams;
    QList<MissionLiveRecord> links;
    QList<QPair<QString, QJsonObject>> answers;
    QJsonObject wakeResult{{QStringLiteral("woken"), false}, {QStringLiteral("status"), QStringLiteral("done")}};
    int wakes = 0;
    int cancels = 0;
    bool failCalls = false;
    QJsonObject deliverablesResult;
    struct Sent {
        QString channel, text, clientId;
        QStringList ids;
    };
    QList<Sent> sent;
    // Stream answers given at once, in turn, instead of waiting for answer().
    QList<QJsonObject> readyStreams;

    QCoro::Task<MissionStream> stream(QString missionId) override;
    QCoro::Task<> respondInteraction(QString missionId, QString id, QJsonObject answer) override;
    QCoro::Task<> cancel(QString missionId) override;
    QCoro::Task<WakeResult> wake(QString missionId) override;
    QCoro::Task<MissionDeliverables> deliverables(QString missionId) override;
    QCoro::Task<> sendMessage(QString channel, QString text, QStringList ids, QString clientId) override;
    std::unique_ptr<MissionLiveLink> openLive(const QString &wsUrl, const QString &name,
                                              std::function<void(CableState)> onState,
                                              std::function<void(const QJsonValue &)> onValue) override;
    QString baseUrl() const override { return QStringLiteral("http://127.0.0.1:9/"); }

    // Releases stream call `i` with this answer (or failure) and lets the feed take it.
    void answer(qsizetype i, const QJsonObject &o);
    void fail(qsizetype i, const QString &message);
    // Feeds the newest open live link.
    void pushLive(const QJsonValue &value);
};

// The scripted backend for Qt Quick tests: installs itself as the current
// mission backend while it exists.
class MissionScript : public QObject {
    Q_OBJECT
    Q_PROPERTY(int streamCalls READ streamCalls)
    Q_PROPERTY(int wakes READ wakes)
    Q_PROPERTY(int cancels READ cancels)
    Q_PROPERTY(QVariantList answers READ answers)
    Q_PROPERTY(QVariantList sent READ sent)
public:
    explicit MissionScript(QObject *parent = nullptr);
    ~MissionScript() override;

    int streamCalls() const { return int(m_backend->streams.size()); }
    int wakes() const { return m_backend->wakes; }
    int cancels() const { return m_backend->cancels; }
    QVariantList answers() const;
    QVariantList sent() const;

    Q_INVOKABLE void answerStream(int call, const QJsonObject &answer) { m_backend->answer(call, answer); }
    Q_INVOKABLE void pushLive(const QJsonObject &event) { m_backend->pushLive(event); }
    Q_INVOKABLE void setDeliverables(const QJsonObject &answer) { m_backend->deliverablesResult = answer; }
    Q_INVOKABLE void setWakeResult(const QJsonObject &answer) { m_backend->wakeResult = answer; }
    Q_INVOKABLE void connectLive() const;

private:
    std::shared_ptr<ScriptedMissionBackend> m_backend;
};
