/*
 * Holds the names of the section, the open menu and the open dialog, and signals their changes.
 * Menus and dialogs have one slot each, so opening one replaces the other of its kind. Search is
 * simply the dialog named "search".
 */
#include "LayoutState.h"

#include <QStringList>

void LayoutState::setSection(const QString &section)
{
    static const QStringList known{QStringLiteral("home"), QStringLiteral("dms"), QStringLiteral("activity"),
                                   QStringLiteral("files")};
    if (section == m_section || !known.contains(section))
        return;
    m_section = section;
    Q_EMIT sectionChanged();
}

void LayoutState::toggleMenu(const QString &menu)
{
    m_menu = m_menu == menu ? QString() : menu;
    Q_EMIT openMenuChanged();
}

void LayoutState::closeMenu(const QString &menu)
{
    // An empty argument closes whatever is open; a name closes only that menu, so a call for
    // "create" leaves an open "status" alone.
    if (m_menu.isEmpty() || (!menu.isEmpty() && menu != m_menu))
        return;
    m_menu.clear();
    Q_EMIT openMenuChanged();
}

void LayoutState::showDialog(const QString &dialog)
{
    closeMenu();
    if (dialog == m_dialog)
        return;
    m_dialog = dialog;
    Q_EMIT openDialogChanged();
}

void LayoutState::closeDialog(const QString &dialog)
{
    if (m_dialog.isEmpty() || (!dialog.isEmpty() && dialog != m_dialog))
        return;
    m_dialog.clear();
    Q_EMIT openDialogChanged();
}

void LayoutState::toggleSearch()
{
    if (searchOpen())
        closeDialog();
    else
        showDialog(QStringLiteral("search"));
}
