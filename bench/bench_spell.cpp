// What spell checking costs the editor per keystroke, on 5 KB and 50 KB
// drafts of French prose (a few misspelled words in every paragraph): the
// keystroke path (RichTextController on the editor's document, its line
// marked again from the cache) with spelling on and off, and how long a fresh
// draft takes to be marked whole (dictionary loaded, cache cold: every word
// asked on the spelling thread). Two shapes: one paragraph a line of about
// 300 characters, and the whole draft as one paragraph with hard line breaks
// (the worst case: a keystroke rechecks the whole paragraph). Prints median
// and 95th percentile.
#include "LocalStorage.h"
#include "RichTextController.h"
#include "SpellChecker.h"
#include "SpellService.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSentence = u"Bonjour à tous, la réunion de demain est déplacée à quinze heures dans la sale "
                          "du deuxième étage ; merci de prévenir l'équipe et d'apporter les documants. "_s;

QString draft(int bytes, bool oneParagraph)
{
    QString text;
    int i = 0;
    while (text.toUtf8().size() < bytes) {
        ++i;
        text += kSentence;
        if (i % 2 == 0)
            text += oneParagraph ? u"\u2028"_s : u"\n\n"_s;
    }
    return text;
}

struct Stats
{
    double median = 0;
    double p95 = 0;
};

Stats stats(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(v.size() * 0.95))]};
}

int marks(const QTextDocument &doc)
{
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        n += int(SpellChecker::marksOf(b).size());
    return n;
}

void run(int bytes, bool oneParagraph)
{
    SpellService *service = SpellService::instance();
    const char *shape = oneParagraph ? "one paragraph" : "paragraphs";
    // Cold: a fresh dictionary, every word asked.
    QTemporaryDir dir;
    service->configure(u"fr_FR"_s, u"/usr/share/hunspell"_s, dir.filePath(u"words.txt"_s));
    service->setEnabled(true);
    QTextDocument doc;
    RichTextController ctl;
    ctl.setTextDocument(&doc);
    service->check(u"bonjour"_s);
    if (!QTest::qWaitFor([&] { return service->ready(); }, 20000))
        std::fprintf(stderr, "the dictionary did not load\n");
    QElapsedTimer whole;
    whole.start();
    const QString text = draft(bytes, oneParagraph);
    ctl.setText(text);
    const double restoreMs = double(whole.nsecsElapsed()) / 1e6;
    // One misspelled word a sentence.
    const int expected = int(text.count(u"documants"_s));
    if (!QTest::qWaitFor([&] { return marks(doc) >= expected; }, 20000))
        std::fprintf(stderr, "not every misspelled word was marked\n");
    const double markedMs = double(whole.nsecsElapsed()) / 1e6;
    std::printf("%3d KB, %-13s: restore %.2f ms (interface thread), all %d words marked after %.1f ms\n",
                bytes / 1024, shape, restoreMs, marks(doc), markedMs);

    for (bool on : {false, true}) {
        service->setEnabled(on);
        QCoreApplication::processEvents();
        // Typing in the middle of the draft: letters, then a space (a new
        // word each time, so its answer comes from the spelling thread).
        ctl.setCaret(doc.characterCount() / 2);
        std::vector<double> keys;
        const QString typed = u"correcte "_s;
        for (int round = 0; round < 40; ++round) {
            for (QChar c : typed) {
                QElapsedTimer t;
                t.start();
                if (c == u' ')
                    ctl.typeText(QString(c));
                else
                    ctl.insertText(QString(c));
                keys.push_back(double(t.nsecsElapsed()) / 1e3);
                QCoreApplication::processEvents(); // answers come in between keys
            }
        }
        const Stats s = stats(keys);
        std::printf("%3d KB, %-13s, spelling %-3s: keystroke median %.1f us, p95 %.1f us\n", bytes / 1024, shape,
                    on ? "on" : "off", s.median, s.p95);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    LocalStorage storage(dir.filePath(u"local.sqlite3"_s));
    LocalStorage::setShared(&storage);
    for (int kb : {5, 50}) {
        run(kb * 1024, false);
        run(kb * 1024, true);
    }
    return 0;
}
