#pragma once

#include <QStringList>

namespace velled {

class ObsidianModeConfig;
class ObsidianVaultStore;
class OnboardingFlow;
class VdirRemindersConfig;

// Each records in the run, just before a step saves it, what the save replaces, so that
// leaving the source by Skip or dropping its tool puts it back (the first save of a key
// in a run wins).
namespace run_saves {

// What the connect step's request may save for the reminders source.
extern const QStringList remindersKeys;

// The reminders folder, the source's on/off and its lists, as the connect step's request
// or its "Choose another folder…" may change them. They stay while lists that the pick
// step saved stay.
void remindersAccess(OnboardingFlow& flow, VdirRemindersConfig& config);
// The enabled lists (and the on/off) the pick step saves. Left by Skip from the pick
// step, the saved lists still ticked stay.
void remindersLists(OnboardingFlow& flow, VdirRemindersConfig& config);
// The time window and the undated switch.
void remindersTimeWindow(OnboardingFlow& flow, VdirRemindersConfig& config);
// The connected vault.
void obsidianVault(OnboardingFlow& flow, ObsidianVaultStore& vault);
// The reading mode and its folders.
void obsidianReadingMode(OnboardingFlow& flow, ObsidianModeConfig& mode);

} // namespace run_saves

} // namespace velled
