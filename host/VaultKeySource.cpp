/*
 * Keeps the vault secret in the desktop keyring, with a time limit on every request. read(),
 * write() and remove() each build a keychain job and pass it to runJob(), which suspends the
 * coroutine until the job answers or the limit passes. The outcome is collected in a JobWait that
 * lives in the caller's coroutine frame, and is then translated into an Answer or a bool.
 */
#include "VaultKeySource.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>
#include <QTimer>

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
    // The answer and the timer both end here; the first one wins and done() is emitted once.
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

// `wait` must outlive this coroutine. `onFinished` runs only for an answer that came in time, and
// before done(), so what it stores is ready when the caller resumes.
QCoro::Task<void> runJob(QKeychain::Job *job, JobWait *wait, int limitMs, std::function<void()> onFinished)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // `wait` is the context object: once it is destroyed Qt drops this connection, so a late
    // answer cannot reach the captured pointers. The timer below is bound the same way.
    QObject::connect(job, &QKeychain::Job::finished, wait, [wait, onFinished](QKeychain::Job *j) {
        if (wait->settled)
            return;
        wait->error = j->error();
        wait->errorText = j->errorString();
        if (onFinished)
            onFinished();
        wait->settle();
    });
    QTimer::singleShot(limitMs, wait, [wait, limitMs] {
        wait->errorText = QStringLiteral("no answer within %1 ms").arg(limitMs);
        wait->settle();
    });
    job->start();
    // A job that finished inside start() has already emitted done(); awaiting it now would never
    // resume.
    if (!wait->settled)
        co_await qCoro(wait, &JobWait::done);
}

QString describe(const JobWait &wait)
{
    return wait.errorText.isEmpty() ? QStringLiteral("error %1").arg(int(wait.error)) : wait.errorText;
}

} // namespace

KeyringKeySource::KeyringKeySource(QString service, int answerLimitMs)
    : m_service(std::move(service)), m_limitMs(answerLimitMs)
{
}

QCoro::Task<VaultKeySource::Answer> KeyringKeySource::read(QString vaultPath)
{
    JobWait wait;
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(vaultPath);
    // The text is copied out in the handler because the job deletes itself after finishing.
    auto running = runJob(job, &wait, m_limitMs, [&wait, job] { wait.data = job->textData().toLatin1(); });
    co_await std::move(running);
    Answer answer;
    if (wait.error == QKeychain::NoError) {
        answer.secret = QByteArray::fromBase64(wait.data);
        sodium_memzero(wait.data.data(), size_t(wait.data.size()));
        // Text that decodes to nothing leaves the status at its default, Unavailable, not Missing,
        // so the caller does not take the entry for absent.
        if (answer.secret.isEmpty())
            answer.reason = QStringLiteral("the keyring entry is not a secret of this application");
        else
            answer.status = Status::Found;
    } else if (wait.error == QKeychain::EntryNotFound) {
        // Only a definite "no such entry" counts as Missing; a timeout keeps OtherError and ends
        // up as Unavailable below.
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
    QByteArray text = secret.toBase64();
    job->setTextData(QString::fromLatin1(text));
    sodium_memzero(text.data(), size_t(text.size()));
    auto running = runJob(job, &wait, m_limitMs, {});
    co_await std::move(running);
    Answer answer;
    if (wait.error == QKeychain::NoError) {
        answer.status = Status::Found;
        answer.secret = std::move(secret);
    } else {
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
    // An entry that was not there to begin with also counts as gone.
    co_return wait.error == QKeychain::NoError || wait.error == QKeychain::EntryNotFound;
}

#include "VaultKeySource.moc"
