/*
 * Supplies the program's name, version and identifier from build macros, which must be string
 * literals for QStringLiteral to accept them.
 */
#pragma once

#include <QString>

// Identity fixed at build time.
namespace AppIdentity {
inline QString productName() { return QStringLiteral(ELVENT_PRODUCT_NAME); }
inline QString version() { return QStringLiteral(ELVENT_VERSION); }
inline QString identifier() { return QStringLiteral(ELVENT_IDENTIFIER); }
inline QString urlScheme() { return QStringLiteral("elvent"); }
} // namespace AppIdentity
