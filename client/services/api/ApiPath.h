#pragma once

#include "ElventError.h"

#include <QString>

// An identifier that cannot be placed into a request path safely (empty, or
// a dot segment that would climb the path).
class InvalidIdentifierError : public ElventError {
public:
    using ElventError::ElventError;
};

// Building blocks of catalogue paths. Identifiers come from the server and
// are expected to be lower-case UUIDs; anything else is percent-encoded so it
// stays inside its own path segment or query value.
namespace ApiPath {

inline constexpr QLatin1String prefix{"/elvent/api/v1"};

// One path segment or query value made of an identifier. Throws
// InvalidIdentifierError for "", "." and "..".
QString id(const QString &identifier);

// Free text as a URI component (UTF-8; everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) encoded).
QString component(const QString &text);

// Query parameters in the order they are added; "" when none was added.
class Query {
public:
    Query &add(QLatin1String key, const QString &encodedValue);
    QString toString() const { return m_text; }

private:
    QString m_text;
};

} // namespace ApiPath
