/*
 * Checks the wiring between the picker's model and the parts of the app it depends on. Actions
 * flow from the model into a real store, and the store's pending tasks flow back into the model's
 * list; the network state flows one way, from the monitor to the offline banner.
 */
#include "picker/PickerBindings.h"

#include "files/Defaults.h"
#include "platform/NetworkMonitor.h"
#include "store/FolvinStore.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace velled;
using velled::test::FakeClock;
using velled::test::TempDir;

namespace {

TEST(PickerBindings, PendingTasksGoThroughTheRealStore)
{
    TempDir dir;
    FakeClock clock;
    MemoryDefaults defaults;
    FolvinStore store(FolvinStore::Dependencies{.dataDir = dir.path(), .clock = clock, .defaults = defaults});
    store.addPendingTask(QStringLiteral("Call Sam"));

    QStringList journal;
    PickerActions rest;
    // Notes the store's state at the moment of the call, which is how the test sees the order of
    // the two steps. The bool prints as 1.
    rest.close = [&] { journal.append(QStringLiteral("close, day closing %1").arg(store.dayClosing() || store.dayDone())); };
    PickerModel model(clock, nullptr, withStoreActions(store, rest), {});
    followPendingTasks(model, store);
    // The task was added before the model began to follow the store, so following must also copy
    // what is already there.
    ASSERT_EQ(model.filteredPending().size(), 1);

    model.setDraftName(QStringLiteral("  Write report "));
    model.createTaskForLater();
    // Stops here if the task was not stored, since the next line reads the second entry.
    ASSERT_EQ(store.pendingTasks().size(), 2);
    EXPECT_EQ(store.pendingTasks()[1].title, QStringLiteral("Write report"));
    EXPECT_EQ(model.filteredPending().size(), 2) << "the list follows the store at once";

    model.removePending(store.pendingTasks()[0].id);
    ASSERT_EQ(model.filteredPending().size(), 1);
    EXPECT_EQ(model.filteredPending()[0].title, QStringLiteral("Write report"));

    model.endDay();
    EXPECT_EQ(journal, QStringList{"close, day closing 1"}) << "the day is closing before the picker closes";
}

TEST(PickerBindings, OfflineFollowsTheNetworkMonitor)
{
    FakeClock clock;
    NetworkMonitor monitor(QString{});
    PickerModel model(clock, nullptr, {}, {});
    // Set before the model follows the monitor: the banner must reflect the current state, not
    // just later changes.
    monitor.applyReachability(QNetworkInformation::Reachability::Disconnected);
    followNetwork(model, monitor);
    EXPECT_TRUE(model.showsOfflineBanner());
    monitor.applyReachability(QNetworkInformation::Reachability::Online);
    EXPECT_FALSE(model.showsOfflineBanner());
}

} // namespace
