#include "AgentDirectory.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "stores/ChatStore.h"

namespace {

// The last list received, for the next opening when its load fails. Tied to
// the catalogue of the session that loaded it.
struct KeptList {
    const ApiCatalogue *catalogue = nullptr;
    QList<Agent> agents;
};

KeptList &kept()
{
    static KeptList list;
    return list;
}

} // namespace

AgentDirectory::AgentDirectory(QObject *parent) : QObject(parent), m_context(AppContext::current())
{
    if (m_context && m_context->catalogue() && kept().catalogue == m_context->catalogue())
        m_agents.setAgents(kept().agents);
}

void AgentDirectory::forgetKeptList()
{
    kept() = KeptList();
}

void AgentDirectory::open()
{
    if (m_loading || !m_context || !m_context->catalogue())
        return;
    m_loading = true;
    Q_EMIT loadingChanged();
    load();
}

namespace {

// The list is kept for the next opening even when the directory went meanwhile.
QCoro::Task<QList<Agent>> listAndKeep(ApiCatalogue *catalogue)
{
    auto listing = catalogue->agents.list();
    QList<Agent> answer = co_await std::move(listing);
    kept() = KeptList{catalogue, answer};
    co_return answer;
}

// The store lists a started conversation even when the directory went meanwhile.
QCoro::Task<Channel> createDirect(ApiCatalogue *catalogue, QPointer<ChatStore> chat, QStringList participants)
{
    auto creating = catalogue->directs.create(participants);
    Channel channel = co_await std::move(creating);
    if (chat)
        chat->addChannel(channel);
    co_return channel;
}

} // namespace

QCoro::Task<> AgentDirectory::load()
{
    try {
        auto listing = listAndKeep(m_context->catalogue());
        const QList<Agent> answer = co_await guarded(this, std::move(listing));
        m_agents.setAgents(answer);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[AgentModal] Failed to load agents:" << QString::fromUtf8(e.what());
    }
    m_loading = false;
    Q_EMIT loadingChanged();
}

void AgentDirectory::setStarting(const QString &agentId)
{
    if (agentId == m_starting)
        return;
    m_starting = agentId;
    m_agents.setStarting(agentId);
    Q_EMIT startingIdChanged();
}

void AgentDirectory::start(const QString &agentId)
{
    if (!m_starting.isEmpty() || agentId.isEmpty() || !m_context || !m_context->catalogue())
        return;
    setStarting(agentId);
    startTask(agentId);
}

QCoro::Task<> AgentDirectory::startTask(QString agentId)
{
    Channel channel;
    bool ok = false;
    try {
        auto creating = createDirect(m_context->catalogue(), m_context->chat, QStringList{agentId});
        channel = co_await guarded(this, std::move(creating));
        ok = true;
    } catch (const std::exception &e) {
        // Nothing is shown; the button comes back.
        qInfo().noquote() << "[AgentModal] Failed to start a conversation:" << QString::fromUtf8(e.what());
    }
    setStarting(QString());
    if (ok)
        Q_EMIT conversationStarted(channel.id);
}
