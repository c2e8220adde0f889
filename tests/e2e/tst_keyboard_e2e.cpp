// The frame's keyboard in a real window (xcb on its own Xvfb display,
// software scene graph): F6 and Shift+F6 between the regions, the shortcuts
// of the "Raccourcis clavier" sheet from wherever the focus is, and none of
// them while a dialog holds the keyboard. Any QML warning fails the test.
#include "Appearance.h"
#include "ChannelPageState.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QuickItems.h"
#include "ShellState.h"
#include "QmlWarningGuard.h"
#include "SignedInFrame.h"
#include "LayoutState.h"
#include "Router.h"
#include "SidebarModel.h"
#include "SidebarRules.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QAbstractItemModel>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>

// The channel page's view state (tab, panel, details), found through its controller.
static ChannelPageState *pageStateOf(QObject *controller)
{
    return controller ? controller->property("pageState").value<ChannelPageState *>() : nullptr;
}


// The signed-in frame against a fresh dev instance, in a shown window; the
// first public channel holds enough messages of the person's own to scroll.
struct Frame : SignedInFrame {
    Frame()
    {
        seed = [this]() -> QString {
            for (int i = 0; i < 60; ++i) {
                int status = 0;
                dev.call("POST", QStringLiteral("/__test/messages"),
                         {{"channel_id", channelA}, {"sender_id", me}, {"content", QStringLiteral("Ligne %1").arg(i)}},
                         &status);
                if (status != 201)
                    return QStringLiteral("could not post into the channel (%1)").arg(status);
            }
            return {};
        };
    }
    QString route() { return shell->router()->routeChannelId(); }
    QObject *controller()
    {
        QQuickItem *page = find(QStringLiteral("channel-view"));
        return page ? page->property("controller").value<QObject *>() : nullptr;
    }
    QQuickItem *messageView() { return find(QStringLiteral("message-list-view")); }
    qreal messagesY()
    {
        QQuickItem *view = messageView();
        return view ? view->property("contentY").toReal() : -1;
    }
    // The channel shown, with its rows laid out and the keyboard in its composer.
    bool showChannel(const QString &id)
    {
        shell->layout()->closeDialog();
        shell->layout()->closeMenu();
        if (QObject *c = controller())
            pageStateOf(c)->setDetailsOpen(false);
        if (route() != id)
            shell->router()->navigate(QStringLiteral("/channels/") + id);
        else if (QObject *c = controller())
            pageStateOf(c)->setTab(ChannelPageState::Messages);
        if (!QTest::qWaitFor([&] { return route() == id && controller() && !controller()->property("loading").toBool(); }, 5000))
            return false;
        if (QObject *c = controller())
            pageStateOf(c)->setTab(ChannelPageState::Messages);
        QTest::qWait(150);
        if (QQuickItem *composer = find(QStringLiteral("message-composer")))
            QMetaObject::invokeMethod(composer, "focusEditor");
        return QTest::qWaitFor([&] { return focusIn(QStringLiteral("message-composer")); }, 3000);
    }
    // The channel rows of the sidebar's home section, as it shows them.
    struct Row {
        QString id;
        bool attention = false;
    };
    QList<Row> sidebarRows()
    {
        QList<Row> rows;
        QQuickItem *home = find(QStringLiteral("sidebar-home"));
        auto *model = home ? home->property("model").value<QAbstractItemModel *>() : nullptr;
        if (!model)
            return rows;
        const QHash<int, QByteArray> names = model->roleNames();
        const int kind = names.key("rowKind"), id = names.key("channelId"), attention = names.key("attention");
        for (int r = 0; r < model->rowCount(); ++r) {
            const QModelIndex at = model->index(r, 0);
            if (at.data(kind).toString() == u"channel")
                rows.append({at.data(id).toString(), at.data(attention).toBool()});
        }
        return rows;
    }
    qsizetype rowOf(const QList<Row> &rows, const QString &id)
    {
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows.at(i).id == id)
                return i;
        return -1;
    }
    // Someone else writes in `channelId`: it asks for attention once the
    // realtime link brings the message.
    bool makeUnread(const QString &channelId)
    {
        for (const QJsonValue &v : dev.state().value(QStringLiteral("actors")).toArray()) {
            const QString sender = v.toObject().value(QStringLiteral("id")).toString();
            if (sender == me)
                continue;
            int status = 0;
            dev.call("POST", QStringLiteral("/__test/messages"),
                     {{"channel_id", channelId}, {"sender_id", sender}, {"content", QStringLiteral("Nouveau")}}, &status);
            if (status == 201)
                return QTest::qWaitFor([&] {
                    const QList<Row> rows = sidebarRows();
                    const qsizetype i = rowOf(rows, channelId);
                    return i >= 0 && rows.at(i).attention;
                }, 5000);
        }
        return false;
    }
};

namespace {

// The regions F6 goes through, in order.
const QStringList kRegions{QStringLiteral("nav-rail"), QStringLiteral("channel-sidebar"), QStringLiteral("channel-header"),
                           QStringLiteral("message-list"), QStringLiteral("message-composer")};

struct Key {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};
const Key kShortcuts[] = {
    {"F6", Qt::Key_F6, Qt::NoModifier},
    {"Shift+F6", Qt::Key_F6, Qt::ShiftModifier},
    {"Alt+Up", Qt::Key_Up, Qt::AltModifier},
    {"Alt+Down", Qt::Key_Down, Qt::AltModifier},
    {"Alt+Shift+Up", Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier},
    {"Alt+Shift+Down", Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier},
    {"Ctrl+Shift+A", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier},
    {"Page Up", Qt::Key_PageUp, Qt::NoModifier},
    {"Page Down", Qt::Key_PageDown, Qt::NoModifier},
    {"Ctrl+/", Qt::Key_Slash, Qt::ControlModifier},
};
const Key &shortcut(const QString &name)
{
    for (const Key &k : kShortcuts)
        if (name == QLatin1String(k.name))
            return k;
    qFatal("no shortcut %s", qPrintable(name));
}

} // namespace

class TestKeyboardE2e : public QObject {
    Q_OBJECT
private:
    FakeHost m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    std::unique_ptr<Frame> m_frame;
    std::unique_ptr<QmlWarningGuard> m_warnings;

    void press(const Key &k) { QTest::keyClick(&m_frame->window, k.key, k.modifiers); }
    // Puts the focus in `region`: the composer's editor, the open channel's
    // sidebar row, or a row of the message list.
    bool focusRegion(const QString &region)
    {
        Frame &f = *m_frame;
        if (region == u"message-composer")
            return f.focusIn(region);
        if (region == u"channel-sidebar") {
            QQuickItem *row = f.find(QStringLiteral("channel-row-") + f.route());
            if (row)
                row->forceActiveFocus(Qt::TabFocusReason);
        } else if (QQuickItem *view = f.messageView()) {
            view->forceActiveFocus(Qt::TabFocusReason);
        }
        return QTest::qWaitFor([&] { return f.focusIn(region); }, 2000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        HostBridge::setCurrent(&m_host);
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
        m_frame = std::make_unique<Frame>();
        const QString failure = m_frame->open();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    void cleanupTestCase()
    {
        m_frame.reset();
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }
    void init() { m_warnings = std::make_unique<QmlWarningGuard>(); }
    void cleanup()
    {
        QTest::qWait(50);
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }

    // F6 goes through rail, sidebar, header, messages and composer and
    // around; Shift+F6 back. A region is entered where its focus was last,
    // and one that does not show is passed over.
    void f6CyclesTheFrameRegions()
    {
        Frame &f = *m_frame;
        QVERIFY(f.showChannel(f.channelA));
        QTRY_VERIFY_WITH_TIMEOUT(f.messageView() != nullptr, 3000);
        for (int round = 0; round < 2; ++round) {
            // From the composer (the last region) around to it, then back.
            const int n = int(kRegions.size());
            for (int j = 1; j <= n; ++j) {
                QTest::keyClick(&f.window, Qt::Key_F6);
                const QString region = kRegions.at((n - 1 + j) % n);
                QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(region), qPrintable(region + u" ≠ " + f.focusName()), 1000);
            }
            for (int j = 1; j <= n; ++j) {
                QTest::keyClick(&f.window, Qt::Key_F6, Qt::ShiftModifier);
                const QString region = kRegions.at((n - 1 - j + n) % n);
                QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(region), qPrintable(region + u" ≠ " + f.focusName()), 1000);
            }
        }
        // The composer's editor, not just the composer.
        QVERIFY(f.focusIn(QStringLiteral("rich-editor-field")));

        // Back to a region: where its focus was last.
        QQuickItem *files = f.find(QStringLiteral("nav-rail-files"));
        QVERIFY(files);
        files->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&f.window, Qt::Key_F6);
        QTRY_VERIFY(f.focusIn(QStringLiteral("channel-sidebar")));
        QTest::keyClick(&f.window, Qt::Key_F6, Qt::ShiftModifier);
        QTRY_COMPARE(f.window.activeFocusItem(), files);

        // Documents tab: no message list and no composer; F6 from the header
        // goes around to the rail, and back.
        pageStateOf(f.controller())->setTab(ChannelPageState::Documents);
        QTest::qWait(100);
        QTest::keyClick(&f.window, Qt::Key_F6);
        QTest::keyClick(&f.window, Qt::Key_F6);
        QTRY_VERIFY2(f.focusIn(QStringLiteral("channel-header")), qPrintable(f.focusName()));
        QTest::keyClick(&f.window, Qt::Key_F6);
        QTRY_VERIFY2(f.focusIn(QStringLiteral("nav-rail")), qPrintable(f.focusName()));
        QTest::keyClick(&f.window, Qt::Key_F6, Qt::ShiftModifier);
        QTRY_VERIFY2(f.focusIn(QStringLiteral("channel-header")), qPrintable(f.focusName()));
        pageStateOf(f.controller())->setTab(ChannelPageState::Messages);
    }

    // Each shortcut from the composer, the sidebar and the message list.
    void shortcutsWorkWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("region");
        for (const char *region : {"message-composer", "channel-sidebar", "message-list"}) {
            for (const char *key : {"Alt+Down", "Alt+Up", "Alt+Shift+Down", "Alt+Shift+Up", "Ctrl+Shift+A", "Page Up",
                                    "Page Down", "Ctrl+/"})
                QTest::addRow("%s from %s", key, region) << QString::fromLatin1(key) << QString::fromLatin1(region);
        }
    }
    void shortcutsWorkWhereverTheFocusIs()
    {
        QFETCH(QString, key);
        QFETCH(QString, region);
        Frame &f = *m_frame;
        // A channel with rows above and below it in the sidebar.
        QList<Frame::Row> rows = f.sidebarRows();
        QVERIFY2(rows.size() >= 4, "too few channels in the sidebar");
        QString start = f.channelA;
        if (f.rowOf(rows, start) <= 0 || f.rowOf(rows, start) >= rows.size() - 1)
            start = rows.at(1).id;
        QVERIFY(f.showChannel(start));
        const bool unread = key.startsWith(u"Alt+Shift") || key == u"Ctrl+Shift+A";
        if (unread) {
            // Someone writes two rows away that way (or in the last row).
            const qsizetype at = f.rowOf(rows, start);
            const qsizetype target = key.endsWith(u"Up") ? (at + rows.size() - 2) % rows.size() : (at + 2) % rows.size();
            QVERIFY(f.makeUnread(rows.at(target).id));
        }
        const bool paging = key.startsWith(u"Page");
        if (paging) {
            QVERIFY(start == f.channelA || f.showChannel(f.channelA));
            QTRY_VERIFY_WITH_TIMEOUT(f.messageView() && f.messageView()->height() > 0, 3000);
            // From the end (the list may have opened at its unread marker);
            // a page down starts two pages above it.
            QQuickItem *page = f.find(QStringLiteral("channel-view"));
            QMetaObject::invokeMethod(page, "scrollMessages", Q_ARG(QVariant, 20));
            QTest::qWait(100);
            if (key == u"Page Down") {
                QMetaObject::invokeMethod(page, "scrollMessages", Q_ARG(QVariant, -2));
                QTest::qWait(100);
            }
        }
        QVERIFY2(focusRegion(region), qPrintable(f.focusName()));
        rows = f.sidebarRows();
        const QString from = f.route();
        if (paging) {
            // Once the list has taken its place and come to rest.
            QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("message-list"))->property("firstPositioned").toBool(), 3000);
            for (int i = 0; i < 20; ++i) {
                const qreal y = f.messagesY();
                QTest::qWait(150);
                if (y == f.messagesY())
                    break;
            }
        }
        // A row that stays in view either way, where it stands in the window.
        QQuickItem *marker = nullptr;
        qreal yBefore = 0;
        if (paging) {
            QQuickItem *view = f.messageView();
            QMetaObject::invokeMethod(view, "itemAt", Q_RETURN_ARG(QQuickItem *, marker), Q_ARG(qreal, view->width() / 2),
                                      Q_ARG(qreal, view->property("contentY").toReal() + (key == u"Page Up" ? 10 : view->height() - 10)));
            QVERIFY(marker);
            yBefore = marker->mapToScene(QPointF()).y();
        }
        const QString markerId = marker ? marker->property("messageId").toString() : QString();

        // Where the person expects to land, from the sidebar as it shows.
        const qsizetype at = f.rowOf(rows, from);
        QString expected;
        if (key == u"Alt+Down" || key == u"Alt+Up") {
            expected = rows.at((at + (key == u"Alt+Down" ? 1 : rows.size() - 1)) % rows.size()).id;
        } else if (key.startsWith(u"Alt+Shift")) {
            const qsizetype step = key.endsWith(u"Down") ? 1 : rows.size() - 1;
            for (qsizetype k = 1; k < rows.size() && expected.isEmpty(); ++k) {
                const Frame::Row &r = rows.at((at + k * step) % rows.size());
                if (r.attention)
                    expected = r.id;
            }
        } else if (key == u"Ctrl+Shift+A") {
            SidebarModel *s = f.shell->sidebar();
            for (ChannelRowsModel *group : {s->favorites(), s->channels(), s->projects(), s->missions(), s->dms()})
                for (const SidebarRow &r : group->items())
                    if (expected.isEmpty() && r.channelId != from && SidebarRules::needsAttention(r.unread, r.mentions, r.muted))
                        expected = r.channelId;
        }
        press(shortcut(key));

        if (!expected.isEmpty()) {
            QVERIFY(expected != from);
            QTRY_COMPARE_WITH_TIMEOUT(f.route(), expected, 3000);
            // Opened as from the sidebar: the keyboard goes to its composer.
            QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(QStringLiteral("message-composer")), qPrintable(f.focusName()), 3000);
        } else if (paging) {
            // The rows move a page down the window for Page Up, up for Page Down.
            QTest::qWait(100);
            const qreal page = 0.9 * f.messageView()->height();
            // Rows are reused: the same message's row, wherever it is now.
            qreal moved = -1e9;
            for (QQuickItem *row : f.messageView()->property("contentItem").value<QQuickItem *>()->childItems())
                if (row->isVisible() && row->property("messageId").toString() == markerId)
                    moved = row->mapToScene(QPointF()).y() - yBefore;
            QVERIFY2(qAbs(qAbs(moved) - page) < 2 && (moved > 0) == (key == u"Page Up"),
                     qPrintable(QStringLiteral("moved %1, a page is %2").arg(moved).arg(page)));
            QCOMPARE(f.route(), from);
            QVERIFY2(f.focusIn(region), qPrintable(f.focusName()));
        } else if (key == u"Ctrl+/") {
            QTRY_COMPARE(f.shell->layout()->openDialog(), QStringLiteral("shortcuts"));
            QTRY_VERIFY(f.focusIn(QStringLiteral("shortcuts-sheet")));
            QTest::keyClick(&f.window, Qt::Key_Escape);
            QTRY_VERIFY(f.shell->layout()->openDialog().isEmpty());
            // The focus goes back where it was.
            QTRY_VERIFY2(f.focusIn(region), qPrintable(f.focusName()));
        } else {
            QFAIL("no channel to go to");
        }
    }

    // While a dialog or a menu holds the keyboard no shortcut acts: the page,
    // the list's place, the dialog and its focus stay.
    void noShortcutWhileADialogHoldsTheKeyboard_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char *d : {"search", "settings", "newDirect", "shortcuts", "details", "menu:create"})
            QTest::newRow(d) << QString::fromLatin1(d);
    }
    void noShortcutWhileADialogHoldsTheKeyboard()
    {
        QFETCH(QString, dialog);
        Frame &f = *m_frame;
        QVERIFY(f.showChannel(f.channelA));
        QVERIFY(f.makeUnread(f.sidebarRows().last().id));
        QMetaObject::invokeMethod(f.find(QStringLiteral("channel-view")), "scrollMessages", Q_ARG(QVariant, -1));
        QTest::qWait(100);
        QString holder;
        if (dialog == u"details") {
            pageStateOf(f.controller())->setDetailsOpen(true);
            QTRY_VERIFY_WITH_TIMEOUT(f.focusIn(QStringLiteral("channel-details-close")), 3000);
        } else if (dialog.startsWith(u"menu:")) {
            // Up and Down move between the menu's rows (with Alt too).
            f.shell->layout()->toggleMenu(dialog.mid(5));
            holder = QStringLiteral("dialog-layer");
        } else {
            f.shell->layout()->showDialog(dialog);
            holder = QStringLiteral("dialog");
        }
        QTest::qWait(300);
        if (!holder.isEmpty())
            QTRY_VERIFY2_WITH_TIMEOUT(f.focusIn(holder), qPrintable(f.focusName()), 3000);
        QQuickItem *focused = f.window.activeFocusItem();
        const QString openDialog = f.shell->layout()->openDialog(), openMenu = f.shell->layout()->openMenu();
        const qreal y = f.messagesY();
        for (const Key &k : kShortcuts) {
            press(k);
            QTest::qWait(60);
            QVERIFY2(f.route() == f.channelA, k.name);
            QVERIFY2(f.shell->layout()->openDialog() == openDialog, k.name);
            QVERIFY2(f.shell->layout()->openMenu() == openMenu, k.name);
            QVERIFY2(qFuzzyCompare(f.messagesY() + 1, y + 1), k.name);
            if (!holder.isEmpty())
                QVERIFY2(f.focusIn(holder), qPrintable(QString::fromLatin1(k.name) + u": " + f.focusName()));
            else
                QVERIFY2(f.window.activeFocusItem() == focused, qPrintable(QString::fromLatin1(k.name) + u": " + f.focusName()));
        }
        if (dialog == u"details")
            pageStateOf(f.controller())->setDetailsOpen(false);
        f.shell->layout()->closeMenu();
        f.shell->layout()->closeDialog();
        QTest::qWait(200);
    }

    // Control with plus (or = without Shift), minus and 0 zoom the whole
    // window, in steps and within bounds, also while a dialog shows; the
    // controls' pop-up layer takes the zoom with the frame.
    void zoomKeys()
    {
        Frame &f = *m_frame;
        QVERIFY(f.showChannel(f.channelA));
        Appearance &a = *Appearance::instance();
        a.resetZoom();
        QQuickItem *layout = f.find(QStringLiteral("chat-layout"));
        QVERIFY(layout);
        auto *popups = layout->property("popupLayer").value<QQuickItem *>();
        QVERIFY(popups);
        QTest::keyClick(&f.window, Qt::Key_Equal, Qt::ControlModifier);
        QCOMPARE(a.zoomPercent(), 110);
        QTest::keyClick(&f.window, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(a.zoomPercent(), 125);
        QTRY_COMPARE(popups->scale(), 1.25);
        QTRY_COMPARE(popups->width() * 1.25, qreal(f.window.width()));
        QTest::keyClick(&f.window, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("shortcuts-sheet")), 3000);
        QTest::keyClick(&f.window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(a.zoomPercent(), 110);
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_VERIFY(f.shell->layout()->openDialog().isEmpty());
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(&f.window, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(a.zoomPercent(), int(Appearance::MinZoom));
        QTest::keyClick(&f.window, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(a.zoomPercent(), 100);
        QTRY_COMPARE(popups->scale(), 1.0);
    }

    // Control+/ opens the sheet, which names each shortcut with its keys.
    void theSheetListsTheShortcuts()
    {
        Frame &f = *m_frame;
        QVERIFY(f.showChannel(f.channelA));
        QTest::keyClick(&f.window, Qt::Key_Slash, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(f.find(QStringLiteral("shortcuts-sheet")), 3000);
        QQuickItem *sheet = f.find(QStringLiteral("shortcuts-sheet"));
        bool titled = false;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->property("text").toString() == u"Raccourcis clavier")
                titled = true;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(sheet);
        QVERIFY(titled);
        const QList<QPair<const char *, QString>> listed{
            {"nextRegion", QStringLiteral("F6")},
            {"previousRegion", QStringLiteral("Maj+F6")},
            {"previousChannel", QStringLiteral("Alt+↑")},
            {"nextChannel", QStringLiteral("Alt+↓")},
            {"previousUnread", QStringLiteral("Alt+Maj+↑")},
            {"nextUnread", QStringLiteral("Alt+Maj+↓")},
            {"unread", QStringLiteral("Ctrl+Maj+A")},
            {"pageUp", QStringLiteral("Pg préc")},
            {"pageDown", QStringLiteral("Pg suiv")},
            {"editLast", QStringLiteral("↑")},
            {"search", QStringLiteral("Ctrl+K")},
            {"sheet", QStringLiteral("Ctrl+/")},
            {"zoomIn", QStringLiteral("Ctrl++")},
            {"zoomOut", QStringLiteral("Ctrl+-")},
            {"zoomReset", QStringLiteral("Ctrl+0")},
        };
        for (const auto &[id, keys] : listed) {
            QQuickItem *row = findItem(sheet, QStringLiteral("shortcut-") + QLatin1String(id), true);
            QVERIFY2(row, id);
            QCOMPARE(row->property("keysText").toString(), keys);
        }
        QTest::keyClick(&f.window, Qt::Key_Escape);
        QTRY_VERIFY(f.shell->layout()->openDialog().isEmpty());
        QTRY_VERIFY2(f.focusIn(QStringLiteral("message-composer")), qPrintable(f.focusName()));
    }
};

int main(int argc, char **argv)
{
    // A real window system when one can be started here.
    XDisplay display;
    useRealWindowSystem(display);
    QGuiApplication app(argc, argv);
    TestKeyboardE2e test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyboard_e2e.moc"
