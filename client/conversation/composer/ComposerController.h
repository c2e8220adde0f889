#pragma once

#include "PendingAttachments.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "RichTextController.h"

// The composer's work around its editor: pending attachments, the send
// (uploads all at once, then the owner's send), drafts saved at most 500 ms
// after the first change not saved yet (also while typing goes on) and at
// once on leaving, focus loss and quit, snippets. A draft or a send the disk
// refuses to keep is reported (`storageNotice`) and its text stays.
//
// A send belongs to the draft key (channel and thread) it started in: its
// uploads, the owner's send, the removal of what it sent and the clearing of
// the draft all go to that key, whatever channel is shown when it ends.
// Attachments belong to their key too; those added while a send runs stay.
class ComposerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString channelId READ channelId WRITE setChannelId NOTIFY channelIdChanged)
    Q_PROPERTY(QString parentId READ parentId WRITE setParentId NOTIFY channelIdChanged)
    Q_PROPERTY(RichTextController *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(PendingAttachments *attachments READ attachments CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The owner's own send is running (its optional `sending`).
    Q_PROPERTY(bool ownerBusy READ ownerBusy WRITE setOwnerBusy NOTIFY sendingChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
    // The server runs no slash command: while the editor holds command
    // chips, why they will not go ("" otherwise).
    Q_PROPERTY(QString commandNotice READ commandNotice NOTIFY commandNoticeChanged)
    // Names of the files whose upload failed in the last send.
    Q_PROPERTY(QStringList failedUploads READ failedUploads NOTIFY failedUploadsChanged)
    // The owner keeps files the server could not take (out of reach) by
    // their local paths and sends them later: such files go with the send
    // as `files` instead of failing.
    Q_PROPERTY(bool keepsUnsentFiles READ keepsUnsentFiles WRITE setKeepsUnsentFiles NOTIFY keepsUnsentFilesChanged)
    Q_PROPERTY(bool snippetBusy READ snippetBusy NOTIFY snippetChanged)
    Q_PROPERTY(QString snippetError READ snippetError NOTIFY snippetChanged)
    // Said at once when the disk refused the draft or the message; empty
    // once a later one is kept.
    Q_PROPERTY(QString storageNotice READ storageNotice NOTIFY storageNoticeChanged)

public:
    static constexpr int DraftDelayMs = 500;

    explicit ComposerController(QObject *parent = nullptr);
    ~ComposerController() override;

    QString channelId() const { return m_channelId; }
    void setChannelId(const QString &id);
    QString parentId() const { return m_parentId; }
    void setParentId(const QString &id);
    RichTextController *editor() const { return m_editor; }
    void setEditor(RichTextController *editor);
    PendingAttachments *attachments() { return &m_attachments; }
    bool sending() const { return m_sending; }
    bool ownerBusy() const { return m_ownerBusy; }
    void setOwnerBusy(bool busy);
    bool canSend() const;
    QString commandNotice() const { return m_commandNotice; }
    QStringList failedUploads() const { return m_failedUploads; }
    bool keepsUnsentFiles() const { return m_keepsUnsentFiles; }
    void setKeepsUnsentFiles(bool keeps)
    {
        if (keeps == m_keepsUnsentFiles)
            return;
        m_keepsUnsentFiles = keeps;
        Q_EMIT keepsUnsentFilesChanged();
    }
    bool snippetBusy() const { return m_snippetBusy; }
    QString snippetError() const { return m_snippetError; }
    QString storageNotice() const { return m_storageNotice; }
    QString draftKey() const;

    Q_INVOKABLE void addFiles(const QList<QUrl> &files);
    Q_INVOKABLE void addDocument(const QString &id, const QString &name, const QString &contentType, qint64 size = -1);
    // Nothing while a send runs, or with a blank text and no attachment.
    Q_INVOKABLE void send();
    Q_INVOKABLE void createSnippet(const QString &name, const QString &content);
    Q_INVOKABLE void clearSnippetError();
    // Saves a pending draft change now.
    Q_INVOKABLE void flushDraft();
    // Called by the owner from its `sendRequested` handler when it did not
    // take the message: the text and attachments stay, `notice` is shown.
    Q_INVOKABLE void keepUnsent(const QString &notice);
    // A message the owner took but could not deliver (refused, no answer):
    // its text comes back into the draft of `channelId`, before what was
    // typed since.
    Q_INVOKABLE void takeBack(const QString &text, const QString &channelId);

    void setNowMs(std::function<qint64()> now) { m_nowMs = std::move(now); }

Q_SIGNALS:
    void channelIdChanged();
    void editorChanged();
    void sendingChanged();
    void canSendChanged();
    void commandNoticeChanged();
    void failedUploadsChanged();
    void keepsUnsentFilesChanged();
    void snippetChanged();
    void snippetCreated();
    void storageNoticeChanged();
    // The owner makes the message in `channelId` (the channel the send
    // started in); ids are empty when nothing is attached. `files`: local
    // files the server could not be reached for ({path, name, contentType}),
    // only when the owner keeps them.
    void sendRequested(const QString &text, const QStringList &attachmentIds, const QString &channelId,
                       const QVariantList &files);
    // A change the person made (the owner sends typing notices).
    void typing();

private:
    struct Send
    {
        QString key;
        QString channelId;
        QString text;
        QList<PendingAttachments::Item> items;
    };

    void restoreDraft();
    void saveDraft();
    // A draft kept where this composer keeps drafts; false when it reached no disk.
    static bool keepDraft(const QString &key, const QString &text);
    static QString keptDraft(const QString &key);
    void clearDraft(const QString &key);
    void onContentChanged();
    void refreshSendState();
    void refreshCommands();
    void setFailedUploads(const QStringList &names);
    void setStorageNotice(const QString &notice);
    QCoro::Task<> sendTask(Send send);
    QCoro::Task<> snippetTask(QString key, QString name, QString content);

    QString m_channelId;
    QString m_parentId;
    QString m_restoredKey;
    QPointer<RichTextController> m_editor;
    PendingAttachments m_attachments;
    QSet<QString> m_sendingKeys; // draft keys whose send runs
    bool m_sending = false;      // a send runs for the key shown
    bool m_ownerBusy = false;
    bool m_restoring = false;
    bool m_dirty = false;
    bool m_lastCanSend = false;
    // False when the editor's content writes out as nothing but chips of
    // slash commands (only checked while it holds some).
    bool m_writesText = true;
    QString m_commandNotice;
    QStringList m_failedUploads;
    bool m_keepsUnsentFiles = false;
    bool m_snippetBusy = false;
    QString m_snippetError;
    QString m_storageNotice;
    bool m_sendNotTaken = false;
    QTimer m_draftTimer;
    std::function<qint64()> m_nowMs;
};
