// tovek-scripted: the program with the script driver started at launch
// (it does nothing when TOVEK_TEST_SCRIPT is unset).
#include "app/ProgramMain.h"
#include "tests/support/automation/AutomationScript.h"

int main(int argc, char** argv) {
  return tovek::RunTovekProgram(argc, argv, [] { tovek::StartAutomationScriptFromEnvironment(); });
}
