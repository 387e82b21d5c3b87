#pragma once

#include "setup/RebuildingView.h"

namespace velled {

class AppleRemindersConfig;

// Which open reminders are offered: all, due today, or due today and overdue; and
// whether undated ones join (inert while "All incomplete" is chosen). Each change is
// written to the shared reminders configuration and saved at once.
class RemindersTimeWindowPicker final : public RebuildingView {
    Q_OBJECT

public:
    RemindersTimeWindowPicker(AppleRemindersConfig& config, bool compact, QWidget* parent = nullptr);

protected:
    QWidget* build() override;

private:
    AppleRemindersConfig& m_config;
    bool m_compact;
};

} // namespace velled
