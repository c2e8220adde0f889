/*
 * Posts a channel's text through the mission backend and counts the posts in flight. send() checks
 * its input and starts a coroutine that goes on after the call returns, so true means started, not
 * delivered. How the post ended comes back through signals.
 */
#include "MissionSendTarget.h"

#include <QDebug>
#include <QPointer>
#include <QUuid>

MissionSendTarget::MissionSendTarget(QObject *parent) : MissionSendTarget(MissionBackend::current(), parent) {}

MissionSendTarget::MissionSendTarget(std::shared_ptr<MissionBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
}

void MissionSendTarget::setChannelId(const QString &id)
{
    if (id == m_channelId)
        return;
    m_channelId = id;
    Q_EMIT channelIdChanged();
}

bool MissionSendTarget::send(const QString &text, const QStringList &attachmentIds, const QString &channelId)
{
    const QString target = channelId.isEmpty() ? m_channelId : channelId;
    if (target.isEmpty() || text.trimmed().isEmpty())
        return false;
    // The signal marks only the edges of the count: two overlapping sends take it through 0, 1, 2,
    // 1, 0 and signal twice.
    if (m_sending++ == 0)
        Q_EMIT sendingChanged();
    // Everything enters as a by-value parameter, which the coroutine frame keeps; captures would
    // die with the temporary lambda while the coroutine is suspended.
    [](QPointer<MissionSendTarget> self, std::shared_ptr<MissionBackend> backend, QString channelId, QString text,
       QStringList ids) -> QCoro::Task<> {
        bool failed = false;
        try {
            auto sending = backend->sendMessage(channelId, text, ids, QUuid::createUuid().toString(QUuid::WithoutBraces));
            co_await std::move(sending);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[ChannelPage] mission message not sent:" << e.what();
            failed = true;
        }
        // The target may be destroyed during the post, so no member is touched before this check.
        if (!self)
            co_return;
        if (--self->m_sending == 0)
            Q_EMIT self->sendingChanged();
        if (failed)
            Q_EMIT self->sendFailed(text, channelId);
    }(QPointer<MissionSendTarget>(this), m_backend, target, text, attachmentIds);
    return true;
}
