#include "MessageDocument.h"
#include "RichTextColours.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace MessageDocument {

QChar prefixFor(MentionKind kind)
{
    switch (kind) {
    case MentionKind::Actor:
        return u'@';
    case MentionKind::Document:
        return u'+';
    case MentionKind::Channel:
        return u'#';
    case MentionKind::SlashCommand:
        return u'/';
    }
    return u'@';
}

MentionKind kindForPrefix(QChar prefix)
{
    if (prefix == u'+')
        return MentionKind::Document;
    if (prefix == u'#')
        return MentionKind::Channel;
    return MentionKind::Actor;
}

QTextCharFormat mentionFormat(MentionKind kind, const QString &id, const QString &label, const QString &actorType)
{
    QTextCharFormat format;
    format.setObjectType(MentionObjectType);
    // Placed as the text item centres an object on the line: a chip whose
    // text is centred in it then has that text on the line's baseline.
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    format.setProperty(MentionKindProperty, int(kind));
    format.setProperty(MentionIdProperty, id);
    format.setProperty(MentionLabelProperty, label);
    if (!actorType.isEmpty())
        format.setProperty(MentionActorTypeProperty, actorType);
    return format;
}

bool isMention(const QTextFormat &format)
{
    return format.isCharFormat() && format.objectType() == MentionObjectType;
}

void insertMention(QTextCursor &cursor, MentionKind kind, const QString &id, const QString &label,
                   const QString &actorType)
{
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), mentionFormat(kind, id, label, actorType));
}

QTextCharFormat markFormat(int marks, const QString &href)
{
    QTextCharFormat format;
    if (marks & Bold)
        format.setFontWeight(QFont::Bold);
    if (marks & Italic)
        format.setFontItalic(true);
    if (marks & Strike)
        format.setFontStrikeOut(true);
    if (marks & Underline)
        format.setFontUnderline(true);
    if (marks & Code) {
        format.setProperty(InlineCodeProperty, true);
        format.setFontFixedPitch(true);
        format.setFontFamilies({QStringLiteral("monospace")});
        format.setForeground(QColor(RichTextColours::current().inlineCodeText));
        format.setBackground(QColor(RichTextColours::current().inlineCodeBack));
    }
    if ((marks & Link) && !href.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(href);
        format.setForeground(QColor(RichTextColours::current().link));
    }
    return format;
}

int marksOf(const QTextCharFormat &format)
{
    int marks = 0;
    if (format.fontWeight() > QFont::Medium)
        marks |= Bold;
    if (format.fontItalic())
        marks |= Italic;
    if (format.fontStrikeOut())
        marks |= Strike;
    if (format.fontUnderline())
        marks |= Underline;
    if (format.boolProperty(InlineCodeProperty) || format.fontFixedPitch())
        marks |= Code;
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        marks |= Link;
    return marks;
}

bool isCodeLine(const QTextBlock &block)
{
    return block.isValid() && block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
}

QString codeLanguage(const QTextBlock &block)
{
    return block.blockFormat().stringProperty(QTextFormat::BlockCodeLanguage).trimmed();
}

QTextBlock firstCodeLine(const QTextBlock &block)
{
    const QString language = codeLanguage(block);
    QTextBlock first = block;
    for (QTextBlock b = block.previous(); isCodeLine(b) && codeLanguage(b) == language; b = b.previous())
        first = b;
    return first;
}

QTextBlock lastCodeLine(const QTextBlock &block)
{
    const QString language = codeLanguage(block);
    QTextBlock last = block;
    for (QTextBlock b = block.next(); isCodeLine(b) && codeLanguage(b) == language; b = b.next())
        last = b;
    return last;
}

QTextBlockFormat codeLineFormat(const QString &language)
{
    QTextBlockFormat f;
    f.setProperty(QTextFormat::BlockCodeFence, QStringLiteral("`"));
    if (!language.isEmpty())
        f.setProperty(QTextFormat::BlockCodeLanguage, language);
    return f;
}

QTextCharFormat codeCharFormat()
{
    QTextCharFormat f;
    f.setFontFixedPitch(true);
    f.setFontFamilies({QStringLiteral("monospace")});
    return f;
}

void insertCodeLines(QTextCursor &cursor, const QString &code)
{
    const QTextBlockFormat line = cursor.blockFormat();
    const QTextCharFormat format = codeCharFormat();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= code.size(); ++i) {
        const bool end = i == code.size();
        const QChar c = end ? QChar() : code.at(i);
        if (!end && c != u'\n' && c != QChar::LineSeparator && c != QChar::ParagraphSeparator)
            continue;
        if (start > 0)
            cursor.insertBlock(line, format);
        cursor.insertText(code.mid(start, i - start), format);
        start = i + 1;
    }
}

namespace {
void registerChips(QTextDocument *document)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    if (!layout->handlerForObject(MentionObjectType))
        layout->registerHandler(MentionObjectType, new MentionChipObject(document));
}
} // namespace

void install(QTextDocument *document)
{
    if (!document)
        return;
    // Asking for the layout would create one and lay the whole text out; a
    // document nobody draws yet gets the handler when its layout appears.
    if (document->findChild<QAbstractTextDocumentLayout *>(QString(), Qt::FindDirectChildrenOnly)) {
        registerChips(document);
        return;
    }
    if (document->property("elventChipsPending").toBool())
        return;
    document->setProperty("elventChipsPending", true);
    QObject::connect(document, &QTextDocument::documentLayoutChanged, document,
                     [document] { registerChips(document); });
}

} // namespace MessageDocument

namespace {

struct ChipColors
{
    QColor text;
    QColor background;
};

ChipColors colorsFor(MessageDocument::MentionKind kind)
{
    // Read at each drawing: chips follow a change of look at once.
    using K = MessageDocument::MentionKind;
    const RichTextColours &c = RichTextColours::current();
    switch (kind) {
    case K::Document:
        return {QColor(c.documentText), QColor(c.documentBack)};
    case K::Channel:
        return {QColor(c.channelText), QColor(c.channelBack)};
    case K::SlashCommand:
        return {QColor(c.commandText), QColor(c.commandBack)};
    case K::Actor:
        break;
    }
    return {QColor(c.personText), QColor(c.personBack)};
}

QString chipText(const QTextFormat &format)
{
    const auto kind = MessageDocument::MentionKind(format.intProperty(MessageDocument::MentionKindProperty));
    return MessageDocument::prefixFor(kind) + format.stringProperty(MessageDocument::MentionLabelProperty);
}

QFont chipFont(QTextDocument *doc, const QTextFormat &format)
{
    QFont font = format.toCharFormat().font().resolve(doc->defaultFont());
    font.setWeight(QFont::Medium);
    return font;
}

constexpr qreal kPadding = 5;

} // namespace

// The text item centres a middle-aligned object on its line, (line ascent -
// line descent) / 2 above the baseline; the layout gives the object
// (h - 1) / 2 +- xHeight / 2 of ascent and descent (xHeight of the format's
// own font), which may deepen the line. The chip's text is drawn where that
// puts the line's baseline. Sizes are whole pixels: the text item draws the
// chip into an image of this size, and a cut fraction would come off the
// right padding only.
namespace {
qreal chipHeight(const QFontMetricsF &metrics)
{
    return std::ceil(metrics.ascent() + metrics.descent());
}

// The baseline's distance from the chip's top, for a line of this font.
qreal chipBaseline(const QFontMetricsF &metrics, const QTextFormat &format)
{
    const qreal h = chipHeight(metrics);
    const qreal halfX = QFontMetrics(format.toCharFormat().font()).xHeight() / 2.0;
    const qreal lineAscent = std::max(metrics.ascent(), (h - 1) / 2 + halfX);
    const qreal lineDescent = std::max(metrics.descent(), (h - 1) / 2 - halfX);
    return h / 2 + (lineAscent - lineDescent) / 2;
}
} // namespace

QSizeF MentionChipObject::intrinsicSize(QTextDocument *doc, int, const QTextFormat &format)
{
    const QFontMetricsF metrics(chipFont(doc, format));
    return {std::ceil(metrics.horizontalAdvance(chipText(format)) + 2 * kPadding), chipHeight(metrics)};
}

void MentionChipObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int,
                                   const QTextFormat &format)
{
    const auto colors = colorsFor(MessageDocument::MentionKind(format.intProperty(MessageDocument::MentionKindProperty)));
    const QFont font = chipFont(doc, format);
    const QString text = chipText(format);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    painter->fillPath(path, colors.background);
    painter->setPen(colors.text);
    painter->setFont(font);
    // Centred across by the width the painter draws: drawn into an image,
    // the text comes out narrower than the layout measured it.
    const qreal drawnWidth = painter->boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, text).width();
    const qreal x = rect.left() + (rect.width() - drawnWidth) / 2;
    painter->drawText(QPointF(x, rect.top() + chipBaseline(QFontMetricsF(font), format)), text);
    painter->restore();
}
