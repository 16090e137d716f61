/*
 * Defines two shared pointers, null until assigned, so users test them.
 */
#include "app/core/App_globals.h"

cDevTarvos* gDevice = nullptr;
cIniFile* gIniFile = nullptr;
