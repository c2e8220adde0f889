// The local copy with 2 000 channels and 20 channels of 200 messages: its
// size on disk, writing it (writer thread), reading it, and the stores ready
// for the first frame with the copy (read and fill) against without it (the
// start-up loads answered by a server on 127.0.0.1, the best case of a
// network: channels, directs, counts and the last channel's first page).
// Usage: bench_localcopy [RUNS]
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "TestHttpServer.h"
#include "offline/LocalCopy.h"
#include "offline/LocalCopyKeeper.h"
#include "realtime/CatalogueWiring.h"
#include "stores/ChannelsLoader.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Channels = 2000;
constexpr int Recent = 20;
constexpr int PerChannel = 200;
const QString Instance = QStringLiteral("https://chat.example.org");

QString channelId(int i) { return QString("%1").arg(i, 8, 16, QChar('0')) + QStringLiteral("-0000-4000-8000-000000000000"); }

QJsonObject channelJson(int i)
{
    return QJsonObject{{"id", channelId(i)},
                       {"name", QString("canal-%1").arg(i)},
                       {"channelType", i % 10 == 0 ? "direct" : "public"},
                       {"isFavorite", i % 50 == 0},
                       {"createdAt", "2026-01-01T10:00:00Z"},
                       {"membershipsCount", 12},
                       {"lastMessageAt", "2026-12-01T10:00:00Z"},
                       {"lastMessagePreview", "Dernier message du fil, assez long pour ressembler à un vrai"},
                       {"lastMessageSenderName", "Zoé Martin"},
                       {"notificationPreference", "all_messages"}};
}

QJsonObject messageJson(int channel, int i)
{
    QJsonObject o{{"id", QString("m-%1-%2").arg(channel).arg(i)},
                  {"channelId", channelId(channel)},
                  {"senderId", QString("u-%1").arg(i % 7)},
                  {"senderType", "User"},
                  {"senderName", "Zoé Martin"},
                  {"content", QString("Message %1 : une phrase ordinaire de longueur moyenne, avec **gras** et un lien "
                                      "https://example.org/page/%1 pour faire bonne mesure.")
                                  .arg(i)},
                  {"messageType", "text"},
                  {"createdAt", QString("2026-12-01T10:%1:00Z").arg(i % 60, 2, 10, QChar('0'))},
                  {"threadRepliesCount", 0},
                  {"reactions", QJsonArray{}}};
    if (i % 20 == 0)
        o.insert("attachments", QJsonArray{QJsonObject{{"id", QString("a-%1").arg(i)},
                                                       {"url", "/files/a"},
                                                       {"name", "plan.pdf"},
                                                       {"contentType", "application/pdf"},
                                                       {"size", 123456}}});
    return o;
}

LocalCopySnapshot snapshot()
{
    LocalCopySnapshot s;
    s.instance = Instance;
    s.user.id = QStringLiteral("u-0");
    s.user.displayName = QStringLiteral("Anne");
    for (int i = 0; i < Channels; ++i) {
        s.channels.append(Channel::fromJson(channelJson(i)));
        if (i % 3 == 0)
            s.unread.insert(channelId(i), i % 9 + 1);
    }
    for (int c = 0; c < Recent; ++c) {
        s.recent << channelId(c);
        MessageList list;
        for (int i = 0; i < PerChannel; ++i)
            list.append(std::make_shared<const Message>(Message::fromJson(messageJson(c, i))));
        s.messages.insert(channelId(c), list);
    }
    return s;
}

qint64 filesSize(const QString &path)
{
    qint64 n = 0;
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        n += QFileInfo(path + suffix).size();
    return n;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("10")).toInt());
    QTemporaryDir dir;
    const QString path = dir.filePath(LocalCopy::defaultFileName());
    const LocalCopySnapshot s = snapshot();

    QList<double> writes, reads, fills, network;
    for (int r = 0; r < runs; ++r) {
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        {
            LocalCopy copy(path);
            QElapsedTimer t;
            t.start();
            copy.write(s);
            copy.waitForWrites();
            writes << t.nsecsElapsed() / 1e6;
        }
        LocalCopy copy(path);
        QElapsedTimer t;
        t.start();
        const auto back = copy.read(Instance);
        reads << t.nsecsElapsed() / 1e6;
        if (!back || back->channels.size() != Channels) {
            std::fprintf(stderr, "the copy did not read back\n");
            return 1;
        }
        ChatStore chat;
        PresenceStore presence;
        t.restart();
        const auto again = copy.read(Instance);
        LocalCopyKeeper::fill(*again, &chat, &presence);
        fills << t.nsecsElapsed() / 1e6;
    }
    const qint64 size = filesSize(path);

    // Without the copy: what the first frame waits for from the server.
    QJsonArray channels;
    for (int i = 0; i < Channels; ++i)
        channels.append(channelJson(i));
    const QByteArray channelsBody = QJsonDocument(QJsonObject{{"channels", channels}}).toJson(QJsonDocument::Compact);
    QJsonArray page;
    for (int i = PerChannel - 50; i < PerChannel; ++i)
        page.append(messageJson(0, i));
    const QByteArray showBody = QJsonDocument(QJsonObject{{"channel", channelJson(0)},
                                                          {"messages", page},
                                                          {"hasMore", true},
                                                          {"eventsSeq", 1}})
                                    .toJson(QJsonDocument::Compact);
    TestHttpServer server;
    server.setHandler([&](const RecordedRequest &req) -> CannedResponse {
        if (req.path.endsWith("/channels"))
            return {200, channelsBody};
        if (req.path.endsWith("/directs"))
            return {200, "{\"channels\":[]}"};
        if (req.path.endsWith("/unread_counts"))
            return {200, "{\"unreadCounts\":{},\"mentionCounts\":{}}"};
        return {200, showBody};
    });
    server.listen();
    for (int r = 0; r < runs; ++r) {
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return QStringLiteral("t"); };
        ApiClient client(options);
        ApiCatalogue catalogue(&client);
        ChatStore chat;
        PresenceStore presence;
        ChannelsLoader loader(CatalogueWiring::channelsLoader(&catalogue, &chat, &presence));
        QElapsedTimer t;
        t.start();
        auto loading = loader.fullLoad();
        auto showing = catalogue.channels.show(channelId(0));
        QCoro::waitFor(std::move(loading));
        const ChannelPage first = QCoro::waitFor(std::move(showing));
        chat.setMessages(channelId(0), first.messages);
        network << t.nsecsElapsed() / 1e6;
    }

    std::printf("copy of %d channels and %d x %d messages: %.2f MiB on disk\n", Channels, Recent, PerChannel,
                size / 1048576.0);
    std::printf("write (writer thread): median %.1f ms\n", median(writes));
    std::printf("read: median %.1f ms\n", median(reads));
    std::printf("stores ready with the copy (read and fill): median %.1f ms\n", median(fills));
    std::printf("stores ready without it (loads from 127.0.0.1): median %.1f ms\n", median(network));
    std::printf("(%d runs)\n", runs);
    return 0;
}
