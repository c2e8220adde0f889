// Other people's strings are drawn as typed everywhere in the interface. The
// fixture sets them to markup that would fetch an image from a local server
// and restyle the text; through the real QML, no text item may draw that
// markup, and the server must see no request. The sweeps: every view type of
// every module created on its own with hostile string and object properties;
// the window's tooltip; the signed-in frame against a dev instance seeded with
// hostile names, topics, messages and file names. A source check keeps every
// Text naming its format as views are added.
#include "QmlWarningGuard.h"
#include "AppContext.h"
#include "DevInstance.h"
#include "FakeHost.h"
#include "LocalStorage.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "ShellState.h"
#include "SignedInClient.h"
#include "TextCatalogue.h"

#include <optional>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUuid>

#include <memory>

namespace {

// Notes every connection and request line it gets: a text item drawing one of
// the fixture's images as rich text would fetch it from here.
class PixelServer : public QTcpServer {
public:
    QStringList seen;

    PixelServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                seen << QStringLiteral("connection");
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    seen << QString::fromLatin1(socket->readLine()).trimmed();
                    socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// An image from the pixel server (named after the place it was put in), a
// bold tag and an entity: drawn as typed, all three show literally.
QString hostile(quint16 port, const QString &where)
{
    return QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png?who=%2\"><b>b</b>&amp;").arg(port).arg(where);
}

// The fixture's markup, still raw (sanitised output escapes it).
bool holdsFixtureMarkup(const QString &text)
{
    return text.contains(QLatin1String("<b>b</b>")) || text.contains(QLatin1String("<img src=\"http://127.0.0.1:"));
}

// Text.PlainText is 0 and Text.AutoText 2, for Text and TextEdit alike; any
// other format draws markup.
bool drawsMarkup(int format, const QString &text)
{
    return format != 0 && (format != 2 || Qt::mightBeRichText(text));
}

QString describe(QQuickItem *item, const QString &text)
{
    const QQmlContext *context = qmlContext(item);
    const QString file = context ? context->baseUrl().fileName() : QString();
    return QStringLiteral("%1 \"%2\" in %3: %4")
        .arg(QString::fromLatin1(item->metaObject()->className()), item->objectName(), file, text.left(120));
}

// Every item at or below `item` whose text holds the fixture's markup and
// whose format draws it.
void collectFaults(QQuickItem *item, QStringList &faults)
{
    const QMetaObject *meta = item->metaObject();
    if (meta->indexOfProperty("textFormat") >= 0 && meta->indexOfProperty("text") >= 0) {
        const QString text = item->property("text").toString();
        if (holdsFixtureMarkup(text) && drawsMarkup(item->property("textFormat").toInt(), text))
            faults << describe(item, text);
    }
    for (QQuickItem *child : item->childItems())
        collectFaults(child, faults);
}

QStringList faultsIn(QQuickWindow &window)
{
    QStringList faults;
    collectFaults(window.contentItem(), faults);
    faults.removeDuplicates();
    return faults;
}

// Opens every pop-up among `object`'s descendants (menus, cards, pickers),
// so that their texts stand in the window.
void openPopups(QObject *object, QQuickItem *parentItem)
{
    const QList<QObject *> all = object->findChildren<QObject *>();
    for (QObject *o : all) {
        if (!o->inherits("QQuickPopup"))
            continue;
        if (!o->property("parent").value<QQuickItem *>())
            o->setProperty("parent", QVariant::fromValue(parentItem));
        QMetaObject::invokeMethod(o, "open");
    }
}

// The properties a QML file declares on its root object ("property string
// name", "required property var modelData"), read from its source: the
// project's files indent the root's members by four spaces.
struct Declared {
    QString type;
    QString name;
    bool required = false;
};

QList<Declared> rootProperties(const QString &source)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^    (required\s+)?(?:default\s+)?property\s+([\w.<>]+)\s+(\w+))"),
                                       QRegularExpression::MultilineOption);
    QList<Declared> out;
    for (auto it = re.globalMatch(source); it.hasNext();) {
        const auto m = it.next();
        out.append({m.captured(2), m.captured(3), !m.captured(1).isEmpty()});
    }
    return out;
}

struct ViewFile {
    QString module;
    QString type;
    QString path;
};

// Every view type of every client module (singletons and windows aside).
QList<ViewFile> viewFiles()
{
    QList<ViewFile> out;
    const QString client = QStringLiteral(ELVENT_SOURCE_DIR "/client");
    QDirIterator modules(client, QDir::Dirs | QDir::NoDotAndDotDot);
    while (modules.hasNext()) {
        const QString folder = QFileInfo(modules.next()).fileName();
        const QString module = QStringLiteral("Elvent.") + folder.left(1).toUpper() + folder.mid(1);
        QDirIterator files(client + u'/' + folder + QStringLiteral("/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString source = QString::fromUtf8(f.readAll());
            if (source.contains(QLatin1String("pragma Singleton"))
                || QRegularExpression(QStringLiteral("^Window\\s*\\{"), QRegularExpression::MultilineOption)
                       .match(source)
                       .hasMatch())
                continue;
            out.append({module, QFileInfo(path).baseName(), path});
        }
    }
    std::sort(out.begin(), out.end(), [](const ViewFile &a, const ViewFile &b) { return a.type < b.type; });
    return out;
}

QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// `source` with its comments and the insides of its string literals blanked
// out (same length), so that braces and names are only the code's.
QString codeOnly(const QString &source)
{
    QString out = source;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c == u'/' && i + 1 < out.size() && (out.at(i + 1) == u'/' || out.at(i + 1) == u'*')) {
            const bool line = out.at(i + 1) == u'/';
            qsizetype end = line ? out.indexOf(u'\n', i) : out.indexOf(QLatin1String("*/"), i);
            end = end < 0 ? out.size() : (line ? end : end + 2);
            for (qsizetype k = i; k < end; ++k)
                if (out.at(k) != u'\n')
                    out[k] = u' ';
            i = end - 1;
        } else if (c == u'"' || c == u'\'' || c == u'`') {
            qsizetype k = i + 1;
            for (; k < out.size() && out.at(k) != c; ++k) {
                if (out.at(k) == u'\\')
                    out[k++] = u'x';
                if (k < out.size())
                    out[k] = u'x';
            }
            i = k;
        }
    }
    return out;
}

// The Text and Label objects of a QML file that do not set textFormat
// themselves (as "line: first line of the object").
QStringList textsWithoutFormat(const QString &source)
{
    static const QRegularExpression open(QStringLiteral("(?<![\\w.])(Text|Label)\\s*\\{"));
    static const QRegularExpression format(QStringLiteral("\\btextFormat\\s*:"));
    const QString code = codeOnly(source);
    QStringList out;
    for (auto it = open.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        // The object's own members: its body without nested objects' bodies.
        QString own;
        int depth = 0;
        for (qsizetype k = m.capturedEnd(); k < code.size(); ++k) {
            const QChar c = code.at(k);
            if (c == u'{')
                ++depth;
            else if (c == u'}' && depth-- == 0)
                break;
            else if (depth == 0)
                own += c;
        }
        if (!format.match(own).hasMatch()) {
            const qsizetype lineStart = source.lastIndexOf(u'\n', m.capturedStart()) + 1;
            const qsizetype lineEnd = source.indexOf(u'\n', m.capturedStart());
            out << QStringLiteral("%1: %2").arg(source.left(m.capturedStart()).count(u'\n') + 1)
                       .arg(source.mid(lineStart, lineEnd - lineStart).trimmed());
        }
    }
    return out;
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class TestOutsideTextE2e : public QObject {
    Q_OBJECT
    std::optional<QmlWarningGuard> m_warnings;
private Q_SLOTS:
    // Every test fails on a warning of the views it loaded.
    void init() { m_warnings.emplace(); }
    void cleanup()
    {
        QVERIFY2(m_warnings->clean(), qPrintable(m_warnings->report()));
        m_warnings.reset();
    }
    void initTestCase()
    {
        HostBridge::setCurrent(&m_host);
        m_storage = std::make_unique<LocalStorage>(m_dir.filePath(LocalStorage::defaultFileName()));
        LocalStorage::setShared(m_storage.get());
        QVERIFY(m_pixel.listen(QHostAddress::LocalHost));
    }
    void cleanupTestCase()
    {
        LocalStorage::setShared(nullptr);
        HostBridge::setCurrent(nullptr);
    }

    // Every Text and Label of the interface names its format, so that a new
    // view decides: plain for what comes from outside, rich only where the
    // text is made from sanitised output (message text, the blocks' marks).
    void everyTextNamesItsFormat()
    {
        QStringList missing;
        QDirIterator files(QStringLiteral(ELVENT_SOURCE_DIR "/client"), {QStringLiteral("*.qml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        int checked = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            ++checked;
            for (const QString &text : textsWithoutFormat(readAll(path)))
                missing << QFileInfo(path).fileName() + u':' + text;
        }
        QVERIFY(checked > 50);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u'\n')));
    }

    void textsWithoutFormatFindsThem_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("plain") << QStringLiteral("Item {\n    Text { textFormat: Text.PlainText; text: name }\n}")
                               << QStringList();
        QTest::newRow("missing") << QStringLiteral("Item {\n    Text {\n        text: name\n    }\n}")
                                 << QStringList{QStringLiteral("2: Text {")};
        // A nested object's format is not the outer text's.
        QTest::newRow("nested") << QStringLiteral("Label {\n    Text { textFormat: Text.PlainText }\n}")
                                << QStringList{QStringLiteral("1: Label {")};
        QTest::newRow("in a string or comment")
            << QStringLiteral("Item {\n    // Text {\n    property string s: \"Text { x\"\n}") << QStringList();
        QTest::newRow("enum values") << QStringLiteral("Item {\n    property int e: Text.ElideRight\n}") << QStringList();
    }
    void textsWithoutFormatFindsThem()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, found);
        QCOMPARE(textsWithoutFormat(source), found);
    }

    // The window's one tooltip, shown by hovering a control whose title or
    // tip comes from outside (a fresh engine each: the first hover counts).
    void tooltipsDrawHostileTitlesAsTyped_data()
    {
        QTest::addColumn<QString>("view");
        QTest::newRow("frame button") << QStringLiteral("import Elvent.Conversation\nFrameButton { title: tip; width: 40; height: 40 }");
        QTest::newRow("icon button") << QStringLiteral("import Elvent.Conversation\nIconButton { title: tip; iconName: 'x' }");
        QTest::newRow("mission dot") << QStringLiteral("import Elvent.Conversation\nMissionStatusDot { tooltip: tip; kind: 'active'; width: 40; height: 40 }");
    }
    void tooltipsDrawHostileTitlesAsTyped()
    {
        QFETCH(QString, view);
        const QString tip = hostile(m_pixel.serverPort(), QStringLiteral("tooltip"));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        registerIconProvider(&engine); // the frame's IconSet, for a control alone
        engine.rootContext()->setContextProperty(QStringLiteral("tip"), tip);
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\n").toUtf8() + view.toUtf8(), QUrl(QStringLiteral("file:///outside-text/Tip.qml")));
        QQuickWindow window;
        window.resize(300, 200);
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(item, qPrintable(component.errorString()));
        item->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseMove(&window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        const auto findTip = [&](QQuickItem *from, const auto &self) -> QQuickItem * {
            if (from->isVisible() && from->property("text").toString() == tip && from->metaObject()->indexOfProperty("textFormat") >= 0)
                return from;
            for (QQuickItem *child : from->childItems())
                if (QQuickItem *found = self(child, self))
                    return found;
            return nullptr;
        };
        QVERIFY(QTest::qWaitFor([&] { return findTip(window.contentItem(), findTip) != nullptr; }, 5000));
        QVERIFY2(faultsIn(window).isEmpty(), qPrintable(faultsIn(window).join(u'\n')));
        static_cast<void>(QTest::qWaitFor([this] { return !m_pixel.seen.isEmpty(); }, 1000));
        QVERIFY2(m_pixel.seen.isEmpty(), qPrintable(m_pixel.seen.join(u'\n')));
    }

    // Each view type on its own: every string property its file declares
    // holds the fixture, every object property an object whose every field
    // does (rows, entries, controllers), and its pop-ups are open.
    void everyViewDrawsHostileStringsAsTyped()
    {
        const quint16 port = m_pixel.serverPort();
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        registerIconProvider(&engine);
        // Any field of it is a hostile string, except the fields that carry
        // markup by contract ("html", "labelMarkup"): the C++ renderers make
        // those from sanitised text, and their own tests hold them to it.
        const QJSValue makeHostile = engine.evaluate(QStringLiteral(
            "(function (h) { return new Proxy({}, { get: function (t, k) {"
            "  return typeof k === 'string' && k !== 'then' && k !== 'toJSON' && !/html|markup/i.test(k)"
            "      ? h + k : undefined } }) })"));
        QVERIFY(makeHostile.isCallable());

        QQuickWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QList<ViewFile> files = viewFiles();
        QVERIFY(files.size() > 50);
        std::vector<std::unique_ptr<QObject>> views;
        QStringList faults;
        QStringList notCreated;
        for (const ViewFile &file : files) {
            const QString where = file.type;
            const QList<Declared> declared = rootProperties(readAll(file.path));
            QVariantMap initial;
            for (const Declared &d : declared) {
                if (!d.required)
                    continue;
                if (d.type == QLatin1String("string"))
                    initial.insert(d.name, hostile(port, where + u'.' + d.name));
                else if (d.type == QLatin1String("var"))
                    initial.insert(d.name, QVariant::fromValue(makeHostile.call({hostile(port, where + u'.')})));
                else if (d.type == QLatin1String("int") || d.type == QLatin1String("real"))
                    initial.insert(d.name, 0);
                else if (d.type == QLatin1String("bool"))
                    initial.insert(d.name, false);
                else // a service or model object: none, the view shows what it can without it
                    initial.insert(d.name, QVariant::fromValue<QObject *>(nullptr));
            }
            QQmlComponent component(&engine);
            component.setData(QStringLiteral("import QtQuick\nimport %1\n%2 {}\n").arg(file.module, file.type).toUtf8(),
                              QUrl(QStringLiteral("file:///outside-text/%1.qml").arg(file.type)));
            std::unique_ptr<QObject> view(component.createWithInitialProperties(initial));
            if (!view) {
                notCreated << file.type + QStringLiteral(": ") + component.errorString().trimmed();
                continue;
            }
            for (const Declared &d : declared) {
                if (d.required)
                    continue;
                const QMetaProperty p = view->metaObject()->property(view->metaObject()->indexOfProperty(qPrintable(d.name)));
                if (!p.isValid() || !p.isWritable())
                    continue;
                if (d.type == QLatin1String("string"))
                    p.write(view.get(), hostile(port, where + u'.' + d.name));
                else if (d.type == QLatin1String("var"))
                    p.write(view.get(), QVariant::fromValue(makeHostile.call({hostile(port, where + u'.' + d.name + u'.')})));
            }
            if (auto *item = qobject_cast<QQuickItem *>(view.get())) {
                item->setParentItem(window.contentItem());
                if (item->width() <= 0 || item->height() <= 0)
                    item->setSize({600, 400});
            }
            if (view->inherits("QQuickPopup")) {
                view->setProperty("parent", QVariant::fromValue(window.contentItem()));
                QMetaObject::invokeMethod(view.get(), "open");
            }
            openPopups(view.get(), window.contentItem());
            QTest::qWait(10);
            faults << faultsIn(window);
            views.push_back(std::move(view));
        }
        // Views whose every root property needs a real service stay out of
        // this sweep (the signed-in sweep below shows them).
        if (!notCreated.isEmpty())
            qInfo("not created on their own:\n%s", qPrintable(notCreated.join(u'\n')));
        QVERIFY2(notCreated.size() < files.size() / 4, qPrintable(notCreated.join(u'\n')));

        // Images of rich text load in the background: give them the time to ask.
        static_cast<void>(QTest::qWaitFor([this] { return !m_pixel.seen.isEmpty(); }, 1500));
        faults << faultsIn(window);
        faults.removeDuplicates();
        views.clear();
        // Each view stood here on stand-ins (no services, objects whose every
        // field is a string), so what their bindings print about types says
        // nothing of the app; the signed-in sweep below runs the real page and
        // is held to no warning at all.
        m_warnings->clear();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        QVERIFY2(m_pixel.seen.isEmpty(), qPrintable(m_pixel.seen.join(u'\n')));
    }

    // The signed-in frame with its dialogs and channel slots, against an
    // instance whose people, agent, channels, topics, messages and files are
    // all named with the fixture.
    void signedInFrameDrawsHostileDataAsTyped()
    {
        const quint16 port = m_pixel.serverPort();
        const auto h = [port](const QString &where) { return hostile(port, where); };
        const QString me = newUuid(), other = newUuid(), agent = newUuid();
        const QString channelId = newUuid(), directId = newUuid();
        const QJsonObject seed{
            {"users",
             QJsonArray{QJsonObject{{"id", me}, {"firstName", h("me")}, {"lastName", "Durand"}, {"email", "me@example.org"}},
                        QJsonObject{{"id", other}, {"firstName", h("person")}, {"lastName", h("last")},
                                    {"email", "other@example.org"}, {"presence", "online"}}}},
            {"agents", QJsonArray{QJsonObject{{"id", agent}, {"displayName", h("agent")}, {"model", h("model")},
                                              {"description", h("agentdesc")}, {"tools", QJsonArray{h("tool")}}}}},
            {"demoUser", me},
            {"channels",
             QJsonArray{QJsonObject{{"id", channelId}, {"name", h("channel")}, {"topic", h("topic")},
                                    {"description", h("description")},
                                    {"members", QJsonArray{QJsonObject{{"id", me}, {"role", "owner"}},
                                                           QJsonObject{{"id", other}}, QJsonObject{{"id", agent}}}},
                                    {"messages", QJsonArray{QJsonObject{{"senderId", other}, {"content", h("message")},
                                                                        {"pinned", true}},
                                                            QJsonObject{{"senderId", agent}, {"content", h("agentmessage")}}}}},
                        QJsonObject{{"id", directId}, {"name", h("direct")}, {"channelType", "direct"},
                                    {"members", QJsonArray{QJsonObject{{"id", me}}, QJsonObject{{"id", other}}}},
                                    {"messages", QJsonArray{QJsonObject{{"senderId", other}, {"content", h("directmessage")}}}}}}}};
        QTemporaryDir dir;
        QFile seedFile(dir.filePath(QStringLiteral("seed.json")));
        QVERIFY(seedFile.open(QIODevice::WriteOnly));
        seedFile.write(QJsonDocument(seed).toJson());
        seedFile.close();

        DevInstance dev({QStringLiteral("--test-control"), QStringLiteral("--no-agent"), QStringLiteral("--seed"),
                         seedFile.fileName()});
        QString error;
        QVERIFY2(dev.start(&error), qPrintable(error));
        const QString token = dev.signIn().access;
        QVERIFY(!token.isEmpty());

        // A file whose name is markup (the instance keeps what follows the
        // last slash), posted with a message of ours.
        const auto finished = [](QNetworkReply *reply) {
            const bool done = QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
            reply->deleteLater();
            return done ? QJsonDocument::fromJson(reply->readAll()).object() : QJsonObject();
        };
        const auto request = [&](const QString &path) {
            QNetworkRequest r(QUrl(dev.baseUrl() + QStringLiteral("/elvent/api/v1") + path));
            r.setRawHeader("Authorization", "Bearer " + token.toUtf8());
            return r;
        };
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"file\"; filename=\"<b>b</b><font size=7>file</font>&amp;.txt\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        part.setBody("contenu");
        multi->append(part);
        QNetworkReply *uploading = dev.network()->post(request(QStringLiteral("/uploads")), multi);
        multi->setParent(uploading);
        const QJsonObject upload = finished(uploading);
        QVERIFY2(upload.contains("id"), QJsonDocument(upload).toJson().constData());
        QNetworkRequest post = request(QStringLiteral("/channels/%1/messages").arg(channelId));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        const QJsonObject posted = finished(dev.network()->post(
            post, QJsonDocument(QJsonObject{{"content", h("withfile")}, {"attachment_ids", QJsonArray{upload.value("id")}}})
                      .toJson()));
        QVERIFY2(posted.contains("id"), QJsonDocument(posted).toJson().constData());

        SignedInClient client(dev.baseUrl(), token, dev.network());
        client.publish(me, h("myname"));
        client.start();
        QVERIFY(QTest::qWaitFor([&] { return client.chat.channel(channelId) && client.chat.channel(directId); }, 20000));
        client.presence.setOnline(other);
        client.presence.setCustomStatus(other, QStringLiteral("🙂"), h("status"));

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(
            // The window's own signed-in frame: its dialogs and panels are
            // compiled from their addresses the first time they show.
            "import QtQuick\nimport Elvent.App\n"
            "Item { width: 1200; height: 800\n"
            "  property alias layout: chatLayout\n"
            "  SignedInPage { id: chatLayout; anchors.fill: parent; portal: portal }\n"
            "  Item { id: portal; objectName: 'modal-portal'; anchors.fill: parent; z: 1000 } }",
            QUrl(QStringLiteral("qrc:/e2e/OutsideTextFrame.qml")));
        QQuickWindow window;
        window.resize(1200, 800);
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        auto *shell = root->property("layout").value<QObject *>()->property("shell").value<ShellState *>();
        QVERIFY(shell);
        shell->setStores(&client.chat, &client.presence, &client.auth);
        shell->setBaseUrl(dev.baseUrl());
        shell->watchWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList faults;
        const auto look = [&](const QString &what, int settleMs = 300) {
            QTest::qWait(settleMs);
            for (const QString &fault : faultsIn(window))
                faults << what + QStringLiteral(": ") + fault;
        };

        for (const QString section : {"home", "dms", "activity", "files"}) {
            shell->layout()->setSection(section);
            look(QStringLiteral("section ") + section);
        }
        shell->layout()->setSection(QStringLiteral("home"));

        for (const QString &id : {directId, channelId}) {
            shell->router()->navigate(QStringLiteral("/channels/") + id);
            QQuickItem *page = nullptr;
            QVERIFY(QTest::qWaitFor([&] { return (page = findItem(root.get(), QStringLiteral("channel-view"), true)); }, 5000));
            QObject *controller = page->property("controller").value<QObject *>();
            QVERIFY(QTest::qWaitFor([&] { return controller && !controller->property("loading").toBool(); }, 10000));
            look(QStringLiteral("channel ") + id, 800);
        }

        // The fixture reaches the views: the header shows the topic as typed.
        QQuickItem *topic = findItem(root.get(), QStringLiteral("channel-topic"), true);
        QVERIFY(topic);
        QCOMPARE(topic->property("text").toString(), h("topic"));

        // The channel page's tabs, panels and the sender's card.
        QQuickItem *page = findItem(root.get(), QStringLiteral("channel-view"), true);
        QObject *controller = page->property("controller").value<QObject *>();
        for (const QString tab : {"documents", "projects", "messages"}) {
            controller->setProperty("activeTab", tab);
            look(QStringLiteral("tab ") + tab, 600);
        }
        for (const QString panel : {"pins", "members", ""}) {
            controller->setProperty("activePanel", panel);
            look(QStringLiteral("panel ") + panel, 600);
        }
        controller->setProperty("detailsOpen", true);
        look(QStringLiteral("details"), 600);
        controller->setProperty("detailsOpen", false);
        if (QQuickItem *avatar = findItem(page, QStringLiteral("avatar"), true)) {
            QTest::mouseClick(&window, Qt::LeftButton, {},
                              avatar->mapToScene(QPointF(avatar->width() / 2, avatar->height() / 2)).toPoint());
            look(QStringLiteral("user card"));
            QTest::keyClick(&window, Qt::Key_Escape);
        }

        // The frame's dialogs and the status menu.
        for (const QString dialog : {"search", "createChannel", "newDirect", "agents", "createProject", "settings"}) {
            shell->layout()->showDialog(dialog);
            look(QStringLiteral("dialog ") + dialog, 800);
            if (dialog == QLatin1String("search")) {
                // A word of the seeded names and messages, typed.
                QQuickItem *field = findItem(root.get(), QStringLiteral("search-modal-input"));
                QVERIFY(field);
                QVERIFY(QTest::qWaitFor([&] { return field->hasActiveFocus(); }, 2000));
                for (const char c : {'w', 'h', 'o'})
                    QTest::keyClick(&window, c);
                look(QStringLiteral("search results"), 1500);
            }
            shell->layout()->closeDialog();
        }
        shell->layout()->toggleMenu(QStringLiteral("status"));
        look(QStringLiteral("status menu"));
        shell->layout()->closeMenu();

        faults.removeDuplicates();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        static_cast<void>(QTest::qWaitFor([this] { return !m_pixel.seen.isEmpty(); }, 1500));
        QVERIFY2(m_pixel.seen.isEmpty(), qPrintable(m_pixel.seen.join(u'\n')));
    }

private:
    FakeHost m_host;
    QTemporaryDir m_dir;
    std::unique_ptr<LocalStorage> m_storage;
    PixelServer m_pixel;
};

QTEST_MAIN(TestOutsideTextE2e)
#include "tst_outsidetext_e2e.moc"
