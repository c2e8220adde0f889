/*
 * Value records for tickets, their steps and projects, compared field by field and readable from
 * QML through their properties. Each is filled by its own fromJson, and a ticket builds its steps
 * along with itself.
 */
#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantList>

// A step nested in a ticket.
struct Subtask {
    // The macro ends in a private section, so the `public:` after the properties is needed for the
    // fields to be reachable.
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString status MEMBER status)
public:
    QString id;
    QString title;
    QString status;

    static Subtask fromJson(const QJsonValue &value);
    bool operator==(const Subtask &) const = default;
};

// A ticket with its steps held by value, so copying or comparing a ticket takes its steps along.
struct Ticket {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(QString assigneeType MEMBER assigneeType)
    Q_PROPERTY(bool assignedToHuman READ assignedToHuman)
    Q_PROPERTY(QVariantList subtasks READ subtasksVariant)
public:
    QString id;
    QString title;
    QString status;
    QString assigneeType;
    QList<Subtask> subtasks;

    static Ticket fromJson(const QJsonValue &value);
    // Only the exact word "human" counts; an empty or other assigneeType gives false.
    bool assignedToHuman() const { return assigneeType == QLatin1String("human"); }
    QVariantList subtasksVariant() const;
    bool operator==(const Ticket &) const = default;
};

// A project proposed by an agent in a project channel.
struct Project {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString status MEMBER status)
    Q_PROPERTY(int progressDone MEMBER progressDone)
    Q_PROPERTY(int progressTotal MEMBER progressTotal)
    Q_PROPERTY(QString completedAt MEMBER completedAt)
public:
    QString id;
    QString label;
    QString status;
    int progressDone = 0;  // progress.done
    int progressTotal = 0; // progress.total
    QString completedAt;

    static Project fromJson(const QJsonValue &value);
    bool operator==(const Project &) const = default;
};
