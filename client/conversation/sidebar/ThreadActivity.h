#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

class AppContext;
class ChatStore;

// The threads the person took part in that have replies they have not seen,
// for the activity section: how many, and one entry per thread
// ({parentId, channelId, channelName, count, text, path}; the path
// opens the channel with the thread beside it), newest change last.
class ThreadActivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
public:
    explicit ThreadActivity(QObject *parent = nullptr);

    int count() const;
    QString text() const;
    QVariantList entries() const;
    // The words for a number of threads ("1 fil avec de nouvelles réponses").
    static QString countText(int count);

Q_SIGNALS:
    void changed();

private:
    void bind();
    QPointer<AppContext> m_context;
    QPointer<ChatStore> m_chat;
};
