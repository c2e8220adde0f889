/*
 * Polls the host for a newer release and carries a found one through notice, download and restart.
 * The timer or a direct call runs the check; a hit fills m_pending and m_version, and the install
 * then works from m_pending while download events move the progress. Both coroutines return at
 * once without a host, so start() or setHost() has to come first. The view follows it all through
 * the single changed() signal.
 */
#include "UpdateController.h"

#include "Guarded.h"

#include <QDebug>
#include <QPointer>
#include <cmath>

UpdateController::UpdateController(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(CheckPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The first wait can be shorter than the period, so each tick puts the full period back.
        // With the defaults, checks come 5, 35 and 65 minutes after start().
        m_timer.setInterval(CheckPeriodMs);
        runCheck();
    });
}

UpdateController::~UpdateController() = default;

void UpdateController::start(int firstCheckAfterMs)
{
    // A host given earlier through setHost() is kept.
    if (!m_host)
        m_host = HostBridge::current();
    if (firstCheckAfterMs <= 0) {
        m_timer.start(CheckPeriodMs);
        runCheck();
        return;
    }
    m_timer.start(firstCheckAfterMs);
}

void UpdateController::stop() { m_timer.stop(); }

QCoro::Task<void> UpdateController::runCheck()
{
    if (m_checking || m_installing || !m_host)
        co_return;
    // Set before the first suspension, so a tick or a check() that arrives while the answer is
    // pending returns at the guard above.
    m_checking = true;
    std::optional<UpdateInfo> found;
    try {
        auto checking = m_host->updateCheck();
        found = co_await guarded(this, std::move(checking));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[AutoUpdate] Check failed:" << e.what();
    }
    m_checking = false;
    // A failed check leaves found empty and changes nothing on show. An empty m_dismissed differs
    // from every version, so without a postponed release any find is offered.
    if (found && found->version != m_dismissed) {
        m_pending = found;
        m_version = found->version;
        m_status = QStringLiteral("available");
        qInfo().noquote() << "[AutoUpdate] Update available: " + found->version;
        Q_EMIT changed();
    }
}

QCoro::Task<void> UpdateController::runInstall()
{
    if (!m_pending || m_installing || !m_host)
        co_return;
    m_installing = true;
    m_hidden = false;
    m_status = QStringLiteral("downloading");
    m_progress = 0;
    m_total = 0;
    m_downloaded = 0;
    Q_EMIT changed();
    try {
        auto installing = m_host->updateDownloadAndInstall(bound(this, &UpdateController::onEvent));
        co_await guarded(this, std::move(installing));
        // Read only after the download has ended, so hide() counts at any moment until then.
        if (m_hidden) {
            qInfo().noquote() << "[AutoUpdate] Installed " + version() + ", started at the next launch";
            m_installing = false;
            m_hidden = false;
            m_dismissed = m_version; // installed: not offered again in this session
            m_status = QStringLiteral("idle");
            m_version.reset();
            m_pending.reset();
            Q_EMIT changed();
            co_return;
        }
        // m_installing stays true once the restart is requested, which keeps further checks and
        // installs out. If the request throws, the handler below clears it.
        auto restarting = m_host->processRestart();
        co_await guarded(this, std::move(restarting));
    } catch (const std::exception &e) {
        qWarning().noquote() << "[AutoUpdate] Install failed:" << e.what();
        m_installing = false;
        if (m_hidden) {
            // Hidden by the person: no failure notice; a later check offers it again.
            m_hidden = false;
            m_dismissed.reset();
            m_status = QStringLiteral("idle");
            m_version.reset();
        } else {
            // m_pending is kept, so the retry button can run the install again without a new
            // check.
            m_status = QStringLiteral("error");
        }
        Q_EMIT changed();
    }
}

void UpdateController::onEvent(const UpdateEvent &event)
{
    switch (event.kind) {
    case UpdateEvent::Kind::Started:
        // An unknown length becomes 0, which turns off the percentage below: progress then stays
        // at 0 until Finished sets it to 100.
        m_total = event.contentLength.value_or(0);
        qInfo().noquote() << "[AutoUpdate] Downloading " + QString::number(m_total) + " bytes";
        return;
    case UpdateEvent::Kind::Progress:
        m_downloaded += event.chunkLength;
        if (m_total > 0) {
            // 333 of 1000 bytes gives 33.3, rounded to 33. The cap holds the value at 100 when
            // more bytes arrive than were announced.
            const int p = int(std::min<double>(100.0, std::round(double(m_downloaded) / double(m_total) * 100.0)));
            // Many small chunks fall within one percent; the view is told only when the whole
            // number moves.
            if (p != m_progress) {
                m_progress = p;
                Q_EMIT changed();
            }
        }
        return;
    case UpdateEvent::Kind::Finished:
        m_progress = 100;
        qInfo().noquote() << "[AutoUpdate] Download complete, relaunching";
        Q_EMIT changed();
        return;
    }
}

void UpdateController::hide()
{
    if (!m_installing || m_hidden)
        return;
    m_hidden = true;
    Q_EMIT changed();
}

void UpdateController::postpone()
{
    // Copied before m_version is reset below. Later checks skip this version but still offer a
    // different one.
    m_dismissed = m_version;
    m_status = QStringLiteral("idle");
    m_version.reset();
    Q_EMIT changed();
}

QString UpdateController::message() const
{
    if (m_status == QLatin1String("error"))
        return QStringLiteral("L'installation de la mise à jour a échoué. Réessayez ou redémarrez l'application.");
    if (m_status == QLatin1String("downloading"))
        return QStringLiteral("Téléchargement de la version ") + version() + QStringLiteral(" en cours…");
    return QStringLiteral("La version ") + version() + QStringLiteral(" d'Elvent est prête à être installée.");
}

QString UpdateController::primaryLabel() const
{
    return m_status == QLatin1String("error") ? QStringLiteral("Réessayer") : QStringLiteral("Installer et redémarrer");
}
