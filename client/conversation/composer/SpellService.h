#pragma once

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QTimer>

class QThread;
class SpellWorker;

// The spell checker every editor shares: one hunspell dictionary in the
// interface's language (Debian's files under /usr/share/hunspell), loaded and
// consulted on its own thread; the answers are cached here, on the interface
// thread, so a keystroke costs look-ups only. Words the cache does not hold
// yet are asked in batches and `checked()` tells when their answers are in.
// The person's own words live in a file of the data directory, one a line.
// Switched off in the settings ("elvent_spellcheck_enabled" "false"), or
// without a dictionary (one log line), nothing is marked.
class SpellService : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(SpellCheck)
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // A dictionary is loaded and answering.
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)

public:
    static inline const QString EnabledKey = QStringLiteral("elvent_spellcheck_enabled");
    static inline const QString WordListName = QStringLiteral("spelling-words.txt");
    static constexpr int MaxSuggestions = 5;

    enum class Answer { Unknown, Correct, Wrong };

    static SpellService *instance();
    static SpellService *create(QQmlEngine *, QJSEngine *);

    bool enabled() const;
    void setEnabled(bool on);
    bool ready() const { return m_ready; }
    // Enabled and loaded: checkers mark words.
    bool active() const { return m_ready && enabled(); }

    // The cached answer; Unknown asks the dictionary (answer by `checked`).
    Answer check(const QString &word);
    // Up to five replacements, answered by `suggestionsReady`.
    void requestSuggestions(const QString &word);
    // Takes the word into the person's list: correct from now on, everywhere.
    Q_INVOKABLE void addWord(const QString &word);

    // The dictionary for a language ("fr_FR"), its directory and the word
    // list's file: tests and benchmarks set their own before first use.
    void configure(const QString &language, const QString &directory, const QString &wordListPath);
    QString language() const { return m_language; }
    // Dictionary file names tried for the interface's language, best first.
    static QStringList dictionaryNames(const QString &language);
    int cachedWords() const { return int(m_answers.size()); }

Q_SIGNALS:
    void enabledChanged();
    void stateChanged();
    // Answers for words asked earlier are in the cache.
    void checked();
    // Everything marked so far may be wrong (switched on or off, another
    // dictionary, a word added): checkers go over their documents again.
    void reset();
    void suggestionsReady(const QString &word, const QStringList &suggestions);

private:
    explicit SpellService(QObject *parent);
    ~SpellService() override;
    void ensureLoaded();
    void flush();
    void onLoaded(quint64 generation, bool ok, const QString &detail);
    void onAnswers(quint64 generation, const QHash<QString, bool> &answers);
    QString wordListPath() const;

    QThread *m_thread = nullptr;
    SpellWorker *m_worker = nullptr;
    QString m_language;
    QString m_directory;
    QString m_wordListPath;
    quint64 m_generation = 0;
    bool m_loadStarted = false;
    bool m_ready = false;
    mutable int m_enabled = -1; // -1: not read from local storage yet
    QHash<QString, bool> m_answers;
    QSet<QString> m_asked;
    QStringList m_queue;
    QTimer m_flush;
};
