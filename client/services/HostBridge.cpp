#include "HostBridge.h"

#include <QUrl>

namespace {
HostBridge *g_current = nullptr;
}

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
    if (scheme == u"mailto" || scheme == u"tel")
        return parsed;
    return std::nullopt;
}

bool HostBridge::isExternalUrlAllowed(const QString &url) { return externalUrl(url).has_value(); }
