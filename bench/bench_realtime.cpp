// Live events into the stores, the message store's insert and the message
// list model's update at several list sizes, and the memory a held message costs.
#include "models/MessageListModel.h"
#include "realtime/CableConnection.h"
#include "realtime/ChannelStream.h"
#include "realtime/EventDispatcher.h"
#include "realtime/MessagePreview.h"
#include "ScriptedCableSocket.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString channelId = u"0f3e2a1b-aaaa-4bbb-8ccc-123456789abc"_s;

QString uuid(qint64 n)
{
    return u"%1-aaaa-4bbb-8ccc-%2"_s.arg(quint32(n * 2654435761u), 8, 16, QChar(u'0')).arg(n, 12, 16, QChar(u'0'));
}

// Seconds after a fixed start, as the server writes times.
QString timeText(qint64 second)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + second, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject messageJson(qint64 n)
{
    return QJsonObject{
        {u"id"_s, uuid(n)},
        {u"channelId"_s, channelId},
        {u"senderId"_s, uuid(n % 12 + 1'000'000)},
        {u"senderType"_s, n % 9 == 0 ? u"Agents::Agent"_s : u"User"_s},
        {u"senderName"_s, u"Camille Dupont"_s},
        {u"content"_s, u"Bonjour @[Léa](0a1b-2c3d), la version %1 est prête : **merci** de relire avant midi."_s.arg(n)},
        {u"messageType"_s, u"text"_s},
        {u"threadRepliesCount"_s, 0},
        {u"createdAt"_s, timeText(n)},
        {u"pinned"_s, false},
        {u"reactions"_s, QJsonArray{}},
        {u"attachments"_s, QJsonArray{}},
        {u"metadata"_s, QJsonObject{}},
    };
}

MessageList heldMessages(qint64 count)
{
    MessageList list;
    list.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        list.append(std::make_shared<const Message>(Message::fromJson(messageJson(i))));
    return list;
}

struct Stores {
    ChatStore chat;
    PresenceStore presence;
    Stores()
    {
        chat.setChannels({Channel::fromJson(QJsonObject{{u"id"_s, channelId}, {u"name"_s, u"général"_s}})});
    }
};

// new_message events (already parsed) through the dispatcher into a channel of 10 000.
void BM_DispatchNewMessage(benchmark::State &state)
{
    constexpr qint64 held = 10000, batch = 1000;
    const MessageList base = heldMessages(held);
    QList<QJsonObject> events;
    for (qint64 i = 0; i < batch; ++i)
        events.append(QJsonObject{{u"type"_s, u"new_message"_s}, {u"message"_s, messageJson(held + i)}});
    Stores stores;
    EventDispatcher dispatcher(&stores.chat, &stores.presence);
    const DispatchOptions options = DispatchOptions::channelStream(channelId, uuid(1), nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        stores.chat.setMessageList(channelId, base);
        state.ResumeTiming();
        for (const QJsonObject &event : events)
            dispatcher.dispatch(event, options);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_DispatchNewMessage)->Unit(benchmark::kMillisecond);

// The same events as WebSocket text frames: envelope parsing, the channel
// stream's catch-up controller (numbered events) and the dispatcher.
void BM_FramesToStore(benchmark::State &state)
{
    constexpr qint64 held = 10000, batch = 1000;
    const MessageList base = heldMessages(held);
    Stores stores;
    ScriptedCable rig;
    EventDispatcher dispatcher(&stores.chat, &stores.presence, rig.clock);
    ChannelStream stream(rig.cable.get(), &dispatcher, nullptr,
                         [](QString, qint64) -> QCoro::Task<EventsPage> { co_return EventsPage{}; }, rig.clock);
    stream.configure(channelId, uuid(1), true);
    rig.up();
    const QString identifier = CableJson::identifier(ChannelStream::ChannelClass, {{u"channel_id"_s, channelId}});
    qint64 seq = 0;
    for (auto _ : state) {
        state.PauseTiming();
        stores.chat.setMessageList(channelId, base);
        QStringList frames;
        for (qint64 i = 0; i < batch; ++i) {
            QJsonObject event{{u"type"_s, u"new_message"_s}, {u"seq"_s, ++seq}, {u"message"_s, messageJson(held + i)}};
            frames.append(QString::fromUtf8(
                QJsonDocument(QJsonObject{{u"identifier"_s, identifier}, {u"message"_s, event}}).toJson(QJsonDocument::Compact)));
        }
        state.ResumeTiming();
        for (const QString &frame : frames)
            Q_EMIT rig.last()->textReceived(frame);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_FramesToStore)->Unit(benchmark::kMillisecond);

// addMessage of a newer message at the end, without and with a list model attached.
template<bool WithModel>
void BM_AddMessage(benchmark::State &state)
{
    const qint64 held = state.range(0);
    const qint64 batch = std::max<qint64>(10, held / 100);
    const MessageList base = heldMessages(held);
    QList<MessagePtr> fresh;
    for (qint64 i = 0; i < batch; ++i)
        fresh.append(std::make_shared<const Message>(Message::fromJson(messageJson(held + i))));
    ChatStore chat;
    std::unique_ptr<MessageListModel> model;
    for (auto _ : state) {
        state.PauseTiming();
        model.reset();
        chat.setMessageList(channelId, base);
        if (WithModel)
            model = std::make_unique<MessageListModel>(&chat, channelId);
        state.ResumeTiming();
        for (const MessagePtr &m : fresh)
            chat.addMessage(channelId, m);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_AddMessage<false>)->Name("BM_AddMessage")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddMessage<true>)->Name("BM_AddMessageWithModel")->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The model's general path: a list replaced without a hint (one message more),
// diffed row by row against what the model shows.
void BM_ModelDiffUpdate(benchmark::State &state)
{
    const qint64 held = state.range(0);
    MessageList list = heldMessages(held);
    ChatStore chat;
    chat.setMessageList(channelId, list);
    MessageListModel model(&chat, channelId);
    qint64 n = held;
    for (auto _ : state) {
        list.append(std::make_shared<const Message>(Message::fromJson(messageJson(n++))));
        chat.setMessageList(channelId, list);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModelDiffUpdate)->Arg(100)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Heap held per message in the store (record, text data and list slot).
void BM_MemoryPerHeldMessage(benchmark::State &state)
{
    constexpr qint64 count = 100000;
    QList<QJsonObject> json;
    json.reserve(count);
    for (qint64 i = 0; i < count; ++i)
        json.append(messageJson(i));
    double perMessage = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto chat = std::make_unique<ChatStore>();
        for (const QJsonObject &o : json)
            chat->addMessage(channelId, Message::fromJson(o));
        const size_t after = mallinfo2().uordblks;
        perMessage = double(after - before) / count;
        chat.reset();
    }
    state.counters["bytes_per_message"] = perMessage;
}
BENCHMARK(BM_MemoryPerHeldMessage)->Iterations(1)->Unit(benchmark::kMillisecond);


// A presence snapshot of N users (one in four away, one in ten with a custom
// status) applied to an empty store, as on the first subscribe answer.
void BM_PresenceSnapshot(benchmark::State &state)
{
    const qint64 count = state.range(0);
    QJsonArray users;
    for (qint64 i = 0; i < count; ++i) {
        QJsonObject u{{u"userId"_s, uuid(i)}, {u"status"_s, i % 4 == 0 ? u"away"_s : u"online"_s}};
        if (i % 10 == 0)
            u.insert(u"text"_s, u"en réunion"_s);
        users.append(u);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<PresenceStore>();
        state.ResumeTiming();
        store->applyPresenceSnapshot(users);
        benchmark::DoNotOptimize(store->onlineUsers().size());
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_PresenceSnapshot)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The sidebar preview of a 160 000-character message: prose with mentions,
// and a text of unclosed "@[" (the worst case of a token scan).
void BM_MessagePreview(benchmark::State &state)
{
    QString content;
    if (state.range(0) == 0) {
        while (content.size() < 160000)
            content += u"Bonjour @[Léa](0a1b-2c3d), la version est **prête** : merci de relire. "_s;
    } else {
        content = u"@["_s.repeated(80000);
    }
    content.truncate(160000);
    for (auto _ : state)
        benchmark::DoNotOptimize(messagePreview(content));
    state.SetLabel(state.range(0) == 0 ? "prose" : "unclosed tokens");
}
BENCHMARK(BM_MessagePreview)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
