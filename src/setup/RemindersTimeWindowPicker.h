#pragma once

#include "setup/RebuildingView.h"
#include "sources/SourceSettings.h"

namespace velled {

class VdirRemindersConfig;

// Which open reminders are offered: all, due today, or due today and overdue; and
// whether undated ones join (inert while "All incomplete" is chosen). Each change is
// written to the shared reminders configuration and saved at once, as `run`'s (nothing
// once it is over).
class RemindersTimeWindowPicker final : public RebuildingView {
    Q_OBJECT

public:
    RemindersTimeWindowPicker(VdirRemindersConfig& config, bool compact, QWidget* parent, SourceRun run);

protected:
    QWidget* build() override;

private:
    VdirRemindersConfig& m_config;
    bool m_compact;
    SourceRun m_run;
};

} // namespace velled
