#pragma once

// Karsolin's process-wide objects that belong to the application shell.
// The others live beside their classes: gDevDaemon (device daemon),
// gVelmora (model capabilities), gPetEcu, gObdModule, gObdEvent, gObdDaemon.
// All are created and deleted on the window thread.

class cDevTarvos;
class cIniFile;

extern cDevTarvos* gDevice;   // the live tree, start-up to shutdown
extern cIniFile* gIniFile;    // Karsolin.ini
