/*
 * Reads the user's settings and the unread counts from JSON, and renames changed settings to the
 * snake_case keys of the settings call. Reading uses camelCase keys and sending snake_case ones,
 * so the renaming is needed in one direction only.
 */
#include "Settings.h"

#include "JsonRead.h"

using namespace Qt::Literals::StringLiterals;
using namespace JsonRead;

Settings Settings::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    Settings s;
    s.emailDigestEnabled = boolean(o, "emailDigestEnabled"_L1);
    s.emailDigestInterval = optNumber(o, "emailDigestInterval"_L1).value_or(0);
    s.showMessagePreview = boolean(o, "showMessagePreview"_L1);
    s.dndEnabled = boolean(o, "dndEnabled"_L1);
    // Assigned only when there is text, so that an absent or empty time keeps the default of the
    // struct.
    if (const QString t = text(o, "dndStart"_L1); !t.isEmpty())
        s.dndStart = t;
    if (const QString t = text(o, "dndEnd"_L1); !t.isEmpty())
        s.dndEnd = t;
    s.mentionsBypassDnd = boolean(o, "mentionsBypassDnd"_L1);
    return s;
}

// "dndStart" becomes "dnd_start" and "mentionsBypassDnd" becomes "mentions_bypass_dnd"; a key
// without capitals comes out unchanged.
QString settingsKeyToSnakeCase(const QString &key)
{
    QString out;
    out.reserve(key.size() + 4);
    for (QChar c : key) {
        if (c.isUpper()) {
            out.append(u'_');
            out.append(c.toLower());
        } else {
            out.append(c);
        }
    }
    return out;
}

// Only the top-level keys are renamed; values, nested objects included, are passed on as they are.
QJsonObject settingsToSnakeCase(const QJsonObject &changes)
{
    QJsonObject out;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        out.insert(settingsKeyToSnakeCase(it.key()), it.value());
    return out;
}

namespace {

QHash<QString, int> countMap(const QJsonObject &o)
{
    QHash<QString, int> out;
    out.reserve(o.size());
    for (auto it = o.begin(); it != o.end(); ++it) {
        // An entry that gives no integer is left out rather than held as zero.
        if (auto n = optInteger(it.value()))
            out.insert(it.key(), *n);
    }
    return out;
}

} // namespace

UnreadCounts UnreadCounts::fromJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    UnreadCounts c;
    c.unreadCounts = countMap(object(o, "unreadCounts"_L1));
    const QJsonValue mentions = o.value("mentionCounts"_L1);
    // Tells an answer without mention counts from one whose counts are empty, since both give an
    // empty map.
    c.hasMentionCounts = mentions.isObject();
    c.mentionCounts = countMap(object(mentions));
    return c;
}
