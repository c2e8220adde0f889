/*
 * Stateless helpers for composing a message: what the text before the caret asks to suggest, which
 * commands match a query, and how attachments and addresses are presented. Results depend on the
 * arguments alone, except that an upload id also draws on the global random generator. Text that
 * fits no rule gives an empty trigger or string rather than an error.
 */
#include "ComposerRules.h"

#include "FileSize.h"

#include <QRandomGenerator>

namespace ComposerRules {

namespace {
bool isLineBreak(QChar c)
{
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator || c == u'\n';
}
} // namespace

// Walks back from the caret, so the nearest valid trigger wins. With "hi @bob" and caret 7 it
// stops at index 3 and returns People with query "bob". In "a@b" the "@" follows a letter, so it
// is passed over and the result is None.
Trigger findTrigger(QStringView text, int caret)
{
    // Keeps text[i] in range when the caret is outside the text; at 0 the loop never runs.
    caret = qBound(0, caret, int(text.size()));
    for (int i = caret - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == QChar::ObjectReplacementCharacter || isLineBreak(c))
            return {};
        const bool atStart = i == 0;
        const QChar before = atStart ? QChar() : text[i - 1];
        TriggerKind kind = TriggerKind::None;
        if (c == u'@' || c == u'+' || c == u'#') {
            if (atStart || before.isSpace())
                kind = c == u'@' ? TriggerKind::People : c == u'+' ? TriggerKind::Documents : TriggerKind::Channels;
        } else if (c == u'/') {
            // In "@x /y" the slash follows a space, not a line break, so the search goes on to "@"
            // and the query is "x /y".
            if (atStart || isLineBreak(before))
                kind = TriggerKind::Commands;
        }
        if (kind != TriggerKind::None)
            return {kind, i, text.mid(i + 1, caret - i - 1).toString()};
    }
    return {};
}

const QList<SlashCommand> &builtInCommands()
{
    static const QList<SlashCommand> commands{
        {QStringLiteral("plan"), QStringLiteral("Afficher le plan en cours")},
        {QStringLiteral("actions"), QStringLiteral("Actions en attente")},
        {QStringLiteral("status"), QStringLiteral("Statut des agents")},
    };
    return commands;
}

QList<SlashCommand> filterCommands(const QString &query)
{
    const QString q = query.toLower();
    QList<SlashCommand> out;
    for (const SlashCommand &c : builtInCommands()) {
        // Labels are compared as they stand, so a label must be lower case to match. An empty
        // query matches every command.
        if (c.label.contains(q) || c.description.toLower().contains(q))
            out.append(c);
    }
    return out;
}

QString sizeText(qint64 bytes)
{
    return FileSize::text(bytes);
}

QString attachmentIcon(const QString &contentType)
{
    if (contentType.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (contentType.contains(QLatin1String("pdf")) || contentType.contains(QLatin1String("document"))
        || contentType.contains(QLatin1String("text")))
        return QStringLiteral("text");
    return QStringLiteral("file");
}

QString uploadId(qint64 nowMs)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString random;
    // bounded(36) gives 0 to 35, which stays clear of the array's closing null.
    for (int i = 0; i < 9; ++i)
        random += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
    return QStringLiteral("upload-") + QString::number(nowMs) + u'-' + random;
}

QString linkTarget(QStringView word)
{
    while (!word.isEmpty() && QStringView(u".,;:!?)]}\"'").contains(word.back()))
        word.chop(1);
    const auto hasHost = [](QStringView rest) { return rest.size() > 1 && rest.contains(u'.'); };
    if (word.startsWith(u"https://", Qt::CaseInsensitive) && hasHost(word.mid(8)))
        return word.toString();
    if (word.startsWith(u"http://", Qt::CaseInsensitive) && hasHost(word.mid(7)))
        return word.toString();
    if (word.startsWith(u"www.", Qt::CaseInsensitive) && hasHost(word.mid(4)))
        return QStringLiteral("https://") + word.toString();
    return {};
}

} // namespace ComposerRules
