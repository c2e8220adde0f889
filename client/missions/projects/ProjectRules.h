#pragma once

#include "ProjectDecision.h"
#include "records/Project.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// What the project views show, derived from the records: progress, labels,
// icons and colours by status, and which actions a project offers.
namespace ProjectRules {

// done * 100 / total, halves upward; 0 when there are no tickets.
int percent(int done, int total);
// "3/8"
QString progressText(int done, int total);

// The bar and the badge.
bool pendingApproval(const QString &status);
QString barIcon(const QString &status);   // clock while waiting, else a bolt
bool barPulses(const QString &status);     // every status but completed
QString barColour(const QString &status);  // green, amber or indigo
QString statusLabel(const QString &status); // catalogue text, or the raw status
QString badgeColour(const QString &status);

// The decisions offered, in the order the panel shows them: approve, modify
// and reject while waiting for approval, pause and cancel while running, none
// once ended. Only the approval decisions have a server call
// (ProjectDecision::available): pause and cancel are shown but cannot be
// carried out.
QList<ProjectDecision::Kind> actions(const QString &status);
QString actionText(ProjectDecision::Kind action);
QString actionIcon(ProjectDecision::Kind action);
QString actionColour(ProjectDecision::Kind action);

// Tickets and subtasks.
QString ticketLabel(const QString &status); // empty for "open"
QString ticketIcon(const QString &status);
QString ticketColour(const QString &status);
bool ticketSpins(const QString &status);
QString assigneeIcon(const QString &assigneeType);
QString assigneeColour(const QString &assigneeType);
// "1/3": subtasks done over subtasks; empty without subtasks.
QString subtaskCounter(const Ticket &ticket);
// What the right side of a row shows: the counter, else the status label.
QString ticketTrailing(const Ticket &ticket);

// An ended project in the history: its mark and its "done/total · date" line
// (the interface's short date form).
QString historyIcon(const QString &status);
QString historyColour(const QString &status);
QString historyLine(const Project &project);

} // namespace ProjectRules
