/*
 * Reads typed fields out of JSON request bodies and formats the ids, times and compact JSON that
 * handlers send back. Each reader looks its key up once and treats a missing key and an explicit
 * null alike. A refusal goes through fail(), which throws HttpError, so a handler can read its
 * fields one after another without testing any result. The functions hold no state and can be
 * called in any order.
 */
#pragma once
// Small helpers shared by every part of the dev instance: ids, times, and
// request-body readers that turn bad input into a 4xx instead of a crash.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

namespace dev {

// Thrown by handlers and body readers; the HTTP layer answers it as JSON.
struct HttpError {
    int status;
    QString code;
    QString message;
};

// Lower case without braces is the 36-character form that isUuid() accepts.
inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

// The shift to UTC comes first, so 10:00 at +02:00 is written as 08:00:00.000Z and times from
// different zones compare correctly as text.
inline QString isoTime(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODateWithMs);
}
inline QString nowIso() { return isoTime(QDateTime::currentDateTimeUtc()); }

inline QByteArray compact(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
inline QByteArray compact(const QJsonArray &a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// The noreturn mark lets a reader end a branch with fail() and go on as if the check had passed.
[[noreturn]] inline void fail(int status, const QString &code, const QString &message)
{
    throw HttpError{status, code, message};
}

// Checks the shape only: version and variant digits are not looked at, and upper-case hex is
// refused.
inline bool isUuid(const QString &s)
{
    if (s.size() != 36)
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Groups of 8-4-4-4-12 digits put the hyphens at 8, 8+1+4 = 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

// Body readers: absent optional fields give the default; present fields of the
// wrong type are refused with 422 so the caller learns what was wrong.
inline QString optString(const QJsonObject &o, const QString &key, const QString &def = {})
{
    // An empty string is a present value, so it is returned as it is and does not fall back to the
    // default.
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    if (!v.isString())
        fail(422, QStringLiteral("invalid_parameter"), key + QStringLiteral(" must be a string"));
    return v.toString();
}

inline QString reqString(const QJsonObject &o, const QString &key, bool allowEmpty = false)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        fail(422, QStringLiteral("missing_parameter"), key + QStringLiteral(" is required"));
    if (!v.isString())
        fail(422, QStringLiteral("invalid_parameter"), key + QStringLiteral(" must be a string"));
    // Trimming serves this test only. Three spaces are refused, but " a " is returned with its
    // spaces, so a caller that wants them gone must trim again.
    if (!allowEmpty && v.toString().trimmed().isEmpty())
        fail(422, QStringLiteral("invalid_parameter"), key + QStringLiteral(" must not be empty"));
    return v.toString();
}

inline QStringList optStringList(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        fail(422, QStringLiteral("invalid_parameter"), key + QStringLiteral(" must be a list"));
    QStringList out;
    // One wrong element refuses the whole list. Order, duplicates and empty strings are kept for
    // the caller to deal with.
    for (const QJsonValue &e : v.toArray()) {
        if (!e.isString())
            fail(422, QStringLiteral("invalid_parameter"), key + QStringLiteral(" must hold strings"));
        out << e.toString();
    }
    return out;
}

inline bool optBool(const QJsonObject &o, const QString &key, bool def)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    // No conversion is tried: 0, 1 and "true" are all refused.
    if (!v.isBool())
        fail(422, QStringLiteral("invalid_parameter"), key + QStringLiteral(" must be a boolean"));
    return v.toBool();
}

inline qint64 optInt(const QJsonObject &o, const QString &key, qint64 def)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull())
        return def;
    // JSON numbers arrive as doubles, so the round trip through qint64 tests for a fraction: 24.0
    // comes back equal and passes, while 24.5 becomes 24 and is refused.
    if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())))
        fail(422, QStringLiteral("invalid_parameter"), key + QStringLiteral(" must be an integer"));
    return qint64(v.toDouble());
}

} // namespace dev
