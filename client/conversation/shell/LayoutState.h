#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// What the frame shows around the routed content: the sidebar section, the
// open menu, and the one open dialog. Dialogs of every module open by name
// here ("search", "agents", "settings", "createChannel", "createProject",
// "newDirect", "shortcuts"); the dialog layer shows the component registered for it.
class LayoutState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the shell")
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    // "create", "status", "history" or empty
    Q_PROPERTY(QString openMenu READ openMenu NOTIFY openMenuChanged)
    Q_PROPERTY(QString openDialog READ openDialog NOTIFY openDialogChanged)
    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY openDialogChanged)
public:
    explicit LayoutState(QObject *parent = nullptr) : QObject(parent) {}

    const QString &section() const { return m_section; }
    void setSection(const QString &section);
    const QString &openMenu() const { return m_menu; }
    const QString &openDialog() const { return m_dialog; }
    bool searchOpen() const { return m_dialog == u"search"; }

    Q_INVOKABLE void toggleMenu(const QString &menu);
    Q_INVOKABLE void closeMenu(const QString &menu = QString());
    // Opening a dialog closes any menu and any other dialog.
    Q_INVOKABLE void showDialog(const QString &dialog);
    Q_INVOKABLE void closeDialog(const QString &dialog = QString());
    Q_INVOKABLE void toggleSearch();

Q_SIGNALS:
    void sectionChanged();
    void openMenuChanged();
    void openDialogChanged();

private:
    QString m_section = QStringLiteral("home");
    QString m_menu;
    QString m_dialog;
};
