/*
 * Keeps two process-wide pointers in atomics, null until set, so threads can read them without a
 * lock; it does not own the objects.
 */
#include "widgets/AppContext.h"

#include <atomic>

namespace tovek {

namespace {
std::atomic<StoreEngine*> g_engine{nullptr};
std::atomic<DiskLibrary*> g_disks{nullptr};
}  // namespace

StoreEngine* Engine() { return g_engine.load(); }
DiskLibrary* Disks() { return g_disks.load(); }
void SetEngine(StoreEngine* engine) { g_engine.store(engine); }
void SetDisks(DiskLibrary* disks) { g_disks.store(disks); }

}  // namespace tovek
