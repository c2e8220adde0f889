/*
 * Holds the state of the spelling menu for one misspelled word, from opening to replacement.
 * openAt() records the word with its position and asks the shared service for suggestions, which
 * arrive later by signal. replace() and addToDictionary() then act on that word and forget its
 * position.
 */
#include "SpellingMenu.h"

#include "RichTextController.h"
#include "SpellChecker.h"
#include "SpellService.h"

#include <QTextDocument>

SpellingMenu::SpellingMenu(QObject *parent)
    : QObject(parent)
{
    connect(SpellService::instance(), &SpellService::suggestionsReady, this,
            [this](const QString &word, const QStringList &list) {
                // The service answers all menus with one signal: a menu takes only the answer it
                // waits for, and only for its present word.
                if (!m_searching || word != m_word)
                    return;
                m_searching = false;
                m_suggestions = list;
                Q_EMIT suggestionsChanged();
            });
}

void SpellingMenu::setController(RichTextController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    Q_EMIT controllerChanged();
}

bool SpellingMenu::openAt(int position)
{
    SpellChecker *checker = m_controller ? m_controller->spellChecker() : nullptr;
    if (!checker)
        return false;
    const SpellChecker::Found found = checker->wordAt(position);
    if (found.start < 0 || !found.misspelled)
        return false;
    m_start = found.start;
    if (m_word != found.word) {
        m_word = found.word;
        Q_EMIT wordChanged();
    }
    // Emptied before asking, so the previous word's suggestions never stand under the new one.
    m_suggestions.clear();
    m_searching = true;
    Q_EMIT suggestionsChanged();
    SpellService::instance()->requestSuggestions(m_word);
    return true;
}

void SpellingMenu::replace(const QString &replacement)
{
    if (!m_controller || !m_controller->textDocument() || m_start < 0 || replacement.isEmpty())
        return;
    QTextDocument *doc = m_controller->textDocument();
    // The word must still stand where it was found.
    if (doc->characterCount() <= m_start + m_word.size()
        || doc->toPlainText().mid(m_start, m_word.size()) != m_word) {
        return;
    }
    m_controller->replaceRange(m_start, int(m_word.size()), replacement);
    // A second replace() does nothing until openAt() finds a word again.
    m_start = -1;
}

void SpellingMenu::addToDictionary()
{
    if (m_word.isEmpty())
        return;
    SpellService::instance()->addWord(m_word);
    m_start = -1;
}
