// Start-up cost of the real executable beside its floor (an empty Qt Quick
// window, bench/floors): time from process start to the first frame ("[init]
// first frame" on the console) and resident memory at that point, runs of the
// two taken in turn so that a busy machine weighs on both alike. Offscreen by
// default (ELVENT_BENCH_PLATFORM names another platform),
// software scene graph, fresh profile per run (the sign-in screen).
// The app's figures are taken at the drawn sign-in screen ("[init] sign-in
// screen drawn"), after its first frame (the loading placeholder).
// --instructions counts instructions instead (valgrind's callgrind, one run
// each, dumped at the line): the app to its first frame and to the drawn
// sign-in screen, the empty window and the text floor (a window showing one
// line of text) to theirs. Timed runs take the text floor's time and memory
// too.
// Usage: bench_startup PATH_TO_ELVENT [RUNS] [PATH_TO_FLOOR] [--instructions]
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
    QList<double> firstMs; // the app's first frame, before the sign-in screen

    static double median(QList<double> v)
    {
        if (v.isEmpty())
            return -1;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

QProcessEnvironment benchEnvironment(const QTemporaryDir &profile)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen unless told otherwise (ELVENT_BENCH_PLATFORM=xcb under Xvfb).
    env.insert("QT_QPA_PLATFORM", qEnvironmentVariable("ELVENT_BENCH_PLATFORM", QStringLiteral("offscreen")));
    env.insert("QT_QUICK_BACKEND", "software");
    env.insert("XDG_DATA_HOME", profile.path() + "/data");
    env.insert("XDG_CONFIG_HOME", profile.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", profile.path());
    return env;
}

// The line a program prints when the screen measured is drawn.
QByteArray drawnLine(const QString &exe)
{
    return QFileInfo(exe).fileName().startsWith(u"floor_") ? QByteArray("[init] first frame")
                                                           : QByteArray("[init] sign-in screen drawn");
}

bool runOnce(const QString &exe, Samples &into)
{
    QTemporaryDir profile;
    QProcess p;
    p.setProcessEnvironment(benchEnvironment(profile));
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(exe, {});
    QByteArray out;
    bool seen = false;
    double firstMs = -1;
    const QByteArray line = drawnLine(exe);
    while (!seen && p.waitForReadyRead(20000)) {
        out += p.readAll();
        if (firstMs < 0 && out.contains("[init] first frame"))
            firstMs = clock.nsecsElapsed() / 1e6;
        seen = out.contains(line);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    if (seen) {
        into.ms << ms;
        into.firstMs << firstMs;
        into.mib << residentKiB(p.processId()) / 1024.0;
    } else {
        std::fprintf(stderr, "%s: no first frame\n%s\n", qPrintable(exe), out.constData());
    }
    p.kill();
    p.waitForFinished();
    return seen;
}

// Instructions from the start to the line (callgrind, dumped when the line
// shows), or -1.
double instructionsTo(const QString &exe, const QByteArray &line)
{
    QTemporaryDir profile;
    QProcess p;
    p.setProcessEnvironment(benchEnvironment(profile));
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString outFile = profile.filePath(QStringLiteral("callgrind.out"));
    p.start(QStringLiteral("valgrind"), {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + outFile,
                                          QStringLiteral("--dump-line=no"), exe});
    QByteArray out;
    bool seen = false;
    while (!seen && p.waitForReadyRead(120000)) {
        out += p.readAll();
        seen = out.contains(line);
    }
    double count = -1;
    if (seen) {
        QProcess::execute(QStringLiteral("callgrind_control"), {QStringLiteral("--dump"), QString::number(p.processId())});
        QFile dump(outFile + QStringLiteral(".1"));
        for (int i = 0; i < 200 && !dump.exists(); ++i)
            p.waitForFinished(100);
        if (dump.open(QIODevice::ReadOnly))
            for (const QByteArray &l : dump.readAll().split('\n'))
                if (l.startsWith("summary:") || l.startsWith("totals:"))
                    count = l.mid(l.indexOf(':') + 1).trimmed().toDouble();
    } else {
        std::fprintf(stderr, "%s: no line \"%s\"\n%s\n", qPrintable(exe), line.constData(), out.constData());
    }
    p.kill();
    p.waitForFinished();
    return count;
}

// The text floor: an empty window that shows one line of text.
QString textFloor(const QString &floor)
{
    return QFileInfo(floor).dir().filePath(QStringLiteral("floor_text_window"));
}

int countInstructions(const QString &exe, const QString &floor)
{
    const double first = instructionsTo(exe, "[init] first frame");
    const double signIn = instructionsTo(exe, "[init] sign-in screen drawn");
    const double empty = instructionsTo(floor, "[init] first frame");
    const double text = instructionsTo(textFloor(floor), "[init] first frame");
    std::printf("instructions to the first frame: %.1f M (empty window %.1f M: %.2f x)\n", first / 1e6, empty / 1e6,
                first / empty);
    std::printf("instructions to the drawn sign-in screen: %.1f M (text floor %.1f M: %.2f x)\n", signIn / 1e6,
                text / 1e6, signIn / text);
    return first > 0 && signIn > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool instructions = args.removeAll(QStringLiteral("--instructions")) > 0;
    const QString exe = args.value(1);
    const int runs = args.value(2, QStringLiteral("10")).toInt();
    const QString floor =
        args.value(3, QFileInfo(QCoreApplication::applicationFilePath()).dir().filePath(QStringLiteral("floor_empty_window")));
    if (exe.isEmpty() || !QFileInfo(exe).isExecutable()) {
        std::fprintf(stderr, "usage: bench_startup PATH_TO_ELVENT [RUNS] [PATH_TO_FLOOR]\n");
        return 2;
    }
    if (instructions)
        return countInstructions(exe, floor);
    const bool withFloor = QFileInfo(floor).isExecutable();
    const QString text = textFloor(floor);
    const bool withText = withFloor && QFileInfo(text).isExecutable();
    Samples appSamples, floorSamples, textSamples;
    for (int i = 0; i < runs; ++i) {
        runOnce(exe, appSamples);
        if (withFloor)
            runOnce(floor, floorSamples);
        if (withText)
            runOnce(text, textSamples);
    }
    if (appSamples.ms.isEmpty())
        return 1;
    const double ms = Samples::median(appSamples.ms);
    const double mib = Samples::median(appSamples.mib);
    std::printf("first frame (loading placeholder): median %.1f ms\n", Samples::median(appSamples.firstMs));
    std::printf("sign-in screen, start to drawn: median %.1f ms (min %.1f, max %.1f, %lld runs)\n", ms,
                *std::min_element(appSamples.ms.begin(), appSamples.ms.end()),
                *std::max_element(appSamples.ms.begin(), appSamples.ms.end()), (long long)appSamples.ms.size());
    std::printf("sign-in screen, resident memory when drawn: median %.1f MiB\n", mib);
    if (withFloor && !floorSamples.ms.isEmpty()) {
        const double floorMs = Samples::median(floorSamples.ms);
        const double floorMib = Samples::median(floorSamples.mib);
        std::printf("floor (empty window): %.1f ms, %.1f MiB -> start %.2f x the floor, memory floor + %.1f MiB\n",
                    floorMs, floorMib, ms / floorMs, mib - floorMib);
    }
    if (withText && !textSamples.ms.isEmpty()) {
        const double textMs = Samples::median(textSamples.ms);
        const double textMib = Samples::median(textSamples.mib);
        std::printf("text floor (one line of text): %.1f ms, %.1f MiB -> start %.2f x, memory text floor + %.1f MiB\n",
                    textMs, textMib, ms / textMs, mib - textMib);
    }
    std::printf("executable size: %.2f MiB\n", QFileInfo(exe).size() / 1048576.0);
    return 0;
}
