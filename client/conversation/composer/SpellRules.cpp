/*
 * Cuts a line into pieces at separators, drops whole pieces that do not look like prose, then
 * picks words out of the rest and keeps those whose capitals pass isCheckable(). Offsets stay
 * relative to the full text and words come out in ascending order, which lets wordAt() stop early.
 */
#include "SpellRules.h"

namespace SpellRules {

namespace {

bool isLetter(QChar c)
{
    // Combining marks count, so an accent stored as a separate character does not cut its word in
    // two.
    return c.isLetter() || c.isMark();
}

bool isJoiner(QChar c)
{
    return c == u'\'' || c == u'\u2019' || c == u'-';
}

// A piece between white space that holds no prose.
bool isNonProse(QStringView piece)
{
    if (piece.isEmpty())
        return false;
    if (piece.front() == u'#' || piece.front() == u'+' || piece.front() == u'@')
        return true;
    if (piece.contains(u"://") || piece.startsWith(u"www.", Qt::CaseInsensitive))
        return true;
    for (QChar c : piece) {
        if (c.isDigit() || c == u'@' || c == u'/' || c == u'\\' || c == u'_' || c == u'`')
            return true;
    }
    return false;
}

bool isSeparator(QChar c)
{
    return c.isSpace() || c == QChar::ObjectReplacementCharacter || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator || c == QChar::Nbsp;
}

} // namespace

bool isCheckable(QStringView word)
{
    bool lower = false;
    bool upper = false;
    bool upperAfterLower = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const QChar c = word[i];
        if (c.isLower())
            lower = true;
        else if (c.isUpper()) {
            upperAfterLower = upperAfterLower || lower;
            upper = true;
        }
    }
    if (!lower)
        return false; // capitals only, or no cased letter at all
    // A joined word is judged as one, so "Anglo-Saxon" is left out like "setText". "Bonjour" and
    // "APIs" pass, as their capitals all precede the first small letter.
    if (upperAfterLower)
        return false;
    return upper || lower;
}

QList<Word> words(QStringView text)
{
    QList<Word> found;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && isSeparator(text[i]))
            ++i;
        const qsizetype pieceStart = i;
        while (i < n && !isSeparator(text[i]))
            ++i;
        const QStringView piece = text.mid(pieceStart, i - pieceStart);
        if (piece.isEmpty() || isNonProse(piece))
            continue;
        qsizetype j = 0;
        while (j < piece.size()) {
            while (j < piece.size() && !isLetter(piece[j]))
                ++j;
            const qsizetype start = j;
            // A joiner is taken only when a letter follows: "peut-être-" gives a word of 9
            // characters, without the last hyphen.
            while (j < piece.size()
                   && (isLetter(piece[j])
                       || (isJoiner(piece[j]) && j + 1 < piece.size() && isLetter(piece[j + 1]) && j > start)))
                ++j;
            // In "see a/b don't" the middle piece is dropped and the words are {0, 3} and {8, 5}.
            if (j > start && isCheckable(piece.mid(start, j - start)))
                found.append({int(pieceStart + start), int(j - start)});
        }
    }
    return found;
}

Word wordAt(QStringView text, int position)
{
    for (const Word &word : words(text)) {
        if (position >= word.start && position <= word.end())
            return word;
        if (word.start > position)
            break;
    }
    return {position, 0};
}

} // namespace SpellRules
