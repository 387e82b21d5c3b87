#pragma once

#include "picker/PickerModel.h"

namespace velled {

class FolvinStore;
class NetworkMonitor;

// The picker's calls into the session store: pending tasks added and removed, the end of
// the day. The other actions (the pick, closing, settings) come from `rest`. The store
// is reached through a guarded pointer, so a late click after it is gone does nothing.
PickerActions withStoreActions(FolvinStore& store, PickerActions rest);

// Keeps the picker's pending list equal to the store's, now and on every change.
void followPendingTasks(PickerModel& model, FolvinStore& store);

// Keeps the picker's online state (the offline banner in place of failure rows) equal
// to the monitor's.
void followNetwork(PickerModel& model, NetworkMonitor& monitor);

} // namespace velled
