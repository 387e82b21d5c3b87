/*
 * Answers the destination questions of the dialogs from a catalog and a store, and holds two rules
 * that need neither: which follow-up destination to preselect and what a menu button reads. The
 * first two provider calls pass straight through, while followUpDefaults combines both sources.
 * Its result feeds preselectedFollowUpDestination, which takes the same source only when the
 * offered list holds it.
 */
#include "picker/DestinationProvider.h"

#include "core/Folvin.h"

#include <QCoreApplication>

namespace velled {

DestinationProvider::~DestinationProvider() = default;

StoreDestinationProvider::StoreDestinationProvider(DestinationCatalog& catalog, DestinationStore& store)
    : m_catalog(catalog)
    , m_store(store)
{
}

QCoro::Task<DestinationChoices> StoreDestinationProvider::loadChoices()
{
    co_return co_await m_store.loadChoices();
}

QCoro::Task<QList<TaskDestination>> StoreDestinationProvider::availableDestinations()
{
    co_return co_await m_catalog.availableDestinations();
}

QCoro::Task<DestinationProvider::FollowUpDefaults>
StoreDestinationProvider::followUpDefaults(std::optional<SourceReference> folvinRef)
{
    // One fetch of the reminder lists serves both lookups below, so they judge by the same lists.
    // folvinRef is a by-value parameter and so stays alive in the coroutine across this wait.
    const QList<ReminderList> lists = co_await m_catalog.reminderLists();
    // Only the reference of the Folvin is read.
    Folvin folvin;
    folvin.sourceRef = std::move(folvinRef);
    FollowUpDefaults defaults;
    defaults.sameSource = m_catalog.sameSource(folvin, lists);
    defaults.remembered = m_store.validatedLastDestination(lists);
    co_return defaults;
}

TaskDestination preselectedFollowUpDestination(const QList<TaskDestination>& offered,
                                               const DestinationProvider::FollowUpDefaults& defaults)
{
    if (defaults.sameSource && offered.contains(*defaults.sameSource))
        return *defaults.sameSource;
    return defaults.remembered;
}

QString destinationChipText(const TaskDestination& destination)
{
    if (const auto* d = destination.as<TaskDestination::Notion>())
        return d->databaseName;
    if (const auto* d = destination.as<TaskDestination::NotionPage>())
        return d->pageTitle;
    if (const auto* d = destination.as<TaskDestination::Reminders>())
        return d->listTitle;
    if (const auto* d = destination.as<TaskDestination::Trello>())
        return d->listName;
    if (const auto* d = destination.as<TaskDestination::ObsidianDaily>())
        return d->vaultName + QStringLiteral(" today");
    // What remains after the kinds above reads as local. A free function has no tr(), so the
    // translation context is named by hand.
    return QCoreApplication::translate("DestinationMenuButton", "Local");
}

} // namespace velled
