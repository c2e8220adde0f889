/*
 * Answers spelling questions from a cache at once and leaves the dictionary work to a worker on a
 * second thread. The first check() starts the load; once that succeeds, unknown words gather in a
 * queue that flush() sends over as one batch, and onAnswers() stores the results and announces
 * them. Calls to the worker and its replies travel as queued functors, so the cache and the queue
 * are touched only on the service's side and Hunspell only on the worker's. A generation number,
 * raised by configure(), makes late replies to an earlier configuration fall away. The reset
 * signal tells listeners that every earlier mark may be out of date.
 */
#include "SpellService.h"

#include "LocalStorage.h"
#include "TextCatalogue.h"

#include <hunspell/hunspell.hxx>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QPointer>
#include <QThread>
#include <memory>

// Lives on the spelling thread; every call comes as a queued functor.
class SpellWorker : public QObject
{
public:
    bool load(const QString &aff, const QString &dic, const QStringList &ownWords, QString *detail)
    {
        // Dropped first, so that a failed load leaves no dictionary rather than the previous one.
        m_dict.reset();
        if (!QFileInfo::exists(aff) || !QFileInfo::exists(dic)) {
            *detail = QStringLiteral("no dictionary at ") + aff;
            return false;
        }
        auto dict = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        const QString encoding = QString::fromStdString(dict->get_dict_encoding()).toUpper();
        if (encoding == u"UTF-8")
            m_latin1 = false;
        else if (encoding == u"ISO8859-1" || encoding == u"ISO-8859-1")
            m_latin1 = true;
        else {
            *detail = QStringLiteral("dictionary encoding ") + encoding + QStringLiteral(" not read");
            return false;
        }
        m_dict = std::move(dict);
        // The encoding must be settled before this loop, because encode() depends on m_latin1.
        for (const QString &word : ownWords)
            m_dict->add(encode(word));
        return true;
    }

    bool spell(const QString &word)
    {
        // Without a dictionary every word passes, so nothing gets marked by mistake.
        if (!m_dict)
            return true;
        QString w = word;
        // The typographic apostrophe becomes the straight one, so both spellings of a word get the
        // same answer.
        w.replace(u'\u2019', u'\'');
        if (m_dict->spell(encode(w)))
            return true;
        // "dis-moi", "est-ce": each part may stand alone in the dictionary.
        if (w.contains(u'-')) {
            const QStringList parts = w.split(u'-', Qt::SkipEmptyParts);
            for (const QString &part : parts) {
                if (!m_dict->spell(encode(part)))
                    return false;
            }
            // A word made of hyphens alone has no parts and stays wrong.
            return !parts.isEmpty();
        }
        return false;
    }

    QStringList suggest(const QString &word)
    {
        QStringList out;
        if (!m_dict)
            return out;
        QString w = word;
        w.replace(u'\u2019', u'\'');
        for (const std::string &s : m_dict->suggest(encode(w))) {
            const QString text = m_latin1 ? QString::fromLatin1(s.data(), qsizetype(s.size()))
                                          : QString::fromUtf8(s.data(), qsizetype(s.size()));
            if (!text.isEmpty() && !out.contains(text))
                out.append(text);
            if (out.size() == SpellService::MaxSuggestions)
                break;
        }
        return out;
    }

    // Changes only the dictionary in memory. Without one the word is dropped here, and a later
    // load takes it from the word list file.
    void add(const QString &word)
    {
        if (m_dict)
            m_dict->add(encode(word));
    }

private:
    std::string encode(const QString &word) const
    {
        const QByteArray bytes = m_latin1 ? word.toLatin1() : word.toUtf8();
        return std::string(bytes.constData(), size_t(bytes.size()));
    }

    std::unique_ptr<Hunspell> m_dict;
    bool m_latin1 = false;
};

SpellService *SpellService::instance()
{
    // The application owns the service, and the QPointer turns null when it is deleted, so a later
    // call makes a new one instead of returning a dangling pointer.
    static QPointer<SpellService> service;
    if (!service)
        service = new SpellService(QCoreApplication::instance());
    return service;
}

SpellService *SpellService::create(QQmlEngine *, QJSEngine *)
{
    SpellService *service = instance();
    // The instance is shared with C++ callers, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

SpellService::SpellService(QObject *parent)
    : QObject(parent)
    , m_language(TextCatalogue::locale().name())
    , m_directory(QStringLiteral("/usr/share/hunspell"))
{
    m_flush.setSingleShot(true);
    // An interval of 0 fires when control returns to the event loop, so all words asked about in
    // one highlighting pass leave in one batch.
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &SpellService::flush);
}

SpellService::~SpellService()
{
    if (m_thread) {
        // The order matters: the worker may be deleted from this thread only after its own thread
        // has finished, as a functor could still be using it.
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
    }
}

// Candidates run from the exact locale to broader ones: "fr_CA" gives fr_CA, fr_FR, fr, and
// "en_GB" gives en_GB, en_US, en, the repeated name keeping its first place.
QStringList SpellService::dictionaryNames(const QString &language)
{
    QStringList names{language};
    const QString base = language.section(u'_', 0, 0);
    if (base == u"fr")
        names << QStringLiteral("fr_FR") << QStringLiteral("fr");
    else if (base == u"en")
        names << QStringLiteral("en_US") << QStringLiteral("en_GB") << QStringLiteral("en");
    else
        names << base;
    names.removeDuplicates();
    return names;
}

void SpellService::configure(const QString &language, const QString &directory, const QString &wordListPath)
{
    m_language = language;
    m_directory = directory;
    m_wordListPath = wordListPath;
    // Replies already on their way carry the old number and are ignored. The thread and worker are
    // kept, and the next check() starts a new load on them.
    ++m_generation;
    m_loadStarted = false;
    m_answers.clear();
    m_asked.clear();
    m_queue.clear();
    const bool wasReady = m_ready;
    m_ready = false;
    if (wasReady)
        Q_EMIT stateChanged();
    // Comes last, since listeners may call check() at once and must find the old answers gone.
    Q_EMIT reset();
}

bool SpellService::enabled() const
{
    // A negative value means the setting has not been read yet. Without storage it stays negative,
    // so the default is not mistaken for a stored choice.
    if (m_enabled < 0) {
        LocalStorage *storage = LocalStorage::shared();
        if (!storage)
            return true; // nothing stored yet: on, asked again later
        m_enabled = storage->get(EnabledKey).value_or(QString()) == u"false" ? 0 : 1;
    }
    return m_enabled == 1;
}

void SpellService::setEnabled(bool on)
{
    if (enabled() == on)
        return;
    m_enabled = on ? 1 : 0;
    if (LocalStorage *storage = LocalStorage::shared())
        storage->set(EnabledKey, on ? QStringLiteral("true") : QStringLiteral("false"));
    Q_EMIT enabledChanged();
    // Needed both ways: switching off clears the marks already drawn, switching on asks for new
    // ones.
    Q_EMIT reset();
}

// An explicitly configured path wins, then the folder of the storage file, then the application
// data folder.
QString SpellService::wordListPath() const
{
    if (!m_wordListPath.isEmpty())
        return m_wordListPath;
    QString dir;
    if (LocalStorage *storage = LocalStorage::shared())
        dir = QFileInfo(storage->filePath()).absolutePath();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return QDir(dir).filePath(WordListName);
}

void SpellService::ensureLoaded()
{
    if (m_loadStarted)
        return;
    // Set before the outcome is known, so a failed load is not tried again for each word; only
    // configure() allows another.
    m_loadStarted = true;
    if (!m_thread) {
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("spelling"));
        m_worker = new SpellWorker;
        m_worker->moveToThread(m_thread);
        m_thread->start(QThread::LowPriority);
    }
    QString aff;
    QString dic;
    // If no candidate has both files, the last one's paths remain, and the worker then reports the
    // failure with that path.
    for (const QString &name : dictionaryNames(m_language)) {
        const QString base = QDir(m_directory).filePath(name);
        aff = base + QStringLiteral(".aff");
        dic = base + QStringLiteral(".dic");
        if (QFileInfo::exists(aff) && QFileInfo::exists(dic))
            break;
    }
    QStringList ownWords;
    QFile list(wordListPath());
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : list.readAll().split('\n')) {
            const QString word = QString::fromUtf8(line).trimmed();
            if (!word.isEmpty())
                ownWords.append(word);
        }
    }
    const quint64 generation = m_generation;
    QPointer<SpellService> self(this);
    SpellWorker *worker = m_worker;
    // The worker runs its functors in the order they were posted, so batches and suggestion
    // requests sent after this one find the load finished.
    QMetaObject::invokeMethod(worker, [worker, self, aff, dic, ownWords, generation] {
        QElapsedTimer timer;
        timer.start();
        QString detail;
        const bool ok = worker->load(aff, dic, ownWords, &detail);
        if (ok)
            detail = QString::number(timer.elapsed()) + QStringLiteral(" ms");
        QMetaObject::invokeMethod(self.data(), [self, generation, ok, detail] {
            if (self)
                self->onLoaded(generation, ok, detail);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void SpellService::onLoaded(quint64 generation, bool ok, const QString &detail)
{
    if (generation != m_generation)
        return;
    // m_ready stays false, so check() keeps answering Unknown and no word is marked.
    if (!ok) {
        qWarning().noquote() << "[spell] spell checking off:" << detail;
        return;
    }
    qInfo().noquote() << "[spell] dictionary" << m_language << "loaded in" << detail;
    m_ready = true;
    Q_EMIT stateChanged();
    // Words seen during the load were not queued, so listeners have to ask again now.
    Q_EMIT reset();
}

// Never waits. Unknown covers switched off, not loaded and not answered yet; only the last case
// queues the word.
SpellService::Answer SpellService::check(const QString &word)
{
    if (!enabled())
        return Answer::Unknown;
    ensureLoaded();
    if (!m_ready)
        return Answer::Unknown;
    const auto it = m_answers.constFind(word);
    if (it != m_answers.cend())
        return *it ? Answer::Correct : Answer::Wrong;
    // m_asked holds words queued or under way, so a word standing on three lines is sent once.
    if (!m_asked.contains(word)) {
        m_asked.insert(word);
        m_queue.append(word);
        if (!m_flush.isActive())
            m_flush.start();
    }
    return Answer::Unknown;
}

void SpellService::flush()
{
    if (m_queue.isEmpty() || !m_worker)
        return;
    const QStringList words = std::exchange(m_queue, {});
    const quint64 generation = m_generation;
    QPointer<SpellService> self(this);
    SpellWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, self, words, generation] {
        QHash<QString, bool> answers;
        answers.reserve(words.size());
        for (const QString &word : words)
            answers.insert(word, worker->spell(word));
        QMetaObject::invokeMethod(self.data(), [self, generation, answers] {
            if (self)
                self->onAnswers(generation, answers);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void SpellService::onAnswers(quint64 generation, const QHash<QString, bool> &answers)
{
    if (generation != m_generation)
        return;
    for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
        m_answers.insert(it.key(), it.value());
        m_asked.remove(it.key());
    }
    // One signal for the whole batch, after all answers are stored, so lines marked again find
    // them in the cache.
    Q_EMIT checked();
}

// Works even while checking is switched off, since it does not look at enabled(). The reply
// carries the word, so a receiver can tell which request it belongs to; without a dictionary the
// list is empty.
void SpellService::requestSuggestions(const QString &word)
{
    ensureLoaded();
    if (!m_worker)
        return;
    QPointer<SpellService> self(this);
    SpellWorker *worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker, self, word] {
        const QStringList list = worker->suggest(word);
        QMetaObject::invokeMethod(self.data(), [self, word, list] {
            if (self)
                Q_EMIT self->suggestionsReady(word, list);
        }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void SpellService::addWord(const QString &word)
{
    const QString w = word.trimmed();
    // The list holds one word per line, so a line break inside would turn into two entries.
    if (w.isEmpty() || w.contains(u'\n'))
        return;
    const QString path = wordListPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile list(path);
    if (list.open(QIODevice::Append)) {
        // Limits the file to its owner before the word is written.
        list.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        list.write(w.toUtf8() + '\n');
    } else {
        qWarning().noquote() << "[spell] could not write the word list:" << list.errorString();
    }
    // Stored even if the file could not be written, so the word is accepted at least for now,
    // without waiting for the worker.
    m_answers.insert(w, true);
    // With no worker yet, the first load reads the word from the file instead.
    if (m_worker) {
        SpellWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, w] { worker->add(w); }, Qt::QueuedConnection);
    }
    Q_EMIT reset();
}
