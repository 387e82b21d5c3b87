#pragma once

#include <QString>

namespace velled {

// The one-character badge of a source on candidate rows and in the start-task popover:
// "R", "N", "T", or "•" for every other source.
QString sourceBadgeText(const QString& sourceId);

} // namespace velled
