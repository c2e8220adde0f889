// Start-up cost of the real executable: time from process start to the first
// frame ("[init] first frame" on its console), resident memory at that point,
// and the executable's size. Offscreen, software scene graph, fresh profile
// per run. Usage: bench_startup PATH_TO_ELVENT [RUNS]
#include <QCoreApplication>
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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString exe = args.value(1);
    const int runs = args.value(2, QStringLiteral("10")).toInt();
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable()) {
        std::fprintf(stderr, "usage: bench_startup PATH_TO_ELVENT [RUNS]\n");
        return 2;
    }
    QList<double> times;
    QList<qint64> rss;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir profile;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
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
            times << ms;
            rss << residentKiB(p.processId());
        } else {
            std::fprintf(stderr, "run %d: no first frame\n%s\n", i, out.constData());
        }
        p.kill();
        p.waitForFinished();
    }
    if (times.isEmpty())
        return 1;
    std::sort(times.begin(), times.end());
    std::sort(rss.begin(), rss.end());
    std::printf("start to first frame: median %.1f ms (min %.1f, max %.1f, %lld runs)\n",
                times[times.size() / 2], times.first(), times.last(), static_cast<long long>(times.size()));
    std::printf("resident memory after first frame: median %.1f MiB\n", rss[rss.size() / 2] / 1024.0);
    std::printf("executable size: %.2f MiB\n", QFileInfo(exe).size() / 1048576.0);
    return 0;
}
