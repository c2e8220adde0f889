/*
 * Turns the token endpoint's JSON into tokens and an absolute expiry, and converts these to and
 * from the compact JSON text kept in storage. A missing text field becomes an empty string and an
 * unusable number becomes none, so a caller has to check the fields it needs.
 */
#include "OAuthTypes.h"

#include <QJsonDocument>

#include "records/JsonRead.h"

namespace {
// Seconds as a number or a numeric text; anything out of range is none.
std::optional<qint64> number(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        // The whole text has to parse: "3600" gives 3600, while "3600s" gives none.
        const qint64 n = value.toString().toLongLong(&ok);
        if (ok)
            return n;
        return std::nullopt;
    }
    return JsonRead::optInteger<qint64>(value);
}
} // namespace

TokenResponse TokenResponse::fromJson(const QJsonObject &object)
{
    TokenResponse r;
    r.accessToken = object.value(u"access_token").toString();
    r.refreshToken = object.value(u"refresh_token").toString();
    r.createdAt = number(object.value(u"created_at"));
    r.expiresIn = number(object.value(u"expires_in"));
    return r;
}

StoredTokens StoredTokens::fromResponse(const TokenResponse &response)
{
    StoredTokens t;
    t.accessToken = response.accessToken;
    t.refreshToken = response.refreshToken;
    qint64 expiresAt = 0;
    // Both parts are needed: 1000 and 7200 give 8200, and a missing part or an overflowing sum
    // leaves the expiry unset.
    if (response.createdAt && response.expiresIn
        && !__builtin_add_overflow(*response.createdAt, *response.expiresIn, &expiresAt))
        t.expiresAt = expiresAt;
    return t;
}

std::optional<StoredTokens> StoredTokens::fromJsonText(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    StoredTokens t;
    t.accessToken = o.value(u"accessToken").toString();
    t.refreshToken = o.value(u"refreshToken").toString();
    t.expiresAt = number(o.value(u"expiresAt"));
    return t;
}

QString StoredTokens::toJsonText() const
{
    QJsonObject o{{QStringLiteral("accessToken"), accessToken}, {QStringLiteral("refreshToken"), refreshToken}};
    // A double holds whole seconds exactly up to 2^53; no expiry is written as null.
    o.insert(QStringLiteral("expiresAt"), expiresAt ? QJsonValue(double(*expiresAt)) : QJsonValue());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
