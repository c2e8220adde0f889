#pragma once

#include "ComposerRules.h"
#include "EditHistory.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <functional>

class QMimeData;
class SpellChecker;
#include <QQuickItem>
class QTextBlock;
class QTextCursor;
#include <QTextDocument>

// The rich-text editor's logic over the QTextDocument of a TextEdit (or of a
// bare document in tests): typing rules, marks and blocks, chips and the
// caret's suggestion trigger. Its other jobs live beside it: what a paste
// brings in (PasteCleaner), the text form (MessageWriter, MessageParser) and
// the undo history (EditHistory).
class RichTextController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *textItem READ textItem WRITE setTextItem NOTIFY textItemChanged)
    // No character at all (chips count as content).
    Q_PROPERTY(bool empty READ isEmpty NOTIFY contentChanged)
    // Only white space, or nothing.
    Q_PROPERTY(bool blank READ isBlank NOTIFY contentChanged)
    // Labels of the slash-command chips, in order (they write out as nothing).
    Q_PROPERTY(QStringList commands READ commands NOTIFY contentChanged)
    Q_PROPERTY(int marks READ marks NOTIFY formatChanged)
    Q_PROPERTY(bool inLink READ inLink NOTIFY formatChanged)
    Q_PROPERTY(bool inCodeBlock READ inCodeBlock NOTIFY formatChanged)
    Q_PROPERTY(bool inBulletList READ inBulletList NOTIFY formatChanged)
    Q_PROPERTY(bool inOrderedList READ inOrderedList NOTIFY formatChanged)
    Q_PROPERTY(bool inQuote READ inQuote NOTIFY formatChanged)
    // The suggestion at the caret: kind ("", "people", "documents",
    // "channels", "commands") and query; empty kind after Escape.
    Q_PROPERTY(QString triggerKind READ triggerKind NOTIFY triggerChanged)
    Q_PROPERTY(QString query READ query NOTIFY triggerChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY historyChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY historyChanged)

public:
    enum Mark { Code = 1, Bold = 2, Italic = 4, Strike = 8, Underline = 16, Link = 32 };
    Q_ENUM(Mark)
    static constexpr int HistoryLimit = EditHistory::Limit;
    static constexpr int GroupMs = EditHistory::GroupMs;

    explicit RichTextController(QObject *parent = nullptr);
    ~RichTextController() override;

    QQuickItem *textItem() const { return m_item; }
    void setTextItem(QQuickItem *item);
    // Tests and benchmarks drive a bare document; the caret then lives here.
    void setTextDocument(QTextDocument *document);
    QTextDocument *textDocument() const { return m_doc; }
    // Marks the document's misspelled words (made with the document's highlighter).
    SpellChecker *spellChecker() const;

    bool isEmpty() const;
    bool isBlank() const;
    QStringList commands() const;
    int marks() const { return m_marks; }
    bool inLink() const { return m_marks & Link; }
    bool inCodeBlock() const { return m_inCode; }
    bool inBulletList() const { return m_list == 1; }
    bool inOrderedList() const { return m_list == 2; }
    bool inQuote() const { return m_inQuote; }
    QString triggerKind() const;
    QString query() const { return m_trigger.query; }
    ComposerRules::Trigger trigger() const { return m_trigger; }
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }

    Q_INVOKABLE int caret() const;
    Q_INVOKABLE void setCaret(int position);
    Q_INVOKABLE void select(int start, int end);

    Q_INVOKABLE QString toText() const;
    // Replaces the content (draft restore, message to edit) and starts a fresh history.
    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE void clear() { setText({}); }

    // Characters typed at the caret, with the typing rules. The view routes
    // the characters for which `startsRule` is true; others go straight in.
    Q_INVOKABLE void typeText(const QString &text);
    Q_INVOKABLE static bool startsRule(const QString &text);
    // Shift+Enter: a line break, or out of a code block into a paragraph after it.
    Q_INVOKABLE void lineBreak();
    Q_INVOKABLE void backspace();
    // Plain text at the caret (emoji, "@", "+"), replacing the selection.
    Q_INVOKABLE void insertText(const QString &text);
    // Replaces `length` characters at `start` with plain text in the marks of
    // the first of them, as one undo step of its own (a spelling correction).
    void replaceRange(int start, int length, const QString &text);

    Q_INVOKABLE void toggleMark(int mark);
    // An empty address removes the link.
    Q_INVOKABLE void setLink(const QString &href);
    Q_INVOKABLE void removeLink();
    Q_INVOKABLE void toggleList(bool ordered);
    Q_INVOKABLE void toggleQuote();
    Q_INVOKABLE void toggleCodeBlock();

    // Replaces trigger and query by a chip and one space (absorbing a
    // following space). `kind`: "people", "documents", "channels", "commands".
    Q_INVOKABLE void chooseSuggestion(const QString &kind, const QString &id, const QString &label,
                                      const QString &type = {});
    // Escape: the typed text stays, the suggestion ends.
    Q_INVOKABLE void dismissSuggestion();

    // Every way in goes through the same cleaning (PasteCleaner): the
    // clipboard, the selection (middle button) and drops.
    Q_INVOKABLE void paste();
    // The selection clipboard at `position` (-1: the caret), where the
    // platform has one.
    Q_INVOKABLE void pasteSelection(int position = -1);
    // What a drop brings that is not a file.
    Q_INVOKABLE void dropContent(int position, const QString &html, const QString &text);
    void pasteMime(const QMimeData *mime);

    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();

Q_SIGNALS:
    void textItemChanged();
    void contentChanged();
    // A change made by the person (not a restore or a clear).
    void userEdited();
    void formatChanged();
    void triggerChanged();
    void historyChanged();

private Q_SLOTS:
    void onCaretMoved();

private:
    void attachDocument(QTextDocument *document);
    void onContentsChange(int position, int removed, int added);
    void refreshFormat();
    void refreshTrigger();
    void restoreSnapshot(const std::optional<EditHistory::Snapshot> &snapshot);
    QTextCursor caretCursor() const;
    void applyCaret(const QTextCursor &cursor);
    bool applyInlineRule(QTextCursor &cursor);
    bool tryInlineRule(QTextCursor &cursor, const QString &delimiter, int mark);
    bool applyBlockRule(QTextCursor &cursor);
    bool applyRuleOnDash(QTextCursor &cursor);
    void linkifyBefore(const QTextCursor &cursor);
    void linkifyRange(int from, int to);
    void insertPlain(QTextCursor &cursor, const QString &text);
    // Inserts a document in the editor's model; a single plain paragraph
    // joins the one at the cursor.
    void insertDocument(QTextCursor &cursor, QTextDocument &content);
    void exitMarks(int mark, int at);
    void rewriteMarks(int from, int to, const std::function<int(int)> &change, const QString &href = {});
    bool rangeHasMark(int from, int to, int mark) const;
    void makeCodeBlock(QTextCursor &cursor, const QString &language);

    QPointer<QQuickItem> m_item;
    QPointer<QTextDocument> m_doc;
    QPointer<QTextDocument> m_ownDoc;
    int m_caret = 0;
    int m_anchor = 0;

    int m_marks = 0;
    bool m_inCode = false;
    int m_list = 0;
    bool m_inQuote = false;

    ComposerRules::Trigger m_trigger;
    int m_dismissedAt = -1; // block position + trigger start that Escape closed

    // Marks the next typed text takes, at this position.
    int m_pendingMarks = -1;
    int m_pendingAt = -1;
    QString m_pendingHref;

    bool m_quiet = false;        // no history step (restore, undo, redo)
    bool m_programmatic = false; // not the person's edit (restore, clear)
    bool m_adjusting = false;
    EditHistory m_history;
};
