#include "AppIdentity.h"
#include "HostApp.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Answered before any window or bus: the release tool asks it on build machines.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("elvent %s\n", ELVENT_VERSION);
        return 0;
    }
    return HostApp::run(argc, argv);
}
