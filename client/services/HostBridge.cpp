#include "HostBridge.h"

#include <QUrl>

namespace {
HostBridge *g_current = nullptr;
}

HostBridge *HostBridge::current() { return g_current; }

void HostBridge::setCurrent(HostBridge *host) { g_current = host; }

bool HostBridge::isExternalUrlAllowed(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !parsed.host().isEmpty();
    return scheme == u"mailto" || scheme == u"tel";
}
