// Whether the program has begun to end (Exit from a menu or the
// notification icon, or an end signal).  From then on no dialog asks a
// question before it closes, and a command stops before its work instead of
// going on after a dialog that was closed for the end.
#ifndef TOVEK_WIDGETS_PROGRAM_END_H_
#define TOVEK_WIDGETS_PROGRAM_END_H_

namespace tovek {

bool ProgramEnding();
// Set by the end request; the main window clears it when it is made.
void SetProgramEnding(bool ending);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_PROGRAM_END_H_
