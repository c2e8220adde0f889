#pragma once

#include <QObject>
#include <QSizeF>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextBlock;
class QTextBlockFormat;
class QTextCursor;
class QTextDocument;

// How the editors' QTextDocument holds message text:
// - marks are char formats: bold (weight), italic, strike-out, underline,
//   inline code (InlineCode property) and links (anchor with href);
// - mentions and slash-command chips are one U+FFFC character each, drawn by
//   MentionChipObject, so they cannot be edited inside and Backspace removes
//   them whole;
// - headings use the block's heading level, quotes the block quote level,
//   lists QTextList (disc or decimal), rules the block's trailing horizontal
//   ruler; a hard line break is U+2028;
// - a code block is a run of consecutive text blocks, one per line of code,
//   each carrying the code fence and the same language block properties, so
//   that a keystroke lays out and colours one line rather than the whole
//   block (a U+2028 inside a code line, from older drafts, still reads as a
//   line break).
namespace MessageDocument {

enum : int {
    MentionObjectType = QTextFormat::UserObject + 71,
};

enum Property : int {
    MentionKindProperty = QTextFormat::UserProperty + 71,
    MentionIdProperty,
    MentionLabelProperty,
    MentionActorTypeProperty,
    InlineCodeProperty,
};

enum class MentionKind { Actor = 0, Document = 1, Channel = 2, SlashCommand = 3 };

enum Mark : int {
    Code = 1 << 0,
    Bold = 1 << 1,
    Italic = 1 << 2,
    Strike = 1 << 3,
    Underline = 1 << 4,
    Link = 1 << 5,
};

QChar prefixFor(MentionKind kind);
// Kind of the token prefix "@", "+", "#"; Actor for anything else.
MentionKind kindForPrefix(QChar prefix);

QTextCharFormat mentionFormat(MentionKind kind, const QString &id, const QString &label,
                              const QString &actorType = {});
bool isMention(const QTextFormat &format);
void insertMention(QTextCursor &cursor, MentionKind kind, const QString &id, const QString &label,
                   const QString &actorType = {});

// Char format carrying exactly the given marks (href for Link).
QTextCharFormat markFormat(int marks, const QString &href = {});
int marksOf(const QTextCharFormat &format);

// Code blocks (see above).
bool isCodeLine(const QTextBlock &block);
QString codeLanguage(const QTextBlock &block);
// The first and last lines of the code block holding `block` (a code line).
QTextBlock firstCodeLine(const QTextBlock &block);
QTextBlock lastCodeLine(const QTextBlock &block);
// Block format of a code line in `language` ("" for none).
QTextBlockFormat codeLineFormat(const QString &language);
// Char format of code text.
QTextCharFormat codeCharFormat();
// Inserts `code` (lines split by \n, U+2028 or U+2029) at the cursor, which
// stands in a code line: the first line joins the current one, each further
// line becomes a code line of the same block.
void insertCodeLines(QTextCursor &cursor, const QString &code);

// Lets the document's layout draw mention chips. Safe to call more than once.
void install(QTextDocument *document);

} // namespace MessageDocument

// Draws a mention or slash-command chip inside editable text: prefix and
// label on a rounded tinted background.
class MentionChipObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;
};
