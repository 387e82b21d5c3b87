#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace velled {

struct Folvin;

// Two ids of one source joined by "|" (a Trello board and list, a checklist and item).
// Leading bars are skipped; the second piece keeps any further bars.
std::optional<std::pair<QString, QString>> splitPairId(const QString& text);

// The Notion block under which a Folvin's subtasks live: its reference's external id for
// the "notion" and "notion-page" sources, otherwise nothing.
std::optional<QString> notionBlockId(const Folvin* folvin);

} // namespace velled
