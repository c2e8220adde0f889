// Reading messages from server JSON, and the memory a read message holds.
#include "records/Envelopes.h"
#include "records/JsonRead.h"
#include "records/Message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>
#include <malloc.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times the conversion of message pages into records and measures the heap those records keep.
// messageJson makes one message, pageText packs a number of them into compact JSON text, and the
// benchmarks start from that text. readDecoded parses it once before its loop while readFromText
// parses it in each iteration, so the difference between the two is the cost of JSON parsing.
// memoryPerMessage compares heap readings around a single conversion instead of timing it.
QString uuid(int n, int salt)
{
    // The unsigned product wraps at 32 bits and scatters neighbouring numbers, while the last
    // group keeps n and salt apart. For n = 1 and salt = 1 the id is
    // 9e3779b2-aaaa-4bbb-8ccc-000000001ef0.
    return u"%1-aaaa-4bbb-8ccc-%2"_s.arg(quint32(n * 2654435761u + salt), 8, 16, QChar(u'0'))
        .arg(quint64(n) * 7919 + salt, 12, 16, QChar(u'0'));
}

// A message as the server sends it: a sentence or two of text, some with a
// reaction or a file, most without.
QJsonObject messageJson(int n)
{
    // Unset dates are sent as explicit nulls and empty lists as empty arrays, so the reader meets
    // these keys in every message.
    QJsonObject m{
        {u"id"_s, uuid(n, 1)},
        {u"channelId"_s, uuid(7, 2)},
        {u"senderId"_s, uuid(n % 12, 3)},
        {u"senderType"_s, n % 9 == 0 ? u"Agents::Agent"_s : u"User"_s},
        {u"senderName"_s, u"Camille Dupont"_s},
        {u"content"_s, u"Bonjour @équipe, le déploiement de la version %1 est prêt : merci de relire la PR avant "
                       u"midi."_s.arg(n)},
        {u"messageType"_s, u"text"_s},
        {u"threadRepliesCount"_s, n % 7 == 0 ? 3 : 0},
        {u"createdAt"_s, u"2026-12-14T09:%1:00.000Z"_s.arg(n % 60, 2, 10, QChar(u'0'))},
        {u"editedAt"_s, QJsonValue()},
        {u"deletedAt"_s, QJsonValue()},
        {u"pinned"_s, false},
        {u"attachments"_s, QJsonArray()},
        {u"reactions"_s, QJsonArray()},
        {u"metadata"_s, QJsonObject()},
        {u"mentionedActorIds"_s, QJsonArray()},
        {u"mentionedDocumentIds"_s, QJsonArray()},
    };
    // insert replaces the empty array set above. Among 10000 messages, 2000 get a reaction and
    // 1000 a file; multiples of 10 get both.
    if (n % 5 == 0) {
        m.insert(u"reactions"_s, QJsonArray{QJsonObject{{u"emoji"_s, u"👍"_s},
                                                        {u"count"_s, 2},
                                                        {u"actorIds"_s, QJsonArray{uuid(1, 3), uuid(2, 3)}}}});
    }
    if (n % 10 == 0) {
        m.insert(u"attachments"_s, QJsonArray{QJsonObject{{u"id"_s, uuid(n, 4)},
                                                          {u"name"_s, u"capture.png"_s},
                                                          {u"url"_s, u"/rails/active_storage/blobs/abc/capture.png"_s},
                                                          {u"contentType"_s, u"image/png"_s},
                                                          {u"size"_s, 48213}}});
    }
    return m;
}

QByteArray pageText(int count)
{
    QJsonArray messages;
    for (int i = 0; i < count; ++i)
        messages.append(messageJson(i));
    return QJsonDocument(QJsonObject{{u"messages"_s, messages}, {u"hasMore"_s, true}}).toJson(QJsonDocument::Compact);
}

// Must be called after the timing loop, when iterations() is the final total. The inverted rate is
// time per message: 500000 messages in one second give 2 microseconds.
void perMessage(benchmark::State &state, int count)
{
    state.SetItemsProcessed(qint64(state.iterations()) * count);
    state.counters["per_msg"] =
        benchmark::Counter(double(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reader only: the answer is already decoded JSON (ApiClient's job).
void readDecoded(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QJsonValue page = QJsonDocument::fromJson(pageText(count)).object();
    for (auto _ : state) {
        // The page is destroyed at the end of each iteration, so freeing the records is timed too.
        MessagePage p = MessagePage::fromJson(page);
        benchmark::DoNotOptimize(p);
    }
    perMessage(state, count);
}

// JSON text to records, as an answer arrives.
void readFromText(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray text = pageText(count);
    for (auto _ : state) {
        MessagePage p = MessagePage::fromJson(QJsonDocument::fromJson(text).object());
        benchmark::DoNotOptimize(p);
    }
    perMessage(state, count);
}

// Counts bytes in blocks in use, so freed memory that the allocator keeps for reuse does not
// inflate it.
size_t heapInUse() { return mallinfo2().uordblks; }

// Heap held by read messages once the JSON they came from is gone.
void memoryPerMessage(benchmark::State &state)
{
    const int count = 10000;
    double heapPer = 0;
    for (auto _ : state) {
        // Declared outside the inner block so the records outlive the JSON they were read from.
        QList<Message> kept;
        {
            const QJsonValue page = QJsonDocument::fromJson(pageText(count)).object();
            // The decoded page exists at both readings, so its own memory cancels out. A growth of
            // 8000000 bytes over 10000 messages would give 800 each.
            const size_t before = heapInUse();
            kept = JsonRead::list<Message>(JsonRead::object(page).value("messages"_L1));
            benchmark::DoNotOptimize(kept);
            const size_t after = heapInUse();
            heapPer = double(after - before) / count;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.counters["heap_bytes_per_msg"] = heapPer; // includes the list slot, sizeof(Message)
    // Subtracting this from the heap figure leaves what a message holds outside its list slot.
    state.counters["sizeof_Message"] = double(sizeof(Message));
}

} // namespace

BENCHMARK(readDecoded)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(readFromText)->Arg(50)->Arg(10000)->Unit(benchmark::kMicrosecond);
// One pass is enough, since the result is a heap difference and not a time.
BENCHMARK(memoryPerMessage)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
