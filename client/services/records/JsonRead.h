#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>

// Small readers over server JSON. A value of the wrong type counts as absent,
// so a record read from a malformed answer is still usable. Nothing here
// throws or recurses.
namespace JsonRead {

inline QJsonObject object(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

inline QJsonObject object(const QJsonObject &o, QLatin1String key) { return object(o.value(key)); }

inline QJsonArray array(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    return v.isArray() ? v.toArray() : QJsonArray();
}

// Present means: the key holds a value of the expected type (null is absent).
inline std::optional<QString> optText(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

inline QString text(const QJsonObject &o, QLatin1String key) { return o.value(key).toString(); }

// A text field of a partial record: taken and its presence bit set only when
// the key holds a string.
inline void readText(const QJsonObject &o, QLatin1String key, QString &out, quint32 &present, quint32 bit)
{
    const QJsonValue v = o.value(key);
    if (v.isString()) {
        out = v.toString();
        present |= bit;
    }
}

// First key that holds a non-empty text.
inline QString firstText(const QJsonObject &o, std::initializer_list<QLatin1String> keys)
{
    for (QLatin1String key : keys) {
        const QString s = o.value(key).toString();
        if (!s.isEmpty())
            return s;
    }
    return QString();
}

// A JSON number that is finite and integral enough to fit T; fractions are cut.
template <typename T = int>
std::optional<T> optInteger(const QJsonValue &v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // 2^digits is the first value past T's maximum and, unlike the maximum
    // of a 64-bit type, exact as a double.
    if (!std::isfinite(d) || d < double(std::numeric_limits<T>::min())
        || d >= std::ldexp(1.0, std::numeric_limits<T>::digits))
        return std::nullopt;
    return static_cast<T>(d);
}

template <typename T = int>
std::optional<T> optInteger(const QJsonObject &o, QLatin1String key)
{
    return optInteger<T>(o.value(key));
}

template <typename T = int>
T integer(const QJsonObject &o, QLatin1String key, T fallback = 0)
{
    return optInteger<T>(o, key).value_or(fallback);
}

inline std::optional<double> optNumber(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (v.isDouble() && std::isfinite(v.toDouble()))
        return v.toDouble();
    return std::nullopt;
}

inline std::optional<bool> optBool(const QJsonObject &o, QLatin1String key)
{
    const QJsonValue v = o.value(key);
    if (v.isBool())
        return v.toBool();
    return std::nullopt;
}

inline bool boolean(const QJsonObject &o, QLatin1String key, bool fallback = false)
{
    return optBool(o, key).value_or(fallback);
}

// The text items of a list; other items are skipped.
inline QStringList texts(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    const QJsonArray a = value.toArray();
    out.reserve(a.size());
    for (const QJsonValue &item : a) {
        if (item.isString())
            out.append(item.toString());
    }
    return out;
}

inline QStringList texts(const QJsonObject &o, QLatin1String key) { return texts(o.value(key)); }

// Reads each object item of a list with T::fromJson; non-object items are skipped.
template <typename T>
QList<T> list(const QJsonValue &value)
{
    QList<T> out;
    if (!value.isArray())
        return out;
    const QJsonArray a = value.toArray();
    out.reserve(a.size());
    for (const QJsonValue &item : a) {
        if (item.isObject())
            out.append(T::fromJson(item));
    }
    return out;
}

template <typename T>
QList<T> list(const QJsonObject &o, QLatin1String key)
{
    return list<T>(o.value(key));
}

// The object items of a list, kept as they are.
inline QList<QJsonObject> objects(const QJsonValue &value)
{
    QList<QJsonObject> out;
    if (!value.isArray())
        return out;
    const QJsonArray a = value.toArray();
    out.reserve(a.size());
    for (const QJsonValue &item : a) {
        if (item.isObject())
            out.append(item.toObject());
    }
    return out;
}

} // namespace JsonRead

namespace JsonRead {

// A field that arrives under either of two key forms (camelCase first).
inline QString eitherText(const QJsonObject &o, QLatin1String camel, QLatin1String snake)
{
    const QJsonValue v = o.value(camel);
    if (v.isString() && !v.toString().isEmpty())
        return v.toString();
    return o.value(snake).toString();
}

inline QJsonValue eitherValue(const QJsonObject &o, QLatin1String camel, QLatin1String snake)
{
    const QJsonValue v = o.value(camel);
    if (!v.isUndefined() && !v.isNull())
        return v;
    return o.value(snake);
}

} // namespace JsonRead

namespace JsonRead {

// The held copy of a text that repeats across many records (channel and
// sender ids, sender names, types), so equal values share one buffer. The
// pool is per thread and starts over when it grows large.
QString shared(const QString &text);

} // namespace JsonRead
