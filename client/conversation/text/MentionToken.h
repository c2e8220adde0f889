#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringView>

// A mention inside message text: prefix "[" label "](" id ")".
// "@" names an actor, "+" a document, "#" a channel.
struct MentionToken
{
    qsizetype start = 0;  // index of the prefix
    qsizetype length = 0; // whole token, prefix to ")"
    QChar prefix;
    QString label;
    QString id;
};

namespace MentionTokens {

bool isPrefix(QChar c);
// True for the characters an id may hold: lower-case hex digits and "-".
bool isIdChar(QChar c);

// Every token of the text, left to right. With `prefixes` set, only tokens
// that begin with one of those characters count (others stay plain text).
QList<MentionToken> find(QStringView text, QStringView prefixes = u"@+#");

// A label that cannot end its token early nor open another one: brackets and
// parentheses become their full-width forms. A name is anyone's to choose;
// written as it is, "A](id) @[B" would mention another person.
QString safeLabel(const QString &label);

// Writes the token for a mention element, its label made safe.
QString write(QChar prefix, const QString &label, const QString &id);

} // namespace MentionTokens
