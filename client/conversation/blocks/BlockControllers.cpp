/*
 * Turns the raw blocks of a message into items to draw and keeps what the user did in them across
 * refreshes. Changing the blocks, message or user rebuilds the items and drops the states whose
 * key no longer occurs; a state is created only when a view asks for it by item index. A press or
 * a valid submission travels up through triggered to the list's interaction signal, and the
 * controller then stays locked. It unlocks only when a failure for its block id comes back down
 * through setFailure.
 */
#include "BlockControllers.h"

#include "BlockRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

ActionsController::ActionsController(QString blockId, QObject *parent)
    : QObject(parent), m_blockId(std::move(blockId))
{
}

bool ActionsController::press(const QString &actionId)
{
    if (!m_interactive || m_blockId.isEmpty() || actionId.isEmpty() || m_busy)
        return false;
    // The state is complete before any signal goes out, so a listener that calls fail() from
    // within triggered finds the press busy and can undo it. The return value is still true in
    // that case.
    m_pressed = actionId;
    m_busy = true;
    m_failure.clear();
    Q_EMIT pressedChanged();
    Q_EMIT triggered(m_blockId, actionId, QVariant());
    return true;
}

void ActionsController::fail(const QString &text)
{
    // Without a pending press there is nothing to undo. setFailure relies on this, as it calls
    // every actions state with the block id.
    if (!m_busy)
        return;
    m_busy = false;
    m_pressed.clear();
    m_failure = text;
    Q_EMIT pressedChanged();
}

// The initial values are read from the member, not from the parameter, which has been moved from
// by then. This needs m_fields declared before m_values.
FormController::FormController(QString blockId, QVariantList fields, QObject *parent)
    : QObject(parent), m_blockId(std::move(blockId)), m_fields(std::move(fields)),
      m_values(BlockRules::initialValues(m_fields))
{
}

void FormController::setValue(const QString &key, const QVariant &value)
{
    // Values are frozen while a submission is pending, so what is shown stays what was sent.
    if (m_submitting)
        return;
    m_values.insert(key, value);
    Q_EMIT valuesChanged();
    // Editing a field clears only its own error; it is not checked again until the next submit.
    if (m_errors.remove(key) > 0)
        Q_EMIT errorsChanged();
}

bool FormController::submit()
{
    if (!m_interactive || m_blockId.isEmpty() || m_submitting)
        return false;
    // Errors are replaced as a whole at each attempt. A failed validation leaves the text of an
    // earlier server failure in place, since that is cleared only once the values pass.
    m_errors = BlockRules::validate(m_fields, m_values);
    Q_EMIT errorsChanged();
    if (!m_errors.isEmpty())
        return false;
    m_submitting = true;
    m_failure.clear();
    Q_EMIT submittingChanged();
    Q_EMIT triggered(m_blockId, QStringLiteral("submit"), m_values);
    return true;
}

void FormController::fail(const QString &text)
{
    if (!m_submitting)
        return;
    m_submitting = false;
    m_failure = text;
    Q_EMIT submittingChanged();
}

BlockListModel::BlockListModel(QObject *parent) : QObject(parent) {}

void BlockListModel::setBlocks(const QVariant &blocks)
{
    m_blocks = blocks;
    Q_EMIT blocksChanged();
    rebuild();
}

void BlockListModel::setMessageId(const QString &id)
{
    if (m_messageId == id)
        return;
    // The message id is part of every state key, so the rebuild below drops all states of the
    // former message.
    m_messageId = id;
    Q_EMIT messageIdChanged();
    rebuild();
}

void BlockListModel::setCurrentUserId(const QString &id)
{
    if (m_currentUserId == id)
        return;
    m_currentUserId = id;
    Q_EMIT currentUserIdChanged();
    rebuild();
}

void BlockListModel::setInteractive(bool interactive)
{
    if (m_interactive == interactive)
        return;
    m_interactive = interactive;
    for (const auto &state : std::as_const(m_states)) {
        if (auto *a = qobject_cast<ActionsController *>(state.data()))
            a->setInteractive(interactive);
        else if (auto *f = qobject_cast<FormController *>(state.data()))
            f->setInteractive(interactive);
    }
    Q_EMIT interactiveChanged();
}

void BlockListModel::setFailure(const QVariantMap &failure)
{
    // An equal map is ignored, so a second failure of the same block with the same text is applied
    // only if something else in the map differs, such as its count.
    if (failure == m_failure)
        return;
    m_failure = failure;
    const QString blockId = failure.value(QStringLiteral("blockId")).toString();
    const QString text = failure.value(QStringLiteral("text")).toString();
    if (!blockId.isEmpty()) {
        for (const auto &state : std::as_const(m_states)) {
            if (auto *a = qobject_cast<ActionsController *>(state.data()); a && a->blockId() == blockId)
                a->fail(text);
            else if (auto *f = qobject_cast<FormController *>(state.data()); f && f->blockId() == blockId)
                f->fail(text);
        }
    }
    Q_EMIT failureChanged();
}

void BlockListModel::rebuild()
{
    QJsonArray array;
    if (m_blocks.canConvert<QJsonArray>() && m_blocks.typeId() == QMetaType::QJsonArray)
        array = m_blocks.value<QJsonArray>();
    else if (m_blocks.typeId() == QMetaType::QJsonValue)
        array = m_blocks.toJsonValue().toArray();
    else
        array = QJsonArray::fromVariantList(m_blocks.toList());
    // The user id affects the prepared items but not the state key directly, so a state survives a
    // change of user if its item keeps the same key.
    m_items = BlockRules::prepare(array, m_currentUserId);
    // State of blocks no longer drawn goes; the views let go of it when they
    // are rebuilt for the new items.
    QSet<QString> keys;
    for (const QVariant &item : std::as_const(m_items))
        keys.insert(stateKey(item.toMap()));
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        // Deletion is deferred because views may still be bound to the controller until they have
        // handled itemsChanged.
        if (it.value())
            it.value()->deleteLater();
        it = m_states.erase(it);
    }
    Q_EMIT itemsChanged();
}

QString BlockListModel::stateKey(const QVariantMap &item) const
{
    const QString type = item.value("type").toString();
    QVariantList shape;
    if (type == QLatin1String("form")) {
        // A form counts with its whole field descriptions, buttons only with their action ids: a
        // relabelled button keeps its state, a relabelled field resets the form. For example,
        // buttons yes and no give the shape ["yes","no"].
        shape = item.value("fields").toList();
    } else {
        for (const QVariant &button : item.value("elements").toList())
            shape << button.toMap().value("actionId");
    }
    const QChar separator(0x1f);
    return m_messageId + separator + QString::number(item.value("index").toInt()) + separator + type + separator
        + item.value("blockId").toString() + separator
        + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(shape)).toJson(QJsonDocument::Compact));
}

QVariantMap BlockListModel::itemAt(int index) const
{
    // An index out of range gives an empty map, whose empty type makes actions() and form() return
    // null.
    return index >= 0 && index < m_items.size() ? m_items.at(index).toMap() : QVariantMap();
}

ActionsController *BlockListModel::actions(int index)
{
    const QVariantMap item = itemAt(index);
    if (item.value("type").toString() != QLatin1String("actions"))
        return nullptr;
    const QString key = stateKey(item);
    if (auto *existing = qobject_cast<ActionsController *>(m_states.value(key).data()))
        return existing;
    // The list is the parent, which also keeps the QML engine from taking ownership of an object
    // returned to a script.
    auto *controller = new ActionsController(item.value("blockId").toString(), this);
    controller->setInteractive(m_interactive);
    connect(controller, &ActionsController::triggered, this, &BlockListModel::interaction);
    m_states.insert(key, controller);
    return controller;
}

FormController *BlockListModel::form(int index)
{
    const QVariantMap item = itemAt(index);
    if (item.value("type").toString() != QLatin1String("form"))
        return nullptr;
    const QString key = stateKey(item);
    if (auto *existing = qobject_cast<FormController *>(m_states.value(key).data()))
        return existing;
    auto *controller = new FormController(item.value("blockId").toString(), item.value("fields").toList(), this);
    // A new controller starts non-interactive, and setInteractive reaches only states that already
    // exist, so the current flag is handed over here.
    controller->setInteractive(m_interactive);
    connect(controller, &FormController::triggered, this, &BlockListModel::interaction);
    m_states.insert(key, controller);
    return controller;
}
