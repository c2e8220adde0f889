// Start-up cost of the real executable beside its floor (an empty Qt Quick
// window, bench/floors): time from process start to the first frame ("[init]
// first frame" on the console) and resident memory at that point, runs of the
// two taken in turn so that a busy machine weighs on both alike. Offscreen by
// default (ELVENT_BENCH_PLATFORM names another platform),
// software scene graph, fresh profile per run (the sign-in screen).
// Usage: bench_startup PATH_TO_ELVENT [RUNS] [PATH_TO_FLOOR]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

struct Samples
{
    QList<double> ms;
    QList<double> mib;

    static double median(QList<double> v)
    {
        if (v.isEmpty())
            return -1;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

bool runOnce(const QString &exe, Samples &into)
{
    QTemporaryDir profile;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen unless told otherwise (ELVENT_BENCH_PLATFORM=xcb under Xvfb).
    env.insert("QT_QPA_PLATFORM", qEnvironmentVariable("ELVENT_BENCH_PLATFORM", QStringLiteral("offscreen")));
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("XDG_DATA_HOME", profile.path() + "/data");
    env.insert("XDG_CONFIG_HOME", profile.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", profile.path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(exe, {});
    QByteArray out;
    bool seen = false;
    while (!seen && p.waitForReadyRead(20000)) {
        out += p.readAll();
        seen = out.contains("[init] first frame");
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (seen) {
        into.ms << ms;
        into.mib << residentKiB(p.processId()) / 1024.0;
    } else {
        std::fprintf(stderr, "%s: no first frame\n%s\n", qPrintable(exe), out.constData());
    }
    p.kill();
    p.waitForFinished();
    return seen;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString exe = args.value(1);
    const int runs = args.value(2, QStringLiteral("10")).toInt();
    const QString floor =
        args.value(3, QFileInfo(QCoreApplication::applicationFilePath()).dir().filePath(QStringLiteral("floor_empty_window")));
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable()) {
        std::fprintf(stderr, "usage: bench_startup PATH_TO_ELVENT [RUNS] [PATH_TO_FLOOR]\n");
        return 2;
    }
    const bool withFloor = QFileInfo(floor).isExecutable();
    Samples appSamples, floorSamples;
    for (int i = 0; i < runs; ++i) {
        runOnce(exe, appSamples);
        if (withFloor)
            runOnce(floor, floorSamples);
    }
    if (appSamples.ms.isEmpty())
        return 1;
    const double ms = Samples::median(appSamples.ms);
    const double mib = Samples::median(appSamples.mib);
    std::printf("sign-in screen, start to first frame: median %.1f ms (min %.1f, max %.1f, %lld runs)\n", ms,
                *std::min_element(appSamples.ms.begin(), appSamples.ms.end()),
                *std::max_element(appSamples.ms.begin(), appSamples.ms.end()), (long long)appSamples.ms.size());
    std::printf("sign-in screen, resident memory after first frame: median %.1f MiB\n", mib);
    if (withFloor && !floorSamples.ms.isEmpty()) {
        const double floorMs = Samples::median(floorSamples.ms);
        const double floorMib = Samples::median(floorSamples.mib);
        std::printf("floor (empty window): %.1f ms, %.1f MiB -> start %.2f x the floor, memory floor + %.1f MiB\n",
                    floorMs, floorMib, ms / floorMs, mib - floorMib);
    }
    std::printf("executable size: %.2f MiB\n", QFileInfo(exe).size() / 1048576.0);
    return 0;
}
