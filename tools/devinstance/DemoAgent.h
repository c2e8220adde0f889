#pragma once
// The scripted demo agent: answers in its direct conversation and when
// mentioned, shows typing with agent statuses, posts interactive prompts,
// runs missions step by step and carries approved projects to completion.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>

namespace dev {

struct App;
struct Channel;
struct Message;

class DemoAgent : public QObject
{
    Q_OBJECT
public:
    explicit DemoAgent(App &app, QObject *parent = nullptr);

    void setEnabled(bool on) { m_enabled = on; }
    bool enabled() const { return m_enabled; }

    // Background life for demos: colleagues come and go and now and then write.
    void startAmbient();

    // Step delays are multiplied by this (tests may speed the agent up).
    void setPace(double factor) { m_pace = factor; }

    void handleInteraction(const QString &channelId, const QString &messageId, const QJsonObject &block,
                           const QString &actionId, const QJsonObject &values, const QString &userId);
    void projectDecided(const QString &projectId, const QString &decision);
    void projectChannelCreated(const QString &channelId, const QString &agentId, const QString &description);
    void missionWatched(const QString &missionId);
    void missionInput(const QString &missionId, const QString &text);
    void missionAnswered(const QString &missionId, const QStringList &selected, const QString &text);
    void missionStopped(const QString &missionId);
    void missionWoken(const QString &missionId, const QString &text);

private:
    void onMessage(const Channel &c, const Message &m);
    void reply(const QString &channelId, const QString &agentId, const QString &userId, const QString &text);
    void typing(const QString &channelId, const QString &agentId, const QString &status);
    void post(const QString &channelId, const QString &agentId, const QString &content,
              const QString &type = QStringLiteral("agent_response"), const QJsonArray &blocks = {},
              const QJsonObject &metadata = {});
    void inviteMissing(const Channel &c, const Message &m);
    void proposeProject(const QString &channelId, const QString &agentId, const QString &label);
    void advanceProject(const QString &projectId);
    void runMission(const QString &missionId);
    void finishMission(const QString &missionId, const QString &format);
    QString projectChannelOf(const QString &agentId, const QString &userId, bool *busy) const;

    // Runs fn after delay ms unless the key was cancelled meanwhile. Steps look
    // everything up again by id: the world may have changed in between.
    void later(const QString &key, int ms, std::function<void()> fn);
    void cancel(const QString &key);

    App &m_app;
    bool m_enabled = true;
    double m_pace = 1.0;
    int m_replies = 0;
    QHash<QString, QPointer<QObject>> m_scripts;
    int m_ambientTick = 0;
};

} // namespace dev
