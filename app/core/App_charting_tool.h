#pragma once

#include <string>

// The external charting tool that the oscilloscope feed starts: the program
// named by Karsolin.ini [Config] ChartingTool. Empty by default, so that no
// tool is offered. Only an absolute path to a regular, executable file
// counts: anything else (no settings, an empty or relative path, a missing
// file, a folder, a file without execute permission) gives an empty result.
// The program is to be started with an argument list, never through a shell.
std::string chartingToolPath();
