/*
 * Turns a scope name into a text format by looking it up in a constant table, first by the full
 * name and then by the part before the first dot. An entry can set a colour, italics and bold, and
 * what it leaves out stays unset in the format. A scope found neither way gets an empty format, so
 * its text keeps the document's own look.
 */
#include "HighlightTheme.h"

#include <QColor>
#include <QHash>

namespace {

// Table entries fill the fields by position: a second value means italic, a third bold, so bold
// alone needs an explicit false before it. A null colour means that none is set.
struct Style
{
    const char *colour;
    bool italic = false;
    bool bold = false;
};

const QHash<QString, Style> &styles()
{
    // Built at the first call and shared by later ones; C++ runs this initialisation once even
    // when threads race for it. The colours are string literals, so the stored pointers stay
    // valid.
    static const QHash<QString, Style> table = {
        // full scope names that differ from their first part
        {QStringLiteral("title.class"), {"#fcd34d"}},
        {QStringLiteral("title.class.inherited"), {"#fcd34d"}},
        {QStringLiteral("meta.keyword"), {"#c4b5fd"}},
        {QStringLiteral("meta.string"), {"#86efac"}},
        {QStringLiteral("char.escape"), {"#fdba74"}},
        // first parts
        {QStringLiteral("keyword"), {"#c4b5fd"}},
        {QStringLiteral("built_in"), {"#fcd34d"}},
        {QStringLiteral("type"), {"#fcd34d"}},
        {QStringLiteral("literal"), {"#fdba74"}},
        {QStringLiteral("number"), {"#fdba74"}},
        {QStringLiteral("operator"), {"#7dd3fc"}},
        {QStringLiteral("punctuation"), {"#cbd5e1"}},
        {QStringLiteral("property"), {"#7dd3fc"}},
        {QStringLiteral("regexp"), {"#f9a8d4"}},
        {QStringLiteral("string"), {"#86efac"}},
        {QStringLiteral("subst"), {"#e5e7eb"}},
        {QStringLiteral("symbol"), {"#fdba74"}},
        {QStringLiteral("class"), {"#fcd34d"}},
        {QStringLiteral("function"), {"#93c5fd"}},
        {QStringLiteral("title"), {"#93c5fd"}},
        {QStringLiteral("params"), {"#e5e7eb"}},
        {QStringLiteral("comment"), {"#9ca3af", true}},
        {QStringLiteral("doctag"), {"#c4b5fd"}},
        {QStringLiteral("meta"), {"#7dd3fc"}},
        {QStringLiteral("section"), {"#93c5fd", false, true}},
        {QStringLiteral("tag"), {"#cbd5e1"}},
        {QStringLiteral("name"), {"#fca5a5"}},
        {QStringLiteral("attr"), {"#fcd34d"}},
        {QStringLiteral("attribute"), {"#fcd34d"}},
        {QStringLiteral("variable"), {"#fca5a5"}},
        {QStringLiteral("bullet"), {"#fdba74"}},
        {QStringLiteral("code"), {"#86efac"}},
        {QStringLiteral("emphasis"), {nullptr, true}},
        {QStringLiteral("strong"), {nullptr, false, true}},
        {QStringLiteral("formula"), {"#7dd3fc"}},
        {QStringLiteral("link"), {"#93c5fd"}},
        {QStringLiteral("quote"), {"#9ca3af", true}},
        {QStringLiteral("selector-tag"), {"#c4b5fd"}},
        {QStringLiteral("selector-id"), {"#fca5a5"}},
        {QStringLiteral("selector-class"), {"#fcd34d"}},
        {QStringLiteral("selector-attr"), {"#fcd34d"}},
        {QStringLiteral("selector-pseudo"), {"#7dd3fc"}},
        {QStringLiteral("template-tag"), {"#c4b5fd"}},
        {QStringLiteral("template-variable"), {"#fca5a5"}},
        {QStringLiteral("addition"), {"#86efac"}},
        {QStringLiteral("deletion"), {"#fca5a5"}},
    };
    return table;
}

} // namespace

QTextCharFormat HighlightTheme::format(const QString &scope)
{
    const auto &table = styles();
    auto it = table.constFind(scope);
    // Only the first part is tried, not each shorter prefix: "title.function" has no entry and
    // takes the one for "title", and so would "title.class.x", although "title.class" exists.
    // Hyphens do not split, so "selector-tag" is a first part in itself.
    if (it == table.cend())
        it = table.constFind(scope.section(QLatin1Char('.'), 0, 0));
    QTextCharFormat format;
    if (it == table.cend())
        return format;
    // "emphasis" and "strong" have no colour. Without this test they would still get a foreground,
    // made from an invalid colour.
    if (it->colour)
        format.setForeground(QColor(QLatin1String(it->colour)));
    if (it->italic)
        format.setFontItalic(true);
    // Weight and slant are set only when wanted, so a plain entry does not force normal ones onto
    // the text.
    if (it->bold)
        format.setFontWeight(QFont::Bold);
    return format;
}
