#pragma once

#include <string>

class cDevDaemon;
class cDevTarvos;

// A device daemon for the controller on `portName`, built as the main window
// builds one: the tree reset to version 0 with a fresh map, and the serial
// port, framing and memory-access layer (V1 or V0) that the daemon owns.
// The daemon is suspended; nullptr when the port does not open.
//
// replyWaitMs is how long the port waits for each byte of a reply: 200 ms as
// in the program; tests that are not about time-outs give more, so that a
// loaded machine does not turn a slow reply into a lost one.
constexpr int programReplyWaitMs = 200;
cDevDaemon* newDeviceDaemonOnPort(cDevTarvos& tree, const std::string& portName, bool protocolV1 = true,
                                  int replyWaitMs = programReplyWaitMs);

// Stops the program's device daemon (gDevDaemon) as the program's end does,
// waiting graceMs for its thread, and deletes it; nothing without one.
constexpr int programStopGraceMs = 200;
void stopAndDeleteDeviceDaemon(int graceMs = programStopGraceMs);
