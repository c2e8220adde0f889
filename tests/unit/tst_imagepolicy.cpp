// Which images load by themselves: the rule as a table, then a channel's
// attachments against a second origin that records every request it gets.
#include "ImagePolicy.h"
#include "QmlModules.h"
#include "QuickItems.h"
#include "TestHttpServer.h"
#include "records/Message.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// The table below stores verdicts in a QVariant column, which needs the enum as a known meta type.
Q_DECLARE_METATYPE(ImagePolicy::Verdict)

namespace {

// Encodes a real picture in memory, because the Image item must be able to decode the reply before
// it reports that it is ready.
QByteArray png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The address doubles as the id, so attachments with different addresses also have different ids.
Attachment imageAttachment(const QString &url)
{
    Attachment a;
    a.id = url;
    a.name = QStringLiteral("photo.png");
    a.url = url;
    a.contentType = QStringLiteral("image/png");
    return a;
}

// Null while nobody collects. A message handler is a plain function without captures, so the list
// and the earlier handler have to be reached through globals.
QStringList *g_warnings = nullptr;
QtMessageHandler g_previous = nullptr;
void keepWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Compares the numeric order of the types: debug is 0 and is left out, while warning,
    // critical, fatal and also info (4) are kept.
    if (g_warnings && type >= QtWarningMsg)
        g_warnings->append(text);
    // Passes every message on, so collecting takes nothing away from the test log or from
    // ignoreMessage.
    g_previous(type, context, text);
}

} // namespace

class TestImagePolicy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decide_data()
    {
        using V = ImagePolicy::Verdict;
        QTest::addColumn<QString>("address");
        QTest::addColumn<V>("verdict");
        QTest::addColumn<QString>("host"); // named by the placeholder
        QTest::newRow("instance path") << "/uploads/a.png" << V::Load << "";
        QTest::newRow("instance, absolute") << "https://i.example/uploads/a.png" << V::Load << "";
        QTest::newRow("instance, other spelling") << "https://I.Example:443/a.png" << V::Load << "";
        QTest::newRow("at sign is a path here") << "@127.0.0.1:3482/x.png" << V::Load << "";
        QTest::newRow("other site") << "https://tracker.example/p.gif" << V::Ask << "tracker.example";
        QTest::newRow("other site, network path") << "//tracker.example/p.gif" << V::Ask << "tracker.example";
        // An origin is scheme, host and port together, so the same host on another port has to
        // ask. The port appears in the name because it is not the default one.
        QTest::newRow("other port") << "https://i.example:8443/a.png" << V::Ask << "i.example:8443";
        QTest::newRow("plain http of the instance") << "http://i.example/a.png" << V::Ask << "i.example";
        QTest::newRow("loopback") << "http://127.0.0.1:3482/x.png" << V::Ask << "127.0.0.1:3482";
        // The host is the instance's own, yet user info in the address rules it out altogether
        // instead of leading to a question.
        QTest::newRow("credentials in the address") << "https://u:p@i.example/a.png" << V::Never << "";
        QTest::newRow("device") << "file:///dev/zero" << V::Never << "";
        QTest::newRow("local file, relative spelling") << "file:../../etc/passwd" << V::Never << "";
        QTest::newRow("resource") << "qrc:/icons/x.svg" << V::Never << "";
        QTest::newRow("image provider") << "image://elventicon/user/000000" << V::Never << "";
        QTest::newRow("blob") << "blob:https://i.example/1" << V::Never << "";
        QTest::newRow("ftp") << "ftp://i.example/a.png" << V::Never << "";
        QTest::newRow("script") << "javascript:alert(1)" << V::Never << "";
        QTest::newRow("web without host") << "https:///a.png" << V::Never << "";
        QTest::newRow("small inline image") << "data:image/png;base64,iVBORw0KGgo=" << V::Load << "";
        // The payload alone is as long as the limit, so with the prefix in front the whole address
        // is over it.
        QTest::newRow("large inline image")
            << "data:image/png;base64," + QString(ImagePolicy::MaxDataAddressLength, u'A') << V::Never << "";
        // Inline data is accepted for images only; the type decides here, as the address is short.
        QTest::newRow("inline page") << "data:text/html,<b>x</b>" << V::Never << "";
        QTest::newRow("empty") << "" << V::Never << "";
    }
    void decide()
    {
        QFETCH(QString, address);
        QFETCH(ImagePolicy::Verdict, verdict);
        QFETCH(QString, host);
        const ImagePolicy::Decision d = ImagePolicy::decide(QStringLiteral("https://i.example"), address);
        QCOMPARE(d.verdict, verdict);
        QCOMPARE(d.host, host);
    }

    // Images of another origin wait for the person, one by one, and what may
    // never load cannot be let in.
    void gateRemembersChoices()
    {
        // The gate adds memory to the rule: allow() notes an address, and a later decide() for it
        // gives a source instead of a block.
        ImageGate gate;
        const QString base = QStringLiteral("https://i.example");
        const QString foreign = QStringLiteral("https://other.example/a.png");
        // The address comes first and the base second, the reverse of ImagePolicy::decide. Both
        // are plain strings, so a swap would compile.
        QVariantMap d = gate.decide(foreign, base);
        QCOMPARE(d.value("blocked").toBool(), true);
        QCOMPARE(d.value("source").toString(), QString());
        // The address is taken from the decision itself, so what is allowed matches what the gate
        // looks up next time.
        gate.allow(d.value("url").toString());
        QCOMPARE(gate.decide(foreign, base).value("source").toString(), foreign);
        // Consent covers one address, not its host: b.png on the same site still has to ask.
        QCOMPARE(gate.decide(QStringLiteral("https://other.example/b.png"), base).value("blocked").toBool(), true);
        gate.allow(QStringLiteral("file:///dev/zero"));
        QCOMPARE(gate.decide(QStringLiteral("file:///dev/zero"), base).value("source").toString(), QString());
        // Not blocked and without a source means neither shown nor offered. A blocked state would
        // put up a placeholder whose click could do nothing.
        QCOMPARE(gate.decide(QStringLiteral("file:///dev/zero"), base).value("blocked").toBool(), false);
        QCOMPARE(gate.decide(QStringLiteral("/x.png"), base).value("source").toString(), base + QStringLiteral("/x.png"));
    }

    // A channel shows attachments of the instance, of another origin, of a
    // device, and an avatar of another origin: the other origin hears
    // nothing until the person clicks its placeholder.
    void otherOriginHearsNothingUntilTheClick()
    {
        const QByteArray picture = png();
        // Both servers run on this machine, but on different ports, which makes them different
        // origins.
        TestHttpServer instance;
        TestHttpServer foreign;
        QVERIFY(instance.listen());
        QVERIFY(foreign.listen());
        const auto servePicture = [picture](const RecordedRequest &) { return CannedResponse{200, picture, "image/png"}; };
        const QString foreignHost = QStringLiteral("127.0.0.1:%1").arg(foreign.port());
        // The instance serves the picture for every path but one, which answers with a redirect to
        // the foreign server. If the loader followed it, that server would record a request for
        // /redirected.png.
        instance.setHandler([servePicture, &foreign](const RecordedRequest &r) {
            if (r.path != "/moved.png")
                return servePicture(r);
            CannedResponse moved{302, {}, "text/plain"};
            moved.headers.append({"Location", foreign.baseUrl().toUtf8() + "/redirected.png"});
            return moved;
        });
        foreign.setHandler(servePicture);

        QStringList warnings;
        struct KeepWarnings {
            explicit KeepWarnings(QStringList *into)
            {
                g_warnings = into;
                g_previous = qInstallMessageHandler(keepWarnings);
            }
            ~KeepWarnings()
            {
                // The handler is taken out first, so no message can reach it while the list is
                // being detached.
                qInstallMessageHandler(g_previous);
                g_warnings = nullptr;
            }
        };
        {
            // Declared first in this block and so destroyed last: warnings logged while the
            // window, the component and the engine are torn down are collected too.
            const KeepWarnings keeping(&warnings);
            QQmlEngine engine;
            engine.addImportPath(QStringLiteral("qrc:/"));
            // Installed before the component is created, so that the first image request already
            // goes through it.
            ImagePolicy::keepRedirectsToOrigin(&engine);
            QQuickWindow window;
            window.resize(800, 900);
            QQmlComponent component(&engine);
            component.setData("import QtQuick; import Elvent.Services; import Elvent.Conversation\n"
                              "Item { anchors.fill: parent; property var attachments; property string base\n"
                              "  property string avatar\n"
                              "  IconSet {}\n"
                              "  Column { Repeater { model: attachments\n"
                              "    AttachmentChip { objectName: 'chip-' + index; view: MessageRules.attachmentView(modelData, base) } }\n"
                              "    UserAvatar { initials: 'AB'; imageUrl: avatar } } }",
                              QUrl());
            const QVariantList attachments{
                QVariant::fromValue(imageAttachment(foreign.baseUrl() + QStringLiteral("/tracked.png"))),
                QVariant::fromValue(imageAttachment(u'@' + foreignHost + QStringLiteral("/joined.png"))),
                QVariant::fromValue(imageAttachment(QStringLiteral("file:///dev/zero"))),
                // An image of the instance that sends the loader elsewhere.
                QVariant::fromValue(imageAttachment(QStringLiteral("/moved.png"))),
            };
            QVERIFY2(component.isReady(), qPrintable(component.errorString()));
            QVariantMap properties;
            // The values are passed at creation, so the bindings see them on their first
            // evaluation and no image starts from an undefined address.
            properties.insert(QStringLiteral("attachments"), attachments);
            properties.insert(QStringLiteral("base"), instance.baseUrl());
            properties.insert(QStringLiteral("avatar"), QString(foreign.baseUrl() + QStringLiteral("/avatar.png")));
            // The created object belongs to the caller. Declared last, it is also destroyed before
            // the window and the engine it depends on.
            std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
            QVERIFY2(root, qPrintable(component.errorString()));
            // Being created does not place an item in a window; this visual parent does, and
            // anchors.fill then has something to fill.
            root->setParentItem(window.contentItem());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            // The relative address is a path of the instance, not user info before another host.
            QTRY_COMPARE(instance.requests().size(), 2);
            // Two requests are expected, from the joined address and the redirecting one. They are
            // compared as a set because the order in which they arrive is not fixed.
            QSet<QByteArray> asked;
            for (const RecordedRequest &r : instance.requests())
                asked.insert(r.target);
            QCOMPARE(asked, (QSet<QByteArray>{"/@" + foreignHost.toUtf8() + "/joined.png", "/moved.png"}));
            // Proving that nothing was sent takes time: the pause lets a late request arrive, such
            // as one from a followed redirect.
            QTest::qWait(300);
            QCOMPARE(foreign.requests().size(), 0);

            QQuickItem *chip = findItem(root.get(), QStringLiteral("chip-0"));
            QVERIFY(chip);
            QQuickItem *placeholder = findItem(chip, QStringLiteral("image-blocked"), true);
            QVERIFY(placeholder);
            // The placeholder names the host and port, so the person knows which site would be
            // contacted.
            QVERIFY(placeholder->property("text").toString().contains(foreignHost));
            QCOMPARE(findItem(findItem(root.get(), QStringLiteral("chip-1")), QStringLiteral("image-blocked"), true),
                     nullptr);
            // The device is neither read nor offered.
            QQuickItem *device = findItem(root.get(), QStringLiteral("chip-2"));
            QCOMPARE(findItem(device, QStringLiteral("image-blocked"), true), nullptr);
            QCOMPARE(findItem(device, QStringLiteral("attachment-image"))->property("source").toUrl(), QUrl());

            // A real click at a point inside the chip, mapped to window coordinates, tests the
            // whole way from the mouse to the request.
            QTest::mouseClick(&window, Qt::LeftButton, {}, chip->mapToScene(QPointF(40, 40)).toPoint());
            QTRY_COMPARE(foreign.requests().size(), 1);
            // With exactly one request, for /tracked.png, the click let in this image and no
            // other.
            QCOMPARE(foreign.requests().first().target, QByteArray("/tracked.png"));
            QTRY_COMPARE(findItem(chip, QStringLiteral("attachment-image"))->property("status").toInt(), 1); // Ready
            QCOMPARE(findItem(chip, QStringLiteral("image-blocked"), true), nullptr);
            QTest::qWait(200);
            QCOMPARE(foreign.requests().size(), 1); // the avatar still waits
        }
        // The redirect the loader refused is the one warning.
        warnings.removeIf([](const QString &w) { return w.endsWith(u"QQuickImage: Insecure redirect"); });
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }
};

// Supplies main() with the application object that the window and the two servers need for their
// events.
QTEST_MAIN(TestImagePolicy)
#include "tst_imagepolicy.moc"
