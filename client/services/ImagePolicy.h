#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>

// Which images the application loads by itself. An address the server names
// may point anywhere: another site (which then learns who reads the channel,
// and when), a local file or device, or a scheme the image loader reads in
// its own way. Only images of the instance's own origin, over http(s), load
// on their own; one of another origin waits until the person asks for it;
// anything else never loads.
namespace ImagePolicy {
enum class Verdict { Load, Ask, Never };

struct Decision {
    Verdict verdict = Verdict::Never;
    QUrl url;     // the address, resolved against the instance
    QString host; // for Ask: the host (and port) the placeholder names
};

// Inline images ("data:image/...") longer than this are not decoded.
constexpr qsizetype MaxDataAddressLength = 32 * 1024;

// An address as the server gave it, made absolute by URL rules against the
// instance's base URL ("x.png", "/x.png", "//host/x.png", "@host/x.png" are
// all relative references).
QUrl resolve(const QString &baseUrl, const QString &address);
Decision decide(const QString &baseUrl, const QString &address);

// The engine's images follow redirects only within the origin they were
// asked of: an image of the instance cannot send the loader to another
// site, and one the person let in cannot move on to a third.
void keepRedirectsToOrigin(QQmlEngine *engine);
} // namespace ImagePolicy

// The policy for views, with the images of other origins the person chose to
// show in this session. decide() gives { source, blocked, host, url }: load
// `source` when it is not empty; `blocked` means a placeholder naming `host`
// is shown and allow(url) loads it.
class ImageGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY allowedChanged)
public:
    using QObject::QObject;

    // `baseUrl` empty: the signed-in instance's.
    Q_INVOKABLE QVariantMap decide(const QString &address, const QString &baseUrl = QString());
    Q_INVOKABLE void allow(const QString &url);
    int revision() const { return m_revision; }

Q_SIGNALS:
    void allowedChanged();

private:
    // The allowed images belong to one signed-in session.
    void followSession();

    QSet<QString> m_allowed;
    const void *m_session = nullptr;
    QString m_sessionBase;
    int m_revision = 0;
};
