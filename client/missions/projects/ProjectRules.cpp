/*
 * Turns project and ticket records into what the views draw: texts, icon names and colours. The
 * functions keep no state and mostly choose by comparing the raw status string, so case and
 * spelling must match exactly. Most choices end in a fallback, which lets a status unknown here
 * still draw something. ProjectHistory builds its rows from the history functions at the end.
 */
#include "ProjectRules.h"

#include "TextCatalogue.h"

#include <QLocale>

using namespace Qt::Literals::StringLiterals;

namespace ProjectRules {

namespace {
// One palette for bars, badges, actions, tickets and history, so changing a value here recolours
// all of them.
const QString Green = u"#16a34a"_s;
const QString Amber = u"#f59e0b"_s;
const QString Indigo = u"#6366f1"_s;
const QString Red = u"#dc2626"_s;
const QString Grey = u"#6b7280"_s;
const QString LightGrey = u"#d1d5db"_s;
} // namespace

// Adding half the divisor before dividing rounds halves upward: 1 of 8 is (200 + 8) / 16 = 13, and
// 1 of 3 is (200 + 3) / 6 = 33. The 64-bit product keeps large counts from overflowing.
int percent(int done, int total)
{
    // Also keeps a zero total away from the division and a negative count from giving a negative
    // percentage.
    if (total <= 0 || done <= 0)
        return 0;
    // More done than the total still gives 100, so a bar never runs past its end.
    if (done >= total)
        return 100;
    // Whole-number rounding with halves upward, without floating point.
    return int((qint64(done) * 200 + total) / (qint64(total) * 2));
}

QString progressText(int done, int total)
{
    return u"%1/%2"_s.arg(done).arg(total);
}

bool pendingApproval(const QString &status)
{
    return status == "pending_approval"_L1;
}

QString barIcon(const QString &status)
{
    return pendingApproval(status) ? u"clock"_s : u"zap"_s;
}

bool barPulses(const QString &status)
{
    return status != "completed"_L1;
}

QString barColour(const QString &status)
{
    if (status == "completed"_L1)
        return Green;
    return pendingApproval(status) ? Amber : Indigo;
}

QString statusLabel(const QString &status)
{
    return TextCatalogue::text("activity.projectStatus."_L1 + status, {}, status);
}

QString badgeColour(const QString &status)
{
    if (pendingApproval(status))
        return Amber;
    if (status == "active"_L1 || status == "in_progress"_L1 || status == "open"_L1)
        return Indigo;
    if (status == "completed"_L1)
        return Green;
    if (status == "failed"_L1)
        return Red;
    // Archived and unknown statuses end up here.
    return Grey;
}

QList<ProjectDecision::Kind> actions(const QString &status)
{
    if (pendingApproval(status))
        return {ProjectDecision::Approve, ProjectDecision::Modify, ProjectDecision::Reject};
    if (status == "completed"_L1 || status == "failed"_L1 || status == "archived"_L1)
        return {};
    // Reached by every status not named above, so an unknown or empty one is treated as running.
    return {ProjectDecision::Pause, ProjectDecision::Cancel};
}

QString actionText(ProjectDecision::Kind action)
{
    // The catalogue key is built from the decision's name, as in "activity.approve", so renaming
    // one there changes the key looked up here.
    return TextCatalogue::text("activity."_L1 + ProjectDecision::name(action));
}

QString actionIcon(ProjectDecision::Kind action)
{
    switch (action) {
    case ProjectDecision::Approve:
        return u"circle-check"_s;
    case ProjectDecision::Modify:
        return u"pencil"_s;
    case ProjectDecision::Pause:
        return u"pause"_s;
    // Reject and Cancel leave the switch for the shared icon below, which also answers a value
    // outside the enum.
    case ProjectDecision::Reject:
    case ProjectDecision::Cancel:
        break;
    }
    return u"octagon-x"_s;
}

QString actionColour(ProjectDecision::Kind action)
{
    switch (action) {
    case ProjectDecision::Approve:
        return Green;
    case ProjectDecision::Modify:
        return Amber;
    case ProjectDecision::Pause:
        return Grey;
    case ProjectDecision::Reject:
    case ProjectDecision::Cancel:
        break;
    }
    return Red;
}

QString ticketLabel(const QString &status)
{
    // An open ticket without subtasks therefore shows no text at the right of its row.
    if (status == "open"_L1)
        return {};
    return TextCatalogue::text("activity.ticketStatus."_L1 + status, {}, status);
}

QString ticketIcon(const QString &status)
{
    if (status == "done"_L1)
        return u"circle-check"_s;
    if (status == "in_progress"_L1)
        return u"loader"_s;
    if (status == "awaiting_human"_L1)
        return u"clock"_s;
    if (status == "failed"_L1)
        return u"circle-x"_s;
    if (status == "blocked"_L1)
        return u"triangle-alert"_s;
    return u"circle"_s;
}

QString ticketColour(const QString &status)
{
    if (status == "done"_L1)
        return Green;
    if (status == "in_progress"_L1)
        return Indigo;
    // Both wait on something and share a colour; ticketIcon() tells them apart with a clock and a
    // triangle.
    if (status == "awaiting_human"_L1 || status == "blocked"_L1)
        return Amber;
    if (status == "failed"_L1)
        return Red;
    return LightGrey;
}

bool ticketSpins(const QString &status)
{
    return status == "in_progress"_L1;
}

QString assigneeIcon(const QString &assigneeType)
{
    return assigneeType == "human"_L1 ? u"user"_s : u"bot"_s;
}

QString assigneeColour(const QString &assigneeType)
{
    return assigneeType == "human"_L1 ? Amber : Indigo;
}

QString subtaskCounter(const Ticket &ticket)
{
    if (ticket.subtasks.isEmpty())
        return {};
    int done = 0;
    // Each comparison adds 0 or 1: subtasks done, open and done give "2/3".
    for (const Subtask &s : ticket.subtasks)
        done += s.status == "done"_L1;
    return progressText(done, int(ticket.subtasks.size()));
}

QString ticketTrailing(const Ticket &ticket)
{
    // With subtasks the counter takes the place of the status text, even for a failed or blocked
    // ticket.
    return ticket.subtasks.isEmpty() ? ticketLabel(ticket.status) : subtaskCounter(ticket);
}

QString historyIcon(const QString &status)
{
    // Every ended status but completed is marked as a failure, archived included; historyColour()
    // splits the same way.
    return status == "completed"_L1 ? u"circle-check"_s : u"circle-x"_s;
}

QString historyColour(const QString &status)
{
    return status == "completed"_L1 ? Green : Red;
}

QString historyLine(const Project &project)
{
    const QLocale locale = TextCatalogue::locale();
    QString line = progressText(project.progressDone, project.progressTotal);
    // A missing or unreadable date gives an invalid QDateTime, and the line is then the counter
    // alone, such as "8/8". The conversion to local time comes before the date is taken, because
    // 23:30 UTC is already the next day at UTC+2.
    const QDateTime at = QDateTime::fromString(project.completedAt, Qt::ISODateWithMs);
    if (at.isValid())
        line += u" · "_s + locale.toString(at.toLocalTime().date(), QLocale::ShortFormat);
    return line;
}

} // namespace ProjectRules
