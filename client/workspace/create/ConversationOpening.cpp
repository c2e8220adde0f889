/*
 * Finds the services behind the creation dialogs and takes a new conversation from its creation to
 * the screen. created awaits the channel, then open puts it in the store and navigates to it.
 */
#include "ConversationOpening.h"

#include "AppContext.h"
#include "ElventError.h"
#include "ShellState.h"
#include "stores/ChatStore.h"

#include <QPointer>

namespace ConversationOpening {

ApiCatalogue *catalogue()
{
    AppContext *context = AppContext::current();
    return context ? context->catalogue() : nullptr;
}

ChatStore *chatStore(ShellState *shell)
{
    if (shell)
        if (auto *chat = qobject_cast<ChatStore *>(shell->chatStoreObject()))
            return chat;
    AppContext *context = AppContext::current();
    return context ? context->chat : nullptr;
}

void open(ShellState *shell, ChatStore *chat, const Channel &channel)
{
    if (channel.id.isEmpty())
        return;
    // Added before navigating, so the store already holds the channel when its route opens.
    if (chat && !chat->channel(channel.id))
        chat->addChannel(channel);
    if (shell)
        shell->router()->navigate(QStringLiteral("/channels/") + channel.id);
}

QCoro::Task<> created(ShellState *shell, QCoro::Task<Channel> creating)
{
    // The frame or the store may be destroyed during the wait. Their pointers then read null, and
    // open skips that step.
    QPointer<ShellState> frame(shell);
    QPointer<ChatStore> chat(chatStore(shell));
    const Channel channel = co_await std::move(creating);
    open(frame, chat, channel);
}

QString failureText(const std::exception &error, const QString &fallback)
{
    if (const auto *own = dynamic_cast<const ElventError *>(&error))
        return own->message().isEmpty() ? fallback : own->message();
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? fallback : text;
}

} // namespace ConversationOpening
