#include "app/App_program.h"

int main(int argc, char* argv[]) { return KarsolinMain(argc, argv); }
