#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

// State of one actions block: which button was pressed. Once pressed, every
// button stays disabled until the message leaves the view, or until the
// server did not take the answer (`failure` says so, and a button can be
// pressed again). A button without an action id does nothing.
class ActionsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by BlockListModel")
    Q_PROPERTY(QString pressedActionId READ pressedActionId NOTIFY pressedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY pressedChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY pressedChanged)

public:
    ActionsController(QString blockId, QObject *parent);
    QString blockId() const { return m_blockId; }
    QString pressedActionId() const { return m_pressed; }
    bool busy() const { return m_busy; }
    QString failure() const { return m_failure; }
    // The answer did not reach the server: the buttons come back.
    void fail(const QString &text);
    void setInteractive(bool interactive) { m_interactive = interactive; }

    // Returns whether the press was taken (and the interaction asked for).
    Q_INVOKABLE bool press(const QString &actionId);

Q_SIGNALS:
    void pressedChanged();
    void triggered(const QString &blockId, const QString &actionId, const QVariant &values);

private:
    QString m_blockId;
    QString m_pressed;
    QString m_failure;
    bool m_busy = false;
    bool m_interactive = false;
};

// State of one form: values by field key, errors, submitting, and the
// failure of the last submission (the form takes its values again).
class FormController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by BlockListModel")
    Q_PROPERTY(QVariantMap values READ values NOTIFY valuesChanged)
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY submittingChanged)

public:
    FormController(QString blockId, QVariantList fields, QObject *parent);
    QString blockId() const { return m_blockId; }
    QVariantMap values() const { return m_values; }
    QVariantMap errors() const { return m_errors; }
    bool submitting() const { return m_submitting; }
    QString failure() const { return m_failure; }
    // The submission did not reach the server: the form is editable again,
    // its values kept.
    void fail(const QString &text);
    void setInteractive(bool interactive) { m_interactive = interactive; }

    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    // Validates and, without errors, starts submitting. Returns whether the
    // interaction was asked for.
    Q_INVOKABLE bool submit();

Q_SIGNALS:
    void valuesChanged();
    void errorsChanged();
    void submittingChanged();
    void triggered(const QString &blockId, const QString &actionId, const QVariant &values);

private:
    QString m_blockId;
    QVariantList m_fields;
    QVariantMap m_values;
    QVariantMap m_errors;
    QString m_failure;
    bool m_submitting = false;
    bool m_interactive = false;
};

// The blocks of one message, ready to draw, and the per-block state. State
// is keyed by message, block position, type, block id and the block's shape
// (form fields, button ids): a refresh of the same list keeps it, two blocks
// sharing an id never share it, and a block whose fields change under the
// same id starts afresh.
class BlockListModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant blocks READ blocks WRITE setBlocks NOTIFY blocksChanged)
    Q_PROPERTY(QString messageId READ messageId WRITE setMessageId NOTIFY messageIdChanged)
    Q_PROPERTY(QString currentUserId READ currentUserId WRITE setCurrentUserId NOTIFY currentUserIdChanged)
    // False when nobody answers interactions: buttons and forms do nothing.
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY interactiveChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    // An answer the server did not take ({blockId, text, count}): that
    // block's state comes back with the text.
    Q_PROPERTY(QVariantMap failure READ failure WRITE setFailure NOTIFY failureChanged)

public:
    explicit BlockListModel(QObject *parent = nullptr);

    QVariant blocks() const { return m_blocks; }
    void setBlocks(const QVariant &blocks);
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &id);
    QString currentUserId() const { return m_currentUserId; }
    void setCurrentUserId(const QString &id);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive);
    QVariantList items() const { return m_items; }
    QVariantMap failure() const { return m_failure; }
    void setFailure(const QVariantMap &failure);

    Q_INVOKABLE ActionsController *actions(int index);
    Q_INVOKABLE FormController *form(int index);

Q_SIGNALS:
    void blocksChanged();
    void messageIdChanged();
    void currentUserIdChanged();
    void interactiveChanged();
    void itemsChanged();
    void failureChanged();
    // Reported upward; the message id is added by the view that knows it.
    void interaction(const QString &blockId, const QString &actionId, const QVariant &values);

private:
    void rebuild();
    QString stateKey(const QVariantMap &item) const;
    QVariantMap itemAt(int index) const;

    QVariant m_blocks;
    QString m_messageId;
    QString m_currentUserId;
    bool m_interactive = false;
    QVariantList m_items;
    QVariantMap m_failure;
    QHash<QString, QPointer<QObject>> m_states;
};
