/*
 * Supplies the values behind a destination menu: the default local entry, the short button text
 * for each kind, and which follow-up destination to preselect.
 */
#include "picker/DestinationChoice.h"

namespace velled {

DestinationChoice DestinationChoice::local()
{
    return {};
}

QString DestinationChoice::chipTextFor(Kind kind, const QString& name)
{
    switch (kind) {
    case Kind::obsidianDaily:
        return name + QStringLiteral(" today");
    case Kind::local:
        return tr("Local");
    case Kind::notion:
    case Kind::notionPage:
    case Kind::reminders:
    case Kind::trello:
        return name;
    }
    return name;
}

DestinationCatalog::~DestinationCatalog() = default;

DestinationChoice preselectedFollowUpDestination(const QList<DestinationChoice>& available,
                                                 const DestinationCatalog::FollowUpDefaults& defaults)
{
    // The comparison covers all four fields, so an entry whose label differs from the offered one
    // falls back to the remembered destination.
    if (defaults.sameSource && available.contains(*defaults.sameSource))
        return *defaults.sameSource;
    return defaults.remembered;
}

} // namespace velled
