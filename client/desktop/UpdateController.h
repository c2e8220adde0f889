#pragma once

#include "HostBridge.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <optional>

// Looks for a newer release every 30 minutes while signed in, the first time a
// few minutes after the start (the check sets up TLS and asks an outside host,
// which nothing the person asked for needs at start), and drives the update
// notice: postpone, or download, install and restart.
class UpdateController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version NOTIFY changed)
    // "idle", "available", "downloading" or "error"
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(int progress READ progress NOTIFY changed)
    Q_PROPERTY(bool noticeVisible READ noticeVisible NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY changed)
public:
    static constexpr int CheckPeriodMs = 1800000;
    static constexpr int FirstCheckAfterMs = 300000;

    explicit UpdateController(QObject *parent = nullptr);
    ~UpdateController() override;

    void setHost(HostBridge *host) { m_host = host; } // default: the current host

    // Checks after firstCheckAfterMs (at once when 0), then every
    // CheckPeriodMs until stopped.
    Q_INVOKABLE void start(int firstCheckAfterMs = FirstCheckAfterMs);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void check() { runCheck(); }
    // "Installer et redémarrer" / "Réessayer"
    Q_INVOKABLE void install() { runInstall(); }
    // "Plus tard"
    Q_INVOKABLE void postpone();
    // "Masquer", while downloading: the download goes on out of sight and
    // its version starts at the next launch instead of restarting now.
    Q_INVOKABLE void hide();

    QString version() const { return m_version.value_or(QString()); }
    QString status() const { return m_status; }
    int progress() const { return m_progress; }
    bool noticeVisible() const
    {
        return m_status != QLatin1String("idle") && m_version.has_value() && !m_hidden;
    }
    QString message() const;
    QString primaryLabel() const;
    bool isChecking() const { return m_checking; }
    bool isInstalling() const { return m_installing; }
    bool isRunning() const { return m_timer.isActive(); }

    QCoro::Task<void> runCheck();
    QCoro::Task<void> runInstall();

Q_SIGNALS:
    void changed();

private:
    void onEvent(const UpdateEvent &event);

    HostBridge *m_host = nullptr;
    QTimer m_timer;
    std::optional<QString> m_version;
    QString m_status = QStringLiteral("idle");
    int m_progress = 0;
    std::optional<UpdateInfo> m_pending;
    bool m_checking = false;
    bool m_installing = false;
    bool m_hidden = false; // the person hid the running download
    std::optional<QString> m_dismissed;
    qint64 m_total = 0;
    qint64 m_downloaded = 0;
};
