/*
 * Runs the message composer: drafts, attachments, sending and snippets, all filed under a key made
 * from channel and thread. The editor's text belongs to m_restoredKey, the key it was loaded for,
 * and edits mark it dirty until flushDraft() saves it. send() takes a snapshot and starts
 * sendTask(), which uploads files, hands the message to the owner through sendRequested and clears
 * the composer only if the owner took it. Tasks keep their own key, since another channel may be
 * shown by the time they finish.
 */
#include "ComposerController.h"

#include "Guarded.h"

#include "ApiCatalogue.h"
#include "ApiError.h"
#include "AppContext.h"
#include "LocalStorage.h"
#include "ElventError.h"
#include "RichTextController.h"
#include "TextCatalogue.h"
#include "stores/ChatStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <vector>

using namespace Qt::Literals::StringLiterals;

ComposerController::ComposerController(QObject *parent) : QObject(parent)
{
    m_nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_draftTimer.setSingleShot(true);
    m_draftTimer.setInterval(DraftDelayMs);
    connect(&m_draftTimer, &QTimer::timeout, this, &ComposerController::flushDraft);
    connect(&m_attachments, &PendingAttachments::countChanged, this, &ComposerController::refreshSendState);
    // Nothing typed may be lost: save at once when the window loses the
    // focus or the application quits, inside the 500 ms delay.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
            if (!w)
                flushDraft();
        });
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s != Qt::ApplicationActive)
                flushDraft();
        });
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &ComposerController::flushDraft);
}

ComposerController::~ComposerController()
{
    // Saves an edit still waiting for the timer while the members it needs exist.
    flushDraft();
}

void ComposerController::setChannelId(const QString &id)
{
    if (m_channelId == id)
        return;
    // Must come before restoreDraft(), which replaces the editor's text and clears m_dirty: the
    // last edits of the old channel would be lost.
    flushDraft();
    m_channelId = id;
    Q_EMIT channelIdChanged();
    restoreDraft();
    refreshSendState();
}

void ComposerController::setParentId(const QString &id)
{
    if (m_parentId == id)
        return;
    // A thread has a draft of its own, so changing it takes the same steps as changing the
    // channel, down to the same signal.
    flushDraft();
    m_parentId = id;
    Q_EMIT channelIdChanged();
    restoreDraft();
    refreshSendState();
}

void ComposerController::setEditor(RichTextController *editor)
{
    if (m_editor == editor)
        return;
    // Without this the former editor would go on reporting its edits here.
    if (m_editor)
        disconnect(m_editor, nullptr, this, nullptr);
    m_editor = editor;
    if (m_editor) {
        connect(m_editor, &RichTextController::contentChanged, this, &ComposerController::onContentChanged);
        connect(m_editor, &RichTextController::userEdited, this, &ComposerController::typing);
        // The text item may hand over its document after the editor was given.
        connect(m_editor, &RichTextController::textItemChanged, this, [this] {
            // The key has not changed, so restoreDraft() would return early; forgetting it makes
            // the draft load into the new document.
            m_restoredKey.clear();
            restoreDraft();
        });
    }
    // A new editor holds none of the draft yet, so the same key has to be loaded again.
    m_restoredKey.clear();
    restoreDraft();
    refreshCommands();
    refreshSendState();
    Q_EMIT editorChanged();
}

void ComposerController::setOwnerBusy(bool busy)
{
    if (m_ownerBusy == busy)
        return;
    m_ownerBusy = busy;
    Q_EMIT sendingChanged();
    refreshSendState();
}

// Attachments are enough on their own. Text counts only if something remains besides commands,
// which m_writesText tells.
bool ComposerController::canSend() const
{
    if (m_sending || m_ownerBusy)
        return false;
    return m_attachments.count() > 0 || (m_editor && !m_editor->isEmpty() && m_writesText);
}

void ComposerController::refreshCommands()
{
    const QStringList commands = m_editor ? m_editor->commands() : QStringList();
    // Without an editor the list is empty, and the || stops before m_editor is used.
    m_writesText = commands.isEmpty() || !m_editor->toText().trimmed().isEmpty();
    QString notice;
    if (!commands.isEmpty()) {
        QStringList named;
        for (const QString &label : commands)
            named << u'/' + label;
        // A command used twice is named once: a, b, a gives "/a, /b".
        named.removeDuplicates();
        notice = TextCatalogue::text(u"common.composer.commandNotSent"_s, {{u"commands"_s, named.join(u", "_s)}});
    }
    if (notice != m_commandNotice) {
        m_commandNotice = notice;
        Q_EMIT commandNoticeChanged();
    }
}

QString ComposerController::draftKey() const
{
    // An empty key means that no channel is set; send() refuses it and clearDraft() removes
    // nothing for it.
    return m_channelId.isEmpty() ? QString() : ChatStore::draftKey(m_channelId, m_parentId);
}

void ComposerController::refreshSendState()
{
    // Sending is tracked by key: a message still uploading in one channel does not block the
    // composer in another, and coming back to the first shows it busy again.
    const bool sending = m_sendingKeys.contains(draftKey());
    if (sending != m_sending) {
        m_sending = sending;
        Q_EMIT sendingChanged();
    }
    // canSend() is computed from several sources, so the last announced answer is kept to send the
    // signal only on a real change.
    if (canSend() != m_lastCanSend) {
        m_lastCanSend = canSend();
        Q_EMIT canSendChanged();
    }
}

void ComposerController::setFailedUploads(const QStringList &names)
{
    if (names == m_failedUploads)
        return;
    m_failedUploads = names;
    Q_EMIT failedUploadsChanged();
}

void ComposerController::onContentChanged()
{
    refreshCommands();
    refreshSendState();
    // Text put in by the composer itself is no edit, and neither is a signal from an editor other
    // than the current one. Commands and send state are refreshed above in both cases, since the
    // text did change.
    if (m_restoring || sender() != m_editor)
        return;
    setFailedUploads({});
    m_dirty = true;
    // Counted from the first change not saved: steady typing never holds the
    // save back more than the delay.
    if (!m_draftTimer.isActive())
        m_draftTimer.start();
}

// ---- drafts -----------------------------------------------------------------

void ComposerController::restoreDraft()
{
    // Returns without noting the key, so a later call, such as the one on textItemChanged, can
    // still load the draft.
    if (!m_editor || !m_editor->textDocument() || m_channelId.isEmpty())
        return;
    const QString key = draftKey();
    if (key == m_restoredKey)
        return;
    // From here on, saves go to this key, and the attachments shown are the ones filed under it.
    m_restoredKey = key;
    m_attachments.showKey(key);
    setFailedUploads({});
    // The store keeps the drafts, in local storage under the signed-in
    // account's keys: another account's never show here. Without a store
    // (a composer on its own) the draft lives in local storage by its key.
    QString text;
    if (AppContext *context = AppContext::current(); context && context->chat)
        text = context->chat->drafts().value(key);
    else if (LocalStorage *storage = LocalStorage::shared())
        text = storage->get(key).value_or(QString());
    // Keeps onContentChanged() from taking the loaded text for typing, which would mark it dirty
    // and start a save.
    m_restoring = true;
    m_editor->setText(text);
    m_restoring = false;
    m_dirty = false;
}

void ComposerController::flushDraft()
{
    m_draftTimer.stop();
    if (!m_dirty)
        return;
    // Cleared before the save, because saveDraft() sets it again when the text could not be kept.
    m_dirty = false;
    saveDraft();
}

void ComposerController::saveDraft()
{
    // Not draftKey(): between a channel change and restoreDraft() that already names the new
    // channel, while the editor still holds the old text.
    const QString key = m_restoredKey;
    if (key.isEmpty() || !m_editor)
        return;
    const QString text = m_editor->toText();
    // A blank text removes the stored draft instead of saving it; otherwise the old draft would
    // come back at the next restore.
    if (text.trimmed().isEmpty()) {
        AppContext *context = AppContext::current();
        if (ChatStore *chat = context ? context->chat : nullptr)
            chat->removeDraft(key);
        else if (LocalStorage *storage = LocalStorage::shared())
            storage->remove(key);
        return;
    }
    const bool kept = keepDraft(key, text);
    // Not kept: tried again at the next save (leaving, focus loss, quit).
    if (!kept)
        m_dirty = true;
    setStorageNotice(kept ? QString() : TextCatalogue::text(u"common.notStored"_s));
}

// The store keeps drafts (on disk under the account's key); local storage
// directly only where there is no store.
bool ComposerController::keepDraft(const QString &key, const QString &text)
{
    AppContext *context = AppContext::current();
    if (ChatStore *chat = context ? context->chat : nullptr)
        return chat->setDraft(key, text);
    LocalStorage *storage = LocalStorage::shared();
    // With no storage at all the draft counts as kept and no notice shows. With one, the write
    // must succeed and the storage must be on disk.
    return !storage || (storage->set(key, text) && storage->isOnDisk());
}

QString ComposerController::keptDraft(const QString &key)
{
    AppContext *context = AppContext::current();
    if (ChatStore *chat = context ? context->chat : nullptr)
        return chat->drafts().value(key);
    LocalStorage *storage = LocalStorage::shared();
    return storage ? storage->get(key).value_or(QString()) : QString();
}

void ComposerController::setStorageNotice(const QString &notice)
{
    if (notice == m_storageNotice)
        return;
    m_storageNotice = notice;
    Q_EMIT storageNoticeChanged();
}

void ComposerController::keepUnsent(const QString &notice)
{
    // Read by sendTask() as soon as the sendRequested signal returns, so the owner has to call
    // this from within its handler.
    m_sendNotTaken = true;
    setStorageNotice(notice);
}

void ComposerController::takeBack(const QString &text, const QString &channelId)
{
    if (text.trimmed().isEmpty() || channelId.isEmpty())
        return;
    // The thread applies only to the channel shown; text for another channel goes to that
    // channel's main draft.
    const QString key = ChatStore::draftKey(channelId, channelId == m_channelId ? m_parentId : QString());
    if (m_editor && key == m_restoredKey) {
        const QString typed = m_editor->toText();
        m_restoring = true;
        // The returned text goes above what was typed since: "first" taken back over "second"
        // gives the two on separate lines, in that order.
        m_editor->setText(typed.trimmed().isEmpty() ? text : text + u'\n' + typed);
        m_restoring = false;
        // The m_restoring guard kept this change from being marked, so it is marked by hand for
        // flushDraft() to save.
        m_dirty = true;
        flushDraft();
        refreshSendState();
        return;
    }
    // This draft is not in the editor, so it is joined with the stored text directly and the
    // editor stays untouched.
    const QString stored = keptDraft(key);
    if (!keepDraft(key, stored.trimmed().isEmpty() ? text : text + u'\n' + stored))
        setStorageNotice(TextCatalogue::text(u"common.notStored"_s));
}

void ComposerController::clearDraft(const QString &key)
{
    // A save still waiting would write the text back after its removal. For another key, the timer
    // and flag belong to a different draft and are left alone.
    if (key == m_restoredKey) {
        m_draftTimer.stop();
        m_dirty = false;
    }
    if (key.isEmpty())
        return;
    AppContext *context = AppContext::current();
    if (context && context->chat)
        context->chat->removeDraft(key);
    else if (LocalStorage *storage = LocalStorage::shared())
        storage->remove(key);
}

// ---- attachments --------------------------------------------------------------

void ComposerController::addFiles(const QList<QUrl> &files)
{
    m_attachments.addFiles(files, m_nowMs());
}

void ComposerController::addDocument(const QString &id, const QString &name, const QString &contentType, qint64 size)
{
    if (!id.isEmpty())
        m_attachments.addDocument(id, name, contentType, size);
}

// ---- sending ----------------------------------------------------------------

void ComposerController::send()
{
    if (m_sending || m_ownerBusy || !m_editor)
        return;
    const QString key = draftKey();
    // The last test refuses to send while the editor still holds the text of another key.
    if (key.isEmpty() || m_sendingKeys.contains(key) || key != m_restoredKey)
        return;
    const QString text = m_editor->toText();
    if (text.trimmed().isEmpty() && m_attachments.count() == 0)
        return;
    // The draft holds the text until the message is handed over: leaving
    // the channel meanwhile, or quitting, keeps it.
    flushDraft();
    setFailedUploads({});
    // Entered before the task starts, so a second send() for the same key returns early until
    // sendTask() removes it on one of its ways out.
    m_sendingKeys.insert(key);
    refreshSendState();
    // The text and attachments are fixed here; files added during the upload are not part of this
    // message.
    Send running{key, m_channelId, text, m_attachments.items(key)};
    sendTask(std::move(running));
}

QCoro::Task<> ComposerController::sendTask(Send send)
{
    QStringList existing;
    QList<PendingAttachments::Item> uploads;
    QStringList taken;
    // `taken` notes the id of each item in this message, so that the end of the task removes these
    // and leaves files added meanwhile.
    for (const auto &item : send.items) {
        taken.append(item.id);
        if (item.type == u"existing")
            existing.append(item.attachableId);
        else
            uploads.append(item);
    }
    QStringList uploaded;
    QStringList failed;
    QStringList failedIds;
    QVariantList kept;
    auto keep = [&kept](const PendingAttachments::Item &item) {
        kept.append(QVariantMap{{u"path"_s, item.file.toLocalFile()},
                                {u"name"_s, item.name},
                                {u"contentType"_s, item.contentType}});
    };
    AppContext *context = AppContext::current();
    if (m_keepsUnsentFiles && context && context->offline()) {
        // No server to take them now: the owner keeps them for later.
        for (const auto &item : uploads)
            keep(item);
        // Emptied so that the upload step is skipped; the files travel in `kept`, by local path,
        // with the message.
        uploads.clear();
    }
    if (!uploads.isEmpty()) {
        ApiCatalogue *api = context ? context->catalogue() : nullptr;
        struct Upload {
            QString id;
            bool unreachable = false;
        };
        // Every upload starts at once; results are read in order.
        std::vector<QCoro::Task<Upload>> running;
        for (const auto &item : uploads) {
            m_attachments.setUploading(send.key, item.id, true);
            // The lambda captures nothing and takes its values as parameters, which the coroutine
            // copies into its frame. The closure is a temporary that is gone after this statement,
            // so captures would dangle once the upload suspends.
            running.push_back([](ApiCatalogue *api, PendingAttachments::Item item) -> QCoro::Task<Upload> {
                // Without a catalogue the result has no id and is not `unreachable`, so the file
                // ends among the failed ones.
                if (!api)
                    co_return Upload{};
                QFile file(item.file.toLocalFile());
                if (!file.open(QIODevice::ReadOnly)) {
                    qWarning() << "[ChannelPage] cannot read" << item.name;
                    co_return Upload{};
                }
                const QByteArray data = file.readAll();
                Upload result;
                try {
                    auto uploading = api->channels.uploadFile(item.name, data, item.contentType);
                    const UploadResult up = co_await std::move(uploading);
                    result.id = up.id;
                } catch (const NetworkError &e) {
                    qWarning() << "[ChannelPage] upload failed:" << item.name << e.what();
                    result.unreachable = true;
                } catch (const ApiError &e) {
                    qWarning() << "[ChannelPage] upload failed:" << item.name << e.what();
                    // These gateway answers are treated like a lost connection: on a 503 the file
                    // can be kept for later, while a 413 makes it a failed one.
                    result.unreachable = e.status() == 502 || e.status() == 503 || e.status() == 504;
                } catch (const std::exception &e) {
                    qWarning() << "[ChannelPage] upload failed:" << item.name << e.what();
                }
                co_return result;
            }(api, item));
        }
        // The index ties each result to its file, as both lists were filled in the same order. Ids
        // therefore follow the order of the attachments, whichever upload ends first.
        for (std::size_t i = 0; i < running.size(); ++i) {
            const Upload up = co_await guarded(this, std::move(running[i]));
            if (!up.id.isEmpty()) {
                uploaded.append(up.id);
            } else if (up.unreachable && m_keepsUnsentFiles) {
                // Kept only if the owner holds unsent files; otherwise an unreachable server
                // counts as a failure like the others.
                keep(uploads[int(i)]);
            } else {
                failed.append(uploads[int(i)].name);
                failedIds.append(uploads[int(i)].id);
            }
        }
    }
    const QStringList ids = existing + uploaded;
    // Asked after the uploads, because the person may have moved to another channel while they
    // ran.
    const bool shown = send.key == draftKey();
    // Two files that both fail, without text, stop here; with text, or with one of them uploaded,
    // the message goes out without the failed ones.
    if (send.text.trimmed().isEmpty() && ids.isEmpty() && kept.isEmpty()) {
        // Only files, and none went up: nothing is posted; the files stay,
        // marked, so that the person can try again or take them out.
        for (const QString &id : failedIds)
            m_attachments.setFailed(send.key, id);
        m_sendingKeys.remove(send.key);
        refreshSendState();
        if (shown)
            setFailedUploads(failed);
        co_return;
    }
    // Cleared first, so that only a keepUnsent() call made during this signal counts.
    m_sendNotTaken = false;
    Q_EMIT sendRequested(send.text, ids, send.channelId, kept);
    if (m_sendNotTaken) {
        // The owner could not keep it: nothing leaves the composer.
        m_sendNotTaken = false;
        // Releasing the key lets the person send again; text, attachments and draft are all still
        // in place.
        m_sendingKeys.remove(send.key);
        refreshSendState();
        co_return;
    }
    setStorageNotice({});
    // The editor is cleared only while it holds this message's text; after a switch it would be
    // another channel's draft that vanished.
    if (shown && m_editor && send.key == m_restoredKey) {
        m_restoring = true;
        m_editor->clear();
        m_restoring = false;
    }
    m_attachments.removeIds(send.key, taken);
    m_sendingKeys.remove(send.key);
    refreshSendState();
    // Comes only after the owner took the message: until then the draft is the copy that survives
    // a quit.
    clearDraft(send.key);
    if (shown)
        setFailedUploads(failed);
}

// ---- snippets ---------------------------------------------------------------

void ComposerController::createSnippet(const QString &name, const QString &content)
{
    // One snippet at a time: m_snippetBusy and m_snippetError describe a single request.
    if (m_snippetBusy || content.trimmed().isEmpty())
        return;
    m_snippetBusy = true;
    m_snippetError.clear();
    Q_EMIT snippetChanged();
    // The key is taken now, before the request, so the snippet stays with the channel and thread
    // it was written in.
    snippetTask(draftKey(), name.trimmed(), content);
}

void ComposerController::clearSnippetError()
{
    if (m_snippetError.isEmpty())
        return;
    m_snippetError.clear();
    Q_EMIT snippetChanged();
}

// The snippet joins the attachments of the key it was made for, even when
// another channel is shown by the time it is created.
QCoro::Task<> ComposerController::snippetTask(QString key, QString name, QString content)
{
    AppContext *context = AppContext::current();
    ApiCatalogue *api = context ? context->catalogue() : nullptr;
    QString error;
    Document doc;
    if (!api) {
        error = QStringLiteral("An error occurred");
    } else {
        try {
            auto creating = api->channels.createSnippet(name, content);
            doc = co_await guarded(this, std::move(creating));
        } catch (const ElventError &e) {
            // The server's own words are shown when there are some. The fallback matters beyond
            // display: an empty `error` means success below, so a failure must leave text in it.
            error = e.message().isEmpty() ? QStringLiteral("An error occurred") : e.message();
        } catch (const std::exception &) {
            error = QStringLiteral("An error occurred");
        }
    }
    // Busy and error are both settled before snippetChanged, so a listener sees the finished
    // state; snippetCreated follows once the document is attached.
    m_snippetBusy = false;
    m_snippetError = error;
    if (error.isEmpty())
        m_attachments.addDocument(doc.id, doc.name, doc.contentType, doc.size, key);
    Q_EMIT snippetChanged();
    if (error.isEmpty())
        Q_EMIT snippetCreated();
}
