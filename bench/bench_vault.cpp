// Cost of credential writes on the interface thread: a sign-in stores about
// five values in one burst (tokens, instance, client id, history). For each
// run, five records are put and saved from the main thread in one turn of the
// event loop; reported are the wall time the calls hold the main thread, the
// main thread's CPU time until everything is on disk, and the wall time until
// the last save completed. The vault file lives on the disk of the working
// directory (not a RAM disk), so the sync is real.
// Usage: bench_vault [RUNS]
#include "VaultFacility.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QCoro::Task<void> awaitSave(QCoro::Task<void> saving, int *left)
{
    try {
        co_await std::move(saving);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "save failed: %s\n", e.what());
    }
    --*left;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1, QStringLiteral("50")).toInt());
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bench-vault-XXXXXX"));
    const QString hold = dir.filePath(QStringLiteral("vault.hold"));
    VaultFacility vault(dir.filePath(QStringLiteral("salt.txt")));
    QCoro::waitFor(vault.open(hold, QStringLiteral("bench-passphrase-20c")));
    QCoro::waitFor(vault.createClient(hold, QStringLiteral("elvent")));

    const QByteArray tokens = QByteArray(
        R"({"accessToken":")" + QByteArray(64, 'a') + R"(","refreshToken":")" + QByteArray(64, 'r')
        + R"(","expiresAt":1900000000})");
    const QList<QPair<QString, QByteArray>> burst{
        {QStringLiteral("elvent_tokens"), tokens},
        {QStringLiteral("elvent_instance_url"), "chat.example.org"},
        {QStringLiteral("elvent_client_id"), "0f5c2a9e-1d3b-4c6e-9a7f-2b8d4e6f1a3c"},
        {QStringLiteral("elvent_server_history"), R"(["chat.example.org","other.example.org"])"},
        {QStringLiteral("elvent_tokens"), tokens},
    };

    QList<double> blocking, cpu, durable;
    for (int i = 0; i < runs; ++i) {
        int left = int(burst.size());
        QElapsedTimer wall;
        const double cpuStart = threadCpuMs();
        wall.start();
        for (const auto &[key, value] : burst) {
            vault.putRecord(hold, QStringLiteral("elvent"), key, value);
            awaitSave(vault.save(hold), &left);
        }
        blocking << double(wall.nsecsElapsed()) / 1e6;
        while (left > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        durable << double(wall.nsecsElapsed()) / 1e6;
        cpu << threadCpuMs() - cpuStart;
    }
    std::printf("vault writes, burst of %lld values, median of %d runs:\n", qsizetype(burst.size()), runs);
    std::printf("  main thread held by the calls: %.3f ms\n", median(blocking));
    std::printf("  main thread CPU until on disk: %.3f ms\n", median(cpu));
    std::printf("  wall time until on disk:       %.3f ms\n", median(durable));
    return 0;
}
