/*
 * Turns the JSON of interactive blocks into plain maps and lists that a view can draw. prepare()
 * handles a whole list: it runs rewrite() first, so that a mention invite is already a section and
 * an actions block, then builds an item for each block it can show with the help of the smaller
 * functions. Form items carry normalised fields, and these, not the raw JSON, are what
 * initialValues() and validate() take. Nothing here keeps state between calls, but sectionHtml()
 * and buttonStyle() read the current RichTextColours, so their result depends on the look in
 * force.
 */
#include "BlockRules.h"
#include "RichTextColours.h"

#include "TextCatalogue.h"
#include "text/HtmlFilter.h"
#include "text/MessageRenderer.h"

#include <algorithm>
#include <cmath>

namespace {

// A value of another JSON type reads as missing: an id sent as the number 7 gives an empty string,
// and the fallbacks of the callers then apply.
QString str(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Number text as the server's own scripts would show it: 3, 2.5.
QString numberText(double v)
{
    // The cast to qint64 is defined only for finite values within its range, hence the checks
    // before it. 3.0 gives "3"; 2.5 fails the floor test and takes the 15-digit form below, as do
    // NaN, infinity and whole values from 1e15 up.
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

// Only a JSON number counts; a quoted "5" gives the fallback.
double number(const QJsonObject &o, const char *key, double fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}


// What `make` gives while the rich-text colours are those of one look.
template<typename Make>
auto inLook(bool dark, Make make)
{
    // The named object keeps the look in force until make() has returned. An unnamed temporary
    // would end at the semicolon, before make() runs.
    const RichTextColours::Scope look(dark);
    return make();
}
} // namespace

namespace BlockRules {

QString blockId(const QJsonObject &block)
{
    const QString camel = str(block, "blockId");
    return camel.isEmpty() ? str(block, "block_id") : camel;
}

QString actionId(const QJsonObject &button)
{
    const QString camel = str(button, "actionId");
    return camel.isEmpty() ? str(button, "action_id") : camel;
}

// Other blocks are copied unchanged. An invite yields two blocks, so whatever follows it moves up
// by one: [header, mention_invite, divider] becomes four entries with the divider at position 3.
QJsonArray rewrite(const QJsonArray &blocks)
{
    QJsonArray out;
    for (const QJsonValue &value : blocks) {
        const QJsonObject block = value.toObject();
        if (str(block, "type") != QLatin1String("mention_invite")) {
            out.append(value);
            continue;
        }
        QString actor = str(block, "actorName");
        if (actor.isEmpty())
            actor = str(block, "actor_name");
        if (actor.isEmpty())
            actor = QStringLiteral("Unknown");
        // The "**" around the name are the marks that sectionHtml() turns into semibold, so this
        // sentence has to travel as the text of a section block.
        const QString text =
            TextCatalogue::text(QStringLiteral("common.mentionInvitePre"), {}, QStringLiteral("Vous avez mentionné"))
            + QStringLiteral(" **") + actor + QStringLiteral("**, ")
            + TextCatalogue::text(QStringLiteral("common.mentionInvitePost"), {},
                                  QStringLiteral("mais cette personne n'est pas dans ce canal."));
        out.append(QJsonObject{{"type", "section"}, {"text", text}});
        // The id is passed on under its camel-case name whichever spelling the invite used.
        // Without it prepare() would disable both buttons.
        out.append(QJsonObject{
            {"type", "actions"},
            {"blockId", blockId(block)},
            {"elements",
             QJsonArray{
                 QJsonObject{{"actionId", "add"},
                             {"text", TextCatalogue::text(QStringLiteral("common.addThemToChannel"), {},
                                                          QStringLiteral("Les ajouter"))},
                             {"icon", "user-plus"}},
                 QJsonObject{{"actionId", "dismiss"},
                             {"text", TextCatalogue::text(QStringLiteral("common.doNothing"), {},
                                                          QStringLiteral("Ne rien faire"))}},
             }},
        });
    }
    return out;
}

int progressPercent(double done, double total)
{
    // Written as !(total > 0) so that a NaN total is caught together with zero and negative ones.
    // Past this point there is no division by zero and no NaN to cast to int.
    if (!(total > 0) || !std::isfinite(done) || !std::isfinite(total))
        return 0;
    // Clamped while still a double: 2e9 of 1 is a full bar, not an overflow.
    const double percent = std::clamp(done * 100.0 / total, 0.0, 100.0);
    // 3 of 8 is 37.5; adding 0.5 gives 38.0, and the floor is 38.
    return int(std::floor(percent + 0.5));
}

// Only the percentage is clamped, the two figures are shown as given: 12 of 8 reads "12/8 — 100%"
// and 3 of 0 reads "3/0 — 0%".
QString progressLabel(double done, double total)
{
    return numberText(done) + QLatin1Char('/') + numberText(total) + QStringLiteral(" — ")
        + QString::number(progressPercent(done, total)) + QLatin1Char('%');
}

// One pass from the left: i is the scan position, plain the start of the text not yet written out.
// When a pair closes, the text before it is appended, then the styled part, and both positions
// move behind the closing mark. For "a **b** c" that gives "a ", a span with "b", and " c" from
// the last append. Every piece is escaped on its way out. The inside of a pair is not scanned
// again, so marks do not nest.
QString sectionHtml(const QString &text)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    qsizetype plain = 0;
    // Next "**" / "*" from a position, remembered so that scans stay linear.
    qsizetype doubleFrom = -1, doubleAt = -1, singleFrom = -1, singleAt = -1;
    const auto next = [&](QStringView needle, qsizetype from, qsizetype &cachedFrom, qsizetype &cachedAt) {
        // A remembered hit holds for positions between the start of its search and the hit; a
        // remembered miss holds for any later position. Without this, a text full of unclosed
        // marks would be searched to its end again for each of them.
        if (cachedFrom < 0 || from < cachedFrom || (cachedAt >= 0 && from > cachedAt)) {
            cachedFrom = from;
            cachedAt = text.indexOf(needle, from);
        }
        return cachedAt;
    };
    while (i < n) {
        if (text[i] != u'*') {
            ++i;
            continue;
        }
        if (i + 1 < n && text[i + 1] == u'*') {
            // Searching from i + 3 asks for at least one character between the marks. In "****"
            // nothing is found from 3, so the single-star case below takes over: it closes at 2,
            // sets the star at 1 in italics and leaves the last star as typed.
            const qsizetype close = next(u"**", i + 3, doubleFrom, doubleAt);
            if (close >= 0) {
                out += HtmlFilter::escape(QStringView(text).mid(plain, i - plain));
                out += QStringLiteral("<span style=\"font-weight:600;color:") + RichTextColours::current().strongText
                    + QStringLiteral(";\">")
                    + HtmlFilter::escape(QStringView(text).mid(i + 2, close - i - 2)) + QStringLiteral("</span>");
                i = plain = close + 2;
                continue;
            }
        }
        // An opening "**" without a partner also lands here: "**a*" becomes an italic "*a". When
        // this search fails too, the star stays part of the plain text.
        const qsizetype close = next(u"*", i + 2, singleFrom, singleAt);
        if (close >= 0) {
            out += HtmlFilter::escape(QStringView(text).mid(plain, i - plain));
            out += QStringLiteral("<i>") + HtmlFilter::escape(QStringView(text).mid(i + 1, close - i - 1))
                + QStringLiteral("</i>");
            i = plain = close + 1;
            continue;
        }
        ++i;
    }
    out += HtmlFilter::escape(QStringView(text).mid(plain));
    return out;
}

// Translates the name used in a block into the one to draw, for example "x-circle" into
// "circle-x". The match is exact, including case.
QVariantMap sectionIcon(const QString &name)
{
    struct Icon
    {
        const char *name;
        const char *icon;
        const char *color;
        bool spin;
    };
    static const Icon icons[] = {
        {"check-circle", "circle-check", "#16a34a", false}, {"loader", "loader", "#4f46e5", true},
        {"clock", "clock", "#d97706", false},              {"x-circle", "circle-x", "#dc2626", false},
        {"alert-triangle", "triangle-alert", "#ea580c", false}, {"circle", "circle", "#d1d5db", false},
    };
    for (const Icon &icon : icons) {
        if (name == QLatin1String(icon.name))
            return {{"name", QString::fromLatin1(icon.icon)}, {"color", QString::fromLatin1(icon.color)}, {"spin", icon.spin}};
    }
    return {};
}

// A filter rather than a translation: a listed name comes back unchanged.
QString contextIcon(const QString &name)
{
    static const QStringList names{"user-plus",    "users", "eye",      "clock",          "check-circle", "alert-circle",
                                   "info",         "tag",   "settings", "message-square", "workflow"};
    return names.contains(name) ? name : QString();
}

// The primary and danger colours are the same in both looks. Any other style, the empty one
// included, takes its colours from RichTextColours::current(), so the caller has to set the look
// first, as prepare() does through inLook().
QVariantMap buttonStyle(const QString &style)
{
    if (style == QLatin1String("primary"))
        return {{"background", "#4f46e5"}, {"text", "#ffffff"}, {"border", "#4f46e5"}};
    if (style == QLatin1String("danger"))
        return {{"background", "#dc2626"}, {"text", "#ffffff"}, {"border", "#dc2626"}};
    const RichTextColours &c = RichTextColours::current();
    return {{"background", c.buttonBack}, {"text", c.buttonText}, {"border", c.buttonBorder}};
}

// The key falls back on name, and the label tries label, name and key in that order: {"name":
// "city"} gives "city" for both. With neither key nor name the key stays empty.
QVariantMap formField(const QJsonObject &field)
{
    QString key = str(field, "key");
    if (key.isEmpty())
        key = str(field, "name");
    static const QStringList types{"text", "textarea", "select", "checkbox", "date"};
    QString type = str(field, "type");
    // An unknown or missing type becomes text, so the result holds one of the five types listed
    // above.
    if (!types.contains(type))
        type = QStringLiteral("text");
    QString label = str(field, "label");
    if (label.isEmpty())
        label = str(field, "name");
    if (label.isEmpty())
        label = str(field, "key");
    QVariantList options;
    for (const QJsonValue &o : field.value(QLatin1String("options")).toArray()) {
        const QJsonObject option = o.toObject();
        const QJsonValue value = option.value(QLatin1String("value"));
        // Values are kept as text: a numeric 3 becomes "3", which also serves as the label when
        // the option has none.
        const QString valueText = value.isString() ? value.toString() : value.toVariant().toString();
        const QString optionLabel = str(option, "label");
        options << QVariantMap{{"value", valueText}, {"label", optionLabel.isEmpty() ? valueText : optionLabel}};
    }
    // Only a JSON true counts; the string "true" leaves the field optional.
    const bool required = field.value(QLatin1String("required")).toBool(false);
    // The label as styled text: escaped, with the red mark of a required field.
    QString labelMarkup = label.toHtmlEscaped();
    if (required)
        labelMarkup += QStringLiteral(" <font color=\"#ef4444\">*</font>");
    return {
        {"key", key},
        {"type", type},
        {"label", label},
        {"labelMarkup", labelMarkup},
        {"placeholder", str(field, "placeholder")},
        {"required", required},
        {"options", options},
    };
}

QVariantList formFields(const QJsonObject &form)
{
    QVariantList fields;
    for (const QJsonValue &f : form.value(QLatin1String("fields")).toArray())
        fields << formField(f.toObject());
    return fields;
}

// Expects the result of formFields(). Each field puts in a value under its key, so none is missing
// from the start; if two fields share a key, the later one decides the value.
QVariantMap initialValues(const QVariantList &fields)
{
    QVariantMap values;
    for (const QVariant &f : fields) {
        const QVariantMap field = f.toMap();
        const bool checkbox = field.value("type").toString() == QLatin1String("checkbox");
        values.insert(field.value("key").toString(), checkbox ? QVariant(false) : QVariant(QString()));
    }
    return values;
}

QVariantMap validate(const QVariantList &fields, const QVariantMap &values)
{
    QVariantMap errors;
    for (const QVariant &f : fields) {
        const QVariantMap field = f.toMap();
        if (!field.value("required").toBool() || field.value("type").toString() == QLatin1String("checkbox"))
            continue;
        const QString key = field.value("key").toString();
        const QVariant value = values.value(key);
        // A key that is missing from values gives a null QVariant and counts as empty. Text is not
        // trimmed, so a single space counts as filled.
        if (value.isNull() || value.toString().isEmpty())
            errors.insert(key, TextCatalogue::text(QStringLiteral("common.fieldRequired"), {},
                                                   QStringLiteral("Ce champ est requis")));
    }
    return errors;
}

// Here the snake-case spelling wins when both are given, the reverse of blockId() and actionId().
QString submitLabel(const QJsonObject &form)
{
    QString label = str(form, "submit_label");
    if (label.isEmpty())
        label = str(form, "submitLabel");
    if (label.isEmpty())
        label = TextCatalogue::text(QStringLiteral("common.submit"), {}, QStringLiteral("Soumettre"));
    return label;
}

// Hides the form only when both ids are known and differ. A form without visibleTo is shown to
// everyone, and an empty current user id leaves it visible too.
bool formHiddenFor(const QJsonObject &form, const QString &currentUserId)
{
    const QString visibleTo = str(form, "visibleTo");
    return !visibleTo.isEmpty() && !currentUserId.isEmpty() && visibleTo != currentUserId;
}

// Items keep the order of the blocks, but there may be fewer of them. "index" is the position in
// the rewritten array and counts skipped blocks as well: for a header, an unknown type and a
// divider the two items carry 0 and 2.
QVariantList prepare(const QJsonArray &blocks, const QString &currentUserId)
{
    QVariantList items;
    const QJsonArray rewritten = rewrite(blocks);
    for (qsizetype index = 0; index < rewritten.size(); ++index) {
        const QJsonObject block = rewritten.at(index).toObject();
        const QString type = str(block, "type");
        QVariantMap item{{"type", type}, {"index", int(index)}};
        if (type == QLatin1String("section")) {
            const QString text = str(block, "text");
            // A section without text is dropped whole, its icon and fields included.
            if (text.isEmpty())
                continue;
            QVariantList fields;
            for (const QJsonValue &f : block.value(QLatin1String("fields")).toArray()) {
                const QJsonObject field = f.toObject();
                const QString t = str(field, "text");
                fields << (t.isEmpty() ? str(field, "label") : t);
            }
            // Both looks, so that a switch repaints the row without building it again.
            item.insert("html", inLook(false, [&] { return sectionHtml(text); }));
            item.insert("htmlDark", inLook(true, [&] { return sectionHtml(text); }));
            item.insert("spoken", MessageRenderer::spokenText(text));
            item.insert("icon", sectionIcon(str(block, "icon")));
            item.insert("fields", fields);
        } else if (type == QLatin1String("header")) {
            item.insert("text", str(block, "text"));
        } else if (type == QLatin1String("context")) {
            QVariantList elements;
            for (const QJsonValue &e : block.value(QLatin1String("elements")).toArray()) {
                const QJsonObject element = e.toObject();
                elements << QVariantMap{{"text", str(element, "text")}, {"icon", contextIcon(str(element, "icon"))}};
            }
            item.insert("elements", elements);
        } else if (type == QLatin1String("divider")) {
        } else if (type == QLatin1String("progress")) {
            // With both figures missing the label reads "0/1 — 0%".
            const double done = number(block, "done", 0);
            const double total = number(block, "total", 1);
            item.insert("percent", progressPercent(done, total));
            item.insert("label", progressLabel(done, total));
        } else if (type == QLatin1String("collapsible")) {
            item.insert("title", str(block, "title"));
            item.insert("content", str(block, "content"));
        } else if (type == QLatin1String("actions")) {
            QVariantList buttons;
            for (const QJsonValue &b : block.value(QLatin1String("elements")).toArray()) {
                const QJsonObject button = b.toObject();
                QString text = str(button, "text");
                if (text.isEmpty())
                    text = str(button, "label");
                // Only "user-plus", the icon rewrite() gives its add button, is passed on; with
                // another name the button has none.
                const QString icon = str(button, "icon");
                const QString id = actionId(button);
                buttons << QVariantMap{{"actionId", id},
                                       // Without an action or block id a press could send nothing useful.
                                       {"enabled", !id.isEmpty() && !blockId(block).isEmpty()},
                                       {"text", text},
                                       {"style", inLook(false, [&] { return buttonStyle(str(button, "style")); })},
                                       {"styleDark", inLook(true, [&] { return buttonStyle(str(button, "style")); })},
                                       {"icon", icon == QLatin1String("user-plus") ? icon : QString()}};
            }
            item.insert("blockId", blockId(block));
            item.insert("elements", buttons);
        } else if (type == QLatin1String("form")) {
            item.insert("blockId", blockId(block));
            // A hidden form stays in the list with its flag set, so whoever draws the items has to
            // honour the flag.
            item.insert("hidden", formHiddenFor(block, currentUserId));
            item.insert("fields", formFields(block));
            item.insert("submitLabel", submitLabel(block));
        } else {
            // A divider needs nothing beyond its type and index; its empty branch above keeps it
            // from being skipped here.
            continue; // types it does not know draw nothing
        }
        items << item;
    }
    return items;
}

} // namespace BlockRules
