#pragma once

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// The interface's texts by dotted key ("common.send"), French first and English
// behind it, plus the named line icons. Every view takes its texts from here.
class TextCatalogue : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Language { French, English };

    // Lookup order: French text, English text, defaultText, the key itself.
    // Placeholders "{{name}}" are filled from params as they are (no escaping).
    static QString text(const QString &key, const QVariantMap &params = {},
                        const QString &defaultText = {});
    static bool contains(Language language, const QString &key);
    static QStringList keys(Language language);
    // Fills "{{name}}" placeholders in one left-to-right pass; unknown ones stay.
    static QString fill(const QString &pattern, const QVariantMap &params);
    // The interface's language as a locale, for day and month names and date
    // forms: dates read in French beside French texts whatever the system's
    // language (times of day keep the system's form).
    static QLocale locale();

    // QML: TextCatalogue.t("common.sharedBy", { name: "Ana" }). A "defaultValue"
    // entry of params is the caller's default text.
    Q_INVOKABLE QString t(const QString &key, const QVariantMap &params = {}) const;

    // "qrc:/icons/<name>.svg" for an embedded icon, an empty URL otherwise.
    static QUrl iconUrl(const QString &name);
    static bool hasIcon(const QString &name);
    // An image source that draws the icon in a colour ("#4f46e5"), for Image
    // items and rich text alike ("image://elventicon/<name>/<rrggbb>").
    static QString coloredIconSource(const QString &name, const QString &color);

    // Instance calls on purpose: QML creates the singleton (which registers
    // the colouring image provider) only for instance calls.
    Q_INVOKABLE QUrl icon(const QString &name) const { return iconUrl(name); }
    Q_INVOKABLE QString iconSource(const QString &name, const QString &color) const
    {
        return coloredIconSource(name, color);
    }

    static TextCatalogue *create(QQmlEngine *qml, QJSEngine *js);

protected:
    // Not default-constructible, so that QML makes the singleton through
    // create() (which registers the image provider).
    explicit TextCatalogue(QObject *parent);
};

// Same object under a short name for views: Tr.t("common.send").
class TextCatalogueShort : public TextCatalogue
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Tr)
    QML_SINGLETON
public:
    using TextCatalogue::TextCatalogue;
    static TextCatalogueShort *create(QQmlEngine *qml, QJSEngine *js);
};

// Declaring one IconSet in a view makes sure its engine can draw
// "image://elventicon/..." sources before any image asks for one.
class IconSet : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
public:
    using QObject::QObject;
    void classBegin() override;
    void componentComplete() override {}
};

// Renders "image://elventicon/<name>/<rrggbb>" from the embedded icons.
void registerIconProvider(QQmlEngine *engine);
