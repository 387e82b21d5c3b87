#pragma once

#include "picker/PickerModel.h"

namespace velled {

class FolvinStore;

// The picker's calls into the session store: pending tasks added and removed, the end of
// the day. The other actions (the pick, closing, settings) come from `rest`. The store
// is reached through a guarded pointer, so a late click after it is gone does nothing.
PickerActions withStoreActions(FolvinStore& store, PickerActions rest);

// Keeps the picker's pending list equal to the store's, now and on every change.
void followPendingTasks(PickerModel& model, FolvinStore& store);

} // namespace velled
