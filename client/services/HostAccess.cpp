/*
 * Forwards view requests to the current host, if one is set, without awaiting the outcome.
 */
#include "HostAccess.h"

#include "HostBridge.h"

#include <QDebug>

namespace {
// Runs a host operation in the background and logs its failure.
QCoro::Task<void> runLogged(QCoro::Task<void> task, const char *what)
{
    // Both callers drop the returned task, so an exception not caught here would go unnoticed.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qWarning().noquote() << "[host]" << what << "failed:" << e.what();
    }
}
} // namespace

void HostAccess::startDragging()
{
    if (auto *host = HostBridge::current())
        runLogged(host->windowStartDragging(), "window_start_dragging");
}

void HostAccess::openExternal(const QString &url)
{
    if (auto *host = HostBridge::current())
        runLogged(host->openExternal(url), "open_external");
}
