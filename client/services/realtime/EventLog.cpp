/*
 * Builds a one-line summary of an event for logging, made of its type and the ids found in it.
 * Each string value passes a length and character check first, and one that fails is replaced by a
 * question mark, so free text under an id key is not copied.
 */
#include "EventLog.h"

#include <QJsonValue>
#include <QStringList>

namespace {

constexpr qsizetype kMaxIdLength = 64;

// The length test keeps a key that is just "Id" from matching.
bool isIdKey(const QString &key) { return key == u"id" || (key.size() > 2 && key.endsWith(u"Id")); }

bool looksLikeId(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxIdLength)
        return false;
    for (const QChar c : text) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'_' || c == u':' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

QString idText(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toInteger());
    if (value.isString() && looksLikeId(value.toString()))
        return value.toString();
    return QStringLiteral("?");
}

// Starting at depth 1, it enters records directly inside the event but none within those; arrays
// are skipped.
void collectIds(const QJsonObject &object, const QString &prefix, int depth, QStringList *out)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isObject()) {
            if (depth > 0)
                collectIds(value.toObject(), prefix + it.key() + u'.', depth - 1, out);
        } else if (isIdKey(it.key()) && (value.isString() || value.isDouble())) {
            out->append(prefix + it.key() + u'=' + idText(value));
        }
    }
}

} // namespace

QString EventLog::summary(const QJsonObject &event)
{
    const QString type = event.value(QLatin1String("type")).toString();
    // The type is checked like an id, since it too comes from the event.
    QStringList parts{looksLikeId(type) ? type : QStringLiteral("?")};
    collectIds(event, QString(), 1, &parts);
    return parts.join(u' ');
}
