#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Which parts of a line of prose the spell checker reads. A word is a run of
// letters, with apostrophes and hyphens inside it ("aujourd'hui",
// "peut-être"). Left alone: whatever stands in a white-space-separated piece
// that looks like an address, a path, a name or code (a scheme, "www.", "@",
// "/", "\", "_", a digit, a leading "#" or "+"), words in capitals only
// ("API") and words with a capital after a small letter ("setText").
namespace SpellRules {

struct Word
{
    int start = 0;
    int length = 0;
    int end() const { return start + length; }
};

QList<Word> words(QStringView text);
// The word of `text` that holds `position` (a caret at its end included),
// or a word of length 0.
Word wordAt(QStringView text, int position);
// Whether `word` is one of the words above (after the caller's exclusions).
bool isCheckable(QStringView word);

} // namespace SpellRules
