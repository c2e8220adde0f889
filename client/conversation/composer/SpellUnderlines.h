#pragma once

#include <QColor>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickPaintedItem>

class QTextDocument;

// Draws the wavy line under misspelled words of a rich text item (Qt Quick's
// text drawing has no wavy underline). A child of the text item, kept over
// the visible part of it (`y`, `height` follow the scrolling view): it walks
// only the lines in that part and finds the marks SpellChecker left in their
// layouts.
//
//     SpellUnderlines { textItem: area; y: flick.contentY; height: view.height; width: area.width }
class SpellUnderlines : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *textItem READ textItem WRITE setTextItem NOTIFY textItemChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SpellUnderlines(QQuickItem *parent = nullptr);

    QQuickItem *textItem() const { return m_textItem; }
    void setTextItem(QQuickItem *item);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void textItemChanged();
    void colorChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    QTextDocument *document() const;
    void watch();

    QPointer<QQuickItem> m_textItem;
    QPointer<QTextDocument> m_watched;
    QColor m_color{0xdc, 0x26, 0x26};
};
