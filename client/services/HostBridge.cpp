#include "HostBridge.h"

#include <QUrl>

namespace {
HostBridge *g_current = nullptr;

// A mail link keeps its addresses and the fields that only fill in the
// message: a mail program may take other fields ("attach", "attachment",
// "bcc", its own) as orders to attach local files or copy someone in.
QUrl plainMailto(const QUrl &link)
{
    QString kept;
    const QString query = link.query(QUrl::FullyEncoded);
    for (const QString &field : query.split(u'&', Qt::SkipEmptyParts)) {
        const QString name = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toUtf8()).trimmed().toLower();
        if (name == u"subject" || name == u"body" || name == u"cc")
            kept += (kept.isEmpty() ? u'?' : u'&') + field;
    }
    return QUrl(QStringLiteral("mailto:") + link.path(QUrl::FullyEncoded) + kept, QUrl::StrictMode);
}
} // namespace

HostBridge *HostBridge::current() { return g_current; }

void HostBridge::setCurrent(HostBridge *host) { g_current = host; }

std::optional<QUrl> HostBridge::externalUrl(const QString &url)
{
    // Links in messages are written by people: a bare "|", a lone "%" or a
    // space must not make them unopenable. Tolerant parsing encodes those;
    // the scheme and host checks below are what keep the application safe.
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return std::nullopt;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        if (parsed.host().isEmpty())
            return std::nullopt;
        return parsed;
    }
    if (scheme == u"mailto")
        return plainMailto(parsed);
    if (scheme == u"tel")
        return parsed;
    return std::nullopt;
}

bool HostBridge::isExternalUrlAllowed(const QString &url) { return externalUrl(url).has_value(); }
