/*
 * Exercises guarded(), which ties a coroutine's wait to the life of a QObject, both while that
 * object lives and when it is deleted mid-wait. The Worker coroutines wait through it on small
 * timer or immediate tasks and note how far they got in the worker's members. Where the worker
 * dies first, the tests rely on what outlives it: a shared counter, a local flag or the exception
 * reaching the caller.
 */
#include "Guarded.h"
#include "TestWait.h"

#include <QCoroTimer>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// Ends after `ms` with `value`, or throws when `value` is negative.
QCoro::Task<int> later(int ms, int value)
{
    // Lives in the coroutine frame, so it stays valid while the coroutine is suspended on it.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    if (value < 0)
        throw std::runtime_error("refused");
    co_return value;
}

// Has no suspension point: the task is already finished when the caller gets it.
QCoro::Task<int> atOnce(int value)
{
    co_return value;
}

// Counts its own end: the frame of a coroutine that is never resumed must
// still be freed (LeakSanitizer fails the test otherwise, this makes it plain).
struct FrameWitness {
    // Shared with the test, which can still read the count once the frame and the worker are gone.
    std::shared_ptr<int> freed;
    ~FrameWitness() { ++*freed; }
};

class Worker : public QObject {
public:
    int result = 0;
    QString error;
    bool resumed = false;

    QCoro::Task<> load(int ms, int value, std::shared_ptr<int> freed)
    {
        // A local of the coroutine, so it is destroyed with the frame whether the body finishes or
        // is dropped while suspended.
        FrameWitness witness{std::move(freed)};
        try {
            auto loading = later(ms, value);
            result = co_await guarded(this, std::move(loading));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Reached after a value and after a caught error alike, so a test can wait on it in both
        // cases.
        resumed = true;
    }

    QCoro::Task<int> loadNow(int value)
    {
        auto loading = atOnce(value);
        const int got = co_await guarded(this, std::move(loading));
        resumed = true;
        co_return got + 1;
    }

    QCoro::Task<int> loadLater(int ms)
    {
        auto loading = later(ms, 3);
        const int got = co_await guarded(this, std::move(loading));
        resumed = true;
        co_return got;
    }

    // For a caller that awaits the result: the caller hears that the object went.
    QCoro::Task<int> answer(int ms)
    {
        auto loading = later(ms, 7);
        const int got = co_await guarded(this, std::move(loading), [] { return std::runtime_error("gone"); });
        resumed = true;
        co_return got;
    }
};

} // namespace

class TestGuarded : public QObject {
    Q_OBJECT
private slots:
    void goesOnWhileTheObjectLives_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("value") << 5 << 5 << QString();
        // The throw skips the assignment in load(), so result keeps its initial 0.
        QTest::newRow("the task's own error reaches the coroutine") << -1 << 0 << QStringLiteral("refused");
    }
    void goesOnWhileTheObjectLives()
    {
        QFETCH(int, value);
        QFETCH(int, result);
        QFETCH(QString, error);
        auto freed = std::make_shared<int>(0);
        Worker worker;
        worker.load(10, value, freed);
        QTRY_VERIFY(worker.resumed);
        QCOMPARE(worker.result, result);
        QCOMPARE(worker.error, error);
        QCOMPARE(*freed, 1);
    }

    void endsWhereItWaitsWhenTheObjectGoes()
    {
        auto freed = std::make_shared<int>(0);
        auto *worker = new Worker;
        worker->load(30, 5, freed);
        QCOMPARE(*freed, 0);
        delete worker; // a resumed coroutine would write into freed memory (ASan)
        // Runs well past the 30 ms timer, so a wrong late resumption would happen within the test.
        QTest::qWait(80);
        QCOMPARE(*freed, 1);
    }

    void aTaskThatIsAlreadyDoneGoesOnAtOnce()
    {
        Worker worker;
        QCOMPARE(waitTask(worker.loadNow(3)), 4);
        QVERIFY(worker.resumed);
    }

    void anAwaitingCoroutineGoesOnWhenTheObjectWent()
    {
        auto *worker = new Worker;
        bool unwound = false;
        // Worker and flag are parameters, not captures: a coroutine's frame keeps its parameters,
        // while captures stay in the lambda object.
        auto parent = [](Worker *w, bool &flag) -> QCoro::Task<void> {
            try {
                auto loading = w->loadLater(30);
                co_await std::move(loading);
            } catch (const Elvent::ObjectGone &) {
                flag = true;
            }
        };
        auto running = parent(worker, unwound);
        // Fires at 5 ms, well before the 30 ms task ends, so the deletion lands during the wait.
        QTimer::singleShot(5, [worker] { delete worker; });
        waitTask(std::move(running));
        QVERIFY(unwound);
    }

    void aWaitingCallerHearsThatTheObjectWent()
    {
        auto *worker = new Worker;
        auto asking = worker->answer(30);
        // Becomes null when the worker is destroyed, which shows that the exception came after the
        // deletion.
        QPointer<Worker> watch(worker);
        QTimer::singleShot(5, [worker] { delete worker; });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, waitTask(std::move(asking)));
        QVERIFY(!watch);
    }
};

QTEST_GUILESS_MAIN(TestGuarded)
#include "tst_guarded.moc"
