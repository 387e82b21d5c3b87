/*
 * Captures settings as they stand before a wizard step saves over them, and hands the flow
 * closures that can restore them. Each function reads the old values at the moment it is called,
 * so it must run before the save, or the undo would hold the new values. The closures reach their
 * stores through QPointer and do nothing once the store is gone. Reminders need more than a plain
 * undo, because lists the user saved and still has ticked may stay.
 */
#include "onboarding/RunSaves.h"

#include "onboarding/OnboardingFlow.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"

#include <QPointer>

#include <functional>

namespace velled::run_saves {

namespace {

using SourceKind = OnboardingFlow::SourceKind;

// Puts one reminders setting back to `before`, and saves, when it differs.
template <typename Get, typename Set, typename T>
std::function<void()> putBack(VdirRemindersConfig& config, Get get, Set set, T before)
{
    // The old value is copied into the closure, and get and set are member functions called on
    // whatever config is still alive. If the lists were {A, B} and are now {A}, they are set back
    // and saved; if they are {A, B} again, nothing is written.
    return [c = QPointer(&config), get, set, before = std::move(before)] {
        if (c && std::invoke(get, *c) != before) {
            std::invoke(set, *c, before);
            c->save();
        }
    };
}

// The source's on/off and its lists, as a request, another folder or the pick step may
// change them: they stay while lists the pick step saved stay.
void recordOnOffAndLists(OnboardingFlow& flow, VdirRemindersConfig& config)
{
    // On/off and lists are separate entries, each with its own undo, so one can be restored
    // without touching the other.
    flow.recordRunSetting(SourceKind::reminders(), QStringLiteral("on/off"),
                          {.undo = putBack(config, &VdirRemindersConfig::isUserDisabled,
                                           &VdirRemindersConfig::setIsUserDisabled, config.isUserDisabled()),
                           .followsTicks = true});
    flow.recordRunSetting(SourceKind::reminders(), QStringLiteral("lists"),
                          {.undo = putBack(config, &VdirRemindersConfig::enabledListIds,
                                           &VdirRemindersConfig::setEnabledListIds, config.enabledListIds()),
                           .followsTicks = true});
}

} // namespace

// These must match the names remindersAccess() records under, here and in recordOnOffAndLists(); a
// key renamed in one place only would no longer be found by the other.
const QStringList remindersKeys{QStringLiteral("folder"), QStringLiteral("on/off"), QStringLiteral("lists")};

void remindersAccess(OnboardingFlow& flow, VdirRemindersConfig& config)
{
    flow.recordRunSetting(SourceKind::reminders(), QStringLiteral("folder"),
                          {.undo = putBack(config, &VdirRemindersConfig::folder, &VdirRemindersConfig::setFolder,
                                           config.folder()),
                           .followsTicks = true});
    recordOnOffAndLists(flow, config);
}

void remindersLists(OnboardingFlow& flow, VdirRemindersConfig& config)
{
    // The connect step may have recorded these keys already. The first record wins, so the undo
    // still leads back to the values from before that step.
    recordOnOffAndLists(flow, config);
    // The pick step saved lists: those still ticked when it is left by Skip stay, alone.
    const QPointer<VdirRemindersConfig> c(&config);
    flow.recordRunSetting(SourceKind::reminders(), QStringLiteral("picked lists"),
                          {.staysWithTicks = [c](const QSet<QString>& ticked) {
                               // One shared list is enough: saved {A, B} with {B, C} ticked stays,
                               // with only {C} ticked it does not.
                               return c && c->enabledListIds().intersects(ticked);
                           },
                           .keepTicked = [c](const QSet<QString>& ticked) {
                               if (!c)
                                   return;
                               // The intersection can only shrink what was saved: {A, B} with {B,
                               // C} ticked leaves {B}, and C is not added.
                               c->setEnabledListIds(c->enabledListIds() & ticked);
                               c->save();
                           }});
}

void remindersTimeWindow(OnboardingFlow& flow, VdirRemindersConfig& config)
{
    // Mode and undated switch form one entry, so they go back together with a single save.
    flow.recordRunSetting(SourceKind::reminders(), QStringLiteral("time window"),
                          {.undo = [c = QPointer(&config), mode = config.timeMode(), undated = config.includeUndated()] {
                               if (!c || (c->timeMode() == mode && c->includeUndated() == undated))
                                   return;
                               c->setTimeMode(mode);
                               c->setIncludeUndated(undated);
                               c->save();
                           }});
}

void obsidianVault(OnboardingFlow& flow, ObsidianVaultStore& vault)
{
    flow.recordRunSetting(SourceKind::obsidian(), QStringLiteral("vault"),
                          {.undo = [v = QPointer(&vault), before = vault.stored()] {
                               if (v)
                                   v->restore(before);
                           }});
}

void obsidianReadingMode(OnboardingFlow& flow, ObsidianModeConfig& mode)
{
    // Mode and folders are compared one by one, so a value that did not change is not set again.
    flow.recordRunSetting(SourceKind::obsidian(), QStringLiteral("reading mode"),
                          {.undo = [m = QPointer(&mode), before = mode.mode(), folders = mode.selectedFolders()] {
                               if (!m)
                                   return;
                               if (m->mode() != before)
                                   m->setMode(before);
                               if (m->selectedFolders() != folders)
                                   m->setSelectedFolders(folders);
                           }});
}

} // namespace velled::run_saves
