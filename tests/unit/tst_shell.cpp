// The frame's rules: initials, title, search shortcut, links, routes, page
// history and the home redirect.
#include "AuthStore.h"
#include "FakeHost.h"
#include "LinkRouter.h"
#include "PageHistory.h"
#include "Router.h"
#include "ShellRules.h"
#include "ShellState.h"
#include "stores/ChatStore.h"
#include "stores/PresenceStore.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// Goes through Channel::fromJson, so the tests use channels parsed from JSON keys, not fields set
// by hand.
Channel channel(const QString &id, const QString &name, const QString &type = QStringLiteral("public"))
{
    return Channel::fromJson(QJsonObject{{"id", id}, {"name", name}, {"channelType", type}});
}
// Keeps the order of entries(), which the tests expect to be most recent first.
QStringList urls(const PageHistory &h)
{
    QStringList out;
    for (const auto &e : h.entries())
        out << e.url;
    return out;
}
} // namespace

class TestShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void avatarInitials_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("initials");
        QTest::newRow("both names") << "ana" << "lima" << "Ana Lima" << "AL";
        QTest::newRow("first name only") << "ana" << "" << "Ana" << "A";
        // A single name, first or last, is enough to ignore the display name. The display name is
        // used when both are empty, and "?" when that is empty too.
        QTest::newRow("last name only") << "" << "lima" << "x" << "L";
        QTest::newRow("accented display name") << "" << "" << "élodie" << "É";
        QTest::newRow("nothing") << "" << "" << "" << "?";
        // The emoji is two UTF-16 units long, so the rule must take a whole character and not the
        // first QChar.
        QTest::newRow("emoji stays whole") << "" << "" << "😀 bot" << "😀";
    }
    void avatarInitials()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, display);
        QFETCH(QString, initials);
        QCOMPARE(ShellRules::avatarInitials(first, last, display), initials);
    }

    void windowTitle_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // Direct and project channels show the bare name; the other types in this table put "# "
        // before it.
        QTest::newRow("direct") << "direct" << "Ana Lima" << "Ana Lima — Elvent";
        QTest::newRow("project") << "project" << "Refonte" << "Refonte — Elvent";
        QTest::newRow("public") << "public" << "général" << "# général — Elvent";
        QTest::newRow("private") << "private" << "rh" << "# rh — Elvent";
        QTest::newRow("mission") << "mission" << "audit" << "# audit — Elvent";
        QTest::newRow("no active channel") << "" << "" << "Elvent";
    }
    void windowTitle()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, title);
        const Channel c = channel("c1", name, type);
        // An empty type in the table stands for no active channel, passed as a null pointer, which
        // must give the plain application name.
        QCOMPARE(ShellRules::windowTitle(type.isEmpty() ? nullptr : &c), title);
    }

    void searchShortcut_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("control k") << int(Qt::Key_K) << int(Qt::ControlModifier) << true;
        // On macOS Qt reports the Command key as ControlModifier and the Control key as
        // MetaModifier. Accepting either one covers both keys there.
        QTest::newRow("command k (macOS control key)") << int(Qt::Key_K) << int(Qt::MetaModifier) << true;
        // An extra modifier spoils the match, so testing only whether Control is among the
        // modifiers would not be enough.
        QTest::newRow("control shift K") << int(Qt::Key_K) << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("k alone") << int(Qt::Key_K) << int(Qt::NoModifier) << false;
        QTest::newRow("control j") << int(Qt::Key_J) << int(Qt::ControlModifier) << false;
    }
    void searchShortcut()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, toggles);
        QCOMPARE(ShellRules::isSearchShortcut(key, Qt::KeyboardModifiers(modifiers)), toggles);
    }

    // One rule for every link a view hands up, whatever view it comes from.
    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("address");
        // Plain ints, to fit the int column that the test compares with the route's target.
        const int in = LinkRouter::InWindow, out = LinkRouter::Outside, none = LinkRouter::Nowhere;
        // A path on the instance is completed with the instance's address before it goes outside.
        // That address is given with a trailing slash, yet the result has a single one.
        QTest::newRow("instance file") << "/documents/files/42" << out << "https://chat.example.org/documents/files/42";
        QTest::newRow("https") << "https://example.org/a" << out << "https://example.org/a";
        QTest::newRow("http") << "http://example.org" << out << "http://example.org";
        QTest::newRow("mailto") << "mailto:a@b.c" << out << "mailto:a@b.c";
        QTest::newRow("tel") << "tel:+33123" << out << "tel:+33123";
        QTest::newRow("channel") << "/channels/ab-12" << in << "/channels/ab-12";
        // The query is dropped: a channel link leads to the channel itself.
        QTest::newRow("channel with query") << "/channels/ab-12?x=1" << in << "/channels/ab-12";
        // What follows /channels/ must be an id, and ".." is none, so this does not end up on
        // another page.
        QTest::newRow("channel path climbing out") << "/channels/../settings" << none << "";
        // Starting with /documents/files/ is not enough; a path that climbs with ".." is refused
        // as a whole.
        QTest::newRow("file path climbing out") << "/documents/files/../../x" << none << "";
        // Schemes are accepted from a list, here http, https, mailto and tel. Others lead nowhere
        // and have no address.
        QTest::newRow("javascript") << "javascript:alert(1)" << none << "";
        QTest::newRow("local file") << "file:///etc/passwd" << none << "";
        QTest::newRow("other path") << "/settings" << none << "";
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(int, to);
        QFETCH(QString, address);
        const LinkRouter::Route r = LinkRouter::route(link, "https://chat.example.org/");
        QCOMPARE(int(r.to), to);
        QCOMPARE(r.address, address);
        // Without an instance, its files open nowhere.
        if (link.startsWith("/documents/"))
            QCOMPARE(int(LinkRouter::route(link, {}).to), none());
    }
    // Qt Test runs only private slots that return void, so this helper, which returns int, is not
    // taken for a test.
    static int none() { return LinkRouter::Nowhere; }

    // Followed: outside through the host, inside as the route to show.
    void followingLinks()
    {
        FakeHost host;
        // follow() opens outside links through the current host, so the fake one must be in place
        // before the first call.
        HostBridge::setCurrent(&host);
        // The path comes back for the caller to show. An empty result means there is nothing to
        // show in the window, whether the link went outside or nowhere.
        QCOMPARE(LinkRouter::follow("/channels/ab", "https://chat.example.org"), QStringLiteral("/channels/ab"));
        QCOMPARE(LinkRouter::follow("/documents/files/7", "https://chat.example.org"), QString());
        QCOMPARE(LinkRouter::follow("ftp://example.org/x", "https://chat.example.org"), QString());
        // Retries, since the opening may come after follow() has returned. Comparing the whole
        // list also shows that the channel link and the ftp link were not handed to the host.
        QTRY_COMPARE(host.openedUrls, QStringList{"https://chat.example.org/documents/files/7"});
        // The host is a local variable, so the bridge must let go of it before the function ends
        // or it would keep a dangling pointer.
        HostBridge::setCurrent(nullptr);
    }

    void routes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("activeChannel");
        QTest::addColumn<QString>("thread");
        QTest::newRow("root") << "/" << "home" << "" << "";
        QTest::newRow("empty") << "" << "home" << "" << "";
        QTest::newRow("channel") << "/channels/0a-f9" << "channel" << "0a-f9" << "";
        QTest::newRow("channel with query") << "/channels/ab?x=1#m" << "channel" << "ab" << "";
        QTest::newRow("drafts") << "/drafts" << "drafts" << "" << "";
        QTest::newRow("unread page") << "/unread" << "unread" << "" << "";
        // An empty route name means that the path matches no known page.
        QTest::newRow("unknown page") << "/browse" << "" << "" << "";
        // Page and channel are judged apart: the sub-path is no known page, but its channel id is
        // still found.
        QTest::newRow("channel sub-path") << "/channels/ab/pins" << "" << "ab" << "";
        // The reverse case: the page is recognised as a channel, but an id with capitals is not
        // accepted as one.
        QTest::newRow("upper-case id is no active channel") << "/channels/AB" << "channel" << "" << "";
        // Built with threadPath() and read back by the router, so the two must agree on the
        // format.
        QTest::newRow("thread") << ShellRules::threadPath("ab", "c-9") << "channel" << "ab" << "c-9";
        QTest::newRow("thread among others") << "/channels/ab?x=1&thread=c9#m" << "channel" << "ab" << "c9";
        // %20 decodes to a space, which makes the value no id. It is dropped whole, not cut down
        // to "c9".
        QTest::newRow("thread with a bad id") << "/channels/ab?thread=c9%20x" << "channel" << "ab" << "";
        // A thread counts only on a channel page, so the same parameter on the drafts page is
        // ignored.
        QTest::newRow("thread elsewhere") << "/drafts?thread=c9" << "drafts" << "" << "";
    }
    void routes()
    {
        QFETCH(QString, path);
        QFETCH(QString, route);
        QFETCH(QString, activeChannel);
        QFETCH(QString, thread);
        QCOMPARE(ShellRules::routeOf(path), route);
        // channelIdInPath() is given the path without query and fragment, so barePath() has to
        // come first.
        QCOMPARE(ShellRules::channelIdInPath(ShellRules::barePath(path)), activeChannel);
        Router router;
        router.navigate(path);
        QCOMPARE(router.routeThreadId(), thread);
    }

    void pageHistory()
    {
        const ChannelList channels{channel("aa", "A"), channel("bb", "B", "direct")};
        PageHistory h;
        QVERIFY(h.record("/channels/aa", channels, 1));
        QVERIFY(h.record("/channels/bb?q=1", channels, 2));
        // Visiting "aa" again moves its entry to the front and sets its time from 1 to 3 instead
        // of adding a second one. Query and fragment are not kept, so "/channels/aa#m1" counts as
        // the same page.
        QVERIFY(h.record("/channels/aa#m1", channels, 3));
        QCOMPARE(urls(h), (QStringList{"/channels/aa", "/channels/bb"}));
        QCOMPARE(h.entries().first().label, QString("A"));
        QCOMPARE(h.entries().first().visitedAt, 3);
        QCOMPARE(h.entries().at(1).type, QString("direct"));

        // Pages carry their label key; unknown channels and paths record nothing.
        QVERIFY(h.record("/browse", channels, 4));
        QCOMPARE(h.entries().first().label, QString("browseChannels"));
        // The entry holds a key; only menuEntries() turns it into the text to show.
        QCOMPARE(h.menuEntries().first().toMap().value("text").toString(), QString("Parcourir les canaux"));
        QVERIFY(!h.record("/channels/cc", channels, 5));
        QVERIFY(!h.record("/drafts", channels, 6));
        // Still "aa", "bb" and the browse page: the two refused visits left the list as it was.
        QCOMPARE(h.entries().size(), 3);
    }

    void pageHistoryKeepsTwenty()
    {
        ChannelList channels;
        PageHistory h;
        // One visit more than the limit of twenty, so exactly the oldest must fall out.
        for (int i = 0; i < 21; ++i) {
            // Two-digit hexadecimal ids: visit 1 is "01" and visit 20 is "14".
            const QString id = QString::number(i, 16).rightJustified(2, u'0');
            // The channel has to be in the list before its visit, as unknown channels are not
            // recorded.
            channels << channel(id, "c" + QString::number(i));
            QVERIFY(h.record("/channels/" + id, channels, i));
        }
        QCOMPARE(h.entries().size(), PageHistory::Limit);
        QCOMPARE(h.entries().first().url, QString("/channels/14"));
        // "00" was visited first and has been dropped, which leaves "01" as the oldest.
        QCOMPARE(h.entries().last().url, QString("/channels/01"));
    }

    // A channel opened at a message carries its id; other routes carry none.
    void routeMessageId()
    {
        Router router;
        // The id is found behind another parameter, and the fragment after it is cut off.
        router.navigate("/channels/bb?thread=c1&message=0a-42#x");
        QCOMPARE(router.routeChannelId(), QString("bb"));
        QCOMPARE(router.routeMessageId(), QString("0a-42"));
        router.navigate("/channels/bb?message=m%2042");
        QCOMPARE(router.routeMessageId(), QString()); // not an id
        // "messages" only begins like the parameter; the name must match in full.
        router.navigate("/channels/bb?messages=0a");
        QCOMPARE(router.routeMessageId(), QString());
        router.navigate("/channels/bb");
        QCOMPARE(router.routeMessageId(), QString());
        router.navigate("/drafts?message=m1");
        QCOMPARE(router.routeMessageId(), QString());
    }

    // The catch-all replaces unknown paths with "/", which goes on to the
    // first channel; back and forward walk the history; the title follows.
    void routerAndHomeRedirect()
    {
        // The stores are declared before the shell that is given pointers to them, so they outlive
        // it.
        ChatStore chat;
        PresenceStore presence;
        AuthStore auth;
        ShellState shell;
        shell.setStores(&chat, &presence, &auth);
        Router *router = shell.router();
        // With no channel in the store yet, home has nowhere to lead and stays.
        QCOMPARE(router->route(), QString("home"));
        QCOMPARE(shell.windowTitle(), QString("Elvent"));

        // The list arrives while home is shown, and that alone triggers the redirect to the first
        // channel, with no new navigation.
        chat.setChannels({channel("aa", "général"), channel("bb", "Ana", "direct")});
        QCOMPARE(router->path(), QString("/channels/aa"));
        QVERIFY(!router->canGoBack()); // replaced, not pushed
        QCOMPARE(shell.windowTitle(), QString("# général — Elvent"));
        QCOMPARE(shell.activeChannelId(), QString("aa"));

        router->navigate("/channels/bb");
        QCOMPARE(shell.windowTitle(), QString("Ana — Elvent"));
        // Two replacements follow one push: "/settings" is unknown and becomes "/", which becomes
        // "/channels/aa".
        router->navigate("/settings");
        QCOMPARE(router->path(), QString("/channels/aa"));
        // One step back reaches "bb", because neither "/settings" nor "/" kept a place of its own
        // in the router's history.
        router->back();
        QCOMPARE(router->path(), QString("/channels/bb"));
        router->forward();
        QCOMPARE(router->path(), QString("/channels/aa"));

        // A known page without a channel: there is no redirect, the title is the bare name and no
        // channel is active.
        router->navigate("/drafts");
        QCOMPARE(router->route(), QString("drafts"));
        QCOMPARE(shell.windowTitle(), QString("Elvent"));
        QCOMPARE(shell.activeChannelId(), QString());

        // "/settings" was passed through on its way to "/": both are pages.
        QStringList recorded;
        for (const auto &e : shell.history().entries())
            recorded << e.url;
        // Most recent first. After the redirect the list was "aa", "/", "/settings", "bb"; back
        // moved "bb" to the front and forward then moved "aa" there. "/drafts" is missing because
        // the page history does not record it.
        QCOMPARE(recorded, (QStringList{"/channels/aa", "/channels/bb", "/", "/settings"}));
    }

    // Leaving the open channel goes home, and home must not lead straight
    // back to it while the store still lists it (no realtime to drop it).
    void homeSkipsAChannelBeingLeft()
    {
        ChatStore chat;
        PresenceStore presence;
        AuthStore auth;
        ShellState shell;
        shell.setStores(&chat, &presence, &auth);
        Router *router = shell.router();
        chat.setChannels({channel("aa", "général"), channel("bb", "design")});
        QCOMPARE(router->path(), QString("/channels/aa"));

        // The second argument becomes the notice, which stays until clearNotice().
        shell.channelClosing("aa", "Ce canal n'est plus disponible.");
        QCOMPARE(shell.notice(), QString("Ce canal n'est plus disponible."));
        // "aa" is still first in the store, but it is marked as being left, so home takes the next
        // channel, "bb".
        router->navigate("/");
        QCOMPARE(router->path(), QString("/channels/bb"));

        // Only channel left is being left: home stays home.
        router->navigate("/channels/bb");
        // Now both channels are marked and home finds no target, which prevents a loop between
        // home and a channel being closed.
        shell.channelClosing("bb");
        router->navigate("/");
        QCOMPARE(router->route(), QString("home"));

        // Once the store drops them they are forgotten; joined again, they lead home again.
        chat.setChannels({});
        // The empty list before this is what makes the shell forget the marks. The router is still
        // at home, so the channel's return redirects at once.
        chat.setChannels({channel("aa", "général")});
        QCOMPARE(router->path(), QString("/channels/aa"));
        shell.clearNotice();
        QVERIFY(shell.notice().isEmpty());
    }

    void searchOpensAndClosesThroughTheLayout()
    {
        LayoutState layout;
        // A menu is opened first so that there is something for the search dialog to close.
        layout.toggleMenu("create");
        layout.toggleSearch();
        QVERIFY(layout.searchOpen());
        QCOMPARE(layout.openMenu(), QString()); // a dialog closes the menu
        layout.toggleSearch();
        QVERIFY(!layout.searchOpen());
        // A name that is no section is not taken over; the section reads "home".
        layout.setSection("nowhere");
        QCOMPARE(layout.section(), QString("home"));
    }
};

// Generates main(). The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
