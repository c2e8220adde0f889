/*
 * Drives CatchUpController with a scripted fetch and records the start number of each fetch, each
 * dispatched sequence number and the count of resets. A number that jumps past the highest seen
 * starts a fetch from that highest one, and the tests follow that fetch through paging, reset,
 * failure, queueing and cancelling. Without a Gate the fetch coroutine never suspends, so results
 * can be checked right after onEvent(); with one, the test must let the event loop run. The last
 * test runs ChannelStream with a dispatcher and stores over a scripted socket.
 */
#include "realtime/CatchUpController.h"
#include "realtime/ChannelStream.h"
#include "realtime/EventDispatcher.h"
#include "ScriptedCableSocket.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QTest>

namespace {
QJsonObject ev(qint64 seq) { return {{"type", "x"}, {"seq", seq}}; }

// Lets a test hold a fetch open until it releases it.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// A scripted events call and a record of what was dispatched.
struct Fixture {
    // The "since" of each call, noted before the gate and the failure check, so held and failed
    // fetches are listed too.
    QList<qint64> fetches;
    QList<qint64> dispatched; // seq of each dispatched event (0 when none)
    std::function<EventsPage(qint64)> answer = [](qint64) { return EventsPage{}; };
    bool fail = false;
    Gate *gate = nullptr; // when set, fetches wait for it
    // Read through a callback, so a test may set it after the controller is built, as long as it
    // does so before the first event.
    qint64 initialSeq = 0;
    int resets = 0;
    // Declared last so that it is destroyed first, while the lists and functions its callbacks use
    // still exist.
    std::unique_ptr<CatchUpController> controller;

    Fixture()
    {
        // The callbacks capture this, so a Fixture must not be copied or moved once built.
        controller = std::make_unique<CatchUpController>(
            [this](qint64 since) -> QCoro::Task<EventsPage> {
                fetches << since;
                if (gate)
                    co_await qCoro(gate, &Gate::released);
                // Checked after the gate, so fail and answer count as they stand at release, not
                // as they stood when the fetch began.
                if (fail)
                    throw std::runtime_error("offline");
                co_return answer(since);
            },
            [this](const QJsonObject &e) { dispatched << CatchUpController::seqOf(e).value_or(0); },
            [this] { return initialSeq; }, [this] { ++resets; });
    }
    // Pages of the given numbers, each page of `size`, hasMore while the range goes on.
    void serveUpTo(qint64 last, int size = 100)
    {
        answer = [last, size](qint64 since) {
            EventsPage page;
            for (qint64 s = since + 1; s <= std::min(last, since + size); ++s)
                page.events << ev(s);
            // With last 60 and size 5, since 51 gives 52 to 56 and more to come; since 56 gives 57
            // to 60 and, as 61 is not below 60, no more.
            page.hasMore = since + size < last;
            return page;
        };
    }
};
} // namespace

class TestCatchUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gapDetection_data()
    {
        QTest::addColumn<qint64>("initialSeq");
        QTest::addColumn<QList<qint64>>("live");
        QTest::addColumn<QList<qint64>>("fetches");
        QTest::addColumn<QList<qint64>>("dispatched");
        QTest::newRow("baseline 40, next 41") << qint64(40) << QList<qint64>{41} << QList<qint64>{} << QList<qint64>{41};
        // The live 44 is dispatched at once, before the gap is filled. The fetch from 40 then
        // replays 41 to 44, so 44 appears twice.
        QTest::newRow("baseline 40, gap to 44") << qint64(40) << QList<qint64>{44} << QList<qint64>{40}
                                                << QList<qint64>{44, 41, 42, 43, 44};
        QTest::newRow("no baseline yet") << qint64(0) << QList<qint64>{7} << QList<qint64>{} << QList<qint64>{7};
        // With no baseline, 7 is taken as the start without a fetch. 9 then skips 8, so the fetch
        // runs from 7 and replays 8 and 9.
        QTest::newRow("then a gap from the first seen") << qint64(0) << QList<qint64>{7, 9} << QList<qint64>{7}
                                                        << QList<qint64>{7, 9, 8, 9};
        QTest::newRow("unnumbered events") << qint64(40) << QList<qint64>{0, 0} << QList<qint64>{} << QList<qint64>{0, 0};
        QTest::newRow("older number") << qint64(40) << QList<qint64>{30} << QList<qint64>{} << QList<qint64>{30};
    }
    void gapDetection()
    {
        QFETCH(qint64, initialSeq);
        QFETCH(QList<qint64>, live);
        QFETCH(QList<qint64>, fetches);
        QFETCH(QList<qint64>, dispatched);
        Fixture f;
        f.initialSeq = initialSeq;
        f.serveUpTo(live.isEmpty() ? 0 : *std::max_element(live.begin(), live.end()));
        // A 0 in the row stands for an event with no "seq" key at all; the recorder also writes 0
        // for it.
        for (qint64 s : live)
            f.controller->onEvent(s ? ev(s) : QJsonObject{{"type", "x"}});
        QCOMPARE(f.fetches, fetches);
        QCOMPARE(f.dispatched, dispatched);
    }

    void pageLimitThenResume()
    {
        Fixture f;
        f.initialSeq = 1;
        f.serveUpTo(100000, 5); // always more
        f.controller->onEvent(ev(3));
        // Ten pages of five from 1 ask since 1, 6, and so on to 46. The tenth page ends at 51,
        // which is kept as the place to resume from, and the controller no longer counts as
        // catching up.
        QCOMPARE(f.fetches.size(), 10);
        QCOMPARE(f.fetches.last(), 46);
        QCOMPARE(*f.controller->deferredStart(), 51);
        QVERIFY(!f.controller->isCatchingUp());
        f.fetches.clear();
        f.serveUpTo(60, 5);
        f.controller->onEvent(QJsonObject{{"type", "typing"}}); // the next live event resumes it
        QCOMPARE(f.fetches, (QList<qint64>{51, 56}));
        QVERIFY(!f.controller->deferredStart());
        QCOMPARE(f.controller->highestSeen(), 60);
    }

    void resetRequired()
    {
        Fixture f;
        f.initialSeq = 10;
        f.answer = [](qint64) {
            EventsPage page;
            page.resetRequired = true;
            page.events << ev(99);
            return page;
        };
        f.controller->onEvent(ev(20));
        QCOMPARE(f.resets, 1);
        // Only the live 20 was dispatched; 99 from the page must neither reach the dispatcher nor
        // raise the highest number.
        QCOMPARE(f.dispatched, QList<qint64>{20}); // the page is not used
        // The event that asked is the new baseline: the next live events follow on.
        for (qint64 seq = 21; seq <= 25; ++seq)
            f.controller->onEvent(ev(seq));
        QCOMPARE(f.fetches, QList<qint64>{10});
        QCOMPARE(f.resets, 1);
        QCOMPARE(f.controller->highestSeen(), 25);
    }

    void failureDeferredToNextLiveEvent()
    {
        Fixture f;
        f.initialSeq = 10;
        f.fail = true;
        f.controller->onEvent(ev(15));
        QCOMPARE(*f.controller->deferredStart(), 10);
        f.fail = false;
        f.serveUpTo(16);
        f.controller->onEvent(ev(16));
        QCOMPARE(f.fetches, (QList<qint64>{10, 10}));
        // 15 was dispatched live before its fetch failed. On 16 the deferred catch-up from 10 runs
        // first and replays 11 to 16, and then the live 16 follows. 16 comes right after 15, so it
        // adds no gap of its own.
        QCOMPARE(f.dispatched, (QList<qint64>{15, 11, 12, 13, 14, 15, 16, 16}));
    }

    void queuedStartsMergeToTheEarliest()
    {
        // Declared before the Fixture so that it outlives the coroutine waiting on it.
        Gate gate;
        Fixture f;
        f.gate = &gate;
        f.initialSeq = 10;
        f.serveUpTo(30);
        f.controller->onEvent(ev(20)); // catch-up from 10, held open
        QVERIFY(f.controller->isCatchingUp());
        f.controller->onEvent(ev(25)); // gap from 20: queued
        f.controller->onEvent(ev(28)); // gap from 25: the earlier queued start stays
        QCOMPARE(*f.controller->queuedStart(), 20);
        Q_EMIT gate.released(); // first catch-up answers, the queued one starts
        // Seeing 20 in the list means the second fetch has reached the gate. Releasing earlier
        // would be lost, since a signal emitted with nobody waiting is not kept.
        QTRY_COMPARE(f.fetches, (QList<qint64>{10, 20}));
        Q_EMIT gate.released();
        QTRY_VERIFY(!f.controller->isCatchingUp());
        QVERIFY(!f.controller->queuedStart());
    }

    void cancelDropsTheAnswer()
    {
        Gate gate;
        Fixture f;
        f.gate = &gate;
        f.initialSeq = 10;
        f.serveUpTo(20);
        f.controller->onEvent(ev(20));
        f.controller->cancel();
        Q_EMIT gate.released();
        // Gives a resumed fetch time to dispatch its page, so that a page wrongly let through
        // would show up below.
        QTest::qWait(10);
        f.controller->onEvent(ev(21));
        // Neither the held page's 11 to 20 nor the live 21 sent after cancel() is dispatched.
        QCOMPARE(f.dispatched, QList<qint64>{20});
    }

    // The channel stream end to end over a scripted socket: gap filled once,
    // replayed events never reach the all-message listeners.
    void channelStreamFillsGaps()
    {
        ScriptedCable rig;
        ChatStore chat;
        PresenceStore presence;
        EventDispatcher dispatcher(&chat, &presence, rig.clock);
        QList<qint64> fetched;
        // The number doubles as the seconds of createdAt, so 13 is stamped 10:00:13 and time order
        // equals number order. It must stay below 60 to give a valid time.
        const auto msgEvent = [](qint64 seq) {
            return QJsonObject{{"type", "new_message"}, {"seq", seq},
                               {"message", QJsonObject{{"id", QString("m%1").arg(seq)}, {"channelId", "c1"},
                                                       {"createdAt", QString("2026-01-01T10:00:%1Z").arg(seq, 2, 10, QChar('0'))}}}};
        };
        // Captures by reference, so the list and msgEvent must outlive the stream. It never
        // suspends, which lets the checks follow serverDeliver() directly.
        ChannelStream::FetchEvents fetch = [&](QString channelId, qint64 since) -> QCoro::Task<EventsPage> {
            fetched << since;
            EventsPage page;
            if (channelId == "c1")
                for (qint64 s = since + 1; s <= 13; ++s)
                    page.events << msgEvent(s);
            co_return page;
        };
        ChannelStream stream(rig.cable.get(), &dispatcher, nullptr, fetch, rig.clock);
        int live = 0;
        QObject::connect(rig.cable.get(), &CableConnection::messageReceived, [&](const QJsonValue &) { ++live; });
        stream.setInitialSeq("c1", 10);
        stream.configure("c1", "me", true);
        rig.up();
        const QString id = CableJson::identifier("Elvent::ChannelStreamChannel", {{"channel_id", "c1"}});
        rig.last()->serverDeliver(id, msgEvent(13));
        QCOMPARE(fetched, QList<qint64>{10});
        // Only the delivered 13 passes through the socket's signal; the replayed 11 to 13 do not.
        QCOMPARE(live, 1);
        QStringList ids;
        for (const auto &m : chat.messages("c1"))
            ids << m->id;
        // 13 arrived first and came again in the page, yet it is held once and sorted last.
        QCOMPARE(ids, (QStringList{"m11", "m12", "m13"}));

        stream.typingInput();
        stream.typingInput();
        // Two calls in a row send a single typing action.
        QCOMPARE(rig.last()->actions(), (QList<QJsonObject>{QJsonObject{{"action", "typing"}}}));

        stream.configure("c2", "me", true); // a new channel: the old handle goes
        QCOMPARE(rig.last()->commands().at(rig.last()->commands().size() - 2).value("command").toString(), QStringLiteral("unsubscribe"));
        // c1's initial number is not c2's: without c2's own, a first event is no gap.
        const QString id2 = CableJson::identifier("Elvent::ChannelStreamChannel", {{"channel_id", "c2"}});
        rig.last()->serverDeliver(id2, msgEvent(30));
        QCOMPARE(fetched, QList<qint64>{10});
        stream.setInitialSeq("c2", 40);
        rig.last()->serverDeliver(id2, msgEvent(42));
        // The fetch starts from the 40 just set, not from the 30 seen live before it.
        QCOMPARE(fetched, (QList<qint64>{10, 40}));
        stream.configure("c2", "me", false);
        QVERIFY(rig.cable->subscribedIdentifiers().isEmpty());
    }
};

// The include below is needed because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(TestCatchUp)
#include "tst_catchup.moc"
