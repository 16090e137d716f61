#pragma once

// The four workspaces of the tool bar.
enum class eWorkspace { Config, Calib, Display, Diagn };
