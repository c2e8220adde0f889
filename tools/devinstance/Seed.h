#pragma once
#include <QString>

namespace dev {

class State;

// The built-in French demo world.
void seedDemo(State &state);

// A world described by a JSON file (format in Seed.cpp). False with a reason on error.
bool seedFromFile(State &state, const QString &path, QString *error);

} // namespace dev
