#include "HostApp.h"

int main(int argc, char **argv) { return HostApp::run(argc, argv); }
