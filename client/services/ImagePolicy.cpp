/*
 * Decides whether an image address is loaded, needs the person's consent or is refused.
 * ImagePolicy resolves the address against a base and compares origins without keeping state;
 * ImageGate adds the addresses allowed in the current session and hands the outcome over as a map.
 * Both of the gate's entry points call followSession() first, so permissions from an earlier
 * session are dropped before they are consulted.
 */
#include "ImagePolicy.h"

#include "ApiCatalogue.h"
#include "AppContext.h"

#include <QNetworkAccessManager>
#include <QQmlNetworkAccessManagerFactory>
#include <QRegularExpression>

namespace {

bool isWeb(const QString &scheme) { return scheme == u"http" || scheme == u"https"; }

// Fills in the scheme's default, so an https address that spells out port 443 has the same origin
// as one without a port.
int effectivePort(const QUrl &url) { return url.port(url.scheme() == u"https" ? 443 : 80); }

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && effectivePort(a) == effectivePort(b);
}

QString hostText(const QUrl &url)
{
    return url.port() >= 0 ? url.host() + u':' + QString::number(url.port()) : url.host();
}

class SameOriginRedirects : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *network = new QNetworkAccessManager(parent);
        // A redirect to another host would otherwise be followed although decide() only judged the
        // first address.
        network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        return network;
    }
};

} // namespace

void ImagePolicy::keepRedirectsToOrigin(QQmlEngine *engine)
{
    // Stateless and never destroyed: engines and their loader threads may
    // ask it for a manager at any time.
    static auto *factory = new SameOriginRedirects;
    engine->setNetworkAccessManagerFactory(factory);
}

QUrl ImagePolicy::resolve(const QString &baseUrl, const QString &address)
{
    if (address.isEmpty())
        return {};
    // A reference that does not start with a scheme is a path, also when a
    // colon comes in its first segment ("@host:port/x.png"), where QUrl would
    // otherwise refuse it.
    static const QRegularExpression schemeStart(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    const bool pathFirst = !schemeStart.match(address).hasMatch() && !address.startsWith(u'/')
        && !address.startsWith(u'?') && !address.startsWith(u'#');
    // The "./" puts a slash before any colon, so nothing ahead of the colon reads as a scheme;
    // resolved() removes it again.
    const QUrl reference(pathFirst ? QStringLiteral("./") + address : address, QUrl::TolerantMode);
    if (!reference.isValid())
        return {};
    if (!reference.isRelative())
        return reference;
    const QUrl base(baseUrl, QUrl::TolerantMode);
    if (!base.isValid() || base.isRelative())
        return {};
    // An address starting with two slashes also arrives here: it takes the base's scheme but keeps
    // its own host, so decide() can still answer Ask.
    return base.resolved(reference);
}

ImagePolicy::Decision ImagePolicy::decide(const QString &baseUrl, const QString &address)
{
    Decision d;
    // The length limit applies to the encoded text, and the six characters after "data:" must
    // spell "image/".
    if (address.startsWith(u"data:", Qt::CaseInsensitive)) {
        // Decoded in memory, nothing fetched: only small images.
        if (address.size() <= MaxDataAddressLength && address.mid(5, 6).compare(u"image/", Qt::CaseInsensitive) == 0) {
            d.verdict = Verdict::Load;
            d.url = QUrl(address);
        }
        return d;
    }
    d.url = resolve(baseUrl, address);
    const QString scheme = d.url.scheme().toLower();
    if (!isWeb(scheme) || d.url.host().isEmpty() || !d.url.userInfo().isEmpty())
        return d; // a local file, a resource, another scheme, or credentials in the address
    const QUrl origin(baseUrl, QUrl::TolerantMode);
    if (isWeb(origin.scheme().toLower()) && sameOrigin(d.url, origin)) {
        d.verdict = Verdict::Load;
        return d;
    }
    d.verdict = Verdict::Ask;
    d.host = hostText(d.url);
    return d;
}

void ImageGate::followSession()
{
    const AppContext *context = AppContext::current();
    const ApiCatalogue *catalogue = context ? context->catalogue() : nullptr;
    const QString base = catalogue ? catalogue->baseUrl : QString();
    // Signing out gives a null catalogue and an empty base, so it also counts as a change and
    // clears the permissions at the next call.
    if (catalogue == m_session && base == m_sessionBase)
        return;
    m_session = catalogue;
    m_sessionBase = base;
    if (!m_allowed.isEmpty()) {
        m_allowed.clear();
        ++m_revision;
        Q_EMIT allowedChanged();
    }
}

QVariantMap ImageGate::decide(const QString &address, const QString &baseUrl)
{
    followSession();
    const ImagePolicy::Decision d = ImagePolicy::decide(baseUrl.isEmpty() ? m_sessionBase : baseUrl, address);
    // This encoded form is the key in m_allowed, so allow() must be given the returned "url" and
    // not the address as written.
    const QString url = d.url.toString(QUrl::FullyEncoded);
    // Permissions count only for Ask: an address with verdict Never stays hidden even if it was
    // passed to allow().
    const bool shown = d.verdict == ImagePolicy::Verdict::Load
        || (d.verdict == ImagePolicy::Verdict::Ask && m_allowed.contains(url));
    return {
        {QStringLiteral("source"), shown ? url : QString()},
        {QStringLiteral("blocked"), !shown && d.verdict == ImagePolicy::Verdict::Ask},
        {QStringLiteral("host"), d.host},
        {QStringLiteral("url"), d.verdict == ImagePolicy::Verdict::Never ? QString() : url},
    };
}

void ImageGate::allow(const QString &url)
{
    followSession();
    if (url.isEmpty() || m_allowed.contains(url))
        return;
    // Inserted before the signal, so a handler that calls decide() again already gets the image's
    // source.
    m_allowed.insert(url);
    ++m_revision;
    Q_EMIT allowedChanged();
}
