/*
 * Supplies the light and dark colour sets for rich text and picks the one in force. Both sets are
 * built once, on first use, and handed out by reference. current() first looks at a per-thread
 * pointer that Scope objects set and restore, and falls back to what Appearance reports when no
 * Scope is alive on that thread.
 */
#include "RichTextColours.h"

#include "Appearance.h"

const RichTextColours &RichTextColours::light()
{
    // The designated initialisers must follow the order in which the struct declares its fields; a
    // field left out here would compile and be an empty string. As a function static the set
    // outlives its callers, so the returned reference and Scope's pointer to it need no ownership.
    static const RichTextColours colours{
        .text = QStringLiteral("#111827"),
        .strongText = QStringLiteral("#111827"),
        .personText = QStringLiteral("#4338ca"),
        .personBack = QStringLiteral("#eef2ff"),
        .documentText = QStringLiteral("#047857"),
        .documentBack = QStringLiteral("#ecfdf5"),
        .channelText = QStringLiteral("#1d4ed8"),
        .channelBack = QStringLiteral("#eff6ff"),
        .commandText = QStringLiteral("#92400e"),
        .commandBack = QStringLiteral("#fef3c7"),
        .link = QStringLiteral("#4f46e5"),
        .quoteBar = QStringLiteral("#d1d5db"),
        .quoteText = QStringLiteral("#4b5563"),
        .rule = QStringLiteral("#e5e7eb"),
        .inlineCodeText = QStringLiteral("#db2777"),
        .inlineCodeBack = QStringLiteral("#f3f4f6"),
        .codeBack = QStringLiteral("#111827"),
        .codeText = QStringLiteral("#e5e7eb"),
        .deletedText = QStringLiteral("#9ca3af"),
        .buttonBack = QStringLiteral("#ffffff"),
        .buttonText = QStringLiteral("#374151"),
        .buttonBorder = QStringLiteral("#d1d5db"),
    };
    return colours;
}

const RichTextColours &RichTextColours::dark()
{
    // Tints keep their hue on the dark page: light text on a deep shade of it.
    static const RichTextColours colours{
        .text = QStringLiteral("#e6e8ec"),
        .strongText = QStringLiteral("#f3f4f6"),
        .personText = QStringLiteral("#c7d2fe"),
        .personBack = QStringLiteral("#2a2d5c"),
        .documentText = QStringLiteral("#6ee7b7"),
        .documentBack = QStringLiteral("#0f3a2e"),
        .channelText = QStringLiteral("#93c5fd"),
        .channelBack = QStringLiteral("#172a4d"),
        .commandText = QStringLiteral("#fcd34d"),
        .commandBack = QStringLiteral("#3b2f12"),
        .link = QStringLiteral("#a5b4fc"),
        .quoteBar = QStringLiteral("#4b5563"),
        .quoteText = QStringLiteral("#b8bec8"),
        .rule = QStringLiteral("#2e323b"),
        .inlineCodeText = QStringLiteral("#f9a8d4"),
        .inlineCodeBack = QStringLiteral("#272a32"),
        .codeBack = QStringLiteral("#0d0f13"),
        .codeText = QStringLiteral("#e5e7eb"),
        .deletedText = QStringLiteral("#8f95a0"),
        .buttonBack = QStringLiteral("#1f2229"),
        .buttonText = QStringLiteral("#d1d5db"),
        .buttonBorder = QStringLiteral("#3f4450"),
    };
    return colours;
}

namespace {
// Null means no Scope is forcing a look. Being thread_local, a Scope changes current() on its own
// thread and nowhere else.
thread_local const RichTextColours *chosen = nullptr;
}

const RichTextColours &RichTextColours::current()
{
    return chosen ? *chosen : forDark(Appearance::instance()->dark());
}

// The outer choice is saved before it is replaced, so scopes nest: Scope(false) inside Scope(true)
// gives light, then dark again when the inner one ends. They must end in reverse order, on the
// thread that made them.
RichTextColours::Scope::Scope(bool dark) : m_previous(chosen) { chosen = &forDark(dark); }
RichTextColours::Scope::~Scope() { chosen = m_previous; }
