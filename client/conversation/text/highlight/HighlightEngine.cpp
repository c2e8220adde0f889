/*
 * Runs a JavaScript bundle in a QJSEngine and turns its flat text answer into spans. The engine is
 * built on first need by load(), which the other calls go through and which remembers failure as
 * well as success. A highlight call passes code and language to a global script function and
 * parses the string it returns. Two atomics, the running engine's pointer and the interrupted
 * flag, let another thread stop a call; the rest belongs to the calling thread.
 */
#include "HighlightEngine.h"

#include <QDebug>
#include <QFile>
#include <QJSEngine>
#include <QJSValue>

namespace {

const QString kBundle = QStringLiteral(":/highlight/highlight-bundle.js");

// Reads the flat answer of elventHighlightFlat: language, relevance, then one
// "start end scope" line per span (a scope may hold spaces).
HighlightResult parseFlat(const QString &flat, qsizetype codeLength)
{
    HighlightResult result;
    const QList<QStringView> lines = QStringView(flat).split(QLatin1Char('\n'));
    // Without both header lines the result keeps ok false.
    if (lines.size() < 2)
        return result;
    result.language = lines[0].toString();
    result.relevance = lines[1].toDouble();
    result.spans.reserve(lines.size() - 2);
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const qsizetype first = line.indexOf(QLatin1Char(' '));
        // Only the first two spaces separate fields, so "0 5 a b" gives the range 0 to 5 and the
        // scope "a b".
        const qsizetype second = first < 0 ? -1 : line.indexOf(QLatin1Char(' '), first + 1);
        if (second < 0)
            continue;
        const int start = line.first(first).toInt();
        const int end = line.sliced(first + 1, second - first - 1).toInt();
        // The end is exclusive. An unreadable number becomes 0, and a bad range costs only its own
        // line: for a code length of 10, "8 12 string" is skipped, not shortened.
        if (start < 0 || end <= start || end > codeLength)
            continue;
        result.spans.append({start, end - start, line.sliced(second + 1).toString()});
    }
    result.ok = true;
    return result;
}

} // namespace

HighlightEngine::HighlightEngine()
{
    // The static makes registration run once per process; queued signals need the type registered
    // to carry it.
    static const int registered = qRegisterMetaType<HighlightResult>();
    Q_UNUSED(registered);
}

HighlightEngine::~HighlightEngine()
{
    // This body runs before the members are destroyed, so a stop call that reads the pointer from
    // here on finds null.
    m_running = nullptr;
}

bool HighlightEngine::load()
{
    if (m_engine)
        return true;
    // A failure is final: later calls return at once, without reading the bundle or logging again.
    if (m_failed)
        return false;
    QFile file(kBundle);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[highlight] bundle missing:" << kBundle;
        m_failed = true;
        return false;
    }
    const QString source = QString::fromUtf8(file.readAll());
    auto engine = std::make_unique<QJSEngine>();
    engine->installExtensions(QJSEngine::ConsoleExtension);
    const QJSValue loaded = engine->evaluate(source, kBundle);
    // A script can evaluate without error and still not define the function, so both are checked.
    // The engine is still local here and is freed on return.
    if (loaded.isError() || !engine->globalObject().property(QStringLiteral("elventHighlightFlat")).isCallable()) {
        qWarning().noquote() << "[highlight] bundle failed to load:" << loaded.toString();
        m_failed = true;
        return false;
    }
    m_engine = std::move(engine);
    m_running = m_engine.get();
    // An interrupt() that came before the pointer was published could only set the flag. It sets
    // the flag and then reads the pointer, while this publishes the pointer and then reads the
    // flag, so one side sees the other.
    if (m_interrupted)
        m_engine->setInterrupted(true);
    return true;
}

void HighlightEngine::interrupt()
{
    m_interrupted = true;
    if (QJSEngine *engine = m_running.load())
        engine->setInterrupted(true);
}

void HighlightEngine::cancelRunning()
{
    if (QJSEngine *engine = m_running.load())
        engine->setInterrupted(true);
}

HighlightResult HighlightEngine::highlight(const QString &code, const QString &language)
{
    if (code.size() > MaxCodeLength || !load())
        return {};
    // The engine's own flag stays set until cleared, and would make this call fail as well. After
    // interrupt() it is left set.
    if (!m_interrupted)
        m_engine->setInterrupted(false); // a cancelled call before this one
    QJSValue fn = m_engine->globalObject().property(QStringLiteral("elventHighlightFlat"));
    const QJSValue answer = fn.call({QJSValue(code), QJSValue(language)});
    // A stopped call ends here too, as an error value, and the caller gets a result with ok false.
    if (answer.isError() || !answer.isString()) {
        qWarning().noquote() << "[highlight] failed:" << answer.toString();
        return {};
    }
    return parseFlat(answer.toString(), code.size());
}

bool HighlightEngine::knowsLanguage(const QString &language)
{
    if (language.isEmpty() || !load())
        return false;
    QJSValue fn = m_engine->globalObject().property(QStringLiteral("elventKnowsLanguage"));
    return fn.call({QJSValue(language)}).toBool();
}

QStringList HighlightEngine::languages()
{
    if (!load())
        return {};
    const QJSValue list = m_engine->globalObject().property(QStringLiteral("elventLanguages"));
    QStringList names;
    const int n = list.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < n; ++i)
        names << list.property(quint32(i)).toString();
    return names;
}
