#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class QJSEngine;

// One coloured run of a code text: UTF-16 offsets and the grammar's scope
// name ("keyword", "title.function", ...). Outer scopes come before the
// scopes they contain, so applying them in order leaves the innermost one.
struct HighlightSpan
{
    int start = 0;
    int length = 0;
    QString scope;

    bool operator==(const HighlightSpan &) const = default;
};

struct HighlightResult
{
    bool ok = false;
    QString language; // the grammar used (the detected one when none was asked)
    double relevance = 0;
    QList<HighlightSpan> spans;
};
Q_DECLARE_METATYPE(HighlightResult)

// Runs the bundled highlight.js (its 37 common grammars) in a QJSEngine of
// its own. Not thread-safe: use one engine per thread. The bundle is loaded
// at the first call (about 50 ms and a few MB), not at construction.
class HighlightEngine
{
public:
    HighlightEngine();
    ~HighlightEngine();
    HighlightEngine(const HighlightEngine &) = delete;
    HighlightEngine &operator=(const HighlightEngine &) = delete;

    // Loads the bundle if needed; false (and a log line) when it cannot run.
    bool load();
    // An empty language, or one no common grammar knows (by name or alias),
    // means detection among the common grammars.
    HighlightResult highlight(const QString &code, const QString &language = {});
    // Whether a name or alias picks a grammar explicitly.
    bool knowsLanguage(const QString &language);

    // The 37 grammar names, as the bundle lists them.
    QStringList languages();

    // Stops the running and every later call (they fail). Safe from any
    // thread: lets a shutdown end a pathological pattern on a huge text.
    void interrupt();
    // Stops only the call running now (it fails); later calls run. Safe
    // from any thread: bounds the time one request may take.
    void cancelRunning();

    // Longer texts are not coloured: detection runs every grammar over them.
    static constexpr qsizetype MaxCodeLength = 200'000;

private:
    std::unique_ptr<QJSEngine> m_engine;
    std::atomic<QJSEngine *> m_running{nullptr};
    std::atomic<bool> m_interrupted{false};
    bool m_failed = false;
};
