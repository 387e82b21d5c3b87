#pragma once

#include "setup/RebuildingView.h"

#include <functional>


namespace velled {

class VdirRemindersConfig;

// Which open reminders are offered: all, due today, or due today and overdue; and
// whether undated ones join (inert while "All incomplete" is chosen). Each change is
// written to the shared reminders configuration and saved at once, through `save` when
// given (whose save it is).
class RemindersTimeWindowPicker final : public RebuildingView {
    Q_OBJECT

public:
    using Save = std::function<void(const std::function<void()>& save)>;

    RemindersTimeWindowPicker(VdirRemindersConfig& config, bool compact, QWidget* parent = nullptr, Save save = {});

protected:
    QWidget* build() override;

private:
    void save(const std::function<void()>& change) const;

    VdirRemindersConfig& m_config;
    bool m_compact;
    Save m_save;
};

} // namespace velled
