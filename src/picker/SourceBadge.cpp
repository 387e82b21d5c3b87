/*
 * Picks a one-character badge by comparing the source id exactly; an id matching none of the three
 * gets the bullet.
 */
#include "picker/SourceBadge.h"

#include "core/SourceReference.h"

namespace velled {

QString sourceBadgeText(const QString& sourceId)
{
    if (sourceId == sourceids::reminders)
        return QStringLiteral("R");
    if (sourceId == sourceids::notion)
        return QStringLiteral("N");
    if (sourceId == sourceids::trello)
        return QStringLiteral("T");
    return QStringLiteral("•");
}

} // namespace velled
