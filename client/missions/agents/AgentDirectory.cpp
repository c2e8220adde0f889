#include "AgentDirectory.h"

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

QCoro::Task<> AgentDirectory::load()
{
    QPointer<AgentDirectory> self(this);
    const ApiCatalogue *catalogue = m_context->catalogue();
    try {
        auto listing = m_context->catalogue()->agents.list();
        const QList<Agent> answer = co_await std::move(listing);
        kept() = KeptList{catalogue, answer};
        if (self)
            self->m_agents.setAgents(answer);
    } catch (const std::exception &e) {
        qInfo().noquote() << "[AgentModal] Failed to load agents:" << QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    self->m_loading = false;
    Q_EMIT self->loadingChanged();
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
    QPointer<AgentDirectory> self(this);
    QPointer<AppContext> context(m_context);
    Channel channel;
    bool ok = false;
    try {
        const QStringList participants{agentId};
        auto creating = m_context->catalogue()->directs.create(participants);
        channel = co_await std::move(creating);
        ok = true;
    } catch (const std::exception &e) {
        // Nothing is shown; the button comes back.
        qInfo().noquote() << "[AgentModal] Failed to start a conversation:" << QString::fromUtf8(e.what());
    }
    if (ok && context && context->chat)
        context->chat->addChannel(channel);
    if (!self)
        co_return;
    self->setStarting(QString());
    if (ok)
        Q_EMIT self->conversationStarted(channel.id);
}
