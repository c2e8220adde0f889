#pragma once
#include <QString>
#include <QStringList>

namespace dev {

struct Options {
    quint16 port = 3300;
    QString seedFile;
    qint64 tokenLifetime = 7200;
    bool agent = true;
    bool testControl = false;
    QString tokenFile;
    // A repeated client_id gets the stored message back instead of a second copy.
    bool clientIdRepeats = true;

    // Parses the command line; on a bad option prints the reason and returns false.
    bool parse(const QStringList &arguments, QString *error);
};

} // namespace dev
