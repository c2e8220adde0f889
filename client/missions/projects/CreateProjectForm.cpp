/*
 * Holds the input of a new project and runs the two requests behind it. open() starts
 * loadAgents(), which fills the choice of agents; submit() passes trimmed copies of the fields to
 * create(), which ends in either an error text or created(). The busy flag is part of canSubmit(),
 * so it both disables the form and keeps a second request from starting while one runs.
 */
#include "CreateProjectForm.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "ElventError.h"
#include "TextCatalogue.h"
#include "stores/ChatStore.h"

#include <QVariantMap>

using namespace Qt::Literals::StringLiterals;

CreateProjectForm::CreateProjectForm(QObject *parent) : QObject(parent), m_context(AppContext::current()) {}

void CreateProjectForm::setAgentId(const QString &agentId)
{
    if (agentId == m_agentId)
        return;
    m_agentId = agentId;
    Q_EMIT agentIdChanged();
    Q_EMIT canSubmitChanged();
}

void CreateProjectForm::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    Q_EMIT canSubmitChanged();
}

void CreateProjectForm::setDescription(const QString &description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
    Q_EMIT canSubmitChanged();
}

bool CreateProjectForm::canSubmit() const
{
    // Text of only spaces counts as missing. The result depends on four members, so the setter of
    // each one also emits canSubmitChanged.
    return !m_busy && !m_agentId.isEmpty() && !m_name.trimmed().isEmpty() && !m_description.trimmed().isEmpty();
}

void CreateProjectForm::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
    Q_EMIT canSubmitChanged();
}

void CreateProjectForm::setError(const QString &text)
{
    if (text == m_error)
        return;
    m_error = text;
    Q_EMIT errorTextChanged();
}

void CreateProjectForm::open()
{
    // One load at a time: opening again while the list is on its way starts nothing.
    if (m_agentsLoading || !m_context || !m_context->catalogue())
        return;
    m_agentsLoading = true;
    Q_EMIT agentsChanged();
    loadAgents();
}

QCoro::Task<> CreateProjectForm::loadAgents()
{
    QVariantList agents;
    try {
        auto listing = m_context->catalogue()->agents.list();
        const QList<Agent> answer = co_await guarded(this, std::move(listing));
        for (const Agent &a : answer)
            agents.append(QVariantMap{{u"agentId"_s, a.id}, {u"displayName"_s, a.displayName}});
    } catch (const std::exception &e) {
        // The choice stays empty.
        qInfo().noquote() << "[ProjectModal] Failed to load agents:" << QString::fromUtf8(e.what());
    }
    // Reached after a failure too, when the local list is still empty, so a failed reload replaces
    // an earlier list with none.
    m_agents = agents;
    // Cleared before the signal, because agentsChanged announces both the list and the loading
    // flag.
    m_agentsLoading = false;
    Q_EMIT agentsChanged();
    // A single agent leaves nothing to choose, so it is selected at once; with none or several the
    // selection stays as it was.
    if (agents.size() == 1)
        setAgentId(agents.first().toMap().value(u"agentId"_s).toString());
}

void CreateProjectForm::submit()
{
    if (!canSubmit() || !m_context || !m_context->catalogue())
        return;
    // The last failure is cleared first, so it does not stand beside the running request.
    setError(QString());
    setBusy(true);
    create(m_name.trimmed(), m_description.trimmed(), m_agentId);
}

namespace {

// The store lists a created project channel even when the form went meanwhile.
QCoro::Task<Channel> createProjectChannel(ApiCatalogue *api, QPointer<ChatStore> chat, NewProjectChannel request)
{
    auto creating = api->channels.createProjectChannel(request);
    Channel channel = co_await std::move(creating);
    // The store may go during the request, hence the QPointer. Adding comes before the return, so
    // a living store has been handed the channel by the time created() is emitted.
    if (chat)
        chat->addChannel(channel);
    co_return channel;
}

} // namespace

// The parameters are values because the trimmed strings are temporaries of submit() and the fields
// may be edited while the request runs.
QCoro::Task<> CreateProjectForm::create(QString name, QString description, QString agentId)
{
    QString failure;
    Channel channel;
    bool ok = false;
    try {
        NewProjectChannel request;
        request.name = name;
        request.description = description;
        request.agentId = agentId;
        auto creating = createProjectChannel(m_context->catalogue(), m_context->chat, request);
        channel = co_await guarded(this, std::move(creating));
        ok = true;
    } catch (const ElventError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Busy ends before the outcome is told, so handlers of the error or of created() find the form
    // idle.
    setBusy(false);
    if (!ok) {
        // An empty errorText stands for no error, so a failure without a message takes the general
        // text.
        setError(failure.isEmpty() ? TextCatalogue::text(u"common.projectModal.error"_s) : failure);
        co_return;
    }
    Q_EMIT created(channel.id);
}
