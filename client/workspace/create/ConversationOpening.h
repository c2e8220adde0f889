#pragma once

#include "records/Channel.h"

#include <QCoroTask>
#include <QString>
#include <exception>

class ApiCatalogue;
class ChatStore;
class ShellState;

// What the quick switcher and the creation dialogs share: the services they
// call, and how a conversation they made is opened.
namespace ConversationOpening {

// Null while signed out.
ApiCatalogue *catalogue();
// The frame's store, else the application's.
ChatStore *chatStore(ShellState *shell);
// Held by the store (added when new), then shown.
void open(ShellState *shell, ChatStore *chat, const Channel &channel);
// Awaits a creation and opens what it made, also when the dialog that asked
// for it has gone meanwhile; throws what the creation threw.
QCoro::Task<> created(ShellState *shell, QCoro::Task<Channel> creating);
// The failure's own message, else `fallback`.
QString failureText(const std::exception &error, const QString &fallback);

} // namespace ConversationOpening
