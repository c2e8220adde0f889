/*
 * Declares the object that QML binds to for one open mission. Writing missionId is what starts
 * everything; the other properties are read-only and change as events come in from the load or the
 * live link. The feed owns its two models and its live link, while the backend is shared with the
 * requests under way. Most private members are derived from the event list, so a new one also
 * needs resetting when the mission changes.
 */
#pragma once

#include "MissionActivityModel.h"
#include "MissionBackend.h"
#include "MissionNarrativeModel.h"

#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// One open mission: its stream, its live link and everything the workspace
// draws from them. Built afresh for each mission id.
class MissionFeed : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString missionId READ missionId WRITE setMissionId NOTIFY missionIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY statusChanged)
    Q_PROPERTY(bool active READ active NOTIFY statusChanged)
    Q_PROPERTY(bool dormant READ dormant NOTIFY statusChanged)
    Q_PROPERTY(bool waking READ waking NOTIFY wakingChanged)
    Q_PROPERTY(QString connection READ connection NOTIFY connectionChanged)
    Q_PROPERTY(int eventCount READ eventCount NOTIFY eventsChanged)
    Q_PROPERTY(int toolCount READ toolCount NOTIFY toolCountChanged)
    Q_PROPERTY(QString toolCountText READ toolCountText NOTIFY toolCountChanged)
    Q_PROPERTY(QString stepLabel READ stepLabel NOTIFY stepLabelChanged)
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshCountChanged)
    Q_PROPERTY(MissionNarrativeModel *narrative READ narrative CONSTANT)
    Q_PROPERTY(MissionActivityModel *activity READ activity CONSTANT)
    Q_PROPERTY(bool narrativeEmpty READ narrativeEmpty NOTIFY narrativeEmptyChanged)
    // Plan items: text, state (completed, in_progress, pending).
    Q_PROPERTY(QVariantList plan READ plan NOTIFY planChanged)
    Q_PROPERTY(int planDone READ planDone NOTIFY planChanged)
    Q_PROPERTY(int planTotal READ planTotal NOTIFY planChanged)
    Q_PROPERTY(int planPercent READ planPercent NOTIFY planChanged)
    Q_PROPERTY(QString planSummary READ planSummary NOTIFY planChanged)
    // "2/5": completed items, a slash, all items.
    Q_PROPERTY(QString planCount READ planCount NOTIFY planChanged)
    // Shown pending interactions (none while dormant): id, prompt, kind, multi, options.
    Q_PROPERTY(QVariantList interactions READ interactions NOTIFY interactionsChanged)
    Q_PROPERTY(QStringList answering READ answering NOTIFY answeringChanged)
public:
    explicit MissionFeed(QObject *parent = nullptr);
    // Feeds given the same backend share its wake memory, so the one automatic wake per mission
    // counts across them.
    explicit MissionFeed(std::shared_ptr<MissionBackend> backend, QObject *parent = nullptr);
    ~MissionFeed() override;

    QString missionId() const { return m_missionId; }
    void setMissionId(const QString &id);
    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QString status() const { return m_status; }
    QString statusLabel() const;
    QString statusTone() const;
    bool active() const;
    bool dormant() const;
    bool waking() const { return m_waking; }
    QString connection() const { return m_connection; }
    // Counts events of every type, without the repeats that take() refused.
    int eventCount() const { return int(m_events.size()); }
    int toolCount() const { return m_toolCount; }
    QString toolCountText() const;
    QString stepLabel() const;
    int refreshCount() const { return m_refreshCount; }
    // Points to a member, so it is valid as long as the feed. The rows change but the object does
    // not, hence the CONSTANT property.
    MissionNarrativeModel *narrative() { return &m_narrative; }
    MissionActivityModel *activity() { return &m_activity; }
    bool narrativeEmpty() const;
    QVariantList plan() const;
    int planDone() const;
    int planTotal() const;
    int planPercent() const;
    QString planSummary() const;
    QString planCount() const;
    QVariantList interactions() const;
    QStringList answering() const { return m_answering; }
    // A reference to the list in use: it grows with each new event and empties on a change of
    // mission, so copy it to keep a state.
    const QList<QJsonObject> &events() const { return m_events; }

    // The channel's own messages as narrative, shown while the stream has
    // none (fed by the MissionChannel).
    void setFallbackNarrative(const QList<QJsonObject> &entries);

    // Ignored without a mission, with an empty id, or while an answer to the same interaction is
    // being sent. The other answer calls build their JSON and end here.
    Q_INVOKABLE void respondInteraction(const QString &interactionId, const QJsonObject &answer);
    Q_INVOKABLE void answerConfirm(const QString &interactionId, bool yes);
    Q_INVOKABLE void answerChoice(const QString &interactionId, const QStringList &values);
    Q_INVOKABLE void answerText(const QString &interactionId, const QString &text);
    // Returns the new selection and stores nothing; the caller holds the picks until it sends
    // them.
    Q_INVOKABLE QStringList togglePick(const QStringList &picked, const QString &value) const;
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void wake();
    Q_INVOKABLE void refresh();

    // One live message (also what the live link delivers).
    void receiveLive(const QJsonValue &value);

Q_SIGNALS:
    void missionIdChanged();
    void loadingChanged();
    void errorChanged();
    void statusChanged();
    void wakingChanged();
    void connectionChanged();
    void eventsChanged();
    void toolCountChanged();
    void stepLabelChanged();
    void refreshCountChanged();
    void narrativeEmptyChanged();
    void planChanged();
    void interactionsChanged();
    void answeringChanged();

private:
    // Works for the given generation only and drops its answer once m_generation has moved on.
    QCoro::Task<> load(quint64 generation, QString missionId);
    QCoro::Task<> runWake(QString missionId);
    void closeLive();
    // Appends one event when its seq is new; false when it was a repeat.
    bool take(const QJsonObject &event);
    void setStatus(const QString &status);
    void setLoading(bool loading);
    void setConnection(const QString &state);
    void updateHighlight();
    void updateInteractions();
    void updateNarrativeSource();
    // Called after each load that succeeds and each new live event; does nothing unless the
    // mission is dormant.
    void maybeAutoWake();

    // Running requests hold shares of their own, so the backend can outlast the feed.
    std::shared_ptr<MissionBackend> m_backend;
    QString m_missionId;
    // The id that the held events belong to, updated when setMissionId() clears the old state.
    QString m_loadedId;
    // In order of arrival; the narrative, the plan and the pending interactions are worked out
    // from it.
    QList<QJsonObject> m_events;
    // Keys from MissionRules::seqKey(), where a seq of 7 and one of "7" count as the same.
    QSet<QString> m_seen;
    // Empty until a load or live event supplies one, which counts as active.
    QString m_status;
    // Empty means no error; narrativeEmpty() relies on that.
    QString m_error;
    // Raised for a new mission id, not for a refresh.
    bool m_loading = false;
    bool m_waking = false;
    // "idle" until a link first reports a state; closeLive() sets "disconnected".
    QString m_connection = QStringLiteral("idle");
    int m_refreshCount = 0;
    // Raised by a new mission, a refresh and the destructor. Work started under an older number
    // must not change the feed.
    quint64 m_generation = 0;
    // Null while no link is open. Raise m_generation before closing it, or its last callbacks
    // still reach the feed.
    std::unique_ptr<MissionLiveLink> m_live;

    int m_toolCount = 0;
    // Kept after the mission stops; stepLabel() decides whether it shows.
    QString m_lastStep;
    QJsonArray m_plan;
    // Kept while dormant as well; interactions() hides it then.
    QList<QJsonObject> m_pending;
    int m_narrativeEvents = 0; // events of narrative kinds, drawn or not
    // Starts true to agree with zero narrative events, so an early fallback list goes straight to
    // the model.
    bool m_showingFallback = true;
    // Stored even while the stream's own narrative is shown, and used again when the mission
    // changes.
    QList<QJsonObject> m_fallback;
    // Ids whose answer is on its way; one leaves when its request ends, whether it worked or not.
    QStringList m_answering;

    // Declared after m_live, so both models are destroyed before it; the destructor body closes
    // the link ahead of that.
    MissionNarrativeModel m_narrative;
    MissionActivityModel m_activity;
};
