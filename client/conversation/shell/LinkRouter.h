#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// Where every link the views hand up goes (message text, previews, panels,
// the mission workspace): a channel link to its page inside the window, an
// instance file to the default browser behind the instance's base URL, an
// http, https, mailto or tel address to its default handler, anything else
// nowhere. Drawing a link and following it apply the same rule
// (MessageFormat::linkKind).
class LinkRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Destination { Nowhere, InWindow, Outside };
    Q_ENUM(Destination)

    struct Route {
        Destination to = Nowhere;
        // The path shown inside ("/channels/<id>") or the address opened outside.
        QString address;
        bool operator==(const Route &) const = default;
    };

    using QObject::QObject;

    static Route route(const QString &link, const QString &baseUrl);

    // Opens outside what leaves the window and returns the path to show
    // inside it, else an empty text. The base URL is the signed-in
    // instance's (AppContext).
    Q_INVOKABLE QString follow(const QString &link) const;
    static QString follow(const QString &link, const QString &baseUrl);
};
