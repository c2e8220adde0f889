#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>

class RichTextController;

// What the editor's spelling menu offers for one word: opened on a
// misspelled word (right button, Menu key, Shift+F10), it asks for up to five
// replacements on the spelling thread and replaces the word, or takes it
// into the person's word list ("Ajouter au dictionnaire").
class SpellingMenu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RichTextController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(QString word READ word NOTIFY wordChanged)
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY suggestionsChanged)
    // Suggestions asked and not answered yet.
    Q_PROPERTY(bool searching READ searching NOTIFY suggestionsChanged)

public:
    explicit SpellingMenu(QObject *parent = nullptr);

    RichTextController *controller() const { return m_controller; }
    void setController(RichTextController *controller);
    QString word() const { return m_word; }
    QStringList suggestions() const { return m_suggestions; }
    bool searching() const { return m_searching; }

    // Takes the word at a document position; true when it is marked
    // misspelled (the menu opens), false otherwise.
    Q_INVOKABLE bool openAt(int position);
    Q_INVOKABLE void replace(const QString &replacement);
    Q_INVOKABLE void addToDictionary();

Q_SIGNALS:
    void controllerChanged();
    void wordChanged();
    void suggestionsChanged();

private:
    QPointer<RichTextController> m_controller;
    QString m_word;
    int m_start = -1;
    QStringList m_suggestions;
    bool m_searching = false;
};
