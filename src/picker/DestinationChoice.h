#pragma once

#include "core/SourceReference.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace velled {

// One entry of the destination menus: where a typed task or the follow-ups get created.
// The storage key is the destination's string form ("local", "notion:<id>", ...) and is
// what the owner turns back into the real destination.
struct DestinationChoice {
    Q_DECLARE_TR_FUNCTIONS(DestinationChoice)

public:
    enum class Kind { notion, notionPage, reminders, trello, obsidianDaily, local };

    Kind kind = Kind::local;
    QString storageKey = QStringLiteral("local");
    // The menu text ("Notion · Tasks").
    QString displayLabel = QStringLiteral("Local");
    // The short text on the menu's button.
    QString chipText = QStringLiteral("Local");

    bool isReminders() const { return kind == Kind::reminders; }
    bool operator==(const DestinationChoice&) const = default;

    static DestinationChoice local();
    // The button text of a destination: the database name, page title, list title, the
    // Trello list name (without its board), the vault name and " today", or "Local".
    // `name` is that one name; it is not used for local.
    static QString chipTextFor(Kind kind, const QString& name);
};

// Where the destination menus get their entries from. Implemented by the owner over the
// session store's destinations; every call is answered, never thrown.
class DestinationCatalog {
public:
    virtual ~DestinationCatalog();

    struct Choices {
        QList<DestinationChoice> available;
        DestinationChoice preselected;
    };
    // The offered list (it always starts with local) and the destination to preselect.
    virtual QCoro::Task<Choices> loadChoices() = 0;

    // The offered list alone.
    virtual QCoro::Task<QList<DestinationChoice>> availableDestinations() = 0;

    struct FollowUpDefaults {
        // The destination in the same source and container as the finished task.
        std::optional<DestinationChoice> sameSource;
        // The remembered destination, brought up to date (local when its target is gone).
        DestinationChoice remembered;
    };
    virtual QCoro::Task<FollowUpDefaults> followUpDefaults(std::optional<SourceReference> folvinRef) = 0;
};

// The follow-up destination to preselect: the task's own source when it is offered,
// otherwise the remembered one.
DestinationChoice preselectedFollowUpDestination(const QList<DestinationChoice>& available,
                                                 const DestinationCatalog::FollowUpDefaults& defaults);

} // namespace velled
