/*
 * Ties one channel's subscription to a CatchUpController and the dispatcher. configure builds the
 * pair: a received object goes to the controller, which passes it on with this channel's options
 * and fetches what is missing. A new configuration first tears the old pair down through stop.
 */
#include "ChannelStream.h"

#include "EventDispatcher.h"
#include "stores/ProjectActivityStore.h"

ChannelStream::ChannelStream(CableConnection *cable, EventDispatcher *dispatcher, ProjectActivityStore *projects,
                             FetchEvents fetchEvents, std::shared_ptr<CableClock> clock, QObject *parent)
    : QObject(parent), m_cable(cable), m_dispatcher(dispatcher), m_projects(projects), m_fetch(std::move(fetchEvents)),
      m_throttle([this] { sendTypingNotice(); }, std::move(clock))
{
}

ChannelStream::~ChannelStream()
{
    stop();
}

// The receiver holds a bare pointer to the controller, so the two are always dropped together.
void ChannelStream::stop()
{
    if (m_controller) {
        m_controller->cancel();
        m_controller.reset();
    }
    if (m_subscription) {
        m_subscription->unsubscribe();
        m_subscription.reset();
    }
}

void ChannelStream::configure(const QString &channelId, const QString &currentUserId, bool enabled)
{
    const bool active = enabled && !channelId.isEmpty();
    // The shortcut needs a live subscription, so a repeated call with the same values can still
    // subscribe if there was no cable before.
    if (m_subscription && channelId == m_channelId && currentUserId == m_userId && active == m_enabled)
        return;
    stop();
    m_channelId = channelId;
    m_userId = currentUserId;
    m_enabled = active;
    if (!active || !m_cable)
        return;

    const DispatchOptions options = DispatchOptions::channelStream(channelId, currentUserId, m_projects);
    EventDispatcher *dispatcher = m_dispatcher;
    // A fetch may finish after this stream is gone. The two callbacks that capture this are then
    // not reached, because stop cancels the controller and it checks that before calling them.
    m_controller = std::make_unique<CatchUpController>(
        [fetch = m_fetch, channelId](qint64 since) { return fetch(channelId, since); },
        [dispatcher, options](const QJsonObject &event) { dispatcher->dispatch(event, options); },
        [this, channelId] { return m_initialSeqChannel == channelId ? m_initialSeq : 0; },
        [this] {
            if (m_reset)
                m_reset();
        });
    m_subscription = m_cable->subscribe(ChannelClass, {{QStringLiteral("channel_id"), channelId}});
    CatchUpController *controller = m_controller.get();
    m_subscription->onReceived([controller](const QJsonValue &value) {
        if (value.isObject())
            controller->onEvent(value.toObject());
    });
}

void ChannelStream::sendTypingNotice()
{
    // The result is ignored: a typing notice that cannot leave now is dropped.
    if (m_subscription)
        m_subscription->perform(QStringLiteral("typing"));
}
