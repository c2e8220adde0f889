#pragma once

#include <QByteArray>
#include <QString>

// PKCE values (S256) and the sign-in state, from the system's cryptographic
// random source, as URL-safe Base64 without padding.
namespace Pkce {
QString base64Url(const QByteArray &bytes);
QString randomText(int bytes);
// 32 random bytes: 43 characters.
inline QString codeVerifier() { return randomText(32); }
// 16 random bytes: 22 characters.
inline QString state() { return randomText(16); }
// SHA-256 of the verifier's UTF-8 bytes.
QString codeChallenge(const QString &verifier);
} // namespace Pkce
