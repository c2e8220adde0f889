#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <memory>

class AppContext;
class PresenceActions;
class PresenceStore;

// The status menu's state: the user's own presence and custom status, and
// the custom-status editor. Presence actions go out on the user stream.
class StatusController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool away READ away NOTIFY presenceChanged)
    Q_PROPERTY(QString customEmoji READ customEmoji NOTIFY presenceChanged)
    Q_PROPERTY(QString customText READ customText NOTIFY presenceChanged)
    Q_PROPERTY(bool hasCustomStatus READ hasCustomStatus NOTIFY presenceChanged)
    Q_PROPERTY(QStringList emojis READ emojis CONSTANT)
    Q_PROPERTY(int textLimit READ textLimit CONSTANT)
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY editorChanged)
    Q_PROPERTY(QString editorEmoji READ editorEmoji NOTIFY editorChanged)
    Q_PROPERTY(QString editorText READ editorText WRITE setEditorText NOTIFY editorChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY editorChanged)
    // Why the last change did not leave (the link is down); empty otherwise.
    Q_PROPERTY(QString refusal READ refusal NOTIFY refusalChanged)
public:
    explicit StatusController(QObject *parent = nullptr);
    ~StatusController() override;

    // Tests: a store and no stream.
    void setPresence(PresenceStore *presence);

    bool away() const;
    QString customEmoji() const;
    QString customText() const;
    bool hasCustomStatus() const;
    QStringList emojis() const;
    int textLimit() const;
    bool editorOpen() const { return m_editorOpen; }
    const QString &editorEmoji() const { return m_emoji; }
    const QString &editorText() const { return m_text; }
    void setEditorText(const QString &text);
    bool canSave() const;
    const QString &refusal() const { return m_refusal; }

    // The editor starts from the current custom status.
    Q_INVOKABLE void openEditor();
    Q_INVOKABLE void closeEditor();
    // Selects the emoji, or unselects it when it was selected.
    Q_INVOKABLE void pickEmoji(const QString &emoji);
    // Each change is false when it did not leave: nothing to save, or the
    // link is down (then `refusal` says so and nothing changes here).
    Q_INVOKABLE bool save();
    Q_INVOKABLE bool clear();
    Q_INVOKABLE bool setAway();
    Q_INVOKABLE bool setAvailable();

Q_SIGNALS:
    void presenceChanged();
    void editorChanged();
    void refusalChanged();

private:
    PresenceActions *actions();
    bool sent(bool ok);

    QPointer<PresenceStore> m_presence;
    std::unique_ptr<PresenceActions> m_actions;
    bool m_editorOpen = false;
    QString m_emoji;
    QString m_text;
    QString m_refusal;
    QMetaObject::Connection m_statusLink;
    QMetaObject::Connection m_customLink;
};
