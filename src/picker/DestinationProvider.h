#pragma once

#include "core/SourceReference.h"
#include "core/TaskDestination.h"
#include "store/DestinationStore.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velled {

// Where the start-task popover and the mark-done dialog get their destinations from.
// Every call is answered, never thrown.
class DestinationProvider {
public:
    virtual ~DestinationProvider();

    // The offered list (it always starts with local) and the destination to preselect.
    virtual QCoro::Task<DestinationChoices> loadChoices() = 0;

    // The offered list alone.
    virtual QCoro::Task<QList<TaskDestination>> availableDestinations() = 0;

    struct FollowUpDefaults {
        // Where new tasks land next to the finished task, when that place takes them.
        std::optional<TaskDestination> sameSource;
        // The remembered destination with fresh names (local when its target is gone).
        TaskDestination remembered;
    };
    virtual QCoro::Task<FollowUpDefaults> followUpDefaults(std::optional<SourceReference> folvinRef) = 0;
};

// The session store's destinations: the catalog of configured places and the remembered
// last one. Both must outlive the provider.
class StoreDestinationProvider final : public DestinationProvider {
public:
    StoreDestinationProvider(DestinationCatalog& catalog, DestinationStore& store);

    QCoro::Task<DestinationChoices> loadChoices() override;
    QCoro::Task<QList<TaskDestination>> availableDestinations() override;
    QCoro::Task<FollowUpDefaults> followUpDefaults(std::optional<SourceReference> folvinRef) override;

private:
    DestinationCatalog& m_catalog;
    DestinationStore& m_store;
};

// The follow-up destination to preselect: the task's own place when it is offered (equal
// in every field), otherwise the remembered one.
TaskDestination preselectedFollowUpDestination(const QList<TaskDestination>& offered,
                                               const DestinationProvider::FollowUpDefaults& defaults);

// The short text on a destination menu's button: the database name, page title, list
// title, the Trello list name (without its board), the vault name and " today", or "Local".
QString destinationChipText(const TaskDestination& destination);

} // namespace velled
