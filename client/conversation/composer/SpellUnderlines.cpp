/*
 * Paints a zigzag under the misspelled words of another item's text document, inside the strip of
 * that text which this item covers. Choosing a text item also moves the document connections over
 * to its document. From then on, changes to the text, its layout, this item's geometry or the
 * spelling answers ask for a repaint. Each paint reads the marks afresh from the text blocks, so
 * no list of marks is kept here that could go stale.
 */
#include "SpellUnderlines.h"

#include "SpellChecker.h"
#include "SpellService.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

SpellUnderlines::SpellUnderlines(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(SpellService::instance(), &SpellService::checked, this, [this] { update(); });
    connect(SpellService::instance(), &SpellService::reset, this, [this] { update(); });
}

void SpellUnderlines::setTextItem(QQuickItem *item)
{
    if (m_textItem == item)
        return;
    // The old item is let go before the pointer moves on; otherwise its width changes would go on
    // repainting this one.
    if (m_textItem)
        disconnect(m_textItem, nullptr, this, nullptr);
    m_textItem = item;
    if (m_textItem) {
        connect(m_textItem, &QQuickItem::widthChanged, this, [this] { update(); });
        connect(m_textItem, SIGNAL(contentSizeChanged()), this, SLOT(update()));
    }
    watch();
    update();
    Q_EMIT textItemChanged();
}

void SpellUnderlines::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

QTextDocument *SpellUnderlines::document() const
{
    if (!m_textItem)
        return nullptr;
    // Read by property name, so an item without a `textDocument` property gives null here and
    // nothing is painted.
    auto *quickDoc = m_textItem->property("textDocument").value<QQuickTextDocument *>();
    return quickDoc ? quickDoc->textDocument() : nullptr;
}

void SpellUnderlines::watch()
{
    QTextDocument *doc = document();
    if (doc == m_watched)
        return;
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = doc;
    if (doc) {
        connect(doc, &QTextDocument::contentsChanged, this, [this] { update(); });
        // The checker is made with the editor's highlighter, maybe after us.
        connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { update(); });
    }
}

// Scrolling moves this item over the text, and paint() derives its offset from x() and y(), so a
// picture drawn for the old place would show the waves under the wrong lines.
void SpellUnderlines::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    update();
}

void SpellUnderlines::paint(QPainter *painter)
{
    QTextDocument *doc = document();
    if (doc && SpellService::instance()->active()) {
        QAbstractTextDocumentLayout *layout = doc->documentLayout();
        // Turns document coordinates into this item's own. With a top padding of 8 and y at 100,
        // origin.y() is -92, so document height 92 lands on the top edge; at a height of 300 the
        // visible strip is 92 to 392.
        const QPointF origin(m_textItem->property("leftPadding").toReal() - x(),
                             m_textItem->property("topPadding").toReal() - y());
        const qreal top = -origin.y();
        const qreal bottom = top + height();
        QPen pen(m_color);
        pen.setWidthF(1.0);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // Blocks are laid out top to bottom: skip those above, stop below.
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const QRectF box = layout->blockBoundingRect(block);
            if (box.bottom() < top)
                continue;
            if (box.top() > bottom)
                break;
            const QList<SpellRules::Word> marks = SpellChecker::marksOf(block);
            if (marks.isEmpty())
                continue;
            QTextLayout *text = block.layout();
            for (const SpellRules::Word &mark : marks) {
                // A word may wrap: one wave per line it stands on.
                int at = mark.start;
                while (at < mark.end()) {
                    // Positions count from the start of the block, as the marks do. No line is
                    // found where the block has no layout for that position.
                    const QTextLine line = text->lineForTextPosition(at);
                    if (!line.isValid())
                        break;
                    // The wave ends with the word or the line, whichever comes first. A word at 10
                    // to 18 on a line holding 0 to 14 gets a wave for 10 to 14, then the next turn
                    // starts at 14 on the following line.
                    const int stop = qMin(mark.end(), line.textStart() + line.textLength());
                    const qreal x1 = line.cursorToX(at);
                    const qreal x2 = line.cursorToX(stop);
                    const qreal baseY = box.top() + line.y() + line.ascent() + 2.0;
                    QPainterPath wave;
                    // In right-to-left text the word's end lies left of its start, hence the
                    // smaller x here and the absolute length below.
                    const QPointF from = origin + QPointF(box.left() + qMin(x1, x2), baseY);
                    const qreal length = qAbs(x2 - x1);
                    wave.moveTo(from);
                    constexpr qreal step = 2.0;
                    // Points alternate between 1.5 down and the base height: a length of 6 gives
                    // 1.5, 0 and 1.5 at 2, 4 and 6. The 0.01 keeps the last point when rounding
                    // leaves the length just short of it.
                    for (qreal dx = step; dx <= length + 0.01; dx += step)
                        wave.lineTo(from + QPointF(dx, (int(dx / step) % 2) ? 1.5 : 0.0));
                    painter->drawPath(wave);
                    // Without progress on this line the loop would never end.
                    if (stop <= at)
                        break;
                    at = stop;
                }
            }
        }
    }
}
