/*
 * Turns the command line into the settings of the instance. parse reads the arguments, checks the
 * two numeric options and fills the fields; what stops the start, --help included, comes back as
 * text in *error together with false. The defaults for port and lifetime are repeated in the
 * option declarations here, so these override the member initialisers in the header.
 */
#include "Options.h"

#include <QCommandLineParser>

namespace dev {

bool Options::parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Local elvent instance for end-to-end tests and demos"));
    p.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0 picks a free one)."),
                                     QStringLiteral("N"), QStringLiteral("3300"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("JSON seed file instead of the built-in demo."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption lifeOpt(QStringLiteral("token-lifetime"), QStringLiteral("Access token lifetime in seconds."),
                                     QStringLiteral("SECONDS"), QStringLiteral("7200"));
    const QCommandLineOption noAgentOpt(QStringLiteral("no-agent"), QStringLiteral("Do not run the scripted demo agent."));
    const QCommandLineOption testOpt(QStringLiteral("test-control"), QStringLiteral("Enable the /__test/ control API."));
    const QCommandLineOption tokensOpt(QStringLiteral("token-file"),
                                       QStringLiteral("Keep issued tokens in FILE across restarts."), QStringLiteral("FILE"));
    const QCommandLineOption noRepeatsOpt(QStringLiteral("no-client-id-repeats"),
                                          QStringLiteral("Store every message posted, also one whose client_id was seen."));
    p.addOptions({portOpt, seedOpt, lifeOpt, noAgentOpt, testOpt, tokensOpt, noRepeatsOpt});
    // Unlike process(), parse() neither prints nor exits on a bad option, so the caller keeps
    // control; it is also why --help has to be handled by hand below.
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return false;
    }
    if (p.isSet(QStringLiteral("help"))) {
        *error = p.helpText();
        return false;
    }
    bool ok = false;
    // toUInt reports text or a sign such as -1 through ok; the range test catches values like
    // 70000, which the cast to quint16 would turn into 4464.
    const uint portValue = p.value(portOpt).toUInt(&ok);
    if (!ok || portValue > 65535) {
        *error = QStringLiteral("--port must be a number from 0 to 65535");
        return false;
    }
    port = quint16(portValue);
    tokenLifetime = p.value(lifeOpt).toLongLong(&ok);
    if (!ok || tokenLifetime <= 0) {
        *error = QStringLiteral("--token-lifetime must be a positive number of seconds");
        return false;
    }
    seedFile = p.value(seedOpt);
    // The two --no- switches are stored inverted: giving one makes its field false.
    agent = !p.isSet(noAgentOpt);
    testControl = p.isSet(testOpt);
    tokenFile = p.value(tokensOpt);
    clientIdRepeats = !p.isSet(noRepeatsOpt);
    return true;
}

} // namespace dev
