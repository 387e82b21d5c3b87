/*
 * Ties the picker to the session store and the network monitor. User actions go out through
 * callbacks; state comes in as a first copy followed by a signal connection, so the model is right
 * before anything changes.
 */
#include "picker/PickerBindings.h"

#include "platform/NetworkMonitor.h"
#include "store/FolvinStore.h"

#include <QPointer>

namespace velled {

PickerActions withStoreActions(FolvinStore& store, PickerActions rest)
{
    QPointer<FolvinStore> guarded(&store);
    // These three callbacks replace whatever `rest` held for them.
    rest.addPendingTask = [guarded](const QString& title) {
        if (guarded)
            guarded->addPendingTask(title);
    };
    rest.removePendingTask = [guarded](const QUuid& id) {
        if (guarded)
            guarded->removePendingTask(id);
    };
    rest.endDay = [guarded] {
        if (guarded)
            guarded->endDay();
    };
    return rest;
}

void followPendingTasks(PickerModel& model, FolvinStore& store)
{
    model.setPendingTasks(store.pendingTasks());
    // With the model as context object the connection ends when either side is destroyed, so the
    // captured references are not used after that.
    QObject::connect(&store, &FolvinStore::pendingTasksChanged, &model,
                     [&model, &store] { model.setPendingTasks(store.pendingTasks()); });
}

void followNetwork(PickerModel& model, NetworkMonitor& monitor)
{
    model.setOnline(monitor.isOnline());
    QObject::connect(&monitor, &NetworkMonitor::isOnlineChanged, &model, &PickerModel::setOnline);
}

} // namespace velled
