/*
 * Keeps the state of one mission for a workspace to bind to. A new mission id clears that state
 * and starts load(), which replays the stored events through take() and then opens the live link;
 * live messages arrive in receiveLive() and pass through the same take(), so both routes share one
 * duplicate check. m_generation ties the asynchronous parts together: it is raised before a link
 * is closed, and a load or link callback holding an older number drops its result. Waking ends in
 * refresh(), which loads again on top of the events already held.
 */
#include "MissionFeed.h"

#include "Guarded.h"

#include "ElventError.h"
#include "MissionRules.h"

#include <QDebug>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

MissionFeed::MissionFeed(QObject *parent) : MissionFeed(MissionBackend::current(), parent) {}

MissionFeed::MissionFeed(std::shared_ptr<MissionBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
}

MissionFeed::~MissionFeed()
{
    // A QPointer to the feed is cleared only in the QObject destructor, so link callbacks would
    // still find the feed here. The raised number makes them do nothing while the link closes.
    ++m_generation;
    closeLive();
}

// Raises the generation before closing the link, clears what the old mission left, then starts a
// load for the new id. An empty id stops after the clearing.
void MissionFeed::setMissionId(const QString &id)
{
    if (id == m_missionId)
        return;
    m_missionId = id;
    Q_EMIT missionIdChanged();
    if (id == m_loadedId)
        return;
    // Another mission: everything starts over.
    ++m_generation;
    closeLive();
    m_loadedId = id;
    // Read before the list is cleared. Tools, step, plan and interactions all derive from events,
    // so without any there is nothing to announce.
    const bool hadEvents = !m_events.isEmpty();
    m_events.clear();
    m_seen.clear();
    m_toolCount = 0;
    m_lastStep.clear();
    m_plan = {};
    m_pending.clear();
    m_narrativeEvents = 0;
    m_activity.clear();
    // Set to false on purpose: with zero narrative events, updateNarrativeSource() then sees a
    // change and resets the model to the fallback. Left at true it would return early and skip its
    // signals.
    m_showingFallback = false;
    updateNarrativeSource();
    if (hadEvents) {
        Q_EMIT eventsChanged();
        Q_EMIT toolCountChanged();
        Q_EMIT stepLabelChanged();
        Q_EMIT planChanged();
        Q_EMIT interactionsChanged();
    }
    // An empty status counts as active and not dormant, so the new mission is not taken for a
    // stopped one while it loads.
    setStatus({});
    if (!m_error.isEmpty()) {
        m_error.clear();
        Q_EMIT errorChanged();
    }
    if (id.isEmpty()) {
        // The superseded load leaves without touching the flag, so it has to be cleared here.
        setLoading(false);
        return;
    }
    // Must come before load(): a QCoro task starts running at the call, and load() clears the flag
    // when it ends.
    setLoading(true);
    load(m_generation, id);
}

QString MissionFeed::statusLabel() const { return MissionRules::statusLabel(m_status); }
QString MissionFeed::statusTone() const { return MissionRules::statusTone(m_status); }
bool MissionFeed::active() const { return MissionRules::isActive(m_status); }
bool MissionFeed::dormant() const { return MissionRules::isDormant(m_status); }
QString MissionFeed::toolCountText() const { return MissionRules::toolCountText(m_toolCount); }
// The last step is kept when the mission stops and merely hidden, so it shows again if the mission
// becomes active.
QString MissionFeed::stepLabel() const { return active() ? m_lastStep : QString(); }

bool MissionFeed::narrativeEmpty() const
{
    // Stays false during a first load or after an error, so an empty list then is not presented as
    // a mission without messages.
    return !m_loading && m_error.isEmpty() && m_narrative.rowCount() == 0;
}

QVariantList MissionFeed::plan() const
{
    QVariantList out;
    for (const QJsonValue &v : m_plan) {
        const QJsonObject item = v.toObject();
        out.append(QVariantMap{{u"text"_s, MissionRules::planItemText(item)},
                               {u"state"_s, MissionRules::planItemState(item)}});
    }
    return out;
}

int MissionFeed::planDone() const { return MissionRules::planProgress(m_plan).done; }
int MissionFeed::planTotal() const { return int(m_plan.size()); }
int MissionFeed::planPercent() const { return MissionRules::planProgress(m_plan).percent; }
QString MissionFeed::planSummary() const { return MissionRules::planSummaryText(m_plan); }

QString MissionFeed::planCount() const
{
    const MissionRules::PlanProgress p = MissionRules::planProgress(m_plan);
    return QString::number(p.done) + u'/' + QString::number(p.total);
}

QVariantList MissionFeed::interactions() const
{
    QVariantList out;
    // m_pending is left as it is, so the cards come back when the mission leaves the dormant
    // state.
    if (dormant())
        return out;
    for (const QJsonObject &r : m_pending) {
        QVariantList options;
        for (const QJsonValue &o : r.value("options"_L1).toArray()) {
            const QJsonObject opt = o.toObject();
            // Going through QVariant turns a numeric value such as 3 into "3"; a label that is not
            // a string comes out empty.
            options.append(QVariantMap{{u"value"_s, opt.value("value"_L1).toVariant().toString()},
                                       {u"label"_s, opt.value("label"_L1).toString()},
                                       {u"description"_s, opt.value("description"_L1).toString()}});
        }
        const QString kind = r.value("kind"_L1).toString();
        out.append(QVariantMap{{u"id"_s, r.value("id"_L1).toString()},
                               {u"prompt"_s, r.value("prompt"_L1).toString()},
                               {u"kind"_s, kind},
                               {u"multi"_s, r.value("multi"_L1).toBool()},
                               {u"options"_s, options}});
    }
    return out;
}

void MissionFeed::setFallbackNarrative(const QList<QJsonObject> &list)
{
    if (list == m_fallback)
        return;
    // The old list is needed for the prefix check below. From [a, b] to [a, b, c] only c is
    // appended; [a, x, c] fails the check and resets every row.
    const QList<QJsonObject> old = std::exchange(m_fallback, list);
    if (!m_showingFallback)
        return;
    // New channel messages only add rows at the end.
    if (list.size() >= old.size() && std::equal(old.begin(), old.end(), list.begin())) {
        for (qsizetype i = old.size(); i < list.size(); ++i)
            m_narrative.append(list.at(i));
    } else {
        m_narrative.reset(m_fallback);
    }
    Q_EMIT narrativeEmptyChanged();
}

// Switches the narrative between the fallback and the stream's own entries. It acts only when the
// first narrative event arrives or the count returns to zero; otherwise it returns at once.
void MissionFeed::updateNarrativeSource()
{
    const bool fallback = m_narrativeEvents == 0;
    if (fallback == m_showingFallback)
        return;
    m_showingFallback = fallback;
    if (fallback) {
        m_narrative.reset(m_fallback);
    } else {
        // Rebuilt from m_events, so take() has to store an event there before calling this.
        QList<QJsonObject> narrative;
        for (const QJsonObject &e : std::as_const(m_events))
            if (MissionRules::isNarrative(e))
                narrative.append(e);
        m_narrative.reset(narrative);
    }
    // The reset replaced the rows, so the old highlighted row number no longer applies.
    updateHighlight();
    Q_EMIT narrativeEmptyChanged();
}

// Records the event, then updates whatever derives from it. A status event is stored but not
// applied: load() and receiveLive() set the status themselves.
bool MissionFeed::take(const QJsonObject &event)
{
    const QString key = MissionRules::seqKey(event);
    // An event without a seq has no key and cannot be recognised as a repeat, so it is taken each
    // time.
    if (!key.isEmpty()) {
        if (m_seen.contains(key))
            return false;
        m_seen.insert(key);
    }
    // Comes first because updateNarrativeSource() and updateInteractions() below read the whole
    // list, this event included.
    m_events.append(event);
    const QString type = MissionRules::type(event);
    if (MissionRules::isNarrative(event)) {
        ++m_narrativeEvents;
        // The first narrative event replaces the fallback, and that rebuild already contains it.
        // Appending it as well would draw it twice.
        if (m_showingFallback)
            updateNarrativeSource();
        else
            m_narrative.append(event);
        // A newer result may move the highlight, since it follows the last result row.
        if (type == "result"_L1)
            updateHighlight();
        Q_EMIT narrativeEmptyChanged();
    } else {
        m_activity.append(event);
    }
    if (type == "tool"_L1) {
        ++m_toolCount;
        Q_EMIT toolCountChanged();
    }
    const QString step = MissionRules::stepLabel(event);
    if (!step.isEmpty() && step != m_lastStep) {
        m_lastStep = step;
        Q_EMIT stepLabelChanged();
    }
    if (type == "todos"_L1 && event.value("todos"_L1).isArray()) {
        m_plan = event.value("todos"_L1).toArray();
        Q_EMIT planChanged();
    }
    if (type == "interaction"_L1 || type == "interaction_resolved"_L1)
        updateInteractions();
    Q_EMIT eventsChanged();
    return true;
}

// Works the list out again from all events and signals only a real difference; a resolution for an
// unknown id changes nothing.
void MissionFeed::updateInteractions()
{
    QList<QJsonObject> pending = MissionRules::pendingInteractions(m_events);
    if (pending == m_pending)
        return;
    m_pending = std::move(pending);
    Q_EMIT interactionsChanged();
}

void MissionFeed::updateHighlight()
{
    // The result card needs a finished mission and the stream's own rows; in any other case -1
    // removes the highlight.
    m_narrative.setHighlightedEvent(m_status == "done"_L1 && !m_showingFallback ? m_narrative.lastResultRow() : -1);
}

void MissionFeed::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    // interactions() is empty while dormant, so crossing that border changes the list even though
    // m_pending stays the same. The old side must be read before m_status is overwritten.
    const bool wasDormant = dormant();
    m_status = status;
    updateHighlight();
    Q_EMIT statusChanged();
    // stepLabel() depends on active(), so its text can change with the status alone.
    Q_EMIT stepLabelChanged();
    if (wasDormant != dormant())
        Q_EMIT interactionsChanged();
}

void MissionFeed::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
    // narrativeEmpty() also reads the loading flag.
    Q_EMIT narrativeEmptyChanged();
}

void MissionFeed::setConnection(const QString &state)
{
    if (state == m_connection)
        return;
    m_connection = state;
    Q_EMIT connectionChanged();
}

void MissionFeed::closeLive()
{
    if (!m_live)
        return;
    // Unsubscribes, then disconnects.
    m_live->close();
    m_live.reset();
    // Set by hand because the callers have already raised the generation, so a state reported by
    // the closing link itself is ignored.
    setConnection(u"disconnected"_s);
}

// Takes its arguments by value, since they must outlast the caller once the coroutine is
// suspended. Failures are first held in locals, so a superseded load shows neither its answer nor
// its error.
QCoro::Task<> MissionFeed::load(quint64 generation, QString missionId)
{
    // This share keeps the backend alive across the wait, even if the feed gives up its own.
    std::shared_ptr<MissionBackend> backend = m_backend;
    MissionStream answer;
    QString failure;
    bool failed = false;
    try {
        auto loading = backend->stream(missionId);
        answer = co_await guarded(this, std::move(loading));
    } catch (const ElventError &e) {
        failed = true;
        failure = e.message();
    } catch (const std::exception &e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    // Superseded or closed: the answer is dropped and opens no live link.
    if (m_generation != generation)
        co_return;
    if (failed) {
        qWarning().noquote() << "[ELVENT-RT] mission stream failed:" << failure;
        // An empty m_error means no error, so a failure without a message needs a text of its own.
        // It is set before setLoading(false), whose signal has narrativeEmpty() read again.
        m_error = failure.isEmpty() ? u"Flux indisponible"_s : failure;
        Q_EMIT errorChanged();
        setLoading(false);
        co_return;
    }
    // The newest status event outranks the answer's own field: with "running" in the field and a
    // last status event of "done", the result is "done". It is looked up apart from take(), so it
    // also applies on a refresh where every event is a repeat.
    QString status = answer.status;
    for (auto it = answer.events.crbegin(); it != answer.events.crend(); ++it) {
        const QString carried = MissionRules::eventStatus(it->data);
        if (!carried.isEmpty()) {
            status = carried;
            break;
        }
    }
    for (const MissionEvent &e : std::as_const(answer.events))
        take(e.data);
    // Applied once after the replay, so the statuses the mission passed through earlier are not
    // signalled one by one.
    setStatus(status);
    // maybeAutoWake() gives up while loading, so the flag must be down before the call at the end.
    setLoading(false);
    if (answer.offersLiveUpdates()) {
        // The link's callbacks may run while the feed goes (the link is its own).
        QPointer<MissionFeed> feed(this);
        // The callbacks carry the number of this load. If it was 3 and a refresh makes it 4, a
        // late message from the old link is dropped.
        m_live = backend->openLive(
            answer.wsUrl, answer.signedStreamName,
            [feed, generation](CableState state) {
                if (feed && feed->m_generation == generation)
                    feed->setConnection(cableStateName(state));
            },
            [feed, generation](const QJsonValue &value) {
                if (feed && feed->m_generation == generation)
                    feed->receiveLive(value);
            });
    }
    maybeAutoWake();
}

void MissionFeed::receiveLive(const QJsonValue &value)
{
    if (!value.isObject()) {
        qWarning() << "[ELVENT-RT] mission live message is not an object; ignored";
        return;
    }
    const QJsonObject event = value.toObject();
    // A repeat ends here, so an old status event sent again cannot turn the status back.
    if (!take(event))
        return;
    const QString status = MissionRules::eventStatus(event);
    if (!status.isEmpty())
        setStatus(status);
    maybeAutoWake();
}

void MissionFeed::maybeAutoWake()
{
    if (m_loading || m_waking || !dormant() || m_missionId.isEmpty())
        return;
    // Only a mission that stopped on its own, once per mission: a cancelled
    // one stays stopped, also when its channel is opened again.
    if (m_status == "cancelled"_L1)
        return;
    // The memory belongs to the backend, so it survives a change of mission id in this feed. Its
    // cancelled set also covers a mission whose cancel was requested but whose stream reports
    // another end, such as "failed".
    const MissionBackend::WakeMemory &memory = m_backend->wakeMemory();
    if (memory.woken.contains(m_missionId) || memory.cancelled.contains(m_missionId))
        return;
    wake();
}

// A direct call skips the checks of maybeAutoWake(), so it can also wake a cancelled mission or
// one woken before.
void MissionFeed::wake()
{
    if (m_waking || m_missionId.isEmpty())
        return;
    // Whatever started it, it is this mission's one automatic wake too.
    m_backend->wakeMemory().woken.insert(m_missionId);
    runWake(m_missionId);
}

QCoro::Task<> MissionFeed::runWake(QString missionId)
{
    std::shared_ptr<MissionBackend> backend = m_backend;
    m_waking = true;
    Q_EMIT wakingChanged();
    // Stays empty when the request throws, which tells a failure from an answer that woke nothing.
    std::optional<WakeResult> result;
    try {
        auto waking = backend->wake(missionId);
        result = co_await guarded(this, std::move(waking));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[ELVENT-RT] mission wake failed:" << e.what();
    }
    // Cleared before the checks below, so a failure or a change of mission does not block later
    // wakes.
    m_waking = false;
    Q_EMIT wakingChanged();
    if (!result || m_missionId != missionId)
        co_return;
    // Shows the mission as active before the reload answers. An answer that woke nothing leaves
    // the status alone but still reloads.
    if (result->woken)
        setStatus(result->status.isEmpty() ? u"queued"_s : result->status);
    refresh();
}

// The counter rises even without a mission. The loading flag is not raised, so the held content
// stays on view; a load under way is superseded, and the new one clears any flag it left set.
void MissionFeed::refresh()
{
    ++m_refreshCount;
    Q_EMIT refreshCountChanged();
    if (m_missionId.isEmpty())
        return;
    // Reloads without clearing: seq keeps the held events from doubling.
    ++m_generation;
    closeLive();
    load(m_generation, m_missionId);
}

void MissionFeed::cancel()
{
    if (m_missionId.isEmpty())
        return;
    // Recorded before the request and kept if it fails, so this mission is not woken automatically
    // afterwards. The status is not touched here; it changes when the stream reports it.
    m_backend->wakeMemory().cancelled.insert(m_missionId);
    // Everything is passed as a parameter, because a coroutine copies those into its frame, while
    // captures would die with the temporary lambda. The feed is not used inside, so it may go
    // while the request runs.
    [](std::shared_ptr<MissionBackend> backend, QString missionId) -> QCoro::Task<> {
        try {
            auto cancelling = backend->cancel(missionId);
            co_await std::move(cancelling);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[ELVENT-RT] mission cancel failed:" << e.what();
        }
    }(m_backend, m_missionId);
}

void MissionFeed::respondInteraction(const QString &interactionId, const QJsonObject &answer)
{
    // An id already in m_answering has a request under way, so a second click sends nothing.
    if (m_missionId.isEmpty() || interactionId.isEmpty() || m_answering.contains(interactionId))
        return;
    m_answering.append(interactionId);
    Q_EMIT answeringChanged();
    // The QPointer is tested after the wait because the feed may be gone by then. The id leaves
    // m_answering on failure as well, so the question can be answered again.
    [](QPointer<MissionFeed> self, std::shared_ptr<MissionBackend> backend, QString missionId, QString id,
       QJsonObject answer) -> QCoro::Task<> {
        try {
            auto answering = backend->respondInteraction(missionId, id, answer);
            co_await std::move(answering);
        } catch (const std::exception &e) {
            qWarning().noquote() << "[ELVENT-RT] interaction answer failed:" << e.what();
        }
        // The card stays until the stream says the interaction is resolved.
        if (self && self->m_answering.removeAll(id))
            Q_EMIT self->answeringChanged();
    }(QPointer<MissionFeed>(this), m_backend, m_missionId, interactionId, answer);
}

void MissionFeed::answerConfirm(const QString &interactionId, bool yes)
{
    respondInteraction(interactionId, MissionRules::confirmAnswer(yes));
}

void MissionFeed::answerChoice(const QString &interactionId, const QStringList &values)
{
    // A choice with nothing picked is not sent.
    if (!values.isEmpty())
        respondInteraction(interactionId, MissionRules::choiceAnswer(values));
}

void MissionFeed::answerText(const QString &interactionId, const QString &text)
{
    // Trimming serves the check alone; the text is sent with its spaces as typed.
    if (!text.trimmed().isEmpty())
        respondInteraction(interactionId, MissionRules::textAnswer(text));
}

QStringList MissionFeed::togglePick(const QStringList &picked, const QString &value) const
{
    return MissionRules::togglePick(picked, value);
}
