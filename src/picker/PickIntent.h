#pragma once

#include "core/SourceReference.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace velled {

// What the user chose in the picker, handed to whoever opened it.
struct PickIntent {
    QString name;
    // Where the task lives; none for typed and pending tasks.
    std::optional<SourceReference> sourceRef;
    // The pending task this pick uses up.
    std::optional<QUuid> consumePendingId;

    bool operator==(const PickIntent&) const = default;
};

} // namespace velled
