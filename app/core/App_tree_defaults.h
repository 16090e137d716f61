#pragma once

class cDevTarvos;

// Fills a freshly built live tree with the values the windows show before any
// controller is connected: a plausible installation rather than zeros. Runs
// once at start-up, before any thread exists, so it takes no lock; it sets no
// request and applies no firmware version (it only stores the number 1220000
// in controller.softwareVer). Returns 0.
int setTreeDefaults(cDevTarvos& tree);
