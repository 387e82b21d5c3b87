#pragma once

#include "core/SourceReference.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace velled {

// A task chosen in the morning screen's picker: its name, where it lives (none for a
// typed or pending task) and the pending task the pick uses up.
struct MorningScreenPick {
    QString name;
    std::optional<SourceReference> sourceRef;
    std::optional<QUuid> consumePendingId;

    bool operator==(const MorningScreenPick&) const = default;
};

// Builds the task picker the morning screen embeds, in its flat layout and not
// switching. The picker lives above this folder, so the application supplies it: the
// widget calls onPick when the user picks a task and close when it closes itself. The
// morning screen takes ownership of the widget.
using MorningPickerFactory =
    std::function<QWidget*(std::function<void(const MorningScreenPick&)> onPick, std::function<void()> close)>;

} // namespace velled
