// Process-wide objects the windows share, set by start-up (and by tests).
#ifndef TOVEK_WIDGETS_APP_CONTEXT_H_
#define TOVEK_WIDGETS_APP_CONTEXT_H_

namespace tovek {

class StoreEngine;
class DiskLibrary;

StoreEngine* Engine();
DiskLibrary* Disks();
void SetEngine(StoreEngine* engine);
void SetDisks(DiskLibrary* disks);

}  // namespace tovek

#endif  // TOVEK_WIDGETS_APP_CONTEXT_H_
