#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

// Whether a sidebar group is collapsed, kept in local storage under
// "chat_section_<key>" as "true" or "false". With nothing stored the group
// takes `defaultCollapsed`, which is stored the first time the group is shown
// with its data at hand (`ready`), so it stays. Until then the default is
// shown and follows its data, but nothing is stored: an empty group before
// the load says nothing about what the default should be.
class SectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool defaultCollapsed READ defaultCollapsed WRITE setDefaultCollapsed NOTIFY defaultCollapsedChanged)
    Q_PROPERTY(bool ready READ ready WRITE setReady NOTIFY readyChanged)
    Q_PROPERTY(bool collapsed READ collapsed NOTIFY collapsedChanged)
public:
    explicit SectionState(QObject *parent = nullptr) : QObject(parent) {}

    static QString storageKey(const QString &key) { return QStringLiteral("chat_section_") + key; }

    const QString &key() const { return m_key; }
    void setKey(const QString &key);
    bool defaultCollapsed() const { return m_defaultCollapsed; }
    void setDefaultCollapsed(bool value);
    bool ready() const { return m_ready; }
    void setReady(bool value);
    bool collapsed() const { return m_collapsed; }

    Q_INVOKABLE void toggle();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void keyChanged();
    void defaultCollapsedChanged();
    void readyChanged();
    void collapsedChanged();

private:
    void load();
    void setCollapsed(bool value);
    void store();
    QString m_key;
    bool m_defaultCollapsed = false;
    bool m_ready = true;
    bool m_collapsed = false;
    bool m_complete = false;
    bool m_settled = false; // read from storage or stored: the default no longer counts
};
