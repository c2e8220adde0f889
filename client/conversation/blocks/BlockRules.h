#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The rules of interactive blocks, free of any view: the mention_invite
// rewrite, what each block type shows, progress figures, form fields and
// their validation. Blocks come as the server sends them (JSON objects).
namespace BlockRules {

QString blockId(const QJsonObject &block);  // blockId, else block_id
QString actionId(const QJsonObject &button); // actionId, else action_id

// Each mention_invite becomes a section and an actions block; order kept.
QJsonArray rewrite(const QJsonArray &blocks);

// Percentage done*100/total rounded to the nearest whole and kept within
// 0..100; 0 when total <= 0.
int progressPercent(double done, double total);
// "3/8 — 38%"
QString progressLabel(double done, double total);

// Section text as rich text: "**x**" semibold dark, "*x*" italics, the first
// matching pair from the left ("**" before "*"); everything else as typed.
QString sectionHtml(const QString &text);

// Icon for a section: {name, color, spin}; empty map for unknown names.
QVariantMap sectionIcon(const QString &name);
// Icon name for a context element; empty for unknown names.
QString contextIcon(const QString &name);
// {background, text, border} of a button style.
QVariantMap buttonStyle(const QString &style);

// Form field, normalised: {key, type, label, placeholder, required, options}.
QVariantMap formField(const QJsonObject &field);
QVariantList formFields(const QJsonObject &form);
QVariantMap initialValues(const QVariantList &fields);
// key -> "Ce champ est requis" for each required field left empty (check
// boxes never fail).
QVariantMap validate(const QVariantList &fields, const QVariantMap &values);
QString submitLabel(const QJsonObject &form);
// True when the form is meant for another user than the current one.
bool formHiddenFor(const QJsonObject &form, const QString &currentUserId);

// What the view draws for each block, types it cannot draw left out:
// {type, ...fields of that type}.
QVariantList prepare(const QJsonArray &blocks, const QString &currentUserId);

} // namespace BlockRules
