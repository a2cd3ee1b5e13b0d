// tovek: the desktop program.  Builds the process-wide engine and disk
// library, then hands over to the application object.
#include "app/ProgramMain.h"

int main(int argc, char** argv) { return tovek::RunTovekProgram(argc, argv, {}); }
