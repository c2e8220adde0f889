/*
 * Gives mission workspaces one replaceable access point to the server. The default backend
 * forwards each request to the API catalogue of the signed-in session and opens live streams that
 * the caller owns. One shared slot holds the backend in use: current() fills it on first need and
 * setCurrent() swaps it.
 */
#include "MissionBackend.h"

#include "ApiCatalogue.h"
#include "AppContext.h"
#include "realtime/MissionLiveStream.h"

#include <QPointer>
#include <stdexcept>

namespace {

class StreamLink : public MissionLiveLink {
public:
    // The stream opens during construction, so a link is live as soon as it exists; both callbacks
    // are moved into the stream.
    StreamLink(const QString &wsUrl, const QString &name, std::function<void(CableState)> onState,
               std::function<void(const QJsonValue &)> onValue)
    {
        m_stream.open(wsUrl, name, std::move(onState), std::move(onValue));
    }
    void close() override { m_stream.close(); }

private:
    MissionLiveStream m_stream;
};

// Reads the catalogue at each call: it comes and goes with the session.
class SignedInBackend : public MissionBackend {
public:
    // The id is taken by value because the coroutine keeps its own copy while suspended. When
    // signed out, catalogue() throws inside the coroutine, so the error reaches the caller at its
    // co_await, not at the call itself. The other requests here work the same way.
    QCoro::Task<MissionStream> stream(QString missionId) override
    {
        ApiCatalogue *api = catalogue();
        auto loading = api->missions.stream(missionId);
        co_return co_await std::move(loading);
    }
    QCoro::Task<> respondInteraction(QString missionId, QString interactionId, QJsonObject answer) override
    {
        ApiCatalogue *api = catalogue();
        auto answering = api->missions.respondInteraction(missionId, interactionId, answer);
        co_await std::move(answering);
    }
    QCoro::Task<> cancel(QString missionId) override
    {
        ApiCatalogue *api = catalogue();
        auto cancelling = api->missions.cancel(missionId);
        co_await std::move(cancelling);
    }
    QCoro::Task<WakeResult> wake(QString missionId) override
    {
        ApiCatalogue *api = catalogue();
        auto waking = api->missions.wake(missionId);
        co_return co_await std::move(waking);
    }
    QCoro::Task<MissionDeliverables> deliverables(QString missionId) override
    {
        ApiCatalogue *api = catalogue();
        auto loading = api->missions.deliverables(missionId);
        co_return co_await std::move(loading);
    }
    QCoro::Task<> sendMessage(QString channelId, QString text, QStringList attachmentIds, QString clientId) override
    {
        ApiCatalogue *api = catalogue();
        OutgoingMessage m;
        m.content = text;
        // Without attachments the field keeps its default instead of receiving an empty list.
        if (!attachmentIds.isEmpty())
            m.attachmentIds = attachmentIds;
        m.clientId = clientId;
        auto sending = api->channels.sendMessage(channelId, m);
        co_await std::move(sending);
    }
    std::unique_ptr<MissionLiveLink> openLive(const QString &wsUrl, const QString &signedStreamName,
                                              std::function<void(CableState)> onState,
                                              std::function<void(const QJsonValue &)> onValue) override
    {
        return std::make_unique<StreamLink>(wsUrl, signedStreamName, std::move(onState), std::move(onValue));
    }
    QString baseUrl() const override
    {
        AppContext *c = AppContext::current();
        // Signed out gives an empty string here, not an exception: this is a plain call, outside
        // the error path of the awaited requests.
        return c && c->catalogue() ? c->catalogue()->baseUrl : QString();
    }

private:
    static ApiCatalogue *catalogue()
    {
        AppContext *c = AppContext::current();
        if (!c || !c->catalogue())
            throw std::runtime_error("signed out");
        return c->catalogue();
    }
};

// The static is built on the first call, so it does not depend on the initialisation order of
// other globals.
std::shared_ptr<MissionBackend> &slot()
{
    static std::shared_ptr<MissionBackend> backend;
    return backend;
}

} // namespace

std::shared_ptr<MissionBackend> MissionBackend::current()
{
    // Also true after setCurrent(nullptr): the next call then makes a fresh default backend, whose
    // wake memory starts empty.
    if (!slot())
        slot() = std::make_shared<SignedInBackend>();
    return slot();
}

void MissionBackend::setCurrent(std::shared_ptr<MissionBackend> backend)
{
    // Holders of the previous shared pointer keep using that backend; only later calls to
    // current() see the new one.
    slot() = std::move(backend);
}
