#include "app/common/Gui_main_window_link.h"

namespace {

iMainWindow* (*mainWindowFinder)() = nullptr;

}  // namespace

iMainWindow* mainWindowLink() { return mainWindowFinder ? mainWindowFinder() : nullptr; }

void setMainWindowFinder(iMainWindow* (*finder)()) { mainWindowFinder = finder; }
