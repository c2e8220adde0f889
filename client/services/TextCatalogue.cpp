/*
 * Turns the embedded JSON catalogues into flat key tables, answers text lookups from them, and
 * draws the embedded SVG icons in a chosen colour for QML images. A lookup goes through text to
 * table, then fill puts the parameters in. Sources built by coloredIconSource come back to
 * IconProvider as an image id, so the two must agree on its form. An engine needs the provider
 * registered before it can load such a source; both create functions and IconSet see to that.
 */
#include "TextCatalogue.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QQuickImageProvider>
#include <QSvgRenderer>

namespace {

using Table = QHash<QString, QString>;

// Recurses with the path so far as prefix: {"common": {"send": "Envoyer"}} gives the key
// common.send. Arrays, numbers and other values are skipped.
void flatten(const QJsonObject &node, const QString &prefix, Table &out)
{
    for (auto it = node.begin(); it != node.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + QLatin1Char('.') + it.key();
        if (it.value().isObject())
            flatten(it.value().toObject(), key, out);
        else if (it.value().isString())
            out.insert(key, it.value().toString());
    }
}

// A missing file is logged and gives an empty table; content that is not a JSON object gives an
// empty table without a log line.
Table load(const QString &path)
{
    Table table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("[i18n] catalogue %s is missing", qPrintable(path));
        return table;
    }
    flatten(QJsonDocument::fromJson(file.readAll()).object(), {}, table);
    return table;
}

const Table &table(TextCatalogue::Language language)
{
    // Both files are read on the first call, whichever language is asked for, and stay loaded, so
    // the returned reference remains valid.
    static const Table fr = load(QStringLiteral(":/i18n/fr.json"));
    static const Table en = load(QStringLiteral(":/i18n/en.json"));
    return language == TextCatalogue::Language::French ? fr : en;
}

const QString kDefaultValue = QStringLiteral("defaultValue");

class IconProvider : public QQuickImageProvider
{
public:
    IconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    // Qt Quick may call this from an image loading thread, so it works on local data alone.
    QImage requestImage(const QString &id, QSize *size, const QSize &requested) override
    {
        // The product mark, its pixels as they are (tools/logo/logo-mark.py):
        // an image decoder would first load every image plugin to ask it.
        if (id == u"logo-mark") {
            // A side above 40 picks the 80 pixel image; without a requested size the 40 pixel one
            // is returned unscaled.
            const bool large = requested.width() > 40 || requested.height() > 40;
            const int side = large ? 80 : 40;
            QFile file(large ? QStringLiteral(":/images/logo-mark@2x.rgba") : QStringLiteral(":/images/logo-mark.rgba"));
            QImage image;
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray pixels = file.readAll();
                // QImage neither checks the buffer's length (40 x 40 x 4 needs 6400 bytes) nor
                // copies it. The format conversion gives the image its own pixels before the array
                // goes away.
                if (pixels.size() == side * side * 4)
                    image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), side, side, side * 4,
                                   QImage::Format_RGBA8888)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
            if (!requested.isEmpty() && !image.isNull() && image.size() != requested)
                image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (size)
                *size = image.size();
            return image;
        }
        // id: "<name>/<rrggbb>"
        const qsizetype slash = id.indexOf(QLatin1Char('/'));
        const QString name = slash < 0 ? id : id.left(slash);
        const QString color = slash < 0 ? QString() : id.mid(slash + 1);
        QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
        // Each side falls back to 24 separately: 32 x 0 gives 32 x 24. An unknown icon yields a
        // transparent image of this size.
        const QSize target(requested.width() > 0 ? requested.width() : 24,
                           requested.height() > 0 ? requested.height() : 24);
        QImage image(target, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray svg = file.readAll();
            // At most eight letters or digits are pasted into the SVG; with anything else
            // currentColor stays as written.
            const bool validColor = !color.isEmpty() && color.size() <= 8
                && std::all_of(color.begin(), color.end(), [](QChar c) { return c.isLetterOrNumber(); });
            if (validColor)
                svg.replace(QByteArrayLiteral("currentColor"), QByteArray(QByteArrayLiteral("#") + color.toLatin1()));
            QSvgRenderer renderer(svg);
            QPainter painter(&image);
            renderer.render(&painter);
        }
        if (size)
            *size = target;
        return image;
    }
};

} // namespace

TextCatalogue::TextCatalogue(QObject *parent) : QObject(parent) {}

QLocale TextCatalogue::locale()
{
    return QLocale(QLocale::French, QLocale::France);
}

QString TextCatalogue::fill(const QString &pattern, const QVariantMap &params)
{
    if (params.isEmpty() || !pattern.contains(QLatin1String("{{")))
        return pattern;
    QString out;
    out.reserve(pattern.size());
    qsizetype i = 0;
    // For "Hi {{ name }}!" with name "Ana", open is 3 and close 11, so "Hi " and "Ana" are
    // appended and i becomes 13; the tail "!" follows after the loop. An unclosed "{{" ends the
    // loop and is copied with the tail. Inserted values are not scanned again.
    while (i < pattern.size()) {
        const qsizetype open = pattern.indexOf(QLatin1String("{{"), i);
        if (open < 0)
            break;
        const qsizetype close = pattern.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            break;
        const QString name = pattern.mid(open + 2, close - open - 2).trimmed();
        out += QStringView(pattern).mid(i, open - i);
        const auto value = params.constFind(name);
        // The caller's default text travels in the same map, so its entry does not count as a
        // placeholder value.
        if (value != params.cend() && name != kDefaultValue)
            out += value->toString();
        else
            out += QStringView(pattern).mid(open, close + 2 - open);
        i = close + 2;
    }
    out += QStringView(pattern).mid(i);
    return out;
}

QString TextCatalogue::text(const QString &key, const QVariantMap &params, const QString &defaultText)
{
    for (Language language : {Language::French, Language::English}) {
        const auto &t = table(language);
        const auto it = t.constFind(key);
        if (it != t.cend())
            return fill(*it, params);
    }
    // Null means that no default was given; an empty but non-null default is returned as empty
    // text.
    if (!defaultText.isNull())
        return fill(defaultText, params);
    return key;
}

bool TextCatalogue::contains(Language language, const QString &key)
{
    return table(language).contains(key);
}

QStringList TextCatalogue::keys(Language language)
{
    // The hash has no stable order, hence the sort.
    QStringList list = table(language).keys();
    list.sort();
    return list;
}

QString TextCatalogue::t(const QString &key, const QVariantMap &params) const
{
    const auto def = params.constFind(kDefaultValue);
    return text(key, params, def == params.cend() ? QString() : def->toString());
}

bool TextCatalogue::hasIcon(const QString &name)
{
    // A slash would be taken for the separator between name and colour in the image id.
    return !name.isEmpty() && !name.contains(QLatin1Char('/'))
        && QFile::exists(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
}

QUrl TextCatalogue::iconUrl(const QString &name)
{
    return hasIcon(name) ? QUrl(QStringLiteral("qrc:/icons/") + name + QStringLiteral(".svg")) : QUrl();
}

QString TextCatalogue::coloredIconSource(const QString &name, const QString &color)
{
    if (!hasIcon(name))
        return {};
    // In a URL "#" starts the fragment, so it is dropped here and put back by requestImage.
    QString hex = color;
    if (hex.startsWith(QLatin1Char('#')))
        hex.remove(0, 1);
    return QStringLiteral("image://elventicon/") + name + QLatin1Char('/') + hex;
}

void IconSet::classBegin()
{
    registerIconProvider(qmlEngine(this));
}

void registerIconProvider(QQmlEngine *engine)
{
    // Several callers may register on one engine; the check keeps the first provider, which the
    // engine owns.
    if (engine && !engine->imageProvider(QStringLiteral("elventicon")))
        engine->addImageProvider(QStringLiteral("elventicon"), new IconProvider);
}

TextCatalogue *TextCatalogue::create(QQmlEngine *qml, QJSEngine *)
{
    registerIconProvider(qml);
    return new TextCatalogue(nullptr);
}

TextCatalogueShort *TextCatalogueShort::create(QQmlEngine *qml, QJSEngine *)
{
    registerIconProvider(qml);
    return new TextCatalogueShort(nullptr);
}
