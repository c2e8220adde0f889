#pragma once

#include "CableConnection.h"
#include "CatchUpController.h"
#include "TypingThrottle.h"

#include <QObject>
#include <QPointer>
#include <memory>

class EventDispatcher;
class ProjectActivityStore;

// The stream of the channel on screen: subscribes while enabled, routes its
// events through a catch-up controller to the dispatcher, and sends typing notices.
class ChannelStream : public QObject {
    Q_OBJECT
public:
    static inline const QString ChannelClass = QStringLiteral("Elvent::ChannelStreamChannel");
    using FetchEvents = std::function<QCoro::Task<EventsPage>(QString channelId, qint64 sinceSeq)>;

    ChannelStream(CableConnection *cable, EventDispatcher *dispatcher, ProjectActivityStore *projects,
                  FetchEvents fetchEvents, std::shared_ptr<CableClock> clock = {}, QObject *parent = nullptr);
    ~ChannelStream() override;

    // A change of any of the three ends the current subscription and starts a new one.
    void configure(const QString &channelId, const QString &currentUserId, bool enabled);
    // The channel page's eventsSeq (0 until known). It is held with its channel
    // and counts only while that channel is the one streamed, whichever of this
    // and `configure` comes first.
    void setInitialSeq(const QString &channelId, qint64 seq)
    {
        m_initialSeqChannel = channelId;
        m_initialSeq = seq;
    }
    // Called when the server cannot replay; the view reloads its latest page.
    void setResetRequest(std::function<void()> reset) { m_reset = std::move(reset); }

    void sendTypingNotice();
    // One keystroke in the composer: a notice at most every 3000 ms.
    void typingInput() { m_throttle.input(); }

    const CatchUpController *controller() const { return m_controller.get(); }
    QString channelId() const { return m_channelId; }

private:
    void stop();
    QPointer<CableConnection> m_cable;
    EventDispatcher *m_dispatcher;
    QPointer<ProjectActivityStore> m_projects;
    FetchEvents m_fetch;
    std::shared_ptr<CableSubscription> m_subscription;
    std::unique_ptr<CatchUpController> m_controller;
    QString m_channelId;
    QString m_userId;
    bool m_enabled = false;
    QString m_initialSeqChannel;
    qint64 m_initialSeq = 0;
    std::function<void()> m_reset;
    TypingThrottle m_throttle;
};
