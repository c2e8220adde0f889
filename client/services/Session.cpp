#include "Session.h"

#include "Guarded.h"

#include "ApiClient.h"
#include "AuthStore.h"
#include "HostBridge.h"
#include "Pkce.h"
#include "SecureStore.h"

#include <QCoroNetworkReply>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

#include <array>
#include <optional>

namespace {

// The authorisation page sent the browser back without a code (the person
// refused, or the instance did).
class CallbackRefused : public ElventError {
public:
    using ElventError::ElventError;
};

const QString kTokensKey = QStringLiteral("elvent_tokens");
const QString kInstanceUrlKey = QStringLiteral("elvent_instance_url");
const QString kClientIdKey = QStringLiteral("elvent_client_id");
const QString kHistoryKey = QStringLiteral("elvent_server_history");
constexpr int kHistoryLimit = 5;
// Tokens are refreshed this long before they expire, so that they do not run out on the way to the
// server. With an expiry of 1000 the refresh starts at 941, the first second where now + 60
// exceeds 1000.
constexpr qint64 kExpiryLeewaySeconds = 60;

// Why a sign-in could not go on, as the sign-in screen says it.
QString unreachableText()
{
    return QStringLiteral("Impossible de joindre cette adresse : vérifiez l'URL et votre connexion");
}
QString notAnInstanceText() { return QStringLiteral("Cette adresse ne correspond pas à une instance elvent"); }
QString refusedText(int status) { return QStringLiteral("L'instance a refusé la connexion (erreur %1)").arg(status); }

// A status that says nothing is served at this address, as opposed to a
// server that is there and says no.
bool meansNoSuchService(int status) { return status == 404 || status == 405 || status == 410 || status == 501; }

// The text for a failure of the browser leg (the callback, the code
// exchange, the profile).
QString callbackFailureText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const OAuthTokenError &e) {
        return refusedText(e.status());
    } catch (const ApiError &e) {
        return refusedText(e.status());
    } catch (const NetworkError &) {
        return unreachableText();
    } catch (const CallbackRefused &) {
        return QStringLiteral("La connexion a été refusée dans le navigateur");
    } catch (...) {
    }
    return QStringLiteral("La connexion n'a pas abouti, réessayez");
}

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// The four numbers of a dotted-quad IPv4 literal, or nothing.
std::optional<std::array<int, 4>> ipv4Literal(QStringView host)
{
    const auto parts = host.split(u'.');
    // Short forms are not accepted: "127.1" has two parts, so it is no literal here and its host
    // stays on https.
    if (parts.size() != 4)
        return std::nullopt;
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i) {
        const QStringView part = parts[i];
        // At most three digits, so toInt() cannot overflow; "256" passes this test and is turned
        // down by the range check below.
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        out[i] = part.toInt();
        if (out[i] > 255)
            return std::nullopt;
    }
    return out;
}

// Hosts reached over plain http: this machine and the private networks
// people run test instances on. Only exact host names and address literals
// count, so "localhost.example.com" or "10.example.org" stay on https.
bool isLocalNetworkHost(QStringView host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const auto a = ipv4Literal(host);
    if (!a)
        return false;
    return (*a)[0] == 127 || (*a)[0] == 10 || ((*a)[0] == 192 && (*a)[1] == 168)
        || *a == std::array<int, 4>{0, 0, 0, 0};
}

// The session's tokens go only to the origin they were issued by.
void keepToOrigin(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

// Runs a background step whose failure only matters to the log.
QCoro::Task<void> quietly(QCoro::Task<void> task)
{
    // Callers drop the returned task, so an exception has to end here; nobody is left to receive
    // it.
    try {
        co_await std::move(task);
    } catch (const std::exception &) {
    }
}

} // namespace

// One pending browser sign-in.
struct Session::Flow {
    // Becomes null if the store is destroyed while the browser is open; pollTick() then fails the
    // sign-in instead of using it.
    QPointer<AuthStore> store;
    QString instanceUrl;
    QString serverClientId;
    OAuthConfig config;
    QString verifier;
    QString state;
    quint16 port = 0; // of the loopback listener waiting for this flow
    bool finished = false; // a callback was taken (or the flow was cancelled)
    // Set by cancelSignIn() alone. It makes handleCallback() discard tokens that arrive late, and
    // pollTick() end without a logout or a failure signal.
    bool cancelled = false;
    QTimer poll;
};

Session::Session(Options options, QObject *parent) : QObject(parent), m_options(std::move(options)) {}

// Cancelling also marks the flow as finished, which a pollTick() still waiting sees through its
// own shared pointer after the session is gone.
Session::~Session() { cancelSignIn(); }

QString Session::normaliseInstanceUrl(const QString &url)
{
    if (url.startsWith(u"http"))
        return url;
    // The host ends where the port, path, query or fragment begins.
    qsizetype end = url.size();
    for (QChar stop : {u':', u'/', u'?', u'#'}) {
        const qsizetype at = url.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    return (isLocalNetworkHost(QStringView(url).left(end)) ? QStringLiteral("http://") : QStringLiteral("https://"))
        + url;
}

QString Session::authorizationUrl(const OAuthConfig &config, const QString &challenge, const QString &state)
{
    // Form encoding: spaces as "+", everything outside the unreserved set escaped.
    auto encode = [](const QString &value) {
        // Spaces are left out of the escaping and then turned into "+". A "+" in the value has
        // become "%2B" by then, so the two cannot be confused: "read write" gives "read+write".
        return QString::fromLatin1(QUrl::toPercentEncoding(value, " ")).replace(u' ', u'+');
    };
    const QList<std::pair<const char *, QString>> items{
        {"client_id", config.clientId},
        {"redirect_uri", config.redirectUri},
        {"response_type", QStringLiteral("code")},
        {"scope", config.scopes},
        {"code_challenge", challenge},
        {"code_challenge_method", QStringLiteral("S256")},
        {"state", state},
    };
    QStringList parts;
    for (const auto &[key, value] : items)
        parts << QLatin1String(key) + u'=' + encode(value);
    return config.baseUrl + QStringLiteral("/oauth/authorize?") + parts.join(u'&');
}

QCoro::Task<ServerOAuthConfig> Session::fetchOAuthConfig(QString instanceUrl, std::optional<int> timeoutMs)
{
    // The screen tells apart an address that does not answer, one that
    // answers but is not an instance, and an instance that says no.
    QString failure;
    try {
        auto fetching = ApiCatalogue::oauthConfig(&m_network, normaliseInstanceUrl(instanceUrl),
                                                  timeoutMs.value_or(m_options.configTimeoutMs));
        ServerOAuthConfig config = co_await std::move(fetching);
        if (!config.clientId.isEmpty())
            co_return config;
        failure = notAnInstanceText();
    } catch (const ApiError &e) {
        failure = meansNoSuchService(e.status()) ? notAnInstanceText() : refusedText(e.status());
    } catch (const JsonSyntaxError &) {
        failure = notAnInstanceText();
    } catch (const std::exception &) {
        failure = unreachableText(); // no answer, or none in time
    }
    throw ElventError(failure);
}

QCoro::Task<void> Session::signIn(AuthStore *store, QString instanceUrl)
{
    cancelSignIn();
    const quint64 attempt = ++m_attempt;
    // "Annuler" (or a newer sign-in) during any wait below ends this one there.
    const auto cancelled = [this, attempt] { return m_attempt != attempt; };
    // Throwing calls are started in their own statement and awaited by name:
    // GCC 12 destroys temporaries of a co_await expression twice when the
    // awaited coroutine throws.
    auto configTask = fetchOAuthConfig(instanceUrl);
    const ServerOAuthConfig server = co_await guarded(this, std::move(configTask));
    if (cancelled())
        co_return;
    const QString baseUrl = normaliseInstanceUrl(instanceUrl);
    if (!m_options.host)
        throw HostError(QStringLiteral("no host"));
    HostBridge *host = m_options.host;
    // The listener knows the state: it ignores callbacks that do not carry it.
    const QString state = Pkce::state();
    auto starting = startListener(host, state, this);
    const quint16 port = co_await guarded(this, std::move(starting));
    if (cancelled()) {
        // The listener started for nobody: close it rather than leave its thread waiting.
        quietly(host->stopOauthServer(port));
        co_return;
    }

    auto flow = std::make_shared<Flow>();
    flow->store = store;
    flow->instanceUrl = instanceUrl;
    flow->serverClientId = server.clientId;
    flow->port = port;
    flow->config = OAuthConfig{baseUrl, server.clientId,
                               QStringLiteral("http://127.0.0.1:%1/callback").arg(port)};
    flow->verifier = Pkce::codeVerifier();
    flow->state = state;
    const QString url = authorizationUrl(flow->config, Pkce::codeChallenge(flow->verifier), flow->state);

    m_flow = flow;
    flow->poll.setInterval(m_options.pollIntervalMs);
    connect(&flow->poll, &QTimer::timeout, this,
            [self = QPointer<Session>(this), weak = std::weak_ptr<Flow>(flow)] {
                if (auto f = weak.lock())
                    pollTick(self, f);
            });
    flow->poll.start();
    auto opening = m_options.host->openExternal(url);
    co_await std::move(opening);
}

void Session::cancelSignIn()
{
    // Raised even without a flow: signIn() may still be waiting for the settings or the listener,
    // when m_flow is not set yet and the counter is the one thing that can stop it.
    ++m_attempt;
    if (m_flow) {
        // A pollTick() or handleCallback() in progress keeps its own reference to the flow, so
        // these flags still reach it after the reset below.
        m_flow->finished = true;
        m_flow->cancelled = true;
        m_flow->poll.stop();
        // Its listener would otherwise keep a thread and a port until its accept limit.
        if (m_options.host && m_flow->port != 0)
            quietly(m_options.host->stopOauthServer(m_flow->port));
        m_flow.reset();
    }
}

QCoro::Task<quint16> Session::startListener(HostBridge *host, QString state, QPointer<Session> owner)
{
    auto starting = host->startOauthServer(state);
    const quint16 port = co_await std::move(starting);
    if (!owner) {
        // Started for a session that went meanwhile: close it rather than
        // leave its thread waiting.
        quietly(host->stopOauthServer(port));
        throw ElventError(QStringLiteral("session closed"));
    }
    co_return port;
}

// False already while the code is being exchanged: m_flow is still set then, but finished is true.
bool Session::isSignInPending() const { return m_flow && !m_flow->finished; }

QCoro::Task<void> Session::pollTick(QPointer<Session> self, std::shared_ptr<Flow> flow)
{
    if (flow->finished) {
        flow->poll.stop();
        co_return;
    }
    std::optional<QString> url;
    try {
        url = co_await self->m_options.host->pollOauthCallback();
    } catch (const std::exception &e) {
        qWarning().noquote() << "[oauth-poll] error:" << e.what();
        co_return;
    }
    // Handled once, and never for a flow cancelled meanwhile.
    if (!self || !url || flow->finished)
        co_return;
    // The flow stays current while the callback is handled, so that a cancel
    // still reaches the code exchange.
    flow->finished = true;
    flow->poll.stop();

    AuthStore *store = flow->store;
    try {
        if (!store)
            throw ElventError(QStringLiteral("no session store"));
        auto handling = self->handleCallback(store, flow, *url);
        // Unwinds with ObjectGone when the session went meanwhile.
        const bool applied = co_await std::move(handling);
        if (self && self->m_flow == flow)
            self->m_flow.reset();
        if (!applied || !self || !flow->store)
            co_return;
        store->setInstanceUrl(flow->instanceUrl);
        auto remembering = self->rememberInstance(flow->instanceUrl, flow->serverClientId);
        co_await std::move(remembering);
        Q_EMIT self->signInSucceeded(); // alive: rememberInstance went on to its end
    } catch (const Elvent::ObjectGone &) {
        co_return; // the session went while the callback was handled
    } catch (const std::exception &e) {
        if (self && self->m_flow == flow)
            self->m_flow.reset();
        if (flow->cancelled)
            co_return;
        qWarning().noquote() << "OAuth callback failed:" << e.what();
        if (flow->store)
            flow->store->logout();
        if (self)
            Q_EMIT self->signInFailed(callbackFailureText(std::current_exception()));
    }
}

QCoro::Task<void> Session::rememberInstance(QString instanceUrl, QString clientId)
{
    auto writingUrl = m_options.storage->writeValue(kInstanceUrlKey, instanceUrl);
    co_await guarded(this, std::move(writingUrl));
    auto writingId = m_options.storage->writeValue(kClientIdKey, clientId);
    co_await guarded(this, std::move(writingId));
    auto adding = addToServerHistory(instanceUrl);
    co_await guarded(this, std::move(adding));
}

QCoro::Task<bool> Session::handleCallback(AuthStore *store, std::shared_ptr<Flow> flowPtr, QString url)
{
    const Flow &flow = *flowPtr;
    const QUrlQuery query(QUrl(url).query(QUrl::FullyEncoded));
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (state != flow.state)
        throw ElventError(QStringLiteral("OAuth state mismatch"));
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty())
        throw CallbackRefused(QStringLiteral("No authorization code in callback"));

    QJsonObject body;
    body.insert(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("client_id"), flow.config.clientId);
    body.insert(QStringLiteral("redirect_uri"), flow.config.redirectUri);
    body.insert(QStringLiteral("code_verifier"), flow.verifier);
    QPointer<AuthStore> guard(store);
    auto exchange = tokenCall(flow.config.baseUrl, body, QStringLiteral("OAuth token exchange failed: "));
    const TokenResponse tokens = co_await guarded(this, std::move(exchange));
    // Cancelled while the code was exchanged: nothing is kept.
    if (!guard || flow.cancelled)
        co_return false;
    guard->setTokens(tokens.accessToken, tokens.refreshToken, StoredTokens::fromResponse(tokens).expiresAt);
    auto persisting = persistTokens(tokens);
    co_await guarded(this, std::move(persisting));
    auto profile = loadProfileWithToken(flow.config.baseUrl, tokens.accessToken);
    auto user = co_await std::move(profile);
    if (guard)
        guard->setUser(std::move(user));
    co_return true;
}

// Shared by the code exchange and the refresh. A status outside 200 to 299 throws OAuthTokenError
// with that status, and an unusable body throws a plain ElventError; refreshTokens() depends on
// the difference to tell a refusal from other trouble.
QCoro::Task<TokenResponse> Session::tokenCall(QString baseUrl, QJsonObject body, QString failurePrefix)
{
    QNetworkRequest request{QUrl(baseUrl + QStringLiteral("/oauth/token"))};
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("Accept", "application/json");
    keepToOrigin(request);
    auto call = ApiClient::timedRequest(&m_network, request, "POST", QJsonDocument(body).toJson(QJsonDocument::Compact),
                                        true, m_options.tokenTimeoutMs);
    const HttpAnswer answer = co_await std::move(call);
    if (answer.status < 200 || answer.status > 299)
        throw OAuthTokenError(answer.status, failurePrefix + QString::number(answer.status));
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    if (!doc.isObject())
        throw ElventError(QStringLiteral("Invalid JSON from the token endpoint"));
    TokenResponse tokens = TokenResponse::fromJson(doc.object());
    // A success status with an empty object still counts as a failure, so that an empty access
    // token never replaces a working one.
    if (tokens.accessToken.isEmpty())
        throw ElventError(QStringLiteral("Token answer without access_token"));
    co_return tokens;
}

// Uses a client of its own with the token just received. It gets no onUnauthorized handler; an
// exception from the request goes up to pollTick(), which logs out.
QCoro::Task<std::shared_ptr<const CurrentUser>> Session::loadProfileWithToken(QString baseUrl, QString token)
{
    ApiClientOptions options;
    options.baseUrl = baseUrl;
    options.getToken = [token]() -> QCoro::Task<QString> { co_return token; };
    ApiClient client(std::move(options));
    auto request = client.get(QStringLiteral("/elvent/api/v1/me"));
    const QJsonValue profile = co_await std::move(request);
    co_return std::make_shared<const CurrentUser>(CurrentUser::fromJson(profile));
}

namespace {

ElventError sessionClosed()
{
    return ElventError(QStringLiteral("session closed"));
}

} // namespace

QCoro::Task<std::optional<TokenResponse>> Session::refreshTokens(OAuthConfig config, AuthStore *store)
{
    QPointer<AuthStore> guard(store);
    if (!store || store->refreshToken().isEmpty())
        co_return std::nullopt;
    // The answer belongs to the session the call was made for: after a
    // sign-out (or another sign-in) meanwhile it is neither applied nor kept.
    const QString used = store->refreshToken();
    const auto sameSession = [&guard, &used] { return guard && guard->refreshToken() == used; };
    try {
        QJsonObject body;
        body.insert(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        body.insert(QStringLiteral("refresh_token"), used);
        body.insert(QStringLiteral("client_id"), config.clientId);
        auto call = tokenCall(config.baseUrl, body, QStringLiteral("Token refresh failed: "));
        // A session that went meanwhile fails the refresh.
        TokenResponse tokens = co_await guarded(this, std::move(call), sessionClosed);
        if (!sameSession()) {
            qInfo("[session] token refresh answer dropped: the session changed meanwhile");
            co_return std::nullopt;
        }
        // The server may keep the refresh token as it was and not send it again.
        if (tokens.refreshToken.isEmpty())
            tokens.refreshToken = used;
        guard->setTokens(tokens.accessToken, tokens.refreshToken, StoredTokens::fromResponse(tokens).expiresAt);
        auto persisting = persistTokens(tokens);
        co_await std::move(persisting);
        co_return tokens;
    } catch (const OAuthTokenError &e) {
        if (e.status() < 400 || e.status() > 499)
            throw;
    }
    // Refused: the refresh token is no longer good, and the session ends
    // here, for every user of the tokens (HTTP client, realtime link).
    if (!sameSession())
        co_return std::nullopt;
    guard->logout();
    auto clearing = clearStoredTokens();
    co_await std::move(clearing);
    co_return std::nullopt;
}

// Reduces a refresh to yes or no: a refusal, an unreachable server and a missing client id all
// give false, and no exception leaves it.
QCoro::Task<bool> Session::refreshForClient(AuthStore *store, QString baseUrl)
{
    try {
        const QString clientId = co_await readClientId();
        if (clientId.isEmpty())
            co_return false;
        // A refresh sends the client id and uses the base URL; the redirect URI here is not part
        // of the request.
        const OAuthConfig config{baseUrl, clientId, fixedRedirectUri()};
        auto refresh = refreshTokens(config, store);
        const auto tokens = co_await std::move(refresh);
        co_return tokens.has_value();
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<bool> Session::restoreSession(AuthStore *store, QString instanceUrl)
{
    QPointer<AuthStore> guard(store);
    // Every await goes through the guard: a session that went meanwhile
    // fails the restore (sessionClosed) instead of being touched.
    auto readingTokens = readStoredTokens();
    const std::optional<StoredTokens> stored = co_await guarded(this, std::move(readingTokens), sessionClosed);
    if (!stored) {
        qInfo("[restoreSession] no stored tokens");
        co_return false;
    }
    auto readingClient = readClientId();
    QString clientId = co_await guarded(this, std::move(readingClient), sessionClosed);
    if (clientId.isEmpty()) {
        qInfo("[restoreSession] clientId missing, re-fetching from server");
        try {
            auto configTask = fetchOAuthConfig(instanceUrl);
            clientId = (co_await guarded(this, std::move(configTask), sessionClosed)).clientId;
            auto writing = m_options.storage->writeValue(kClientIdKey, clientId);
            co_await guarded(this, std::move(writing), sessionClosed);
        } catch (const std::exception &) {
            qWarning("[restoreSession] failed to fetch OAuth config");
            co_return false;
        }
    }
    const QString baseUrl = normaliseInstanceUrl(instanceUrl);
    const OAuthConfig config{baseUrl, clientId, fixedRedirectUri()};
    if (!guard)
        co_return false;

    guard->setTokens(stored->accessToken, stored->refreshToken, stored->expiresAt);
    if (stored->expiresAt && nowSeconds() + kExpiryLeewaySeconds > *stored->expiresAt) {
        std::optional<TokenResponse> fresh;
        try {
            auto refresh = refreshTokens(config, store);
            fresh = co_await guarded(this, std::move(refresh), sessionClosed);
        } catch (const std::exception &e) {
            // Not refused, only unreachable: the stored tokens stay for the next start.
            qWarning().noquote() << "[restoreSession] token refresh failed:" << e.what();
            // Shown from the local copy already: it stays, offline, and the
            // client refreshes once the server answers.
            if (guard && guard->hasUser()) {
                guard->setInstanceUrl(instanceUrl);
                co_return true;
            }
            if (guard)
                guard->logout();
            co_return false;
        }
        if (!fresh) {
            auto clearing = clearStoredTokens();
            co_await guarded(this, std::move(clearing), sessionClosed);
            co_return false;
        }
    }

    ApiClientOptions options;
    options.baseUrl = baseUrl;
    options.getToken = [guard]() -> QCoro::Task<QString> { co_return guard ? guard->accessToken() : QString(); };
    options.onUnauthorized = [guard, self = QPointer<Session>(this)] {
        if (guard)
            guard->logout();
        if (self)
            quietly(self->clearStoredTokens());
    };
    ApiClient client(std::move(options));
    bool unauthorized = false;
    bool unreachable = false;
    try {
        auto request = client.get(QStringLiteral("/elvent/api/v1/me"));
        const QJsonValue profile = co_await std::move(request);
        if (!guard)
            co_return false;
        guard->setUser(std::make_shared<const CurrentUser>(CurrentUser::fromJson(profile)));
        guard->setInstanceUrl(instanceUrl);
        co_return true;
    } catch (const ApiError &e) {
        unauthorized = e.status() == 401;
        unreachable = e.status() == 502 || e.status() == 503 || e.status() == 504;
    } catch (const NetworkError &) {
        unreachable = true;
    } catch (const std::exception &) {
    }
    // No answer, or a gateway whose server is down, while the user shows from
    // the local copy: the session stays, offline, and the signed-in services
    // catch up once the server answers; the profile comes with the next start.
    if (unreachable && guard && guard->hasUser()) {
        qInfo().noquote() << "[restoreSession] server unreachable, staying on the local copy";
        guard->setInstanceUrl(instanceUrl);
        co_return true;
    }
    if (guard)
        guard->logout();
    if (unauthorized) {
        auto clearing = clearStoredTokens();
        co_await guarded(this, std::move(clearing), sessionClosed);
    }
    co_return false;
}

QCoro::Task<void> Session::persistTokens(TokenResponse response)
{
    // The expiry is worked out by the same function as the one given to setTokens(), so store and
    // storage agree. A refresh fills in a missing refresh token before it calls this, or the saved
    // text would lose it.
    co_await m_options.storage->writeValue(kTokensKey, StoredTokens::fromResponse(response).toJsonText());
}

QCoro::Task<std::optional<StoredTokens>> Session::readStoredTokens()
{
    const std::optional<QString> text = co_await m_options.storage->readValue(kTokensKey);
    if (!text)
        co_return std::nullopt;
    // Text that is not a JSON object counts as no tokens, so a damaged record leads to a new
    // sign-in.
    co_return StoredTokens::fromJsonText(*text);
}

QCoro::Task<void> Session::clearStoredTokens() { co_await m_options.storage->removeValue(kTokensKey); }

QCoro::Task<QString> Session::readInstanceUrl()
{
    co_return (co_await m_options.storage->readValue(kInstanceUrlKey)).value_or(QString());
}

QCoro::Task<QString> Session::readClientId()
{
    // A missing value becomes an empty string, which the callers test for.
    co_return (co_await m_options.storage->readValue(kClientIdKey)).value_or(QString());
}

QCoro::Task<QStringList> Session::readServerHistory()
{
    QStringList list;
    const std::optional<QString> text = co_await m_options.storage->readValue(kHistoryKey);
    if (!text)
        co_return list;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    // Damaged text gives an empty array, so the history starts afresh; entries that are not
    // strings are skipped.
    for (const QJsonValue &v : doc.array()) {
        if (v.isString())
            list << v.toString();
    }
    co_return list;
}

QStringList Session::withHistoryEntry(QStringList history, const QString &url)
{
    // Removing first moves a known address to the front instead of listing it twice: a, b, c with
    // b gives b, a, c. With five entries and a new one, the last drops out.
    history.removeAll(url);
    history.prepend(url);
    return history.mid(0, kHistoryLimit);
}

QCoro::Task<void> Session::addToServerHistory(QString url)
{
    const QStringList list = withHistoryEntry(co_await readServerHistory(), url);
    co_await m_options.storage->writeValue(
        kHistoryKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact)));
}

QCoro::Task<void> Session::logout(AuthStore *store)
{
    // The store goes first, so the user is signed out before the wait for the storage; the stored
    // tokens are removed even without a store.
    if (store)
        store->logout();
    co_await clearStoredTokens();
}
