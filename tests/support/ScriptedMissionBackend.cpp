/*
 * Plays the mission service from data the test supplies, and records what the code under test asks
 * for. A stream call is kept as a shared record with a gate: the coroutine waits on the gate while
 * answer() or fail() fills in the record and opens it. Other calls copy their result when called
 * and finish one event loop turn later. MissionScript installs such a backend as the current one
 * and passes its records on to Qt Quick tests.
 */
#include "ScriptedMissionBackend.h"

#include "ElventError.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The flag is shared with the record in `links`, so a test can still see that the link was closed
// after the link object is gone. Destroying the link counts as closing it.
class RecordedLink : public MissionLiveLink {
public:
    explicit RecordedLink(std::shared_ptr<bool> closed) : m_closed(std::move(closed)) {}
    ~RecordedLink() override { close(); }
    void close() override { *m_closed = true; }

private:
    std::shared_ptr<bool> m_closed;
};

// Suspends until a zero timer fires, so a caller gets its result from the event loop and not
// inside its own call, even when the answer is ready.
QCoro::Task<> nextTurn()
{
    QTimer t;
    t.setSingleShot(true);
    t.start(0ms);
    co_await t;
}

// The pointer is taken by value, so the gate and answer live as long as the waiting coroutine.
QCoro::Task<MissionStream> streamAnswer(std::shared_ptr<MissionStreamCall> call)
{
    // A gate that is already open will not signal again, so waiting for `opened` then would hang.
    if (!call->gate.isOpen)
        co_await qCoro(&call->gate, &MissionGate::opened);
    else
        co_await nextTurn();
    if (call->fails)
        throw ElventError(call->failure);
    co_return MissionStream::fromJson(call->answer);
}

QCoro::Task<WakeResult> wakeAnswer(QJsonObject answer)
{
    co_await nextTurn();
    co_return WakeResult::fromJson(answer);
}

QCoro::Task<> finished(bool fails)
{
    co_await nextTurn();
    if (fails)
        throw ElventError(QStringLiteral("API Error 500: boom"));
}

QCoro::Task<MissionDeliverables> deliverablesAnswer(QJsonObject answer, bool fails)
{
    co_await nextTurn();
    if (fails)
        throw ElventError(QStringLiteral("API Error 500: boom"));
    co_return MissionDeliverables::fromJson(answer);
}

} // namespace

QCoro::Task<MissionStream> ScriptedMissionBackend::stream(QString)
{
    auto call = std::make_shared<MissionStreamCall>();
    // A ready answer is used up by one call. The flag is set directly, without open(), because
    // nothing is waiting on this gate yet.
    if (!readyStreams.isEmpty()) {
        call->answer = readyStreams.takeFirst();
        call->gate.isOpen = true;
    }
    streams.append(call);
    return streamAnswer(call);
}

QCoro::Task<> ScriptedMissionBackend::respondInteraction(QString, QString id, QJsonObject answer)
{
    answers.append({id, answer});
    // `failCalls` is read now, so changing it later does not affect a call already under way. It
    // governs this method and deliverables(); cancel() and sendMessage() succeed regardless.
    return finished(failCalls);
}

QCoro::Task<> ScriptedMissionBackend::cancel(QString)
{
    ++cancels;
    return finished(false);
}

QCoro::Task<WakeResult> ScriptedMissionBackend::wake(QString)
{
    ++wakes;
    return wakeAnswer(wakeResult);
}

QCoro::Task<MissionDeliverables> ScriptedMissionBackend::deliverables(QString)
{
    return deliverablesAnswer(deliverablesResult, failCalls);
}

QCoro::Task<> ScriptedMissionBackend::sendMessage(QString channel, QString text, QStringList ids, QString clientId)
{
    sent.append({channel, text, clientId, ids});
    return finished(false);
}

std::unique_ptr<MissionLiveLink> ScriptedMissionBackend::openLive(const QString &wsUrl, const QString &name,
                                                                  std::function<void(CableState)> onState,
                                                                  std::function<void(const QJsonValue &)> onValue)
{
    MissionLiveRecord r{wsUrl, name, std::move(onState), std::move(onValue)};
    // The list gets a copy of the record, but both copies point to the same `closed` flag, which
    // the returned link sets.
    links.append(r);
    return std::make_unique<RecordedLink>(r.closed);
}

// `i` counts stream() calls from 0, and that call must already have been made. The answer is
// stored before the gate opens, since the coroutine reads it on resuming.
void ScriptedMissionBackend::answer(qsizetype i, const QJsonObject &o)
{
    streams[i]->answer = o;
    streams[i]->gate.open();
    QCoreApplication::processEvents();
}

void ScriptedMissionBackend::fail(qsizetype i, const QString &message)
{
    streams[i]->fails = true;
    streams[i]->failure = message;
    streams[i]->gate.open();
    QCoreApplication::processEvents();
}

void ScriptedMissionBackend::pushLive(const QJsonValue &value)
{
    // Searches from the newest link back, skipping closed ones; with none open the value is
    // dropped.
    for (auto it = links.rbegin(); it != links.rend(); ++it)
        if (!*it->closed) {
            it->onValue(value);
            return;
        }
}

MissionScript::MissionScript(QObject *parent) : QObject(parent), m_backend(std::make_shared<ScriptedMissionBackend>())
{
    MissionBackend::setCurrent(m_backend);
}

MissionScript::~MissionScript()
{
    // Resets only its own backend, so one installed later by another object stays current.
    if (MissionBackend::current() == m_backend)
        MissionBackend::setCurrent(nullptr);
}

QVariantList MissionScript::answers() const
{
    QVariantList out;
    for (const auto &a : m_backend->answers)
        out.append(QVariantMap{{QStringLiteral("id"), a.first}, {QStringLiteral("answer"), a.second.toVariantMap()}});
    return out;
}

QVariantList MissionScript::sent() const
{
    QVariantList out;
    for (const auto &s : m_backend->sent)
        out.append(QVariantMap{{QStringLiteral("channel"), s.channel}, {QStringLiteral("text"), s.text},
                               {QStringLiteral("clientId"), s.clientId}});
    return out;
}

void MissionScript::connectLive() const
{
    for (const MissionLiveRecord &r : m_backend->links)
        if (!*r.closed && r.onState)
            r.onState(CableState::Connected);
}
