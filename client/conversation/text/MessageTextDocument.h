#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextDocument>

// Binds a TextEdit's document to the message text format: installs the chip
// drawing, reads and writes message text, inserts mention chips.
class MessageTextDocument : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)

public:
    enum Kind { Actor = 0, Document = 1, Channel = 2, SlashCommand = 3 };
    Q_ENUM(Kind)

    explicit MessageTextDocument(QObject *parent = nullptr);

    QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);

    Q_INVOKABLE QString toText() const;
    Q_INVOKABLE void fromText(const QString &text);
    // Inserts a chip at a position (a character index) and returns the
    // position after it.
    Q_INVOKABLE int insertMention(int position, Kind kind, const QString &id, const QString &label,
                                  const QString &actorType = {});

Q_SIGNALS:
    void documentChanged();

private:
    QPointer<QQuickTextDocument> m_document;
};
