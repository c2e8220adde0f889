// Names that views call on C++ objects must not be QML's own. A QML object
// already answers destroy(), toString() and the QObject members: an
// invokable, slot, signal or property of the same name is either shadowed
// (destroy() on a state object destroys the object instead of running the
// operation) or shadows them. This reads every header of the client.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

struct Declared
{
    QString name;
    QString where; // file:line
};

// Every name a header offers QML: Q_INVOKABLE methods, slots and signals in
// their sections, and Q_PROPERTY names.
QList<Declared> offeredNames(const QString &root)
{
    static const QRegularExpression invokable(uR"(Q_INVOKABLE\s+[^(;]*?\b(\w+)\s*\()"_s);
    static const QRegularExpression property(uR"(Q_PROPERTY\(\s*[\w:<>,\s*&]*?[\s*&](\w+)\s+(?:READ|MEMBER)\b)"_s);
    static const QRegularExpression section(uR"(^\s*(public|protected|private)?\s*(Q_SLOTS|slots|Q_SIGNALS|signals)?\s*:\s*$)"_s);
    static const QRegularExpression method(uR"(^\s*(?:virtual\s+|static\s+)?[\w:<>,\s*&]+?\b(\w+)\s*\()"_s);
    QList<Declared> out;
    QDirIterator it(root, {u"*.h"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        bool inQmlSection = false;
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            const QString where = path.mid(root.size() + 1) + u':' + QString::number(i + 1);
            if (const auto m = section.match(line); m.hasMatch()) {
                inQmlSection = !m.captured(2).isEmpty() && m.captured(1) != u"private"_s;
                continue;
            }
            if (const auto m = invokable.match(line); m.hasMatch()) {
                out.append({m.captured(1), where});
                continue;
            }
            if (const auto m = property.match(line); m.hasMatch()) {
                out.append({m.captured(1), where});
                continue;
            }
            if (inQmlSection) {
                if (const auto m = method.match(line); m.hasMatch())
                    out.append({m.captured(1), where});
            }
        }
    }
    return out;
}

} // namespace

class TestQmlNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noNameOfQmlsOwn()
    {
        const QString root = QStringLiteral(ELVENT_SOURCE_DIR "/client");
        const QList<Declared> names = offeredNames(root);
        // The reader finds what it should: a known invokable, slot-less
        // signal and property of the channel details state.
        QSet<QString> all;
        for (const Declared &d : names)
            all.insert(d.name);
        QVERIFY(all.contains(u"archive"_s));
        QVERIFY(all.contains(u"channelGone"_s));
        QVERIFY(all.contains(u"canDelete"_s));

        static const QSet<QString> reserved{
            u"destroy"_s,        u"toString"_s,      u"deleteLater"_s,          u"destroyed"_s,
            u"objectName"_s,     u"objectNameChanged"_s, u"valueOf"_s,          u"hasOwnProperty"_s,
            u"isPrototypeOf"_s,  u"propertyIsEnumerable"_s, u"toLocaleString"_s, u"constructor"_s,
        };
        QStringList clashes;
        for (const Declared &d : names)
            if (reserved.contains(d.name))
                clashes << d.where + u' ' + d.name;
        QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(u"; "_s)));
    }
};

QTEST_APPLESS_MAIN(TestQmlNames)
#include "tst_qmlnames.moc"
