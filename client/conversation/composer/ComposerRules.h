#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Pure rules of the composer: suggestion triggers, slash commands, attachment
// sizes and icons, pending attachment ids.
namespace ComposerRules {

enum class TriggerKind { None, People, Documents, Channels, Commands };

struct Trigger
{
    TriggerKind kind = TriggerKind::None;
    int start = -1; // index of the trigger character in the block
    QString query;  // text between the trigger and the caret
    bool operator==(const Trigger &) const = default;
};

// The suggestion active at `caret` inside one block's text. "@", "+", "#"
// count at the start of the text or after white space; "/" only at the start
// of a line. The query runs to the caret, spaces included; a chip (U+FFFC) or
// a line break ends the search.
Trigger findTrigger(QStringView blockText, int caret);

struct SlashCommand
{
    QString label;
    QString description;
};
const QList<SlashCommand> &builtInCommands();
// Commands whose label contains the lower-cased query or whose lower-cased
// description contains it.
QList<SlashCommand> filterCommands(const QString &query);

// "532 B", "2 KB", "1.5 MB"; empty for an unknown size (negative).
QString sizeText(qint64 bytes);
// "image", "text" or "file" by content type.
QString attachmentIcon(const QString &contentType);
// "upload-" + milliseconds + "-" + a random base-36 text.
QString uploadId(qint64 nowMs);

// A word that reads as an address: http(s)://... or www.... (www gets https).
QString linkTarget(QStringView word);

} // namespace ComposerRules
