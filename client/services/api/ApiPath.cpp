/*
 * Encodes identifiers and free text for request URLs and joins query parameters. Query adds values
 * as given, so callers encode them first with id or component.
 */
#include "ApiPath.h"

#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace ApiPath {

QString id(const QString &identifier)
{
    // Percent-encoding leaves dots alone, so "." and ".." would pass through as path segments;
    // they must be refused here. A slash needs no such check: "a/b" becomes "a%2Fb".
    if (identifier.isEmpty() || identifier == "."_L1 || identifier == ".."_L1)
        throw InvalidIdentifierError(u"Invalid identifier for a request path: \"%1\""_s.arg(identifier));
    // Server ids (lower-case hex and "-") pass unchanged.
    return QString::fromLatin1(QUrl::toPercentEncoding(identifier));
}

QString component(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "!'()*")); }

Query &Query::add(QLatin1String key, const QString &encodedValue)
{
    // The first parameter brings the "?", later ones "&", so an empty query adds nothing to a
    // path.
    m_text += m_text.isEmpty() ? u'?' : u'&';
    m_text += key;
    m_text += u'=';
    m_text += encodedValue;
    return *this;
}

} // namespace ApiPath
