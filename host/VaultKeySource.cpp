/*
 * Keeps one Base64 text entry per vault path in the desktop keyring and turns each keyring result
 * into an answer a coroutine can await. Entry operations go through runJob, which starts a
 * qtkeychain job and suspends the caller until the job finishes or a time limit settles its
 * JobWait. Lock questions bypass qtkeychain and go over the session bus through callWithin. A read
 * combines both, since the lock state decides whether the time limit applies and how a failure is
 * understood. Callers left with a locked keyring can register with the unlock watch, which asks
 * for the lock state again on each relevant signal.
 */
#include "VaultKeySource.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDebug>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

#include <qt6keychain/keychain.h>
#include <sodium.h>

namespace {

// One keyring job's answer, or the end of the wait for it. The job may answer
// after the limit (a prompt left open): it deletes itself and is not heard.
struct JobWait : QObject {
    Q_OBJECT
public:
    bool settled = false;
    QKeychain::Error error = QKeychain::OtherError; // stays so when the wait ends first
    QString errorText;
    QByteArray data;
    // The first caller wins, whether job or timer, so done is emitted once and a waiting coroutine
    // is resumed once.
    void settle()
    {
        if (settled)
            return;
        settled = true;
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};

// `wait` lives in the caller's coroutine frame and is the context object of both the connection
// and the timer. When that frame ends, Qt drops both, so a late answer cannot write into it.
QCoro::Task<void> runJob(QKeychain::Job *job, JobWait *wait, int limitMs, std::function<void()> onFinished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, wait, [wait, onFinished](QKeychain::Job *j) {
        if (wait->settled)
            return;
        wait->error = j->error();
        wait->errorText = j->errorString();
        // Runs while the job still exists. With auto-delete on, the job may be gone once the
        // awaiting coroutine resumes, so its result has to be copied here, before settle.
        if (onFinished)
            onFinished();
        wait->settle();
    });
    // No limit: a prompt of the store's own is open, and a person answers it.
    if (limitMs > 0)
        QTimer::singleShot(limitMs, wait, [wait, limitMs] {
            wait->errorText = QStringLiteral("no answer within %1 ms").arg(limitMs);
            wait->settle();
        });
    job->start();
    // If the job already finished inside start, done has been emitted, and awaiting it now would
    // never resume.
    if (!wait->settled)
        co_await qCoro(wait, &JobWait::done);
}

// One D-Bus call's reply, or nothing after `limitMs`.
QCoro::Task<std::optional<QDBusMessage>> callWithin(QDBusMessage call, int limitMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    // -1 selects Qt's default D-Bus timeout. A call that times out yields an error message, which
    // the type check below turns into nothing.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, limitMs > 0 ? limitMs : -1));
    if (!watcher->isFinished())
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    // This code may be running inside the watcher's own finished signal, so deletion is left to
    // the event loop.
    watcher->deleteLater();
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return reply;
}

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

QString describe(const JobWait &wait)
{
    return wait.errorText.isEmpty() ? QStringLiteral("error %1").arg(int(wait.error)) : wait.errorText;
}

} // namespace

// Follows the Secret Service's signals while someone waits for an unlock: a
// collection's properties changed (its Locked among them) or the service
// saying a collection changed. Each is checked against the default
// collection's Locked property.
class KeyringUnlockWatch : public QObject {
    Q_OBJECT
public:
    // The source that holds this watch in m_watch.
    KeyringKeySource *source = nullptr;
    std::vector<std::function<void()>> waiting;
    bool checking = false;

    // True when at least one subscription was accepted. The slot takes no parameters, so the
    // signals' arguments are dropped and the state is always queried afresh.
    bool follow()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        const bool properties = bus.connect(kSecretService, QString(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("PropertiesChanged"), this, SLOT(changed()));
        const bool collections = bus.connect(kSecretService, QStringLiteral("/org/freedesktop/secrets"),
                                             QStringLiteral("org.freedesktop.Secret.Service"),
                                             QStringLiteral("CollectionChanged"), this, SLOT(changed()));
        return properties || collections;
    }

public Q_SLOTS:
    void changed()
    {
        if (!checking && !waiting.empty())
            check(QPointer<KeyringUnlockWatch>(this));
    }

private:
    // Static, with a QPointer, because the watch can be destroyed while the bus is being asked;
    // `self` must be tested after the await before any member is used.
    static QCoro::Task<void> check(QPointer<KeyringUnlockWatch> self)
    {
        self->checking = true;
        auto asking = self->source->collectionLocked();
        const std::optional<bool> locked = co_await std::move(asking);
        if (!self)
            co_return;
        self->checking = false;
        // An empty optional also differs from false, so both "locked" and "unknown" keep the
        // callers waiting.
        if (locked != false)
            co_return;
        qInfo().noquote() << "[storage] the keyring is unlocked";
        // The list is emptied before the first call, so each callback runs once and one that
        // registers again joins a new list.
        for (auto &call : std::exchange(self->waiting, {}))
            call();
    }
};

// The lock state is not queried here: the callback waits for a later signal, even if the keyring
// is already unlocked.
void KeyringKeySource::whenUnlocked(std::function<void()> unlocked)
{
    if (!m_watch) {
        m_watch = std::make_shared<KeyringUnlockWatch>();
        m_watch->source = this;
        if (!m_watch->follow())
            qInfo().noquote() << "[storage] the keyring's signals cannot be followed: it is asked again at the next start";
    }
    m_watch->waiting.push_back(std::move(unlocked));
}

KeyringKeySource::KeyringKeySource(QString service, int answerLimitMs)
    : m_service(std::move(service)), m_limitMs(answerLimitMs)
{
}

// Asks the bus about the name first, as a call sent straight to an absent service could make the
// bus start it. Each call has its own limit, so with 1500 ms the two can take 3000 ms together.
QCoro::Task<std::optional<bool>> KeyringKeySource::collectionLocked()
{
    auto asking = callWithin(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("NameHasOwner"))
                                 << kSecretService,
                             m_limitMs);
    const std::optional<QDBusMessage> owned = co_await std::move(asking);
    if (!owned || owned->arguments().value(0).toBool() != true)
        co_return std::nullopt;
    auto reading = callWithin(QDBusMessage::createMethodCall(kSecretService,
                                                            QStringLiteral("/org/freedesktop/secrets/aliases/default"),
                                                            QStringLiteral("org.freedesktop.DBus.Properties"),
                                                            QStringLiteral("Get"))
                                  << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked"),
                              m_limitMs);
    const std::optional<QDBusMessage> locked = co_await std::move(reading);
    if (!locked || locked->arguments().isEmpty())
        co_return std::nullopt;
    const QVariant value = locked->arguments().constFirst().value<QDBusVariant>().variant();
    // Without this check, an invalid value would convert to false and pass for "unlocked".
    if (value.typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return value.toBool();
}

QCoro::Task<VaultKeySource::Answer> KeyringKeySource::read(QString vaultPath, std::function<void()> whileLocked)
{
    // A locked keyring shows its unlock prompt on this read: someone is
    // typing a password, the answer comes when they are done.
    bool waitForPrompt = false;
    if (whileLocked) {
        auto asking = collectionLocked();
        // An unknown state counts as not locked, so the time limit stays in force.
        waitForPrompt = (co_await std::move(asking)).value_or(false);
        if (waitForPrompt) {
            qInfo().noquote() << "[storage] the keyring is locked: waiting for its unlock prompt";
            whileLocked();
        }
    }
    JobWait wait;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(vaultPath);
    auto running = runJob(job, &wait, waitForPrompt ? 0 : m_limitMs,
                          [&wait, job] { wait.data = job->textData().toLatin1(); });
    co_await std::move(running);
    Answer answer;
    if (waitForPrompt && wait.error != QKeychain::NoError) {
        // A prompt dismissed leaves the keyring locked; a locked keyring
        // may answer as an empty one: neither says the secret is gone.
        auto asking = collectionLocked();
        // If the keyring is now unlocked or its state is unknown, the job's own error decides
        // below.
        if ((co_await std::move(asking)).value_or(false)) {
            answer.reason = QStringLiteral("it stayed locked (its unlock prompt was dismissed)");
            answer.stayedLocked = true;
            co_return answer;
        }
    }
    if (wait.error == QKeychain::NoError) {
        answer.secret = QByteArray::fromBase64(wait.data);
        sodium_memzero(wait.data.data(), size_t(wait.data.size()));
        // Status stays Unavailable here, so an unusable entry is not mistaken for a missing one.
        // The length of the secret is not checked.
        if (answer.secret.isEmpty())
            answer.reason = QStringLiteral("the keyring entry is not a secret of this application");
        else
            answer.status = Status::Found;
    } else if (wait.error == QKeychain::EntryNotFound) {
        answer.status = Status::Missing;
    } else {
        answer.reason = describe(wait);
    }
    co_return answer;
}

QCoro::Task<VaultKeySource::Answer> KeyringKeySource::write(QString vaultPath, QByteArray secret)
{
    JobWait wait;
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(vaultPath);
    // A 32-byte secret becomes 44 characters.
    QByteArray text = secret.toBase64();
    job->setTextData(QString::fromLatin1(text));
    // fromLatin1 made its own copy, so wiping this buffer leaves the job's text intact.
    sodium_memzero(text.data(), size_t(text.size()));
    auto running = runJob(job, &wait, m_limitMs, {});
    co_await std::move(running);
    Answer answer;
    if (wait.error == QKeychain::NoError) {
        answer.status = Status::Found;
        answer.secret = std::move(secret);
    } else {
        // After a timeout this does not prove that nothing was stored, since the job keeps
        // running.
        answer.reason = describe(wait);
    }
    co_return answer;
}

QCoro::Task<bool> KeyringKeySource::remove(QString vaultPath)
{
    JobWait wait;
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(vaultPath);
    auto running = runJob(job, &wait, m_limitMs, {});
    co_await std::move(running);
    // An entry that was already absent counts as removed, so a second call also gives true; a
    // timeout leaves OtherError and gives false.
    co_return wait.error == QKeychain::NoError || wait.error == QKeychain::EntryNotFound;
}

#include "VaultKeySource.moc"
