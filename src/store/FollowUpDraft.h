#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace velled {

// One follow-up typed in the mark-done dialog.
struct FollowUpDraft {
    QString title;
    std::optional<QDateTime> dueDate;
    bool hasTime = false;

    bool operator==(const FollowUpDraft&) const = default;
};

} // namespace velled
