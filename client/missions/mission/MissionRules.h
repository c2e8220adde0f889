#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct Message;

// The rules a mission's views follow, as plain functions over events.
namespace MissionRules {

// Status pill and flags. No status yet counts as active; a value outside both
// sets is neither active nor dormant.
QString statusLabel(const QString &status); // "…" when empty, the raw value when unknown
bool isActive(const QString &status);
bool isDormant(const QString &status);
QString statusTone(const QString &status); // indigo, amber, green, red, grey

// The key repeats are recognised by: the event's `seq` as text, empty when absent.
QString seqKey(const QJsonObject &event);
QString type(const QJsonObject &event);
// The status a `status` event carries, empty for other events.
QString eventStatus(const QJsonObject &event);
bool isNarrative(const QJsonObject &event);
// `message`, else `text`.
QString entryText(const QJsonObject &event);
bool isUserEntry(const QJsonObject &event);
// What a narrative entry draws: "resolved", "user", "agent", or "" (nothing).
QString narrativeKind(const QJsonObject &event);

// The label a single event gives the current step, empty when it gives none.
QString stepLabel(const QJsonObject &event);
// Newest to oldest, the first label an event gives.
QString currentStepLabel(const QList<QJsonObject> &events);

// The latest `todos` list; empty when none.
QJsonArray plan(const QList<QJsonObject> &events);
struct PlanProgress {
    int done = 0;
    int total = 0;
    int percent = 0; // rounded, halves upward
};
PlanProgress planProgress(const QJsonArray &todos);
QString planItemState(const QJsonObject &item); // completed, in_progress, pending
QString planItemText(const QJsonObject &item);  // activeForm for the item in progress
QString planSummaryText(const QJsonArray &todos);

// Pending interactions in first-seen order.
QList<QJsonObject> pendingInteractions(const QList<QJsonObject> &events);

QString toolCountText(int count); // "1 outil", "2 outils"

// Deliverables.
QString sizeText(qint64 bytes);
QString fileIcon(const QString &name, const QString &contentType);
QString documentUrl(const QString &baseUrl, const QString &fileId);

// One row of the activity list.
struct ActivityRow {
    QString kind; // "status" (divider), "row", "line", or "" (nothing drawn)
    QString icon;
    QString iconColor;
    QString title;
    QString body;
    bool muted = false;
};
ActivityRow activityRow(const QJsonObject &event);
// JSON re-indented with two spaces; the text as given when it is not JSON.
QString indentedJson(const QString &input);

// Interaction answers.
QJsonObject confirmAnswer(bool yes);
QJsonObject choiceAnswer(const QStringList &values);
QJsonObject textAnswer(const QString &text);
// Toggles a value in a multiple choice, keeping the order of picking.
QStringList togglePick(QStringList picked, const QString &value);

// The mission channel's own messages: as narrative entries (shown while the
// stream tells no story), and the prompts addressed to this user.
QList<QJsonObject> fallbackNarrative(const QList<std::shared_ptr<const Message>> &messages);
// One message's entry; none for deleted, system and blank messages.
std::optional<QJsonObject> fallbackEntry(const Message &message);
QList<std::shared_ptr<const Message>> systemPrompts(const QList<std::shared_ptr<const Message>> &messages,
                                                    const QString &currentUserId);

} // namespace MissionRules
