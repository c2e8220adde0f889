// elvent-devinstance: a local instance for end-to-end tests and the demo.
// The first line on standard output is the base URL; everything else goes to stderr.
#include "App.h"
#include "DemoAgent.h"
#include "Seed.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <cstdio>

// Builds the instance in a fixed order: options, seed data, realtime link, routes, listening
// socket, agent, and finally the event loop. The base URL is known only once the socket listens,
// so whatever depends on it comes after that. Bad options or seed data end the program with 2, a
// port that cannot be opened with 1. The cable and agent live on this stack frame, and the App
// holds plain pointers to them.
int main(int argc, char **argv)
{
    QCoreApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("elvent-devinstance"));

    dev::App app;
    QString error;
    if (!app.options.parse(QCoreApplication::arguments(), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    app.oauth = dev::OAuth(app.options.tokenLifetime);
    if (!app.options.tokenFile.isEmpty())
        app.oauth.keepTokensIn(app.options.tokenFile);

    // Seeding runs before the broadcaster is set, so filling the state sends nothing to the
    // realtime side.
    try {
        if (app.options.seedFile.isEmpty())
            dev::seedDemo(app.state);
        else if (!dev::seedFromFile(app.state, app.options.seedFile, &error)) {
            std::fprintf(stderr, "seed: %s\n", qPrintable(error));
            return 2;
        }
    } catch (const dev::HttpError &e) {
        std::fprintf(stderr, "seed: %s\n", qPrintable(e.message));
        return 2;
    }

    app.http.authenticate = [&app](const QString &token) { return app.oauth.userFor(token); };
    dev::CableServer cable(app.state, app.oauth, app.http);
    app.cable = &cable;
    app.state.broadcaster = &cable;

    dev::registerOAuthRoutes(app);
    dev::registerChannelRoutes(app);
    dev::registerMessageRoutes(app);
    dev::registerDirectoryRoutes(app);
    dev::registerUploadRoutes(app);
    dev::registerProjectRoutes(app);
    dev::registerMissionRoutes(app);
    if (app.options.testControl)
        dev::registerTestControl(app);

    // The port returned is the one to use in URLs, not the option; 0 means that listening failed.
    const quint16 port = app.http.listen(QHostAddress::LocalHost, app.options.port);
    if (port == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", unsigned(app.options.port));
        return 1;
    }
    app.state.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(port);
    for (dev::Mission &m : app.state.missions) {
        if (!m.siteUrl.startsWith(u'/'))
            continue;
        m.siteUrl.prepend(app.state.baseUrl);
        auto c = app.state.channels.find(m.channelId);
        if (c != app.state.channels.end()) {
            QJsonObject mission = c->metadata.value("mission").toObject();
            mission.insert("site_url", m.siteUrl);
            c->metadata.insert("mission", mission);
        }
    }

    dev::DemoAgent agent(app);
    app.agent = &agent;
    agent.setEnabled(app.options.agent);
    // Tests need a quiet world; the demo gets some background life.
    if (app.options.agent && !app.options.testControl)
        agent.startAmbient();

    std::printf("%s\n", qPrintable(app.state.baseUrl));
    // Output to a pipe is buffered, so without the flush a waiting parent process might not see
    // the URL.
    std::fflush(stdout);
    qInfo("[devinstance] listening on %s (test control %s, agent %s)", qPrintable(app.state.baseUrl),
          app.options.testControl ? "on" : "off", app.options.agent ? "on" : "off");
    return qapp.exec();
}
