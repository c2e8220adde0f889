/*
 * Stateless rules the channel view and ChannelSync call with plain values: texts, icons, read and
 * unread decisions, emoji search and the merge of a freshly fetched page. The one thing kept
 * between calls is the emoji list, built on first use. mergeLatestPage() carries the most weight,
 * because ChannelSync hands its result to the store as the channel's new message list. An empty
 * string or list stands for "nothing to show" in the functions that may have no answer.
 */
#include "ChannelRules.h"

#include "FileSize.h"
#include "ImagePolicy.h"

#include "TextCatalogue.h"
#include "stores/IsoTime.h"
#include "stores/PresenceStore.h"

#include <QJsonObject>
#include <QSet>
#include <QUuid>

using namespace Qt::Literals::StringLiterals;

namespace ChannelRules {

QString rowSizeText(qint64 bytes)
{
    return FileSize::text(bytes);
}

QString documentSizeText(qint64 bytes)
{
    return FileSize::text(bytes, FileSize::Kilobytes::OneDecimal);
}

QString resolveServerUrl(const QString &baseUrl, const QString &address)
{
    // By URL rules: joining texts would read "@host:port/x" after the base as
    // user info followed by another host.
    return ImagePolicy::resolve(baseUrl, address).toString(QUrl::FullyEncoded);
}

// The first match wins and matching is case-sensitive. "text/plain" gets the text icon here, and
// so does an Office type such as
// "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", because it contains
// "document".
FileIcon rowFileIcon(const QString &contentType)
{
    if (contentType.startsWith("image/"_L1))
        return {u"image"_s, u"#16a34a"_s};
    if (contentType.contains("pdf"_L1) || contentType.contains("document"_L1) || contentType.contains("text"_L1))
        return {u"file-text"_s, u"#2563eb"_s};
    return {u"file"_s, u"#6b7280"_s};
}

// Unlike rowFileIcon(), this has no test for "text", so "text/plain" falls through to the plain
// grey file.
FileIcon documentFileIcon(const QString &contentType)
{
    if (contentType.startsWith("image/"_L1))
        return {u"image"_s, u"#2563eb"_s};
    if (contentType.contains("pdf"_L1) || contentType.contains("document"_L1))
        return {u"file-text"_s, u"#dc2626"_s};
    return {u"file"_s, u"#6b7280"_s};
}

bool shouldMarkRead(const ReadCheck &c)
{
    if (!c.hasMessages || !c.windowFocused)
        return false;
    // A mission channel needs neither the bottom nor the messages tab; other channels need both.
    if (!c.missionChannel && !(c.atBottom && c.messagesTab))
        return false;
    // An id starting with "temp-" is held back until the newest message has another id.
    if (c.lastId.isEmpty() || c.lastId.startsWith("temp-"_L1))
        return false;
    // The same id is reported once; a new report needs a new newest message.
    return c.lastId != c.lastReportedId;
}

QString unreadMarkerAbove(const QStringList &shownIds, const QString &lastReadId)
{
    if (lastReadId.isEmpty() || shownIds.isEmpty())
        return {};
    // With rows a, b, c: last read b puts the marker above c, last read c gives none, and an id
    // not among the rows puts it above a, since everything drawn may then be unread.
    const qsizetype at = shownIds.indexOf(lastReadId);
    if (at < 0)
        return shownIds.first();
    if (at == shownIds.size() - 1)
        return {};
    return shownIds.at(at + 1);
}

QString typingText(const QList<TypingEntry> &entries, const QString &currentUserId)
{
    QList<TypingEntry> others;
    for (const TypingEntry &e : entries)
        if (e.userId != currentUserId)
            others.append(e);
    if (others.isEmpty())
        return {};
    const QString typing = TextCatalogue::text(u"common.typing"_s);
    if (others.size() == 1) {
        const TypingEntry &e = others.first();
        QString doing = typing;
        if (!e.status.isEmpty()) {
            // A lookup that gives the key itself back counts as no text for that status, and the
            // general typing word stays. Without this test the raw key would appear in the line.
            const QString key = "common.agentStatus."_L1 + e.status;
            const QString status = TextCatalogue::text(key);
            if (status != key)
                doing = status;
        }
        return e.userName + u' ' + doing;
    }
    const QString many = TextCatalogue::text(u"common.typingMultiple"_s);
    // Two people are both named; from three on only the number is given.
    if (others.size() == 2)
        return others.at(0).userName + " & "_L1 + others.at(1).userName + u' ' + many;
    return QString::number(others.size()) + u' ' + many;
}

QString replyCountText(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return TextCatalogue::text(u"common.reply"_s);
    return TextCatalogue::text(u"common.replies"_s, {{u"count"_s, count}});
}

QString presenceWords(const QString &status)
{
    if (status == "online"_L1)
        return u"Disponible"_s;
    if (status == "away"_L1)
        return u"Absent"_s;
    // Any other status, the empty one included, reads as offline.
    return u"Hors ligne"_s;
}

const QList<QuickEmoji> &quickEmojiList()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<QuickEmoji> list = [] {
        const QList<QPair<const char *, const char *>> raw{
            {"😀", "grinning"}, {"😂", "joy"}, {"🤣", "rofl"}, {"😊", "blush"}, {"😍", "heart eyes"},
            {"🥰", "smiling hearts"}, {"😎", "sunglasses"}, {"🤔", "thinking"}, {"😅", ""}, {"😢", ""},
            {"😭", ""}, {"😱", ""}, {"🤯", ""}, {"😤", ""}, {"🥳", ""}, {"😴", ""},
            {"👍", "thumbs up"}, {"👎", "thumbs down"}, {"👏", "clap"}, {"🙌", "hands"}, {"🤝", ""},
            {"💪", ""}, {"🙏", ""}, {"✌️", ""}, {"🔥", "fire"}, {"❤️", "heart"}, {"💯", "100"},
            {"⭐", ""}, {"✅", "check"}, {"❌", "cross"}, {"🎉", "party"}, {"🚀", "rocket"},
            {"💡", "idea"}, {"📌", "pin"}, {"📎", ""}, {"🔗", ""}, {"💬", "speech"}, {"👀", "eyes"},
            {"🤖", "robot"}, {"💻", ""}, {"📝", ""}, {"📊", ""}, {"🎯", ""}, {"⚡", ""}, {"🔔", ""},
            {"📁", ""}, {"🗂️", ""}, {"📋", ""}};
        QList<QuickEmoji> out;
        for (const auto &[emoji, name] : raw)
            out.append({QString::fromUtf8(emoji), QString::fromUtf8(name)});
        return out;
    }();
    return list;
}

QList<QuickEmoji> filterEmoji(const QString &query)
{
    if (query.isEmpty())
        return quickEmojiList();
    // Only the query is lower-cased, so the names in the list must be written in lower case.
    // "Heart" finds "heart eyes", "smiling hearts" and "heart", in list order.
    const QString q = query.toLower();
    QList<QuickEmoji> out;
    for (const QuickEmoji &e : quickEmojiList())
        if (!e.name.isEmpty() && e.name.contains(q))
            out.append(e);
    return out;
}

QString lastEditableMessageId(const QList<std::shared_ptr<const Message>> &messages, const QString &currentUserId)
{
    // Walks back from the end, so the first match is the latest one in the list.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        const Message &m = *messages.at(i);
        if (m.senderId == currentUserId && !m.isDeleted() && !m.isSystem())
            return m.id;
    }
    return {};
}

QList<std::shared_ptr<const Message>>
mergeLatestPage(const QList<Message> &page, bool pageIsWholeHistory,
                const QList<std::shared_ptr<const Message>> &held,
                const QHash<QString, std::shared_ptr<const Message>> &atRequest)
{
    using Ptr = std::shared_ptr<const Message>;
    QList<Ptr> out;
    out.reserve(page.size() + 4);
    // These places hold only while `out` grows at its end. That is why further messages are
    // gathered in `extra` and inserted after the last lookup.
    QHash<QString, qsizetype> row; // id -> place in `out`
    QSet<QString> deliveredClientIds;
    qint64 oldest = IsoTime::Invalid;
    for (const Message &m : page) {
        // An id repeated within the page keeps its first copy.
        if (row.contains(m.id))
            continue;
        row.insert(m.id, out.size());
        out.append(std::make_shared<const Message>(m));
        if (!m.clientId.isEmpty())
            deliveredClientIds.insert(m.clientId);
        const qint64 at = m.createdAt.ms();
        if (at != IsoTime::Invalid && (oldest == IsoTime::Invalid || at < oldest))
            oldest = at;
    }

    QList<Ptr> extra;
    for (const Ptr &m : held) {
        // An undelivered message goes once the page carries its clientId or its id, or the person
        // would see it twice. Empty clientIds are not collected above, so they match nothing.
        if (!m->isDelivered()) {
            if (!deliveredClientIds.contains(m->clientId) && !row.contains(m->id))
                extra.append(m);
            continue;
        }
        if (m->metadata.value("editFailed"_L1).toBool()) {
            // A refused edit waits for the person's retry: the page's copy
            // does not take its text back.
            if (const auto at = row.constFind(m->id); at != row.constEnd()) {
                // Held records are shared and const, so the change is made on a copy of the page's
                // record, which keeps the page's other fields.
                auto kept = std::make_shared<Message>(*out[at.value()]);
                kept->content = m->content;
                kept->editedAt = m->editedAt;
                kept->metadata.insert(u"editFailed"_s, true);
                out[at.value()] = std::move(kept);
                continue;
            }
        }
        // Compares pointers, not contents: another record under the same id means it was replaced
        // after the request went out.
        const auto before = atRequest.constFind(m->id);
        if (before != atRequest.constEnd() && before.value() == m)
            continue; // held unchanged since the request: the page speaks for it
        if (const auto at = row.constFind(m->id); at != row.constEnd()) {
            out[at.value()] = m;
            continue;
        }
        // The page already has this send under another id, so the page's copy stands.
        if (!m->clientId.isEmpty() && deliveredClientIds.contains(m->clientId))
            continue;
        const qint64 at = m->createdAt.ms();
        // If the page's oldest message is at 100 and more history exists, a message at 90 is left
        // out: those between the two may not be loaded.
        if (!pageIsWholeHistory && oldest != IsoTime::Invalid && (at == IsoTime::Invalid || at < oldest))
            continue;
        extra.append(m);
    }

    // Each one after every message of the same or an earlier time.
    for (const Ptr &m : extra) {
        const qint64 at = m->createdAt.ms();
        qsizetype place = out.size();
        // Times 10, 20, 20, 30 and a message at 20: the walk passes 30 and stops at the second 20,
        // giving place 3. A message without a valid time goes last, and the walk does not pass
        // one.
        if (at != IsoTime::Invalid) {
            while (place > 0) {
                const qint64 prev = out.at(place - 1)->createdAt.ms();
                if (prev == IsoTime::Invalid || prev <= at)
                    break;
                --place;
            }
        }
        out.insert(place, m);
    }
    return out;
}

QString newClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace ChannelRules
