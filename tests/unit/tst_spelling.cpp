// Spell checking in the editors: which words are read, the real French
// dictionary (Debian's hunspell-fr) on its own thread, marks in a real editor
// document (never in chips, inline code, links or code blocks), the person's
// own word list on disk, the spelling menu's replacement, the switch, and a
// missing dictionary.
#include "LocalStorage.h"
#include "RichTextController.h"
#include "SpellChecker.h"
#include "SpellRules.h"
#include "SpellService.h"
#include "SpellingMenu.h"

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace {

// Holds the real dictionary that init() gives the service before each test; missingDictionary()
// replaces it with an empty folder.
const QString kDictionaries = u"/usr/share/hunspell"_s;

// The controller works on a document it does not own. Members are destroyed in reverse order, so
// declaring doc first keeps it alive until the controller is gone.
struct Editor {
    QTextDocument doc;
    RichTextController ctl;
    Editor() { ctl.setTextDocument(&doc); }
};

// Every misspelled word marked in the document, in order.
QStringList marked(const QTextDocument &doc)
{
    QStringList words;
    // A mark's start counts from the beginning of its own block, so each word is cut from that
    // block's text and not from the whole document's.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (const SpellRules::Word &w : SpellChecker::marksOf(block))
            words.append(block.text().mid(w.start, w.length));
    }
    return words;
}

} // namespace

// Qt Test runs the slots in declaration order over one shared SpellService and one temporary
// folder. A word added by ownWordsStayOnDisk() is therefore still in the list for the tests after
// it.
class TestSpelling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and, for those with data, before each row.
    void init();
    void words_data();
    void words();
    void dictionaryAnswers_data();
    void dictionaryAnswers();
    void marksOnlyProse();
    void typingMarksTheNewWord();
    void menuReplacesAndUndoes();
    void ownWordsStayOnDisk();
    void switchedOff();
    void missingDictionary();

private:
    void useDictionary(const QString &directory, const QString &language = u"fr_FR"_s);
    // Declared before the storage so that the database is closed before its folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
};

// The word list keeps the same path whatever the dictionary folder is, which lets
// ownWordsStayOnDisk() configure again and find its word.
void TestSpelling::useDictionary(const QString &directory, const QString &language)
{
    SpellService::instance()->configure(language, directory, m_dir.filePath(u"words.txt"_s));
}

void TestSpelling::init()
{
    QVERIFY(m_dir.isValid());
    if (!m_storage) {
        // One storage serves the whole run, since setShared() receives a bare pointer that has to
        // stay valid. It comes before setEnabled(), whose value switchedOff() reads back from this
        // same storage.
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(u"local.sqlite3"_s));
        LocalStorage::setShared(m_storage.get());
    }
    // Puts the switch back on in case an earlier test stopped while it was off.
    SpellService::instance()->setEnabled(true);
    useDictionary(kDictionaries);
}

void TestSpelling::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << u"Bonjour à tous"_s << QStringList{u"Bonjour"_s, u"à"_s, u"tous"_s};
    QTest::newRow("elision and hyphen") << u"aujourd'hui, peut-être l’homme"_s
                                        << QStringList{u"aujourd'hui"_s, u"peut-être"_s, u"l’homme"_s};
    QTest::newRow("punctuation around") << u"(voilà) « oui » -non-"_s
                                        << QStringList{u"voilà"_s, u"oui"_s, u"non"_s};
    QTest::newRow("addresses and paths") << u"voir https://exemple.fr/pagee www.site.fr a@b.fr /usr/lib ou"_s
                                         << QStringList{u"voir"_s, u"ou"_s};
    QTest::newRow("typed mentions and tags") << u"@anna #generall +doc fin"_s << QStringList{u"fin"_s};
    // An inner capital, an underscore, a digit or a word all in capitals each keep a token out of
    // the list, so only "ok" is left.
    QTest::newRow("code-like") << u"setText mon_nom v2 API NASA ok"_s << QStringList{u"ok"_s};
    // U+FFFC is the character Qt puts in the text for an embedded object, and U+2028 is a line
    // break inside a paragraph. Both have to split words, giving three instead of one.
    QTest::newRow("chip and breaks") << u"a\uFFFCb\u2028c"_s << QStringList{u"a"_s, u"b"_s, u"c"_s};
}

void TestSpelling::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList found;
    // Words come back as a start and a length in the given text, so this also checks the positions
    // and not just the count.
    for (const SpellRules::Word &w : SpellRules::words(text))
        found.append(text.mid(w.start, w.length));
    QCOMPARE(found, expected);
}

void TestSpelling::dictionaryAnswers_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("correct");
    QTest::newRow("common") << u"bonjour"_s << true;
    QTest::newRow("accent") << u"été"_s << true;
    QTest::newRow("capital") << u"Bonjour"_s << true;
    QTest::newRow("elision") << u"l'homme"_s << true;
    QTest::newRow("typographic apostrophe") << u"aujourd’hui"_s << true;
    QTest::newRow("hyphenated") << u"peut-être"_s << true;
    QTest::newRow("inverted pronoun") << u"dis-moi"_s << true;
    QTest::newRow("typo") << u"bonjjour"_s << false;
    QTest::newRow("missing accent") << u"ecole"_s << false;
    QTest::newRow("hyphen, one part wrong") << u"peut-etrre"_s << false;
}

void TestSpelling::dictionaryAnswers()
{
    QFETCH(QString, word);
    QFETCH(bool, correct);
    SpellService *service = SpellService::instance();
    QSignalSpy reset(service, &SpellService::reset);
    service->check(word); // starts the load
    QTRY_VERIFY_WITH_TIMEOUT(service->ready(), 20000);
    // The answer may still be Unknown once the dictionary is ready, so the word is asked again
    // until it settles. Without this wait, an Unknown would count as "not correct" and the rows
    // expecting false would pass without a real answer.
    QTRY_VERIFY(service->check(word) != SpellService::Answer::Unknown);
    QCOMPARE(service->check(word) == SpellService::Answer::Correct, correct);
}

void TestSpelling::marksOnlyProse()
{
    Editor e;
    // The same wrong word stands in prose, inline code, a link, two kinds of chip and a code
    // block. Only the one in prose may be marked, plus "erreurr" after the block, which shows that
    // checking resumes there.
    e.ctl.setText(u"Une fautte ici, `fautte` en code, [fautte](https://exemple.fr), @[fautte](ab-1) et +[fautte](cd-2)\n"
                  "```\nfautte dans le bloc\n```\nencore une erreurr"_s);
    QTRY_VERIFY_WITH_TIMEOUT(SpellService::instance()->ready(), 20000);
    QTRY_COMPARE(marked(e.doc), (QStringList{u"fautte"_s, u"erreurr"_s}));
    // The mark sits on the prose word, not on the code one.
    const QTextBlock first = e.doc.begin();
    const QList<SpellRules::Word> marks = SpellChecker::marksOf(first);
    QCOMPARE(marks.size(), 1);
    QCOMPARE(first.text().mid(marks[0].start, marks[0].length), u"fautte"_s);
    // "Une " takes four characters, so the prose word starts at 4.
    QCOMPARE(marks[0].start, 4);
}

void TestSpelling::typingMarksTheNewWord()
{
    Editor e;
    e.ctl.setText(u"Bonjour"_s);
    QTRY_VERIFY_WITH_TIMEOUT(SpellService::instance()->ready(), 20000);
    QTRY_VERIFY(marked(e.doc).isEmpty());
    // characterCount() includes the final paragraph separator: "Bonjour" gives 8, and 8 - 1 = 7 is
    // the position just after the last letter.
    e.ctl.setCaret(e.doc.characterCount() - 1);
    e.ctl.insertText(u" mondde"_s);
    QTRY_COMPARE(marked(e.doc), QStringList{u"mondde"_s});
    // Corrected by typing over it, the mark goes.
    e.ctl.backspace();
    e.ctl.backspace();
    // Two backspaces turned "mondde" into "mond", and this letter completes "monde".
    e.ctl.insertText(u"e"_s);
    QTRY_VERIFY(marked(e.doc).isEmpty());
}

void TestSpelling::menuReplacesAndUndoes()
{
    Editor e;
    e.ctl.setText(u"Merci pour le mesage, **biento** !"_s);
    QTRY_VERIFY_WITH_TIMEOUT(SpellService::instance()->ready(), 20000);
    QTRY_COMPARE(marked(e.doc), (QStringList{u"mesage"_s, u"biento"_s}));
    SpellingMenu menu;
    menu.setController(&e.ctl);
    QVERIFY(!menu.openAt(2)); // "Merci" is right: no menu
    // The position is looked up in the document's text, which lacks the Markdown asterisks.
    // "mesage" starts at 14, so 14 + 6 = 20 is just past its last letter, where the menu must
    // still find the word.
    QVERIFY(menu.openAt(e.doc.toPlainText().indexOf(u"mesage"_s) + 6)); // caret at its end
    QCOMPARE(menu.word(), u"mesage"_s);
    // Suggestions arrive after the menu has opened, so the list is read only when the search is
    // over.
    QTRY_VERIFY_WITH_TIMEOUT(!menu.searching(), 10000);
    QVERIFY(menu.suggestions().contains(u"message"_s));
    QVERIFY(menu.suggestions().size() <= SpellService::MaxSuggestions);
    menu.replace(u"message"_s);
    QCOMPARE(e.ctl.toText(), u"Merci pour le message, **biento** !"_s);
    QTRY_COMPARE(marked(e.doc), QStringList{u"biento"_s});
    // A marked word keeps its marks when replaced.
    QVERIFY(menu.openAt(e.doc.toPlainText().indexOf(u"biento"_s) + 1));
    // The replacement is given directly, without waiting for suggestions. The asterisks expected
    // below show that the new word stays bold.
    menu.replace(u"bientôt"_s);
    QCOMPARE(e.ctl.toText(), u"Merci pour le message, **bientôt** !"_s);
    // A single undo must bring back the old word together with its bold.
    e.ctl.undo();
    QCOMPARE(e.ctl.toText(), u"Merci pour le message, **biento** !"_s);
}

void TestSpelling::ownWordsStayOnDisk()
{
    Editor e;
    e.ctl.setText(u"Le projet Zorglubix avance"_s);
    QTRY_VERIFY_WITH_TIMEOUT(SpellService::instance()->ready(), 20000);
    QTRY_COMPARE(marked(e.doc), QStringList{u"Zorglubix"_s});
    SpellingMenu menu;
    menu.setController(&e.ctl);
    // "Zorglubix" covers positions 10 to 18, so 12 falls inside it.
    QVERIFY(menu.openAt(12));
    menu.addToDictionary();
    QTRY_VERIFY(marked(e.doc).isEmpty());
    QFile list(m_dir.filePath(u"words.txt"_s));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // Splitting on line ends demands a line that is exactly this word, so a longer line containing
    // it would not do.
    QVERIFY(list.readAll().split('\n').contains("Zorglubix"));
    // Neither the group nor other users may read the person's word list.
    QCOMPARE(list.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // A fresh dictionary (the next start) reads the list back.
    useDictionary(kDictionaries);
    // The second word adds one letter to the saved one. It must still be marked, which shows that
    // the list matches whole words and not beginnings.
    e.ctl.setText(u"Zorglubix et Zorglubixx"_s);
    QTRY_VERIFY_WITH_TIMEOUT(SpellService::instance()->ready(), 20000);
    QTRY_COMPARE(marked(e.doc), QStringList{u"Zorglubixx"_s});
}

void TestSpelling::switchedOff()
{
    Editor e;
    e.ctl.setText(u"une fautte"_s);
    QTRY_VERIFY_WITH_TIMEOUT(SpellService::instance()->ready(), 20000);
    QTRY_COMPARE(marked(e.doc), QStringList{u"fautte"_s});
    SpellService::instance()->setEnabled(false);
    // Checked without waiting: the marks must be gone as soon as setEnabled(false) returns.
    QVERIFY(marked(e.doc).isEmpty());
    QCOMPARE(m_storage->get(SpellService::EnabledKey).value_or(QString()), u"false"_s);
    SpellingMenu menu;
    menu.setController(&e.ctl);
    // Position 6 is inside "fautte" (4 to 9), so the menu stays closed because of the switch and
    // not because of the place.
    QVERIFY(!menu.openAt(6));
    SpellService::instance()->setEnabled(true);
    // The text was not edited in between, so switching on again must check the open document by
    // itself.
    QTRY_COMPARE(marked(e.doc), QStringList{u"fautte"_s});
}

namespace {
// The dictionary is read on the spelling thread, after any load already on
// its way: the test waits for the line rather than for a fixed time.
std::atomic<bool> s_offLineSeen = false;
// Kept so that watchOffLine() can pass messages on and the test can put the handler back.
QtMessageHandler s_previousHandler = nullptr;
// A message handler runs on the thread that logs, here possibly the spelling thread, which is why
// the flag it sets is atomic.
void watchOffLine(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (text.startsWith("[spell] spell checking off: no dictionary"_L1))
        s_offLineSeen = true;
    // Qt Test's own handler has to receive the message too, or ignoreMessage() would never see its
    // expected warning and the test would fail.
    s_previousHandler(type, context, text);
}
}

void TestSpelling::missingDictionary()
{
    QTemporaryDir empty;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^\\[spell\\] spell checking off: no dictionary"_s));
    // The flag is static, so it is cleared before the handler goes in, and the handler goes in
    // before the load starts so that the line cannot be missed.
    s_offLineSeen = false;
    s_previousHandler = qInstallMessageHandler(watchOffLine);
    useDictionary(empty.path());
    Editor e;
    e.ctl.setText(u"une fautte"_s);
    QTRY_VERIFY_WITH_TIMEOUT(s_offLineSeen, 20000);
    qInstallMessageHandler(s_previousHandler);
    // Only meaningful after the wait above: before the load has failed, ready() could be false
    // merely because nothing had been read yet.
    QVERIFY(!SpellService::instance()->ready());
    QVERIFY(marked(e.doc).isEmpty());
    SpellingMenu menu;
    menu.setController(&e.ctl);
    QVERIFY(!menu.openAt(6));
}

int main(int argc, char **argv)
{
    // The application object has to exist before the tests create text documents, which rely on
    // its fonts.
    QGuiApplication app(argc, argv);
    TestSpelling test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spelling.moc"
