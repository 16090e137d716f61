/*
 * Runs KarsolinMain, then the leak check, and returns KarsolinMain's result unchanged.
 */
#include "app/App_program.h"
#include "platform/base/Msw_leak_check.h"

int main(int argc, char* argv[]) {
    const int result = KarsolinMain(argc, argv);
    checkLeaksBeforeLibrariesEnd();
    return result;
}
