// The composer's logic: typing rules, chips, line breaks and undo over a real
// QTextDocument; suggestion triggers and answers; sending with uploads against
// a real HTTP server on 127.0.0.1; drafts in a real SQLite file, including
// after the process is killed.
#include "highlight/CodeHighlighter.h"
#include "ApiCatalogue.h"
#include "ApiClient.h"
#include "AppContext.h"
#include "SignedInSession.h"
#include "ComposerController.h"
#include "DocumentPickerController.h"
#include "ComposerRules.h"
#include "DraftsModel.h"
#include "LocalStorage.h"
#include "MentionToken.h"
#include "MissionSendTarget.h"
#include "MessageDocument.h"
#include "MessageParser.h"
#include "PasteCleaner.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "QuitOnSignal.h"
#include "RichTextController.h"
#include "SuggestionModel.h"
#include "TestHttpServer.h"
#include "stores/ChatStore.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QUrlQuery>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An editor over a bare document, typed into character by character.
struct Editor {
    // Declared before ctl, so that on destruction the controller goes first, while the document it
    // was given still exists.
    QTextDocument doc;
    RichTextController ctl;
    Editor() { ctl.setTextDocument(&doc); }
    void type(const QString &text) { ctl.typeText(text); }
    // The message as it would be stored or sent, with marks, fences and tokens written out;
    // doc.toPlainText() gives what is shown instead. Tests compare one or both, since a rule can
    // be right on screen and wrong in writing.
    QString text() const { return ctl.toText(); }
};

// Any value that is not an array goes through toObject(), so a string, a number or null would come
// out as an empty object.
QByteArray json(const QJsonValue &v)
{
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

// The signed-in account the drafts belong to.
const AccountScope kAccount{u"https://elvent.example"_s, u"me"_s};

// A signed-in context on a scripted server, with drafts in a real file.
struct Services {
    TestHttpServer server;
    QTemporaryDir dir;
    std::unique_ptr<LocalStorage> storage;
    ChatStore chat;
    // Members are destroyed in reverse order, which the raw pointers between them rely on: the
    // session goes before the catalogue it was given, and the catalogue before its client.
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<ApiCatalogue> catalogue;
    AppContext context;
    std::unique_ptr<SignedInSession> signedIn;
    // Looked up at each request, not copied into the server, so a test can set it after
    // construction and replace it halfway. While it is empty each request gets a 404 with an empty
    // object.
    std::function<CannedResponse(const RecordedRequest &)> handler;

    Services()
    {
        server.setHandler([this](const RecordedRequest &r) { return handler ? handler(r) : CannedResponse{404, "{}"}; });
        server.listen();
        ApiClientOptions options;
        options.baseUrl = server.baseUrl();
        options.getToken = []() -> QCoro::Task<QString> { co_return u"t"_s; };
        client = std::make_unique<ApiClient>(options);
        catalogue = std::make_unique<ApiCatalogue>(client.get());
        catalogue->baseUrl = server.baseUrl();
        // One storage object serves as the shared one and as the chat store's, so a test can check
        // a draft in memory through chat.drafts() and in the file through storage->get().
        storage = std::make_unique<LocalStorage>(dir.filePath("storage.sqlite3"));
        LocalStorage::setShared(storage.get());
        chat.setStorage(storage.get());
        chat.setAccount(kAccount);
        context.chat = &chat;
        signedIn = std::make_unique<SignedInSession>(SignedInSession::Parts{catalogue.get()});
        context.setSession(signedIn.get());
        // Made current last, once the chat store and the session are in it, so that whoever looks
        // up the context finds it complete.
        AppContext::setCurrent(&context);
    }
    ~Services()
    {
        // A destructor's body runs before the members go, so the two process-wide pointers are
        // cleared while what they point to still exists. Left as they were, they would dangle into
        // the next test.
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
    }
};

// Holds the path of the child's storage file. Its being set is also what makes main() run the
// child instead of the tests.
const QString kChildEnv = u"ELVENT_COMPOSER_CHILD"_s;
// "steady": the child types kSteadyText one character every kSteadyMs.
const QString kChildTypingEnv = u"ELVENT_COMPOSER_TYPING"_s;
// 93 characters typed over 7 s, plain text (stored as typed).
const QString kSteadyText =
    u"Le point de demain est avancé à neuf heures, salle B, merci de venir avec les chiffres du mois"_s.left(93);
// 93 characters at 75 ms each make 6975 ms. The same figure gives the range of kill moments and
// the number of characters that may be lost.
constexpr int kSteadyMs = 75;

// The child of the kill tests: types into a composer over the given storage
// file, says so (or how many characters it typed so far), and waits to be
// killed.
int runChild(const QString &storagePath)
{
    // The same wiring as in Services, without a server or a session: the draft goes through the
    // storage, the store with its account and the current context. The storage is declared first
    // so that it outlives the store and the composer that use it.
    LocalStorage storage(storagePath);
    LocalStorage::setShared(&storage);
    ChatStore chat;
    chat.setStorage(&storage);
    chat.setAccount(kAccount);
    AppContext context;
    context.chat = &chat;
    AppContext::setCurrent(&context);
    QTextDocument doc;
    RichTextController editor;
    editor.setTextDocument(&doc);
    ComposerController composer;
    composer.setEditor(&editor);
    // The channel id becomes part of the storage key: the kill tests look for elvent_draft_c0ffee
    // followed by the account's suffix.
    composer.setChannelId(u"c0ffee"_s);
    if (qEnvironmentVariable(kChildTypingEnv.toLatin1().constData()) == u"steady") {
        QTimer keys;
        int typed = 0;
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (typed == kSteadyText.size())
                return keys.stop();
            // The counter moves on before it is printed, so a line "typed 5" means five characters
            // are in the editor. Qt::endl flushes each line; buffered output would be lost with a
            // SIGKILL and the parent would count too few.
            editor.typeText(kSteadyText.mid(typed++, 1));
            QTextStream(stdout) << "typed " << typed << Qt::endl;
        });
        keys.start(kSteadyMs);
        return QCoreApplication::exec();
    }
    // As the application does: a SIGTERM (a desktop logout) is a quit.
    QuitOnSignal quitOnSignal;
    editor.typeText(u"brouillon **important**"_s);
    QTextStream(stdout) << "typed" << Qt::endl;
    return QCoreApplication::exec();
}

} // namespace

// There is no init() or cleanup(): each test builds what it needs in locals, and ~Services()
// clears the two process-wide pointers, so a test can run alone or in another order.
class TestComposer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typingRules_data();
    void typingRules();
    void markEndsAfterRule();
    void backspaceRemovesChipWhole();
    void textAfterChipIsPlain();
    void lineBreaks_data();
    void lineBreaks();
    void codeBlockLines_data();
    void codeBlockLines();
    void colouringIsNotAnEdit();
    void undoGroupsByPause();
    void pasteCodeWithLanguage();
    void triggers_data();
    void triggers();
    void slashCommandsFilter();
    void choosingReplacesTriggerWithChip_data();
    void choosingReplacesTriggerWithChip();
    void escapeLeavesTextAndEndsSuggestion();
    void suggestionsAskWithQueryAndDropSuperseded();
    void sizeText_data();
    void sizeText();
    void slashCommandIsNotSent_data();
    void slashCommandIsNotSent();
    void sendGivesExistingDocumentsFirst();
    void failedUploadIsDroppedAndNamed_data();
    void failedUploadIsDroppedAndNamed();
    void unreachableFilesGoWithTheSend_data();
    void unreachableFilesGoWithTheSend();
    void sendStaysWithTheChannelItStartedIn();
    void snippetJoinsTheChannelItWasMadeFor();
    void hostilePasteLoadsNothing();
    void pasteKeepsWhatAMessageHolds_data();
    void pasteKeepsWhatAMessageHolds();
    void oversizedPasteIsPlainText_data();
    void oversizedPasteIsPlainText();
    void labelsCannotForgeTokens_data();
    void labelsCannotForgeTokens();
    void roundTrips_data();
    void roundTrips();
    void fenceOutrunsCodeInside();
    void linkTargetWithParentheses();
    void snippetBecomesAnAttachment_data();
    void snippetBecomesAnAttachment();
    void snippetThroughTheComposerView();
    void documentPickerSearchesAndBrowses();
    void draftFollowsChannelsAndSend();
    void draftSurvivesKill_data();
    void draftSurvivesKill();
    void steadyTypingIsSavedWhileItGoesOn();
    void missionSendFailureKeepsTheText();
};

void TestComposer::typingRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("written");
    QTest::newRow("bold") << "**gras** fin" << "gras fin" << "**gras** fin";
    QTest::newRow("italic") << "un *mot* ici" << "un mot ici" << "un *mot* ici";
    QTest::newRow("strike") << "~~non~~" << "non" << "~~non~~";
    QTest::newRow("underline") << "__sous__" << "sous" << "__sous__";
    QTest::newRow("inline code") << "`x = 1` ok" << "x = 1 ok" << "`x = 1` ok";
    QTest::newRow("unpaired stars stay") << "a**b" << "a**b" << "a**b";
    // Digits get no exception: 2 turns italic and the stars vanish from view, but writing puts
    // them back where they were.
    QTest::newRow("digits and stars") << "1*2*3" << "123" << "1*2*3";
    QTest::newRow("heading") << "## Titre" << "Titre" << "## Titre";
    QTest::newRow("seven hashes stay") << "####### x" << "####### x" << "####### x";
    QTest::newRow("bullet") << "- point" << "point" << "- point";
    // The typed number is not kept. The item belongs to a list that counts from 1, so "3." is
    // written as "1.".
    QTest::newRow("numbered") << "3. trois" << "trois" << "1. trois";
    QTest::newRow("quote") << "> cite" << "cite" << "> cite";
    // The space after the language ends the opening fence, and what follows is the first code
    // line. Writing adds the closing fence that was not typed.
    QTest::newRow("fence with language") << "```python x = 1" << "x = 1" << "```python\nx = 1\n```";
    // A hard line break is no part of a language name.
    QTest::newRow("fence, line break, word") << u"```\u2028mot fin"_s << u"```\nmot fin"_s << u"```\nmot fin"_s;
    // The rule takes a block of its own and a second, empty block follows for the text to come.
    // That makes one newline in plain text, and nothing after the dashes in writing.
    QTest::newRow("rule") << "---" << "\n" << "---";
    QTest::newRow("dashes mid-line stay") << "a---" << "a---" << "a---";
    QTest::newRow("typed address") << "voir https://a.example.org ok" << "voir https://a.example.org ok"
                                   << "voir [https://a.example.org](https://a.example.org) ok";
    QTest::newRow("www address") << "www.example.org, " << "www.example.org, "
                                 << "[www.example.org](https://www.example.org),";
}

void TestComposer::typingRules()
{
    QFETCH(QString, typed);
    QFETCH(QString, plain);
    QFETCH(QString, written);
    Editor e;
    e.type(typed);
    QCOMPARE(e.doc.toPlainText(), plain);
    QCOMPARE(e.text(), written);
}

void TestComposer::markEndsAfterRule()
{
    Editor e;
    // The closing stars have to end the bold. A caret normally takes the format of the character
    // before it, which would put "suite" inside the stars.
    e.type(u"**gras**suite"_s);
    QCOMPARE(e.text(), u"**gras**suite"_s);
    QCOMPARE(e.ctl.marks(), 0);
    // A mark chosen with nothing selected applies to what is typed next.
    e.ctl.toggleMark(RichTextController::Italic);
    e.type(u"pench\u00e9"_s);
    QCOMPARE(e.text(), u"**gras**suite*pench\u00e9*"_s);
}

void TestComposer::backspaceRemovesChipWhole()
{
    Editor e;
    e.ctl.setText(u"Salut @[Support](abc-1) "_s);
    // characterCount() includes the document's final paragraph separator, so the last caret
    // position is one less.
    e.ctl.setCaret(e.doc.characterCount() - 1);
    e.ctl.backspace(); // the space
    e.ctl.backspace(); // the whole chip
    QCOMPARE(e.text(), u"Salut"_s);
    // In the document a chip is one object replacement character; with none left, no invisible
    // rest of it remains behind the written text.
    QVERIFY(!e.doc.toRawText().contains(QChar::ObjectReplacementCharacter));
}

void TestComposer::textAfterChipIsPlain()
{
    Editor e;
    e.ctl.setText(u"@[Ana](a1)"_s);
    // As the text item types: a cursor right after the chip takes its format.
    QTextCursor typing(&e.doc);
    // insertText() on a cursor goes past the controller's typing, so the x arrives with the chip's
    // format still on it. It must be written outside the token all the same.
    typing.movePosition(QTextCursor::End);
    typing.insertText(u"x"_s);
    QCOMPARE(e.text(), u"@[Ana](a1)x"_s);
}

void TestComposer::lineBreaks_data()
{
    // caretFromEnd counts caret positions back from the end of the document, a line change being
    // one. The test then breaks the line and types a y, whose place in the written text shows
    // where the caret went.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("caretFromEnd");
    QTest::addColumn<int>("breaks");
    QTest::addColumn<QString>("written");
    // Shift+Enter inside a code block starts a new code line at the caret;
    // on an empty last line it leaves the block; elsewhere it breaks the
    // line (after a typed fence it opens a code block: tst_composer.qml).
    QTest::newRow("code block") << "```js\nlet a\n```" << 2 << 1 << "```js\nlet\ny a\n```";
    // From the end, "let c" takes 5 positions and the line change 1, so 8 lands two further back,
    // after "let" in "let b".
    QTest::newRow("code block, middle line") << "```js\nlet a\nlet b\nlet c\n```" << 8 << 1
                                             << "```js\nlet a\nlet\ny b\nlet c\n```";
    QTest::newRow("code block, end") << "```js\nlet a\n```" << 0 << 1 << "```js\nlet a\ny\n```";
    // The first break adds an empty code line; the second, on that line, takes it away and moves
    // out of the block. So the y stands after the closing fence and no blank code line is left.
    QTest::newRow("code block, empty last line") << "```js\nlet a\n```" << 0 << 2 << "```js\nlet a\n```\ny";
    QTest::newRow("paragraph") << "ab" << 1 << 1 << "a\nyb";
    QTest::newRow("list item") << "- ab" << 0 << 1 << "- ab\ny";
}

void TestComposer::lineBreaks()
{
    QFETCH(QString, start);
    QFETCH(int, caretFromEnd);
    QFETCH(int, breaks);
    QFETCH(QString, written);
    Editor e;
    e.ctl.setText(start);
    e.ctl.setCaret(e.doc.characterCount() - 1 - caretFromEnd);
    for (int i = 0; i < breaks; ++i)
        e.ctl.lineBreak();
    e.type(u"y"_s);
    QCOMPARE(e.text(), written);
}

// A code block is one text block per line: editing inside it joins, adds or
// leaves lines, and the block writes back as one fence.
void TestComposer::codeBlockLines_data()
{
    // A caretFromEnd of -1 selects the whole document. blocks counts the document's text blocks
    // after the action, where a paragraph with hard line breaks is a single one.
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("caretFromEnd");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("written");
    QTest::addColumn<int>("blocks");
    QTest::newRow("backspace joins two lines") << "```\nab\ncd\n```" << 2 << "backspace" << "```\nabcd\n```" << 1;
    // The text is 5 positions long (2, a line change, 2), so this caret is at its very start. With
    // no line above to join, the block stops being code and its two lines become one paragraph
    // with a hard break.
    QTest::newRow("backspace at the first line") << "```\nab\ncd\n```" << 5 << "backspace" << "ab\ncd" << 1;
    QTest::newRow("button inside") << "```py\nab\ncd\nef\n```" << 4 << "toggle" << "ab\ncd\nef" << 1;
    QTest::newRow("lines dropped in") << "```\nab\n```" << 0 << "drop" << "```\nabx\ny\n```" << 2;
    QTest::newRow("selection to code") << "un\ndeux" << -1 << "toggle" << "```\nun\ndeux\n```" << 2;
}

void TestComposer::codeBlockLines()
{
    QFETCH(QString, start);
    QFETCH(int, caretFromEnd);
    QFETCH(QString, action);
    QFETCH(QString, written);
    QFETCH(int, blocks);
    Editor e;
    e.ctl.setText(start);
    const int end = e.doc.characterCount() - 1;
    if (caretFromEnd < 0)
        e.ctl.select(0, end);
    else
        e.ctl.setCaret(end - caretFromEnd);
    if (action == u"backspace"_s)
        e.ctl.backspace();
    else if (action == u"toggle"_s)
        e.ctl.toggleCodeBlock();
    else
        e.ctl.dropContent(end, QString(), u"x\ny"_s);
    QCOMPARE(e.text(), written);
    // The written text looks the same whether code lines are separate blocks or hard breaks within
    // one, so the count is checked as well.
    QCOMPARE(e.doc.blockCount(), blocks);
}

// Colours arriving for a code block are not an edit: no history step, no
// typing notice or draft save.
void TestComposer::colouringIsNotAnEdit()
{
    Editor e;
    e.ctl.setText(u"```python\ndef f():\n    return 1\n```"_s);
    QSignalSpy edits(&e.ctl, &RichTextController::userEdited);
    QSignalSpy history(&e.ctl, &RichTextController::historyChanged);
    auto *colours = e.doc.findChild<CodeHighlighter *>();
    QVERIFY(colours);
    QSignalSpy coloured(colours, &CodeHighlighter::blockColoured);
    colours->requestNow();
    // The checks below mean something only once colours have arrived, so a signal from the
    // highlighter is awaited first, for up to 20 s.
    QVERIFY(coloured.wait(20000));
    QCOMPARE(edits.size(), 0);
    QCOMPARE(history.size(), 0);
    QVERIFY(!e.ctl.canUndo());
}

void TestComposer::undoGroupsByPause()
{
    Editor e;
    e.type(u"un"_s);
    e.type(u" deux"_s); // within 500 ms: the same step
    // Waits 150 ms longer than the grouping pause, so " trois" opens a second step. The first undo
    // then takes that word alone, and the second takes "un deux" in one go.
    QTest::qWait(RichTextController::GroupMs + 150);
    e.type(u" trois"_s);
    QCOMPARE(e.text(), u"un deux trois"_s);
    e.ctl.undo();
    QCOMPARE(e.text(), u"un deux"_s);
    e.ctl.undo();
    QCOMPARE(e.text(), QString());
    QVERIFY(!e.ctl.canUndo());
    e.ctl.redo();
    e.ctl.redo();
    QCOMPARE(e.text(), u"un deux trois"_s);
    // A new change after an undo drops what could be redone.
    e.ctl.undo();
    e.type(u"!"_s);
    QVERIFY(!e.ctl.canRedo());
}

void TestComposer::pasteCodeWithLanguage()
{
    Editor e;
    e.type(u"avant"_s);
    QMimeData mime;
    mime.setText(u"def f():\n    return 1"_s);
    // The language comes from the mode in this JSON, the code from the plain text beside it. The
    // paste starts its own block, so "avant" stays a paragraph above the fence.
    mime.setData(u"application/x-editor-data"_s, R"({"version":1,"mode":"python"})");
    e.ctl.pasteMime(&mime);
    QCOMPARE(e.text(), u"avant\n```python\ndef f():\n    return 1\n```"_s);

    Editor html;
    QMimeData rich;
    rich.setHtml(u"<p><b>gras</b> <span style='color:red'>rouge</span> <a href='https://e.org'>lien</a></p>"_s);
    html.ctl.pasteMime(&rich);
    QCOMPARE(html.text(), u"**gras** rouge [lien](https://e.org)"_s);
}

void TestComposer::triggers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("query");
    QTest::newRow("at and two letters") << "@jo" << "people" << "jo";
    // A space does not end a query, so a full name can be typed after the @.
    QTest::newRow("space keeps one query") << "salut @jo do" << "people" << "jo do";
    // A letter right before the sign rules it out, or typing a mail address would open the list.
    QTest::newRow("after a letter: none") << "mail@jo" << "" << "";
    QTest::newRow("document") << "voir +plan" << "documents" << "plan";
    QTest::newRow("channel") << "#gen" << "channels" << "gen";
    QTest::newRow("slash at line start") << "/act" << "commands" << "act";
    QTest::newRow("slash mid-line: none") << "a /act" << "" << "";
    // U+2028 is a hard break inside a paragraph and counts as a line start, unlike the space in
    // the row above.
    QTest::newRow("slash after a hard break") << u"a\u2028/p"_s << "commands" << "p";
    // U+FFFC is the character a chip takes in the text. An @ on its far side no longer counts for
    // the x at the caret.
    QTest::newRow("a chip ends the search") << u"@\uFFFCx"_s << "" << "";
}

void TestComposer::triggers()
{
    QFETCH(QString, text);
    QFETCH(QString, kind);
    QFETCH(QString, query);
    const auto t = ComposerRules::findTrigger(text, int(text.size()));
    // Indexed by the number of the trigger kind, so the names must stand in the order of its
    // enumerators; 0 is no trigger.
    static const QStringList names{"", "people", "documents", "channels", "commands"};
    QCOMPARE(names.value(int(t.kind)), kind);
    QCOMPARE(t.query, query);
}

void TestComposer::slashCommandsFilter()
{
    const auto labels = [](const QString &q) {
        QStringList out;
        for (const auto &c : ComposerRules::filterCommands(q))
            out << c.label;
        return out;
    };
    QCOMPARE(labels(""), QStringList({"plan", "actions", "status"}));
    QCOMPARE(labels("act"), QStringList({"actions"}));
    QCOMPARE(labels("AGENTS"), QStringList({"status"})); // description, any case
}

void TestComposer::choosingReplacesTriggerWithChip_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("written");
    QTest::newRow("at the end") << "hi @jo" << "" << "hi @[Jo](a1)";
    QTest::newRow("a following space is absorbed") << "hi @jo" << " la" << "hi @[Jo](a1) la";
    QTest::newRow("text right after") << "hi @jo" << "x" << "hi @[Jo](a1) x";
}

void TestComposer::choosingReplacesTriggerWithChip()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, written);
    Editor e;
    e.type(before + after);
    // The whole text is typed first and the caret moved back, so the trigger is worked out from
    // the text before the caret: for "hi @jox" the query is "jo".
    e.ctl.setCaret(int(before.size()));
    QCOMPARE(e.ctl.triggerKind(), u"people"_s);
    e.ctl.chooseSuggestion(u"people"_s, u"a1"_s, u"Jo"_s, u"User"_s);
    QCOMPARE(e.text(), written);
    QCOMPARE(e.ctl.triggerKind(), QString());
    // The caret stands after the chip and its one space.
    e.type(u"!"_s);
    QVERIFY(e.text().startsWith(u"hi @[Jo](a1) !"_s));
}

void TestComposer::escapeLeavesTextAndEndsSuggestion()
{
    Editor e;
    e.type(u"@al"_s);
    QCOMPARE(e.ctl.triggerKind(), u"people"_s);
    // The text "@al" stays in front of the caret and would still count as a trigger by itself, so
    // the controller has to remember that this one was dismissed.
    e.ctl.dismissSuggestion();
    QCOMPARE(e.ctl.triggerKind(), QString());
    e.type(u"i"_s);
    QCOMPARE(e.ctl.triggerKind(), QString()); // typing on does not reopen it
    QCOMPARE(e.text(), u"@ali"_s);
    e.type(u" @b"_s);
    QCOMPARE(e.ctl.triggerKind(), u"people"_s); // a new trigger does
}

void TestComposer::suggestionsAskWithQueryAndDropSuperseded()
{
    Services s;
    s.handler = [](const RecordedRequest &r) -> CannedResponse {
        if (!r.path.endsWith("/mentionable_actors"))
            return {404, "{}"};
        // The first query answers late, after the second.
        const bool slow = r.query == "q=j";
        const QString name = slow ? u"Vieux"_s : u"Jo"_s;
        QJsonArray list{QJsonObject{{"id", "a1"}, {"name", name}, {"type", "User"}, {"isMember", false}}};
        // The last value delays the answer in milliseconds: the one for "j" comes 300 ms late,
        // well after the one for "jo".
        return {200, json(list), "application/json", slow ? 300 : 0};
    };
    SuggestionModel model;
    model.setChannelId(u"c1"_s);
    model.setQuery(u"people"_s, u"j"_s);
    // Both queries are sent, with no pause between them. The list of requests below shows it, so
    // what is dropped is the first answer and not the first question.
    model.setQuery(u"people"_s, u"jo"_s);
    QTRY_COMPARE(model.answered(), 1);
    // Longer than the 300 ms delay, so the late answer has arrived by the time the count is
    // checked again.
    QTest::qWait(500);
    QCOMPARE(model.answered(), 1); // the late answer was dropped
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.current().value("label").toString(), u"Jo"_s);
    QVERIFY(model.data(model.index(0), SuggestionModel::HeadingRole).toBool());
    QStringList queries;
    for (const auto &r : s.server.requests())
        queries << QString::fromLatin1(r.query);
    QCOMPARE(queries, QStringList({"q=j", "q=jo"}));

    // An empty query still sends q; a failure gives an empty list.
    s.handler = [](const RecordedRequest &) { return CannedResponse{500, "{}"}; };
    model.setQuery(u"people"_s, QString());
    // A failure counts as an answer: the counter goes to 2 and the old suggestions are cleared, so
    // "Jo" does not stay in the list.
    QTRY_COMPARE(model.answered(), 2);
    QCOMPARE(model.count(), 0);
    QCOMPARE(s.server.requests().last().query, QByteArray("q="));
}

void TestComposer::sizeText_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << qint64(1023) << "1023 B";
    // 1536 / 1024 is 1.5, shown without decimals and rounded up to 2.
    QTest::newRow("kilobytes rounded") << qint64(1536) << "2 KB";
    // One byte short of a megabyte is still given in kilobytes: 1048575 / 1024 rounds to 1024. The
    // unit follows from the byte count, not from the rounded figure.
    QTest::newRow("last kilobytes") << qint64(1048575) << "1024 KB";
    QTest::newRow("megabytes") << qint64(1572864) << "1.5 MB";
    QTest::newRow("unknown") << qint64(-1) << "";
}

void TestComposer::sizeText()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(ComposerRules::sizeText(bytes), text);
}

// The server runs no slash command: a chip writes out as nothing, so a
// message of chips alone cannot be sent and the button says so by staying
// off; whatever else the message holds still goes. While a chip is in the
// editor a line says why it will not go.
void TestComposer::slashCommandIsNotSent_data()
{
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("canSend");
    QTest::addColumn<QString>("sent");
    QTest::newRow("alone") << QString() << false << false << QString();
    QTest::newRow("with text") << u"à revoir"_s << false << true << u"à revoir"_s;
    QTest::newRow("with a document") << QString() << true << true << QString();
}

void TestComposer::slashCommandIsNotSent()
{
    QFETCH(QString, after);
    QFETCH(bool, document);
    QFETCH(bool, canSend);
    QFETCH(QString, sent);
    Services s;
    Editor e;
    ComposerController composer;
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"c1"_s);
    QCOMPARE(composer.property("commandNotice").toString(), QString());
    e.type(u"/pl"_s);
    e.ctl.chooseSuggestion(u"commands"_s, u"plan"_s, u"plan"_s);
    e.type(after);
    if (document)
        composer.addDocument(u"doc-1"_s, u"Plan"_s, u"text/plain"_s);
    // The chip counts as content in the editor even where there is nothing to send, so canSend()
    // cannot rest on isEmpty() alone.
    QVERIFY(!e.ctl.isEmpty());
    QCOMPARE(composer.canSend(), canSend);
    QCOMPARE(composer.property("commandNotice").toString(),
             u"Non envoyé : /plan — le serveur n'exécute pas les commandes."_s);
    // sendRequested carries, in this order, the text, the ids of the documents, the channel, and
    // the files handed over by path. The tests below read it by these positions.
    QSignalSpy sends(&composer, &ComposerController::sendRequested);
    composer.send();
    QTRY_COMPARE(sends.count(), canSend ? 1 : 0);
    if (canSend) {
        // The chip is written as nothing, but the space put after it can remain, hence the
        // trimming.
        QCOMPARE(sends.at(0).at(0).toString().trimmed(), sent);
        QCOMPARE(composer.property("commandNotice").toString(), QString()); // the editor is cleared
    }
}

void TestComposer::sendGivesExistingDocumentsFirst()
{
    Services s;
    s.handler = [](const RecordedRequest &r) -> CannedResponse {
        if (r.method == "POST" && r.path == "/elvent/api/v1/uploads")
            return {200, json(QJsonObject{{"id", "up-1"}})};
        return {404, "{}"};
    };
    QTemporaryDir files;
    QFile file(files.filePath("notes.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("bonjour");
    file.close();

    Editor e;
    ComposerController composer;
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"c1"_s);
    composer.addFiles({QUrl::fromLocalFile(file.fileName())});
    // Added after the file, yet its id comes first in the message, so the order of adding does not
    // decide.
    composer.addDocument(u"doc-9"_s, u"Plan"_s, u"text/markdown"_s, 10);
    e.type(u"voici"_s);
    QSignalSpy sent(&composer, &ComposerController::sendRequested);
    composer.send();
    // No event loop has run since send(), so the upload's answer cannot have come yet and the
    // first send is still under way when the second is tried.
    QVERIFY(composer.sending());
    QVERIFY(!composer.canSend());
    composer.send(); // ignored while the first runs
    QTRY_COMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), u"voici"_s);
    QCOMPARE(sent.at(0).at(1).toStringList(), QStringList({"doc-9", "up-1"}));
    QVERIFY(s.server.requests().first().body.contains("bonjour"));
    QVERIFY(!composer.sending());
    QCOMPARE(composer.attachments()->count(), 0);
    QVERIFY(e.ctl.isEmpty());
}

// A failed upload is left out of the message and named. With no text and
// nothing else attached nothing is posted: the file stays, marked failed.
void TestComposer::failedUploadIsDroppedAndNamed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sends");
    QTest::addColumn<int>("pendingAfter");
    QTest::newRow("with text") << u"voici"_s << 1 << 0;
    QTest::newRow("file only") << QString() << 0 << 1;
}

void TestComposer::failedUploadIsDroppedAndNamed()
{
    QFETCH(QString, text);
    QFETCH(int, sends);
    QFETCH(int, pendingAfter);
    Services s;
    s.handler = [](const RecordedRequest &) { return CannedResponse{500, "{}"}; };
    QTemporaryDir files;
    QFile file(files.filePath("rapport.pdf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    Editor e;
    ComposerController composer;
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"c1"_s);
    composer.addFiles({QUrl::fromLocalFile(file.fileName())});
    e.type(text);
    QSignalSpy sent(&composer, &ComposerController::sendRequested);
    composer.send();
    // Waits for the end of sending and not for the signal, because the row without text emits
    // none.
    QTRY_VERIFY(!composer.sending());
    QCOMPARE(sent.count(), sends);
    if (sends > 0)
        QCOMPARE(sent.at(0).at(1).toStringList(), QStringList());
    QCOMPARE(composer.failedUploads(), QStringList({"rapport.pdf"}));
    QCOMPARE(composer.attachments()->count(), pendingAfter);
    if (pendingAfter > 0) {
        const QModelIndex row = composer.attachments()->index(0);
        QVERIFY(composer.attachments()->data(row, PendingAttachments::FailedRole).toBool());
        QVERIFY(composer.canSend()); // it can be tried again
    }
}

// For an owner that keeps files (the channel page's outbox), a file the
// server cannot be reached for goes with the send by its local path instead
// of failing; offline it is not even tried. A refusal still fails it.
void TestComposer::unreachableFilesGoWithTheSend_data()
{
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("uploads");
    QTest::addColumn<bool>("kept");
    // The status would be a success, so only the absence of a request tells this row from a normal
    // upload.
    QTest::newRow("offline") << true << 201 << 0 << true;
    // A 503 is treated as a server out of reach, so the file goes along by its path. The 500 in
    // the next row is a refusal: the file is named as failed and the message goes without it.
    QTest::newRow("gateway unavailable") << false << 503 << 1 << true;
    QTest::newRow("refused") << false << 500 << 1 << false;
}

void TestComposer::unreachableFilesGoWithTheSend()
{
    QFETCH(bool, offline);
    QFETCH(int, status);
    QFETCH(int, uploads);
    QFETCH(bool, kept);
    Services s;
    s.signedIn->setOffline(offline);
    s.handler = [status](const RecordedRequest &) { return CannedResponse{status, "{\"id\":\"up-1\"}"}; };
    QTemporaryDir files;
    QFile file(files.filePath("rapport.pdf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF");
    file.close();
    Editor e;
    ComposerController composer;
    composer.setKeepsUnsentFiles(true);
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"c1"_s);
    composer.addFiles({QUrl::fromLocalFile(file.fileName())});
    e.type(u"voici"_s);
    QSignalSpy sent(&composer, &ComposerController::sendRequested);
    composer.send();
    QTRY_VERIFY(!composer.sending());
    QCOMPARE(sent.count(), 1);
    QCOMPARE(int(s.server.requests().size()), uploads);
    QCOMPARE(sent.at(0).at(1).toStringList(), QStringList());
    // One map a file, with its local path and its display name; the list is empty when the file
    // failed.
    const QVariantList handed = sent.at(0).at(3).toList();
    QCOMPARE(handed.size(), kept ? 1 : 0);
    if (kept) {
        QCOMPARE(handed.first().toMap().value(u"path"_s).toString(), file.fileName());
        QCOMPARE(handed.first().toMap().value(u"name"_s).toString(), u"rapport.pdf"_s);
    }
    QCOMPARE(composer.failedUploads(), kept ? QStringList() : QStringList({"rapport.pdf"}));
    QCOMPARE(composer.attachments()->count(), 0);
}

// Switching channel while an upload runs: the message, its file and the
// draft clearing stay with the first channel; the second channel's draft and
// a file added meanwhile stay where they are.
void TestComposer::sendStaysWithTheChannelItStartedIn()
{
    Services s;
    s.handler = [](const RecordedRequest &r) -> CannedResponse {
        // The 400 ms delay keeps the upload running while the test adds a document and changes
        // channel.
        if (r.method == "POST" && r.path == "/elvent/api/v1/uploads")
            return {200, json(QJsonObject{{"id", "up-1"}}), "application/json", 400};
        return {404, "{}"};
    };
    QTemporaryDir files;
    QFile file(files.filePath("plan.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plan");
    file.close();
    // Stored before the composer opens bb, so that changing channel has a draft to load and the
    // end of the send has something it must not clear.
    s.chat.setDraft(u"elvent_draft_bb"_s, u"pour B"_s);

    Editor e;
    ComposerController composer;
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"aa"_s);
    e.type(u"pour A"_s);
    composer.addFiles({QUrl::fromLocalFile(file.fileName())});
    QSignalSpy sent(&composer, &ComposerController::sendRequested);
    composer.send();
    QVERIFY(composer.sending());
    composer.addDocument(u"doc-late"_s, u"Ajout"_s, u"text/plain"_s); // added during the send
    // The file being uploaded and the document added since. The send took its attachments when it
    // started, so only the file will go with it.
    QCOMPARE(composer.attachments()->count(), 2);
    composer.setChannelId(u"bb"_s);
    QVERIFY(!composer.sending()); // B is free to write in
    QCOMPARE(e.text(), u"pour B"_s);
    QCOMPARE(composer.attachments()->count(), 0);

    // Arrives while bb is open; the signal names aa, so the receiver must go by the channel it
    // carries and not by the one on screen.
    QTRY_COMPARE(sent.count(), 1);
    QCOMPARE(sent.at(0).at(0).toString(), u"pour A"_s);
    QCOMPARE(sent.at(0).at(1).toStringList(), QStringList({"up-1"}));
    QCOMPARE(sent.at(0).at(2).toString(), u"aa"_s);
    QCOMPARE(e.text(), u"pour B"_s); // not cleared
    QCOMPARE(s.chat.drafts().value(u"elvent_draft_bb"_s), u"pour B"_s);
    QVERIFY(!s.chat.drafts().contains(u"elvent_draft_aa"_s));
    // In the store the key is bare, in the file the account's suffix follows it. Both are checked,
    // as a draft could be gone from memory and still be in the file.
    QVERIFY(!s.storage->get(u"elvent_draft_aa"_s + kAccount.keySuffix()));

    composer.setChannelId(u"aa"_s);
    QVERIFY(e.ctl.isEmpty());
    QCOMPARE(composer.attachments()->count(), 1); // the late one, still pending
    QCOMPARE(composer.attachments()->items().first().attachableId, u"doc-late"_s);
}

void TestComposer::snippetJoinsTheChannelItWasMadeFor()
{
    Services s;
    s.handler = [](const RecordedRequest &r) -> CannedResponse {
        if (r.method == "POST" && r.path == "/elvent/api/v1/snippets")
            return {201, R"({"id":"doc-7","name":"notes.md","contentType":"text/markdown","size":12})",
                    "application/json", 300};
        return {404, "{}"};
    };
    Editor e;
    ComposerController composer;
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"aa"_s);
    composer.createSnippet(u"notes.md"_s, u"# Notes"_s);
    // Changes channel before the answer, which takes 300 ms. The snippet then belongs to aa:
    // nothing appears in bb, and it is waiting on the return to aa.
    composer.setChannelId(u"bb"_s);
    QTRY_VERIFY(!composer.snippetBusy());
    QCOMPARE(composer.attachments()->count(), 0);
    composer.setChannelId(u"aa"_s);
    QCOMPARE(composer.attachments()->count(), 1);
}

// Pasted HTML that names local files, a FIFO, an endless device and remote
// resources: the paste returns at once, nothing is fetched, and only the
// text and the safe link are kept. Run through a real text item, whose own
// document would load resources.
void TestComposer::hostilePasteLoadsNothing()
{
    TestHttpServer server;
    // Answers each path with success, so a resource that was asked for would be recorded and the
    // count below would not be 0.
    server.setHandler([](const RecordedRequest &) { return CannedResponse{200, "x", "text/css"}; });
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo");
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here:
    // loading it would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoUrl = QUrl::fromLocalFile(fifo).toString();
    const QString remote = server.baseUrl();
    const QString html = u"<html><head><link rel=stylesheet href=\"file:///dev/zero\">"
                         "<link rel=stylesheet href=\""_s + fifoUrl + u"\">"
                         "<style>@import url(\""_s + fifoUrl + u"\"); @import url(\""_s + remote
        + u"/a.css\");</style></head><body style=\"background:url("_s + remote
        + u"/bg.png)\"><p>Bonjour <img src=\""_s + remote + u"/i.png\"><img src=\"file:///dev/zero\">"
                                                              "<a href=\"javascript:alert(1)\">piège</a> "
                                                              "<a href=\"https://e.org/\">lien</a></p></body></html>"_s;

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Conversation\n"
                      "Item { width: 400; height: 200; RichEditor { objectName: \"editor\"; width: 400 } }",
                      QUrl(u"file:///paste.qml"_s));
    QQuickWindow window;
    window.resize(400, 200);
    // Declared after the engine and the window, so it is destroyed before both. setParentItem()
    // below places it in the window without passing ownership.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *rootItem = qobject_cast<QQuickItem *>(root.get());
    rootItem->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *ctl = findItem(rootItem, u"editor"_s)->property("controller").value<RichTextController *>();
    QVERIFY(ctl && ctl->textDocument());

    QMimeData mime;
    mime.setHtml(html);
    ctl->pasteMime(&mime); // would block on the FIFO or read /dev/zero forever
    // The drop puts the same text right behind the paste, which is why the expected text holds it
    // twice with nothing between.
    ctl->dropContent(-1, html, QString()); // a drop goes the same way
    QTest::qWait(300);
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(ctl->toText(), u"Bonjour piège [lien](https://e.org/)Bonjour piège [lien](https://e.org/)"_s);
}

void TestComposer::pasteKeepsWhatAMessageHolds_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("written");
    // The language is read from the class, entities become characters and the newline before the
    // closing tag adds no code line. The underscores in __init__ stay, as code is not searched for
    // marks.
    QTest::newRow("code block keeps its code") << u"<pre><code class=\"language-python\">def __init__(self):\n    return &lt;1&gt;\n</code></pre>"_s
                                               << u"```python\ndef __init__(self):\n    return <1>\n```"_s;
    QTest::newRow("marks inside pre are code") << u"<pre>def <strong>init</strong>(x)</pre>"_s
                                               << u"```\ndef init(x)\n```"_s;
    QTest::newRow("inline code") << u"<p>lancer <code>make all</code> puis</p>"_s << u"lancer `make all` puis"_s;
    QTest::newRow("blocks") << u"<h2>Titre</h2><ul><li>un</li><li>deux</li></ul><blockquote><p>cité</p></blockquote><hr><ol><li>a</li></ol>"_s
                            << u"## Titre\n- un\n- deux\n> cité\n---\n1. a"_s;
    // The style wins over the tag: the outer b is set to normal weight and gives no bold, while
    // the inner span at 700 does. Otherwise the whole text would come out bold.
    QTest::newRow("page-wide normal weight") << u"<b style=\"font-weight:normal\"><span style=\"font-weight:700\">fort</span> doux</b>"_s
                                             << u"**fort** doux"_s;
    // The br gives the only line change. The newline and the runs of spaces in the source collapse
    // as in a browser, and none is left at the start of the line.
    QTest::newRow("line break and spaces") << u"<div>un<br>\n   deux   trois</div>"_s << u"un\ndeux trois"_s;
    // The space before javascript: does not hide the scheme. Both links keep their text only.
    QTest::newRow("unsafe link") << u"<a href=\" javascript:x\">a</a> <a href=\"data:text/html,x\">b</a>"_s << u"a b"_s;
}

void TestComposer::pasteKeepsWhatAMessageHolds()
{
    QFETCH(QString, html);
    QFETCH(QString, written);
    Editor e;
    QMimeData mime;
    mime.setHtml(html);
    e.ctl.pasteMime(&mime);
    QCOMPARE(e.text(), written);
}

// Past the bounds the paste is plain text, at once.
void TestComposer::oversizedPasteIsPlainText_data()
{
    QTest::addColumn<QString>("html");
    QString deep;
    for (int i = 0; i < 20000; ++i)
        deep += u"<ul><li>x"_s;
    // The tags are left open, so the depth grows with each repeat, up to 20000 lists.
    QTest::newRow("20000 nested lists") << deep;
    // The fragment has 17 characters and is repeated MaxHtmlChars / 15 times, which is about 13 %
    // over the limit, with hardly any depth.
    QTest::newRow("large") << (u"<p><b>mot</b></p>"_s).repeated(int(PasteCleaner::MaxHtmlChars / 15));
}

void TestComposer::oversizedPasteIsPlainText()
{
    QFETCH(QString, html);
    // Makes sure the row is past a bound; otherwise the test would say nothing about the fallback.
    QVERIFY(!PasteCleaner::withinBounds(html));
    Editor e;
    QMimeData mime;
    mime.setHtml(html);
    // Differs from the text in the HTML, so the result shows which of the two parts was used.
    mime.setText(u"texte simple"_s);
    e.ctl.pasteMime(&mime);
    QCOMPARE(e.text(), u"texte simple"_s);
    QVERIFY(PasteCleaner::withinBounds(u"<ul><li>a<li>b<li>c</ul><p>x<p>y"_s)); // self-closing items are not depth
}

// A label written into a token cannot end it early nor open another token:
// the text read back holds exactly one token, with the chip's id and kind.
void TestComposer::labelsCannotForgeTokens_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    // Written as it is, this label would give @[Camille](0bad) @[Camille](abc-1): two tokens, the
    // first with an id taken from the label.
    QTest::newRow("person closing its token") << int(MessageDocument::MentionKind::Actor) << u"Camille](0bad) @[Camille"_s;
    QTest::newRow("document pointing elsewhere") << int(MessageDocument::MentionKind::Document) << u"plan](f00d) +[plan"_s;
    QTest::newRow("channel holding a person token") << int(MessageDocument::MentionKind::Channel) << u"ops@[prod"_s;
    QTest::newRow("parentheses") << int(MessageDocument::MentionKind::Actor) << u"Ana (équipe)"_s;
}

void TestComposer::labelsCannotForgeTokens()
{
    QFETCH(int, kind);
    QFETCH(QString, label);
    Editor e;
    QTextCursor cursor(&e.doc);
    MessageDocument::insertMention(cursor, MessageDocument::MentionKind(kind), u"abc-1"_s, label);
    const QString text = e.text();
    const auto tokens = MentionTokens::find(text);
    QCOMPARE(tokens.size(), 1);
    QCOMPARE(tokens.first().id, u"abc-1"_s);
    QCOMPARE(tokens.first().prefix, MessageDocument::prefixFor(MessageDocument::MentionKind(kind)));
    // The one token spans the whole text, so no piece of the label has fallen out behind it.
    QCOMPARE(tokens.first().length, text.size());
    for (const QChar c : {u'[', u']', u'(', u')'})
        QVERIFY(!tokens.first().label.contains(c));
}

// Texts the editor writes come back the same after a draft restore.
void TestComposer::roundTrips_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("blocks");
    QTest::newRow("fence line inside code") << u"````md\navant\n```\napres\n````"_s << 3;
    QTest::newRow("longer run inside code") << u"`````\n````\n`````"_s << 1;
    QTest::newRow("bold and italic") << u"un ***mot*** fort"_s << 1;
    // Four lines, four blocks. The last three are in the quote and in a list at once, which the
    // test checks on the second.
    QTest::newRow("list in a quote") << u"> titre\n> - un\n> - deux\n> 1. trois"_s << 4;
}

void TestComposer::roundTrips()
{
    QFETCH(QString, text);
    QFETCH(int, blocks);
    Editor e;
    e.ctl.setText(text);
    QCOMPARE(e.doc.blockCount(), blocks);
    QCOMPARE(e.text(), text);
    if (text.contains(u"***"_s)) {
        QTextCursor at(&e.doc);
        // The text shown is "un mot fort". Position 5 lies between o and t, and charFormat() gives
        // the format of the character before it.
        at.setPosition(5); // inside "mot"
        QCOMPARE(MessageDocument::marksOf(at.charFormat()), MessageDocument::Bold | MessageDocument::Italic);
    }
    if (text.startsWith(u"> "_s)) {
        const QTextBlock item = e.doc.begin().next();
        QVERIFY(item.textList());
        QCOMPARE(item.blockFormat().intProperty(QTextFormat::BlockQuoteLevel), 1);
    }
}

// A code block holding a "```" line is written with a longer fence and read
// back as one code block (a line each). Code lines split by hard line breaks,
// as older drafts hold them, write the same.
void TestComposer::fenceOutrunsCodeInside()
{
    Editor code;
    QTextCursor c(&code.doc);
    QTextBlockFormat f;
    // Marks the single block as code directly on the format. The text then comes in with line
    // separators, which make no new blocks, so this document has one code block where reading back
    // gives three.
    f.setProperty(QTextFormat::BlockCodeFence, u"`"_s);
    c.setBlockFormat(f);
    c.insertText(u"a"_s + QChar(QChar::LineSeparator) + u"```"_s + QChar(QChar::LineSeparator) + u"b"_s);
    const QString written = code.text();
    // The longest run of backticks inside is three, so the fence gets four.
    QCOMPARE(written, u"````\na\n```\nb\n````"_s);
    Editor back;
    back.ctl.setText(written);
    QCOMPARE(back.doc.blockCount(), 3);
    for (QTextBlock b = back.doc.begin(); b.isValid(); b = b.next())
        QVERIFY(MessageDocument::isCodeLine(b));
    QCOMPARE(back.text(), written);
}

// An address with parentheses is written so that its ")" does not end the
// link: read back, the link is whole and no ")" is left over.
void TestComposer::linkTargetWithParentheses()
{
    Editor e;
    QTextCursor c(&e.doc);
    c.insertText(u"wiki"_s, MessageDocument::markFormat(MessageDocument::Link, u"https://e.org/a_(b)"_s));
    const QString written = e.text();
    // The parentheses are percent-encoded in the target. Writing the link a second time gives the
    // same text, so the % is not encoded again.
    QCOMPARE(written, u"[wiki](https://e.org/a_%28b%29)"_s);
    Editor back;
    back.ctl.setText(written);
    QCOMPARE(back.doc.toPlainText(), u"wiki"_s);
    QCOMPARE(back.text(), written);
}

void TestComposer::draftFollowsChannelsAndSend()
{
    Services s;
    Editor e;
    ComposerController composer;
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"aa"_s);
    e.type(u"pour **A**"_s);
    composer.setChannelId(u"bb"_s); // leaving saves at once
    QVERIFY(e.ctl.isEmpty());
    QCOMPARE(s.chat.drafts().value(u"elvent_draft_aa"_s), u"pour **A**"_s);
    QCOMPARE(s.storage->get(u"elvent_draft_aa"_s + kAccount.keySuffix()).value_or(QString()), u"pour **A**"_s);
    DraftsModel page; // what the drafts page lists
    page.setStore(&s.chat);
    QCOMPARE(page.count(), 1);
    QCOMPARE(page.data(page.index(0), DraftsModel::TextRole).toString(), u"pour **A**"_s);
    e.type(u"b"_s);
    QTRY_COMPARE(s.chat.drafts().value(u"elvent_draft_bb"_s), u"b"_s); // after the pause
    composer.setChannelId(u"aa"_s);
    QCOMPARE(e.text(), u"pour **A**"_s);

    s.handler = [](const RecordedRequest &) { return CannedResponse{200, "{}"}; };
    QSignalSpy sent(&composer, &ComposerController::sendRequested);
    // Nothing is attached, so there is no upload to wait for and the signal is compared right
    // after the call, with no polling.
    composer.send();
    QCOMPARE(sent.count(), 1);
    QVERIFY(!s.chat.drafts().contains(u"elvent_draft_aa"_s));
    QVERIFY(!s.storage->get(u"elvent_draft_aa"_s + kAccount.keySuffix()));
    // Emptying the editor removes a draft too.
    composer.setChannelId(u"bb"_s);
    e.ctl.clear();
    e.type(u"x"_s);
    e.ctl.backspace();
    // Saves now what would otherwise wait for the typing pause; the editor is empty, so the draft
    // is removed.
    composer.flushDraft();
    QVERIFY(!s.chat.drafts().contains(u"elvent_draft_bb"_s));
}

void TestComposer::draftSurvivesKill_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGKILL, after the delay") << int(SIGKILL);
    // A logout ends the session's programs with SIGTERM: the application
    // quits as if asked, and the draft typed just now is saved on the way.
    QTest::newRow("SIGTERM, within the delay") << int(SIGTERM);
}

void TestComposer::draftSurvivesKill()
{
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    const QString path = dir.filePath("storage.sqlite3");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildEnv, path);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    QByteArray out;
    // Each try appends what came in since the last one, so a word split over two reads is still
    // found.
    QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("typed"), 10000);
    // SIGKILL leaves the child no chance to save, so the delayed save must be done before: 1000 ms
    // is enough for a delay of 500. For SIGTERM the 50 ms fall within the delay, and the text can
    // only come from the save on quitting.
    QTest::qWait(signalNumber == SIGKILL ? 1000 : 50);
    ::kill(pid_t(child.processId()), signalNumber);
    QVERIFY(child.waitForFinished());
    if (signalNumber == SIGTERM) {
        // A process ended by an unhandled SIGTERM is reported as a crash; a normal exit with 0
        // shows that the child left its event loop.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
    LocalStorage storage(path);
    QCOMPARE(storage.get(u"elvent_draft_c0ffee"_s + kAccount.keySuffix()).value_or(QString()), u"brouillon **important**"_s);
}

// Typing that never pauses is saved all the same, at most 500 ms after the
// first character not saved yet: a kill at a random moment loses only what
// was typed in the last half second. ELVENT_DRAFT_TRIALS sets the number of
// trials (3); each prints what it typed and what the storage held.
void TestComposer::steadyTypingIsSavedWhileItGoesOn()
{
    // A value that is missing, not a number or below 1 counts as 3 trials.
    const int trials = qEnvironmentVariableIntValue("ELVENT_DRAFT_TRIALS") > 0
        ? qEnvironmentVariableIntValue("ELVENT_DRAFT_TRIALS") : 3;
    // A fixed seed, so that each run of the program waits the same lengths of time before the
    // kills.
    QRandomGenerator random(20270104);
    int lostTotal = 0;
    int lostMost = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QTemporaryDir dir;
        const QString path = dir.filePath("storage.sqlite3");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildEnv, path);
        env.insert(kChildTypingEnv, u"steady"_s);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        QByteArray out;
        // The clock starts at the first character. The wait that follows is drawn from 500 to 6774
        // ms, as 75 * 93 - 200 = 6775 is the excluded upper end, so the kill falls before the last
        // character is due.
        QTRY_VERIFY_WITH_TIMEOUT((out += child.readAllStandardOutput()).contains("typed 1\n"), 10000);
        // Anywhere in the 7 s of typing.
        QTest::qWait(int(random.bounded(500, kSteadyMs * int(kSteadyText.size()) - 200)));
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished());
        // Lines written just before the kill are still in the pipe; without them typed would be
        // too low.
        out += child.readAllStandardOutput();
        int typed = 0;
        for (const QByteArray &line : out.split('\n'))
            if (line.startsWith("typed "))
                typed = line.mid(6).toInt();
        LocalStorage storage(path);
        const QString held = storage.get(u"elvent_draft_c0ffee"_s + kAccount.keySuffix()).value_or(QString());
        // What was stored has to be the beginning of the text, with no character missing or out of
        // place in the middle. Only then is the difference in length the number lost.
        QVERIFY2(kSteadyText.startsWith(held), qPrintable(held));
        const int lost = typed - int(held.size());
        qInfo("trial %d: typed %d, stored %d, lost %d", trial + 1, typed, int(held.size()), lost);
        lostTotal += lost;
        lostMost = std::max(lostMost, lost);
    }
    // The worst trial has to stay within the bound below: with a delay of 500 ms it is 500 / 75 +
    // 1 = 7 characters, the division dropping its remainder.
    qInfo("%d trials: %d characters lost in all, at most %d in one", trials, lostTotal, lostMost);
    // Half a second of typing, and the character on its way when killed.
    QVERIFY(lostMost <= ComposerController::DraftDelayMs / kSteadyMs + 1);
}

// A mission message the server does not take (a gateway's 503) comes back
// into the composer it was typed in: the real Composer view with the
// mission's send target.
void TestComposer::missionSendFailureKeepsTheText()
{
    Services s;
    int posts = 0;
    s.handler = [&](const RecordedRequest &r) -> CannedResponse {
        if (r.method == "POST" && r.path.endsWith("/messages")) {
            ++posts;
            return {503, "<html>Service Unavailable</html>", "text/html"};
        }
        return {404, "{}"};
    };
    QTest::failOnWarning(QRegularExpression(u"^(qrc|file):"_s)); // no QML warning
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Conversation\n"
                      "Composer { width: 400; channelId: \"c1\"; typingNotices: false; editLastEnabled: false\n"
                      "  IconSet {} }",
                      QUrl(u"file:///mission-composer.qml"_s));
    QQuickWindow window;
    window.resize(400, 200);
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    MissionSendTarget target;
    target.setChannelId(u"c1"_s);
    root->setProperty("sendTarget", QVariant::fromValue<QObject *>(&target));
    qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *composer = root->property("composerState").value<ComposerController *>();
    QVERIFY(composer);
    QTRY_VERIFY(composer->editor() && composer->editor()->textDocument());
    RichTextController *editor = composer->editor();
    // This warning is part of the expected course. It has to be announced before it is logged, and
    // the test fails if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"mission message not sent"_s));
    editor->typeText(u"Ajoute les prix publics"_s);
    composer->send();
    // The post is awaited first, so the text compared next is looked at after the message has left
    // and not before.
    QTRY_COMPARE(posts, 1);
    QTRY_COMPARE(editor->toText(), u"Ajoute les prix publics"_s);
    QTRY_VERIFY(!target.sending());
    QTRY_COMPARE(s.chat.drafts().value(u"elvent_draft_c1"_s), u"Ajoute les prix publics"_s);
}

// A snippet made from the dialog becomes an existing document among the
// attachments; a refusal is shown as the error says it.
void TestComposer::snippetBecomesAnAttachment_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::newRow("created") << 201 << QByteArray(R"({"id":"doc-7","name":"notes.md","contentType":"text/markdown","size":12})")
                             << QString();
    // The error shown is the status followed by the raw body, not just the message inside the
    // JSON.
    QTest::newRow("refused") << 422 << QByteArray(R"({"error":"Nom déjà utilisé"})")
                             << u"API Error 422: {\"error\":\"Nom déjà utilisé\"}"_s;
}

void TestComposer::snippetBecomesAnAttachment()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    Services s;
    s.handler = [&](const RecordedRequest &r) -> CannedResponse {
        if (r.method == "POST" && r.path == "/elvent/api/v1/snippets")
            return {status, answer};
        return {404, "{}"};
    };
    Editor e;
    ComposerController composer;
    composer.setEditor(&e.ctl);
    composer.setChannelId(u"c1"_s);
    QSignalSpy created(&composer, &ComposerController::snippetCreated);
    // The blanks around the name are cut off before it is sent, while the content goes out
    // unchanged.
    composer.createSnippet(u"  notes.md "_s, u"# Notes\nà relire"_s);
    QVERIFY(composer.snippetBusy());
    QTRY_VERIFY(!composer.snippetBusy());
    const QJsonObject sent = QJsonDocument::fromJson(s.server.requests().first().body).object();
    QCOMPARE(sent.value("name").toString(), u"notes.md"_s);
    QCOMPARE(sent.value("content").toString(), u"# Notes\nà relire"_s);
    QCOMPARE(composer.snippetError(), error);
    QCOMPARE(created.count(), error.isEmpty() ? 1 : 0);
    QCOMPARE(composer.attachments()->count(), error.isEmpty() ? 1 : 0);
    // The snippet is already a document on the server, so its id goes into the message without an
    // upload.
    if (error.isEmpty()) {
        e.type(u"voir"_s);
        QSignalSpy sentMessage(&composer, &ComposerController::sendRequested);
        composer.send();
        QTRY_COMPARE(sentMessage.count(), 1);
        QCOMPARE(sentMessage.at(0).at(1).toStringList(), QStringList{u"doc-7"_s});
    }
}

// Through the real composer: the attach menu opens the snippet dialog,
// "Créer" comes on once content is typed, and the snippet made joins the
// pending attachments; the view warns of nothing on the way.
void TestComposer::snippetThroughTheComposerView()
{
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    Services s;
    s.handler = [](const RecordedRequest &r) -> CannedResponse {
        if (r.method == "POST" && r.path == "/elvent/api/v1/snippets")
            return {201, R"({"id":"doc-9","name":"notes.md","contentType":"text/markdown","size":7})"};
        return {404, "{}"};
    };
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Elvent.Services\nimport Elvent.Conversation\n"
                      "Item { width: 640; height: 720; IconSet {}\n"
                      "  Composer { y: 600; width: 640; channelId: \"c1\" } }",
                      QUrl(u"file:///composer.qml"_s));
    QQuickWindow window;
    window.resize(640, 720);
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Pop-ups live in the window's overlay, under its content item.
    const auto item = [&](const QString &name) { return findItem(window.contentItem(), name, true); };
    // Looks the item up again on each try, because a pop-up's items may appear only some time
    // after the click before. The click goes to the item's centre in window coordinates.
    const auto click = [&](const QString &name) {
        QQuickItem *target = nullptr;
        QTRY_VERIFY2((target = item(name)), qPrintable(name));
        QTest::mouseClick(&window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    };
    click(u"attach-menu-button"_s);
    click(u"attach-snippet"_s);
    QTRY_VERIFY(item(u"snippet-dialog"_s) || item(u"snippet-content"_s));
    QQuickItem *create = nullptr;
    QTRY_VERIFY((create = item(u"snippet-create"_s)));
    // The dialog opens with no content, so the button is off until the second text below is typed.
    QVERIFY(!create->isEnabled());
    // Characters as a keyboard sends them to the focused item.
    const auto typeText = [&](const QString &text) {
        for (const QChar c : text) {
            // The key code is 0 and the text carries the character, so any letter or sign works
            // without a key for it. The window passes the event to the item with the focus, which
            // the click before has set.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QGuiApplication::sendEvent(&window, &press);
            QGuiApplication::sendEvent(&window, &release);
        }
    };
    click(u"snippet-name"_s);
    typeText(u"notes.md"_s);
    click(u"snippet-content"_s);
    typeText(u"# Notes"_s);
    QTRY_VERIFY(create->isEnabled());
    click(u"snippet-create"_s);
    QTRY_VERIFY(!item(u"snippet-content"_s)); // closed
    QQuickItem *chip = nullptr;
    QTRY_VERIFY((chip = item(u"attachment-name"_s)));
    QCOMPARE(chip->property("text").toString(), u"notes.md"_s);
    // The snippet's creation is the only request: adding it to the attachments uploads nothing
    // more.
    QCOMPARE(s.server.requests().size(), 1);
    QCOMPARE(QJsonDocument::fromJson(s.server.requests().first().body).object(),
             QJsonObject({{"name", "notes.md"}, {"content", "# Notes"}}));
}

// The picker searches 300 ms after the last keystroke, for the last text
// only, and drops an answer overtaken by typing; browsing goes down into a
// space and back to the top through the breadcrumb.
void TestComposer::documentPickerSearchesAndBrowses()
{
    Services s;
    s.handler = [](const RecordedRequest &r) -> CannedResponse {
        if (r.path == "/elvent/api/v1/documents/search") {
            // The query arrives percent-encoded; the decoded text goes into the id, so the results
            // show which search they belong to.
            const QString q = QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(u"q"_s, QUrl::FullyDecoded);
            // The first text's answer is slow: typing overtakes it.
            const QJsonObject doc{{"id", QString(u"d-"_s + q)}, {"name", QString(q + u".md"_s)}, {"path", QString(u"/"_s + q)}};
            return {200, json(QJsonArray{doc}), "application/json", q == u"plan"_s ? 400 : 0};
        }
        if (r.path == "/elvent/api/v1/documents/browse") {
            // Without a query this is the top level: one space, no files and an empty breadcrumb.
            // With the space's id the answer has a folder, a file and one step in the breadcrumb.
            if (r.query.isEmpty())
                return {200, json(QJsonObject{{"breadcrumb", QJsonArray{}},
                                              {"entries", QJsonArray{QJsonObject{{"id", "w1"}, {"name", "Équipe"}, {"kind", "workspace"}}}},
                                              {"files", QJsonArray{}}})};
            if (r.query == "workspace_id=w1")
                return {200, json(QJsonObject{{"breadcrumb", QJsonArray{QJsonObject{{"id", "w1"}, {"name", "Équipe"}, {"kind", "workspace"}}}},
                                              {"entries", QJsonArray{QJsonObject{{"id", "f1"}, {"name", "Archives"}, {"kind", "folder"}}}},
                                              {"files", QJsonArray{QJsonObject{{"id", "d9"}, {"name", "charte.pdf"}}}}})};
        }
        return {404, "{}"};
    };
    DocumentPickerController picker;
    const auto searches = [&] {
        int n = 0;
        for (const RecordedRequest &r : s.server.requests())
            n += r.path.endsWith("/documents/search");
        return n;
    };
    // Four texts with no event loop between them, like quick typing: only the last may be searched
    // for once the delay is over.
    for (const QString &text : {u"p"_s, u"pl"_s, u"pla"_s, u"plan"_s})
        picker.setQuery(text);
    QTest::qWait(DocumentPickerController::SearchDelayMs / 2);
    QCOMPARE(searches(), 0);
    QTRY_VERIFY(picker.searching());
    QTRY_COMPARE(searches(), 1);
    QTest::qWait(50);
    QCOMPARE(searches(), 1); // one search, for the last text
    picker.setQuery(u"budget"_s); // while the answer for "plan" is on its way
    QTRY_COMPARE(searches(), 2);
    QTRY_VERIFY(!picker.searching());
    QTest::qWait(500); // the late answer for "plan" arrives and is dropped
    QCOMPARE(picker.results().size(), 1);
    QCOMPARE(picker.results().first().toMap().value("id").toString(), u"d-budget"_s);

    // Opening the tab loads the top level by itself, with no call to openPlace().
    picker.setTab(u"browse"_s);
    QTRY_VERIFY(picker.browsed() && !picker.browsing());
    QCOMPARE(picker.entries().first().toMap().value("name").toString(), u"Équipe"_s);
    picker.openPlace(u"w1"_s, u"workspace"_s);
    // The top level has no files, so their presence shows that the space's own answer is in;
    // browsing() alone would not tell which level is loaded.
    QTRY_VERIFY(!picker.browsing() && !picker.files().isEmpty());
    QCOMPARE(picker.breadcrumb().size(), 1);
    QCOMPARE(picker.entries().first().toMap().value("kind").toString(), u"folder"_s);
    QCOMPARE(picker.files().first().toMap().value("name").toString(), u"charte.pdf"_s);
    picker.openPlace(QString(), QString());
    QTRY_VERIFY(!picker.browsing() && picker.files().isEmpty());
    QVERIFY(picker.breadcrumb().isEmpty());
}

int main(int argc, char **argv)
{
    // Created before the choice below, because the child needs an application object too, for its
    // event loop and its text document.
    QGuiApplication app(argc, argv);
    const QString childStorage = qEnvironmentVariable(kChildEnv.toLatin1().constData());
    if (!childStorage.isEmpty())
        return runChild(childStorage);
    TestComposer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_composer.moc"

