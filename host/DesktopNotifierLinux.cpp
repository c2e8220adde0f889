#include "DesktopNotifierLinux.h"

#include "Guarded.h"

#include "NotificationText.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDebug>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QVariantMap>
#include <algorithm>
#include <memory>

namespace {
const QString NotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString NotifyInterface = QStringLiteral("org.freedesktop.Notifications");
// Action keys: "default" is the click on the notification itself.
const QString DefaultAction = QStringLiteral("default");
const QString ReadAction = QStringLiteral("read");
// Wire name of the launcher-entry protocol that docks and panels listen to.
const QString LauncherEntryInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

// Sends `message` and waits for its answer without blocking the event loop.
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage message)
{
    // The timeout bounds the wait: after 3000 ms without an answer the reply is an error message,
    // so callers check its type before using it.
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(
        bus.asyncCall(message, DesktopNotifierLinux::CallTimeoutMs));
    // A call that already has its reply needs no wait.
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return watcher->reply();
}
} // namespace

DesktopNotifierLinux::DesktopNotifierLinux(QDBusConnection bus, Identity identity)
    : m_bus(std::move(bus)), m_identity(std::move(identity))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(NotifyService, NotifyPath, NotifyInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(NotifyService, NotifyPath, NotifyInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

void DesktopNotifierLinux::onActionInvoked(uint id, const QString &actionKey)
{
    // Every client of the service hears every action: only ours count.
    const auto it = std::find_if(m_shown.cbegin(), m_shown.cend(), [id](const Shown &s) { return s.id == id; });
    if (it == m_shown.cend())
        return;
    const Shown shown = *it;
    if (actionKey == DefaultAction)
        activated(shown.about, QStringLiteral("open"));
    else if (actionKey == ReadAction && shown.markRead)
        activated(shown.about, QStringLiteral("read"));
}

void DesktopNotifierLinux::onClosed(uint id, uint)
{
    m_shown.removeIf([id](const Shown &s) { return s.id == id; });
}

QString DesktopNotifierLinux::appUri() const
{
    return QStringLiteral("application://%1.desktop").arg(m_identity.desktopId);
}

QString DesktopNotifierLinux::badgePath() const
{
    // Any path of ours will do; listeners match on the interface.
    QString id = m_identity.desktopId;
    // A D-Bus path element may not contain dots or hyphens, so the id org.example.App gives
    // /org_example_App/LauncherEntry.
    for (QChar &c : id)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return QStringLiteral("/%1/LauncherEntry").arg(id);
}

QCoro::Task<bool> DesktopNotifierLinux::permissionGranted()
{
    if (!m_bus.isConnected())
        co_return false;
    const QDBusMessage reply = co_await callAsync(
        m_bus, QDBusMessage::createMethodCall(NotifyService, NotifyPath, NotifyInterface,
                                              QStringLiteral("GetServerInformation")));
    // Any normal reply counts and its contents are not read; an error or a timeout gives false.
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<QString> DesktopNotifierLinux::requestPermission()
{
    const bool granted = co_await permissionGranted();
    co_return granted ? QStringLiteral("granted") : QStringLiteral("default");
}

QString DesktopNotifierLinux::cut(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // The last boundary between user-perceived characters at or before `length`.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // With length 3 and a text of two emoji of two UTF-16 units each, position 3 lies inside the
    // second emoji, so the cut moves back to 2.
    finder.setPosition(int(length));
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

QString DesktopNotifierLinux::summaryText(const QString &title)
{
    QString line = NotificationText::plainLine(title);
    if (line.size() > SummaryLength)
        line = cut(line, SummaryLength - 1).trimmed() + QChar(0x2026);
    return line;
}

QString DesktopNotifierLinux::bodyText(const QString &body, bool markup)
{
    // Cut first: an entity is never split, and the bound is on what is read.
    QString text = cut(NotificationText::withoutDirectionControls(body), BodyLength);
    for (QChar &c : text)
        if (c.category() == QChar::Other_Control && c != u'\n')
            c = u' ';
    return markup ? text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;")) : text;
}

QCoro::Task<void> DesktopNotifierLinux::show(QString title, QString body, QString about, bool offerMarkRead)
{
    if (!m_bus.isConnected())
        co_return;
    // With "body-markup" the service reads the body as markup: other people's
    // text must not become tags (an image it would fetch) or entities.
    const QDBusMessage caps = co_await callAsync(
        m_bus, QDBusMessage::createMethodCall(NotifyService, NotifyPath, NotifyInterface,
                                              QStringLiteral("GetCapabilities")));
    const QStringList capabilities = caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty()
                                         ? caps.arguments().first().toStringList()
                                         : QStringList();
    const bool markup = capabilities.contains(QStringLiteral("body-markup"));
    // Pairs of key and label. The click needs no capability; other actions
    // only where the service shows them.
    QStringList actions;
    if (!about.isEmpty()) {
        actions << DefaultAction << QStringLiteral("Ouvrir");
        if (offerMarkRead && capabilities.contains(QStringLiteral("actions")))
            actions << ReadAction << QStringLiteral("Marquer comme lu");
    }
    title = summaryText(title);
    body = bodyText(body, markup);
    QDBusMessage call = QDBusMessage::createMethodCall(NotifyService, NotifyPath, NotifyInterface,
                                                       QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_identity.desktopId);
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << m_identity.appName << quint32(0) << m_identity.iconName << title << body << actions << hints
         << qint32(-1);
    auto calling = callAsync(m_bus, call);
    const QDBusMessage reply = co_await guarded(this, std::move(calling));
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qInfo() << "[notifications] not shown:" << reply.errorName();
        co_return;
    }
    if (about.isEmpty() || reply.arguments().isEmpty())
        co_return;
    m_shown.append({reply.arguments().first().toUInt(), about, actions.contains(ReadAction)});
    if (m_shown.size() > Remembered)
        m_shown.removeFirst();
}

QCoro::Task<void> DesktopNotifierLinux::setBadgeCount(std::optional<int> count)
{
    if (!m_bus.isConnected())
        co_return;
    QDBusMessage signal = QDBusMessage::createSignal(badgePath(), LauncherEntryInterface, QStringLiteral("Update"));
    // No count, zero and a negative count all send 0 with count-visible false, which hides the
    // badge; 5 sends 5 and true.
    const bool visible = count && *count > 0;
    QVariantMap props;
    props.insert(QStringLiteral("count"), QVariant::fromValue(qint64(visible ? *count : 0)));
    props.insert(QStringLiteral("count-visible"), visible);
    signal << appUri() << props;
    // A signal has no reply, so there is nothing to await, and a desktop where nobody listens
    // causes no error.
    m_bus.send(signal);
    co_return;
}
