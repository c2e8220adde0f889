// Spell checking in the channel composer of the signed-in frame, in a real
// window when one can be started: misspelled words marked as they are typed,
// the spelling menu from the keys (Shift+F10, the Menu key) and from the
// right button, a suggestion taken, a word added to the person's list.
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlWarningGuard.h"
#include "QuickItems.h"
#include "RichTextController.h"
#include "Router.h"
#include "ShellState.h"
#include "SignedInFrame.h"
#include "SpellChecker.h"
#include "SpellService.h"

#include <QGuiApplication>
#include <QQuickTextDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace Qt::StringLiterals;

// Both tests work on one frame and one composer, in declaration order: the second types on at the
// caret where the first left its corrected sentence, and relies on the focus the first leaves
// there. Results are read from the spelling marks on the document's blocks, from the plain text
// and from the menu popup. Marks and menu arrive some time after the keys, so they are polled.
class TestSpellingE2e : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after the directory and before the frame, so destruction goes frame, storage,
    // directory, and the files are let go before their folder is removed.
    std::unique_ptr<LocalStorage> m_storage;
    SignedInFrame m_frame;

    QQuickItem *field() { return m_frame.find(u"rich-editor-field"_s); }
    QTextDocument *document()
    {
        // Null comes back at each missing step, so callers can poll before the composer exists.
        QQuickItem *f = field();
        auto *quick = f ? f->property("textDocument").value<QQuickTextDocument *>() : nullptr;
        return quick ? quick->textDocument() : nullptr;
    }
    QStringList marked()
    {
        QStringList words;
        QTextDocument *doc = document();
        // A word's start counts from its own block, hence the cut from the block's text. Without a
        // document the first block is invalid and the list stays empty.
        for (QTextBlock b = doc ? doc->begin() : QTextBlock(); b.isValid(); b = b.next())
            for (const SpellRules::Word &w : SpellChecker::marksOf(b))
                words.append(b.text().mid(w.start, w.length));
        return words;
    }
    QString text() { return document() ? document()->toPlainText() : QString(); }
    // The "Ajouter au dictionnaire" entry of the open spelling menu.
    QQuickItem *menu()
    {
        QObject *popup = m_frame.root->findChild<QObject *>(u"spelling-menu"_s);
        // A closed popup gives null too, so this one call serves to wait for both the opening and
        // the closing.
        if (!popup || !popup->property("opened").toBool())
            return nullptr;
        return popup->findChild<QQuickItem *>(u"spelling-add"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
        // The word list is kept in the temporary directory, so a run leaves the person's own list
        // alone and the last test can read the file back.
        SpellService::instance()->configure(u"fr_FR"_s, u"/usr/share/hunspell"_s, m_dir.filePath(u"words.txt"_s));
        const QString error = m_frame.open();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        m_frame.shell->router()->navigate(u"/channels/"_s + m_frame.channelA);
        QTRY_VERIFY(field());
    }

    void cleanupTestCase()
    {
        // The scene goes while the shared storage is still set; the storage object itself lives on
        // until the test object is destroyed.
        m_frame.root.reset();
        LocalStorage::setShared(nullptr);
    }

    void typedWordsAreMarkedAndCorrectedFromTheKeys()
    {
        QmlWarningGuard guard;
        QQuickItem *editor = m_frame.find(u"message-composer"_s);
        QVERIFY(editor);
        QMetaObject::invokeMethod(editor, "focusEditor");
        QTRY_VERIFY(m_frame.focusIn(u"message-composer"_s));
        m_frame.type(u"Bonjour, voici le mesage"_s);
        // Loading the dictionary has its own long wait, so the 5 seconds for the marks start only
        // once the service can answer.
        QTRY_VERIFY_WITH_TIMEOUT(SpellService::instance()->ready(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(marked(), QStringList{u"mesage"_s}, 5000);
        if (!qEnvironmentVariableIsEmpty("ELVENT_SHOT_DIR"))
            saveShot(m_frame.window, qEnvironmentVariable("ELVENT_SHOT_DIR") + u"/spelling-marked.png"_s, 300);
        // Shift+F10 with the caret at the word's end: the menu, suggestions in it.
        QTest::keyClick(&m_frame.window, Qt::Key_F10, Qt::ShiftModifier);
        QObject *popup = m_frame.root->findChild<QObject *>(u"spelling-menu"_s);
        QVERIFY(popup);
        QTRY_VERIFY(menu());
        QQuickItem *first = nullptr;
        // Each retry searches again, as the entries may fill in after the menu opens. The
        // isValid() check matters: an item without a slot property would convert to 0 and pass for
        // the first suggestion.
        QTRY_VERIFY((first = [&]() -> QQuickItem * {
            for (QQuickItem *i : popup->findChildren<QQuickItem *>())
                if (i->isVisible() && i->property("slot").isValid() && i->property("slot").toInt() == 0
                    && i->property("shown").toBool())
                    return i;
            return nullptr;
        }()));
        if (!qEnvironmentVariableIsEmpty("ELVENT_SHOT_DIR"))
            saveShot(m_frame.window, qEnvironmentVariable("ELVENT_SHOT_DIR") + u"/spelling-menu.png"_s, 300);
        // Read before Enter closes the menu. The expected sentence is built from it, so the test
        // does not depend on which word the dictionary puts first.
        const QString suggestion = first->property("text").toString();
        QVERIFY(!suggestion.isEmpty());
        // Down to the first suggestion, Enter takes it.
        QTest::keyClick(&m_frame.window, Qt::Key_Down);
        QTest::keyClick(&m_frame.window, Qt::Key_Return);
        QTRY_COMPARE(text(), u"Bonjour, voici le "_s + suggestion);
        QTRY_VERIFY(!menu());
        QTRY_VERIFY(m_frame.focusIn(u"message-composer"_s));
    }

    void rightButtonAddsToTheWordList()
    {
        QmlWarningGuard guard;
        m_frame.type(u" du projet Vrounzel"_s);
        // The exact list also proves that the word corrected before is no longer marked.
        QTRY_COMPARE_WITH_TIMEOUT(marked(), QStringList{u"Vrounzel"_s}, 5000);
        QQuickItem *f = field();
        // Two characters in, the position falls between "r" and "o", inside the word and clear of
        // the space before it.
        const int at = int(text().indexOf(u"Vrounzel"_s)) + 2;
        QRectF r;
        QMetaObject::invokeMethod(f, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, at));
        const QPoint point = f->mapToScene(r.center()).toPoint();
        QTest::mouseClick(&m_frame.window, Qt::RightButton, Qt::NoModifier, point);
        QTRY_VERIFY(menu());
        QQuickItem *add = menu();
        QTest::mouseClick(&m_frame.window, Qt::LeftButton, Qt::NoModifier,
                          add->mapToScene(QPointF(add->width() / 2, add->height() / 2)).toPoint());
        QTRY_VERIFY(marked().isEmpty());
        QFile list(m_dir.filePath(u"words.txt"_s));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(list.readAll().contains("Vrounzel"));
        // A word that is right opens nothing.
        QTest::keyClick(&m_frame.window, Qt::Key_Menu);
        // Nothing signals a menu that stays closed, so a fixed wait gives a wrong opening time to
        // show.
        QTest::qWait(200);
        QVERIFY(!menu());
    }
};

int main(int argc, char **argv)
{
    // QGuiApplication picks its platform when constructed, so the display comes first; it is also
    // destroyed last, after the application.
    XDisplay display;
    useRealWindowSystem(display);
    QGuiApplication app(argc, argv);
    TestSpellingE2e test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_spelling_e2e.moc"
