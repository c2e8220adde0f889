// The composer's editor on a 5 KB draft with code blocks, chips and marks:
// keystroke to the next painted frame (a real text item in a window, the
// software scene graph), the typing-rule path alone, and restoring the draft
// (parse, layout and first frame), and one draft save while typing (the text
// written out and stored in SQLite; it runs at most every 500 ms). Prints
// median and 95th percentile.
#include "AppContext.h"
#include "ComposerController.h"
#include "LocalStorage.h"
#include "QmlModules.h"
#include "RichTextController.h"
#include "stores/ChatStore.h"
#include "highlight/CodeHighlighter.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickTextDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// Adds whole numbered blocks until the length reaches 5,120 characters, so the draft ends slightly
// above that and never in the middle of a code block. The number makes each block's links,
// mentions and function names different.
QString draft()
{
    QString text;
    int i = 0;
    while (text.size() < 5 * 1024) {
        ++i;
        text += u"## Point %1\n- **item** avec @[Ana](0f1a-%1) et `code`\n"
                "Paragraphe avec du texte, un [lien](https://e.fr/%1) et #[canal](c4a-%1).\n"
                "```python\ndef f%1(x):\n    return [y * 2 for y in range(x)]\n```\n"_s.arg(i);
    }
    return text;
}

// Connects before it asks for the update, so the swap can't be missed, and asks even when nothing
// changed, since an idle window paints no frame. After 5 seconds it gives up with a message and
// returns the time waited.
double frame(QQuickWindow *window)
{
    QElapsedTimer t;
    t.start();
    bool swapped = false;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    window->requestUpdate();
    if (!QTest::qWaitFor([&] { return swapped; }, 5000))
        std::fprintf(stderr, "no frame\n");
    QObject::disconnect(c);
    return double(t.nsecsElapsed()) / 1e6;
}

// Sorts its own copy and needs at least one value. The 95th percentile is rounded down: index 380
// of 400 and 57 of 60, but index 4 of 5, so for the short series it is simply the slowest run.
void report(const char *what, QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[qMin(ms.size() - 1, qsizetype(ms.size() * 95 / 100))];
    std::printf("%-52s median %7.3f ms   p95 %7.3f ms   (n=%lld)\n", what, median, p95, (long long)ms.size());
}

// Runs the call once, on this thread; work that it leaves for the event loop is not counted unless
// the call itself waits for it.
template<typename F>
double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    const QString text = draft();
    std::printf("draft: %lld characters\n", (long long)text.size());

    // The rules path on a bare document with a layout: one typed character.
    {
        // Declared before the editor that works on it, so it is destroyed after it.
        QTextDocument doc;
        RichTextController editor;
        editor.setTextDocument(&doc);
        editor.setText(text);
        QList<double> plain, rule;
        // The caret goes back to the middle at every turn because the document grows. The space is
        // typed right after the letter, so the rules look at a word that has just ended.
        for (int i = 0; i < 400; ++i) {
            editor.setCaret(doc.characterCount() / 2);
            plain << timed([&] { editor.typeText(u"a"_s); });
            rule << timed([&] { editor.typeText(u" "_s); });
        }
        report("typeText letter (bare document)", plain);
        report("typeText space with rules (bare document)", rule);
        QList<double> restore;
        for (int i = 0; i < 30; ++i)
            restore << timed([&] {
                // Asking for the size makes the layout finish; without that it could be put off,
                // and only the parsing would be timed.
                editor.setText(text);
                doc.documentLayout()->documentSize();
            });
        report("restore 5 KB draft (parse + layout)", restore);

        // Pastes: 1 MB of plain text, and 5 MB of HTML (past the HTML
        // bounds: pasted as its plain text).
        QString plainMb;
        // Both texts are built once, before the clock starts.
        while (plainMb.size() < 1024 * 1024)
            plainMb += u"une ligne de texte collé, assez longue pour compter\n"_s;
        QString htmlMb;
        while (htmlMb.size() < 5 * 1024 * 1024)
            htmlMb += u"<p>un <b>paragraphe</b> avec un <a href=\"https://e.fr\">lien</a></p>"_s;
        QList<double> pastePlain, pasteHtml;
        for (int i = 0; i < 5; ++i) {
            // The data is made and the editor emptied outside the clock, so each paste goes into
            // an empty document and only the paste and its layout count.
            QMimeData plainMime;
            plainMime.setText(plainMb);
            editor.clear();
            pastePlain << timed([&] {
                editor.pasteMime(&plainMime);
                doc.documentLayout()->documentSize();
            });
            QMimeData htmlMime;
            htmlMime.setHtml(htmlMb);
            // The plain form that goes with the HTML is the same 1 MB text as in the first case,
            // which makes the two results easy to set side by side.
            htmlMime.setText(plainMb);
            editor.clear();
            pasteHtml << timed([&] {
                editor.pasteMime(&htmlMime);
                doc.documentLayout()->documentSize();
            });
        }
        report("paste 1 MB plain text (bare document)", pastePlain);
        report("paste 5 MB HTML (bare document)", pasteHtml);
        editor.setText(text);
    }

    // A draft save on the interface thread, as the composer makes it while
    // typing goes on: one keystroke, then the save.
    {
        // Declared before the storage, so the database is closed before its directory is removed.
        QTemporaryDir dir;
        LocalStorage storage(dir.filePath(LocalStorage::defaultFileName()));
        // The shared storage and the current context are both in place before the composer is
        // created.
        LocalStorage::setShared(&storage);
        ChatStore chat;
        chat.setStorage(&storage);
        AppContext context;
        context.chat = &chat;
        AppContext::setCurrent(&context);
        QTextDocument doc;
        RichTextController editor;
        editor.setTextDocument(&doc);
        ComposerController composer;
        composer.setEditor(&editor);
        composer.setChannelId(u"c1"_s);
        // The text grows by whole copies of the draft, so the first size is exactly one copy and
        // the others end a little above their limit.
        for (const qsizetype size : {qsizetype(5 * 1024), qsizetype(50 * 1024), qsizetype(200 * 1024)}) {
            QString big;
            while (big.size() < size)
                big += text;
            editor.setText(big);
            doc.documentLayout()->documentSize();
            QList<double> saves;
            // The keystroke is left out of the time, but it is needed: it makes the text differ
            // from what was saved at the turn before.
            for (int i = 0; i < 40; ++i) {
                editor.setCaret(doc.characterCount() / 2);
                editor.typeText(u"a"_s);
                // Saves at once instead of waiting for the composer's own delay.
                saves << timed([&] { composer.flushDraft(); });
            }
            report(qPrintable(u"draft save, %1 KB (text out + SQLite write)"_s.arg(size / 1024)), saves);
        }
        // Both shared pointers are cleared before the objects they point to leave this block.
        AppContext::setCurrent(nullptr);
        LocalStorage::setShared(nullptr);
    }

    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQuickWindow window;
    window.resize(800, 240);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "window not shown\n");
    QQmlComponent component(&engine);
    component.setData("import QtQuick; import Elvent.Conversation; RichEditor { width: 780 }", QUrl());
    auto *editorItem = qobject_cast<QQuickItem *>(component.create());
    if (!editorItem) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    editorItem->setParentItem(window.contentItem());
    auto *editor = editorItem->property("controller").value<RichTextController *>();
    // The field is found by its objectName and its document through the text item's wrapper. Each
    // step passes null on, so the single test below covers them all.
    auto *field = editorItem->findChild<QQuickItem *>(u"rich-editor-field"_s);
    auto *quickDoc = field ? field->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    QTextDocument *doc = quickDoc ? quickDoc->textDocument() : nullptr;
    if (!editor || !field || !doc) {
        std::fprintf(stderr, "editor parts not found\n");
        return 1;
    }
    // Key events sent to the window go to the item with the focus; without it nothing would be
    // typed.
    field->forceActiveFocus();
    frame(&window);

    // Every code block of the editor coloured for its text (the answers
    // applied), so that a keystroke meets what a person typing meets.
    const auto coloured = [&] {
        // Looked up at each call; with no highlighter under the document there is nothing to wait
        // for. The limit is two minutes because the largest texts have many blocks to colour. The
        // last frame paints the colours, so the first keystroke does not pay for them.
        auto *colours = doc->findChild<CodeHighlighter *>();
        if (!colours)
            return;
        colours->requestNow();
        if (!QTest::qWaitFor([&] { return colours->pendingRequests() == 0; }, 120000))
            std::fprintf(stderr, "colours never came\n");
        frame(&window);
    };

    // Drafts of mixed text, and one code block, at the sizes people reach.
    const auto mixed = [&](qsizetype size) -> QString {
        QString t;
        while (t.size() < size)
            t += text;
        return t;
    };
    // Only the code counts towards the size, not the fences around it. Each turn adds a numbered
    // function, so no two are the same.
    const auto codeBlock = [](qsizetype size) -> QString {
        QString code;
        for (int i = 0; code.size() < size; ++i)
            code += u"def handler_%1(request, retries=3):\n    return [item.value * %1 for item in request.items if item]\n"_s.arg(i);
        return u"```python\n"_s + code + u"```"_s;
    };
    struct Case
    {
        const char *name;
        QString text;
    };
    const QList<Case> cases = {
        {"5 KB draft", text},
        {"50 KB draft", mixed(50 * 1024)},
        {"200 KB draft", mixed(200 * 1024)},
        {"10 KB code block", codeBlock(10 * 1024)},
        {"50 KB code block", codeBlock(50 * 1024)},
    };
    for (const Case &c : cases) {
        // Each run replaces the whole text and waits for its frame; the last one leaves in place
        // the text that the keystrokes below are typed into.
        QList<double> restore;
        for (int i = 0; i < 5; ++i)
            restore << timed([&] {
                editor->setText(c.text);
                frame(&window);
            });
        report(qPrintable(u"restore %1 to painted frame"_s.arg(QLatin1String(c.name))), restore);
        coloured();

        QList<double> keys, spaces, handling;
        for (int i = 0; i < 60; ++i) {
            // Moving the caret has its own repaint, which is let through before the first key is
            // timed.
            editor->setCaret(doc->characterCount() / 2);
            frame(&window);
            // Times only the handling of the key. Its frame is painted just after, outside the
            // clock, so that it does not weigh on the next key.
            handling << timed([&] { QTest::keyClick(&window, Qt::Key_B, Qt::NoModifier); });
            frame(&window);
            keys << timed([&] {
                QTest::keyClick(&window, Qt::Key_A, Qt::NoModifier);
                frame(&window);
            });
            // Typed straight after the letters, so it ends a word and sets off the typing rules.
            spaces << timed([&] {
                QTest::keyClick(&window, Qt::Key_Space, Qt::NoModifier);
                frame(&window);
            });
        }
        report(qPrintable(u"%1: keystroke handling alone"_s.arg(QLatin1String(c.name))), handling);
        report(qPrintable(u"%1: keystroke to painted frame"_s.arg(QLatin1String(c.name))), keys);
        report(qPrintable(u"%1: space (rules) to painted frame"_s.arg(QLatin1String(c.name))), spaces);
    }
    return 0;
}
