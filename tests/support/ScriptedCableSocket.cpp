#include "ScriptedCableSocket.h"
