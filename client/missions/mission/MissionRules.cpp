/*
 * Reads mission events, which are loose JSON objects, and turns them into labels, plan figures,
 * activity rows, pending interactions and the answers sent back. The event type picks the branch,
 * and text fields are read through helpers that give an empty string for a missing or wrongly
 * typed value, so odd events lead to defaults instead of errors. Channel messages are converted to
 * the same event shape, which lets one narrative model draw both. Nothing is remembered between
 * calls; the feed holds the state.
 */
#include "MissionRules.h"

#include "FileSize.h"
#include "records/Message.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>
#include <QtMath>

#include <utility>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace MissionRules {

namespace {

// One known status with its display text and tone. A false active flag makes the status dormant.
struct StatusInfo {
    QLatin1String status;
    const char16_t *label;
    bool active;
    QLatin1String tone;
};

// The one place where a status gets its label, activity and tone. A status missing here is neither
// active nor dormant, so it shows no step and causes no automatic wake.
const StatusInfo kStatuses[] = {
    {"queued"_L1, u"En file", true, "indigo"_L1},
    {"claimed"_L1, u"Attribué", true, "indigo"_L1},
    {"provisioned"_L1, u"Sandbox prêt", true, "indigo"_L1},
    {"running"_L1, u"En cours", true, "indigo"_L1},
    {"needs_input"_L1, u"En attente de vous", true, "amber"_L1},
    {"harvested"_L1, u"Finalisation", true, "indigo"_L1},
    {"done"_L1, u"Terminé", false, "green"_L1},
    {"failed"_L1, u"Échec", false, "red"_L1},
    {"cancelled"_L1, u"Annulé", false, "grey"_L1},
};

// Null for an unknown or empty status; each caller picks its own default. The pointer leads into
// the static table and stays valid.
const StatusInfo *find(const QString &status)
{
    for (const StatusInfo &s : kStatuses)
        if (status == s.status)
            return &s;
    return nullptr;
}

// Accepts strings only: a number 5 gives an empty string, not "5".
QString str(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : QString();
}

// Order is priority: the first key with a non-empty string wins. A string of spaces counts as
// text.
QString firstText(const QJsonObject &o, std::initializer_list<QLatin1String> keys)
{
    for (QLatin1String k : keys) {
        const QString t = str(o, k);
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// Re-indents text already known to be valid JSON, token by token, so that
// keys keep their order and numbers their spelling.
QString reindent(const QString &json)
{
    QString out;
    out.reserve(json.size() * 2);
    // Nesting level, two spaces each. {"a":1} becomes an opening brace, an indented "a": 1 and a
    // closing brace on three lines.
    int depth = 0;
    auto newline = [&out, &depth]() {
        out += u'\n';
        out += QString(2 * depth, u' ');
    };
    const qsizetype n = json.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = json.at(i);
        // Strings are copied whole, quotes included, so a brace or comma inside one is not taken
        // for structure.
        if (c == u'"') {
            const qsizetype from = i++;
            // A backslash skips two characters, so an escaped quote does not end the string. The
            // loop stops on the closing quote, and the outer loop then steps past it.
            while (i < n && json.at(i) != u'"')
                i += json.at(i) == u'\\' ? 2 : 1;
            out += QStringView(json).mid(from, i - from + 1);
        } else if (c == u'{' || c == u'[') {
            // Looks ahead for an empty object or list, which is written as {} or [] on one line
            // even if it held spaces. Setting i to the closing bracket keeps it from being handled
            // again below.
            qsizetype j = i + 1;
            while (j < n && json.at(j).isSpace())
                ++j;
            const QChar close = c == u'{' ? u'}' : u']';
            if (j < n && json.at(j) == close) {
                out += c;
                out += close;
                i = j;
                continue;
            }
            out += c;
            ++depth;
            newline();
        } else if (c == u'}' || c == u']') {
            // Lowered before the line break so the bracket lines up with the line that opened it.
            // This relies on balanced input, as valid JSON is.
            --depth;
            newline();
            out += c;
        } else if (c == u',') {
            out += c;
            newline();
        } else if (c == u':') {
            out += ": "_L1;
        } else if (!c.isSpace()) {
            // Spacing between tokens is dropped and made anew; everything else is copied as it
            // stands, so 1.50 does not turn into 1.5.
            out += c;
        }
    }
    return out;
}

} // namespace

QString statusLabel(const QString &status)
{
    // No status yet shows as an ellipsis, while a status outside the table shows under its raw
    // name.
    if (status.isEmpty())
        return u"…"_s;
    const StatusInfo *s = find(status);
    return s ? QString::fromUtf16(s->label) : status;
}

bool isActive(const QString &status)
{
    // A mission whose status has not arrived is treated as active, so it is not shown as stopped
    // while loading.
    if (status.isEmpty())
        return true;
    const StatusInfo *s = find(status);
    return s && s->active;
}

bool isDormant(const QString &status)
{
    // Not the opposite of isActive(): an unknown status gives false in both, and an empty one is
    // not dormant.
    const StatusInfo *s = find(status);
    return s && !s->active;
}

QString statusTone(const QString &status)
{
    const StatusInfo *s = find(status);
    return s ? QString(s->tone) : u"indigo"_s;
}

// Builds the key that spots repeats. The number 12 and the string "12" give the same key; an event
// without a usable seq gives an empty key and is not checked.
QString seqKey(const QJsonObject &event)
{
    const QJsonValue v = event.value("seq"_L1);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Below 9e15 a double holds whole numbers exactly and fits qint64, so 12.0 is written
        // "12". Fractions and larger values use 17 digits, enough to keep different doubles apart.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return {};
}

QString type(const QJsonObject &event)
{
    return str(event, "type"_L1);
}

QString eventStatus(const QJsonObject &event)
{
    // Empty for other event types, so callers can test for emptiness to see whether the status
    // changes.
    return type(event) == "status"_L1 ? str(event, "status"_L1) : QString();
}

// Goes by type alone. A message without text still counts, and so ends the fallback although it
// draws no row.
bool isNarrative(const QJsonObject &event)
{
    const QString t = type(event);
    return t == "message"_L1 || t == "result"_L1 || t == "interaction_resolved"_L1;
}

QString entryText(const QJsonObject &event)
{
    return firstText(event, {"message"_L1, "text"_L1});
}

bool isUserEntry(const QJsonObject &event)
{
    const QJsonValue by = event.value("by"_L1);
    // Any by value other than null marks a user entry, whatever the role says.
    return str(event, "role"_L1) == "user"_L1 || (!by.isUndefined() && !by.isNull());
}

// An empty kind means the entry draws nothing. The resolved case is tested first because it needs
// no text.
QString narrativeKind(const QJsonObject &event)
{
    if (type(event) == "interaction_resolved"_L1)
        return u"resolved"_s;
    if (entryText(event).isEmpty())
        return {};
    return isUserEntry(event) ? u"user"_s : u"agent"_s;
}

// An empty result means the event does not change the step, so the previous label stays.
QString stepLabel(const QJsonObject &event)
{
    const QString t = type(event);
    if (t == "tool"_L1) {
        const QString title = firstText(event, {"title"_L1, "name"_L1});
        return title.isEmpty() ? u"Outil"_s : title;
    }
    if (t == "thinking"_L1)
        return u"Réflexion…"_s;
    // Trimming removes the trailing space when subagent_type is missing.
    if (t == "subagent"_L1)
        return QString("Sous-agent "_L1 + str(event, "subagent_type"_L1)).trimmed();
    return {};
}

// Searches from the newest event back; over a whole list it gives the same label that take()
// tracks event by event.
QString currentStepLabel(const QList<QJsonObject> &events)
{
    for (auto it = events.crbegin(); it != events.crend(); ++it) {
        const QString label = stepLabel(*it);
        if (!label.isEmpty())
            return label;
    }
    return {};
}

QJsonArray plan(const QList<QJsonObject> &events)
{
    for (auto it = events.crbegin(); it != events.crend(); ++it)
        if (type(*it) == "todos"_L1 && it->value("todos"_L1).isArray())
            return it->value("todos"_L1).toArray();
    return {};
}

PlanProgress planProgress(const QJsonArray &todos)
{
    PlanProgress p;
    p.total = int(todos.size());
    for (const QJsonValue &v : todos)
        if (planItemState(v.toObject()) == "completed"_L1)
            ++p.done;
    // Integer arithmetic: halves round upward without floating-point doubt.
    p.percent = p.total ? (p.done * 200 + p.total) / (2 * p.total) : 0;
    return p;
}

// A missing or unknown status counts as pending, so callers meet just three states.
QString planItemState(const QJsonObject &item)
{
    const QString s = str(item, "status"_L1);
    if (s == "completed"_L1 || s == "in_progress"_L1)
        return s;
    return u"pending"_s;
}

// The activeForm wording is used while an item is in progress, and content otherwise or when that
// wording is missing.
QString planItemText(const QJsonObject &item)
{
    if (planItemState(item) == "in_progress"_L1) {
        const QString active = str(item, "activeForm"_L1);
        if (!active.isEmpty())
            return active;
    }
    return str(item, "content"_L1);
}

// Shows the first item in progress; further ones are ignored. With none, including an empty plan,
// a fixed title stands in.
QString planSummaryText(const QJsonArray &todos)
{
    for (const QJsonValue &v : todos)
        if (planItemState(v.toObject()) == "in_progress"_L1)
            return planItemText(v.toObject());
    return u"Plan de la mission"_s;
}

QList<QJsonObject> pendingInteractions(const QList<QJsonObject> &events)
{
    // Keeps the place where each id first appeared, while records holds its latest version. Asking
    // a, b, then a again and resolving b leaves one entry: a with its newer record.
    QStringList order;
    QHash<QString, QJsonObject> records;
    QSet<QString> resolved;
    for (const QJsonObject &e : events) {
        const QString t = type(e);
        if (t == "interaction"_L1) {
            const QJsonObject record = e.value("interaction"_L1).toObject();
            const QString id = str(record, "id"_L1);
            if (id.isEmpty())
                continue;
            if (!records.contains(id))
                order.append(id);
            records.insert(id, record);
        } else if (t == "interaction_resolved"_L1) {
            // Gathered over the whole list before filtering, so a resolution that arrives ahead of
            // its interaction still hides it.
            const QString id = str(e, "id"_L1);
            if (!id.isEmpty())
                resolved.insert(id);
        }
    }
    QList<QJsonObject> out;
    for (const QString &id : std::as_const(order)) {
        if (resolved.contains(id))
            continue;
        const QJsonObject &r = records[id];
        const QJsonValue status = r.value("status"_L1);
        // A missing or null status counts as pending; any other value than "pending" drops the
        // record even without a resolution event.
        if (status.isUndefined() || status.isNull() || status.toString() == "pending"_L1)
            out.append(r);
    }
    return out;
}

QString toolCountText(int count)
{
    // French uses the singular for zero: "0 outil", "1 outil", "2 outils".
    return QString::number(count) + (count > 1 ? " outils"_L1 : " outil"_L1);
}

QString sizeText(qint64 bytes)
{
    return FileSize::text(bytes);
}

QString fileIcon(const QString &name, const QString &contentType)
{
    const QString type = contentType.toLower();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Text after the last dot in lower case, so "a.b.CSV" gives csv. A name without a dot is used
    // whole, so a file called just "pdf" counts as one.
    const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    if (type.startsWith("image/"_L1))
        return u"image"_s;
    if (type == "application/pdf"_L1 || ext == "pdf"_L1)
        return u"file-type"_s;
    if (ext == "csv"_L1 || ext == "xlsx"_L1 || ext == "xls"_L1 || type.contains("spreadsheet"_L1))
        return u"file-spreadsheet"_s;
    return u"file-text"_s;
}

QString documentUrl(const QString &baseUrl, const QString &fileId)
{
    QString base = baseUrl;
    // Strips every trailing slash so that the join yields exactly one.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + "/documents/files/"_L1 + fileId;
}

// An empty kind in the result means there is nothing to draw, as for a status event without a
// status.
ActivityRow activityRow(const QJsonObject &event)
{
    ActivityRow r;
    const QString t = type(event);
    if (t == "status"_L1) {
        const QString status = str(event, "status"_L1);
        if (!status.isEmpty()) {
            r.kind = u"status"_s;
            r.title = statusLabel(status);
        }
    } else if (t == "thinking"_L1) {
        r = {u"row"_s, u"brain"_s, u"#9333ea"_s, u"Réflexion"_s, entryText(event), true};
    } else if (t == "tool"_L1) {
        const QString title = firstText(event, {"title"_L1, "name"_L1});
        const QJsonValue input = event.value("input"_L1);
        QString body;
        // A string input may be plain text, so indentedJson() checks it first. Objects and lists
        // are already parsed and need only layout; a QJsonObject sorts its keys, so the sender's
        // order survives in the string case alone.
        if (input.isString())
            body = indentedJson(input.toString());
        else if (input.isObject())
            body = reindent(QString::fromUtf8(QJsonDocument(input.toObject()).toJson(QJsonDocument::Compact)));
        else if (input.isArray())
            body = reindent(QString::fromUtf8(QJsonDocument(input.toArray()).toJson(QJsonDocument::Compact)));
        r = {u"row"_s, u"wrench"_s, u"#2563eb"_s, title.isEmpty() ? u"Outil"_s : title, body, false};
    } else if (t == "tool_result"_L1) {
        const bool error = event.value("is_error"_L1).toBool();
        r = {u"row"_s, error ? u"circle-x"_s : u"circle-check"_s, error ? u"#dc2626"_s : u"#16a34a"_s,
             error ? u"Résultat (erreur)"_s : u"Résultat d'outil"_s, str(event, "summary"_L1), true};
    } else if (t == "subagent"_L1) {
        const QString title = QString(u"Sous-agent · "_s + str(event, "subagent_type"_L1) + u' '
                                      + str(event, "description"_L1)).trimmed();
        r = {u"row"_s, u"sparkles"_s, u"#d97706"_s, title, str(event, "prompt"_L1), false};
    } else {
        // Catches every other type, so an unfamiliar event still gives a muted line if it carries
        // text.
        const QString line = firstText(event, {"message"_L1, "text"_L1, "summary"_L1});
        if (!line.isEmpty()) {
            r.kind = u"line"_s;
            r.title = line;
            r.muted = true;
        }
    }
    return r;
}

QString indentedJson(const QString &input)
{
    // Wrapped in a list so that scalars parse too.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson("[" + input.toUtf8() + "]", &error);
    // Exactly one value must result: "1,2" parses as two and empty input as none, and both come
    // back unchanged. Parsing is just the test; the original text is laid out, which keeps its
    // number spelling.
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return input;
    return reindent(input.trimmed());
}

QJsonObject confirmAnswer(bool yes)
{
    // The choice goes in a list, the same shape choiceAnswer() sends, with the word shown to
    // people beside it.
    return yes ? QJsonObject{{u"selected"_s, QJsonArray{u"yes"_s}}, {u"text"_s, u"oui"_s}}
               : QJsonObject{{u"selected"_s, QJsonArray{u"no"_s}}, {u"text"_s, u"non"_s}};
}

QJsonObject choiceAnswer(const QStringList &values)
{
    return {{u"selected"_s, QJsonArray::fromStringList(values)}};
}

QJsonObject textAnswer(const QString &text)
{
    return {{u"text"_s, text}};
}

// Works on its own copy. Toggling a in [a, b] gives [b]; toggling it again gives [b, a], so a
// value picked anew goes to the end.
QStringList togglePick(QStringList picked, const QString &value)
{
    if (!picked.removeAll(value))
        picked.append(value);
    return picked;
}

// ---- the mission channel's own messages ------------------------------------

std::optional<QJsonObject> fallbackEntry(const Message &m)
{
    if (m.isDeleted() || m.isSystem() || m.content.trimmed().isEmpty())
        return std::nullopt;
    QJsonObject entry;
    entry.insert(u"type"_s, u"message"_s);
    // The id keeps two messages with equal text distinct when setFallbackNarrative() compares
    // lists.
    entry.insert(u"seq"_s, QString("mirror-"_L1 + m.id));
    entry.insert(u"message"_s, m.content);
    // Messages other than agent responses get the user role, which isUserEntry() reads to choose
    // the bubble.
    entry.insert(u"role"_s, m.messageType == "agent_response"_L1 ? u"assistant"_s : u"user"_s);
    return entry;
}

// Keeps the order of the messages and leaves out those without an entry. The pointers must not be
// null.
QList<QJsonObject> fallbackNarrative(const QList<std::shared_ptr<const Message>> &messages)
{
    QList<QJsonObject> out;
    for (const auto &p : messages)
        if (std::optional<QJsonObject> entry = fallbackEntry(*p))
            out.append(*std::move(entry));
    return out;
}

QList<std::shared_ptr<const Message>> systemPrompts(const QList<std::shared_ptr<const Message>> &messages,
                                                    const QString &currentUserId)
{
    // Keeps system messages that hold a mention_invite block and are addressed to this user or to
    // nobody in particular.
    QList<std::shared_ptr<const Message>> out;
    for (const auto &p : messages) {
        const Message &m = *p;
        if (!m.isSystem() || m.isDeleted())
            continue;
        bool invite = false;
        for (const Block &b : m.blocks)
            invite = invite || BlockFields::type(b) == "mention_invite"_L1;
        if (!invite)
            continue;
        // visible_to first here, visibleTo behind it.
        QString visible;
        const QJsonValue snake = m.metadata.value("visible_to"_L1);
        const QJsonValue camel = m.metadata.value("visibleTo"_L1);
        // A visible_to string wins even when empty. An empty result, also when neither field is a
        // string, shows the prompt to everyone.
        if (snake.isString())
            visible = snake.toString();
        else if (camel.isString())
            visible = camel.toString();
        if (visible.isEmpty() || visible == currentUserId)
            out.append(p);
    }
    return out;
}

} // namespace MissionRules
