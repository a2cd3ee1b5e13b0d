/*
 * Keeps the ending flag in one process-wide atomic, readable from any thread.
 */
#include "widgets/ProgramEnd.h"

#include <atomic>

namespace tovek {

namespace {
std::atomic<bool> g_ending{false};
}  // namespace

bool ProgramEnding() { return g_ending.load(); }
void SetProgramEnding(bool ending) { g_ending.store(ending); }

}  // namespace tovek
