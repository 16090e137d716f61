#pragma once

// The typed fields are a helper of the workspace windows and live in
// app/common/; this path stays for the shell's files that still name it.
#include "app/common/Gui_typed_fields.h"
