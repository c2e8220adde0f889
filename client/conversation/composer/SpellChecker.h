#pragma once

#include "SpellRules.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFormat>
#include <QTextLayout>

class CodeHighlighter;

// Marks the misspelled words of one editor's document through its code
// highlighter: lines outside code blocks get a format carrying
// `MisspelledProperty` over each word the shared SpellService finds wrong
// (SpellUnderlines draws the wavy line). Chips, inline code and links are
// never read. A keystroke rechecks only its line, from the cache; words the
// cache lacks are answered on the spelling thread and their lines are
// marked again when the answers come in.
class SpellChecker : public QObject
{
    Q_OBJECT

public:
    static constexpr int MisspelledProperty = QTextFormat::UserProperty + 90;

    explicit SpellChecker(CodeHighlighter *highlighter);

    struct Found
    {
        int start = -1; // document position
        QString word;
        bool misspelled = false;
    };
    // The checked word at a document position (a caret at its end included).
    Found wordAt(int position) const;

    // Words of a line that are read, outside chips, inline code and links
    // (offsets within the line).
    static QList<SpellRules::Word> checkedWords(const QTextBlock &block, const QString &text);
    // Misspelled ranges a line carries now (offsets within the line).
    static QList<SpellRules::Word> marksOf(const QTextBlock &block);

Q_SIGNALS:
    // Lines were marked again.
    void marksChanged();

private:
    QList<QTextLayout::FormatRange> marks(const QTextBlock &block, const QString &text);
    void onChecked();
    void onReset();

    QPointer<CodeHighlighter> m_highlighter;
    // Lines holding words the cache lacked; cursors follow edits made meanwhile.
    QList<QTextCursor> m_waiting;
};
