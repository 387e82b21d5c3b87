#pragma once

#include "setup/RebuildingView.h"

#include <functional>

namespace velled {

class VdirRemindersConfig;

// Which open reminders are offered: all, due today, or due today and overdue; and
// whether undated ones join (inert while "All incomplete" is chosen). Each change is
// written to the shared reminders configuration and saved at once.
class RemindersTimeWindowPicker final : public RebuildingView {
    Q_OBJECT

public:
    RemindersTimeWindowPicker(VdirRemindersConfig& config, bool compact, QWidget* parent = nullptr);
    // Called just before each choice is saved (a wizard run records what it replaces).
    void setBeforeSave(std::function<void()> hook) { m_beforeSave = std::move(hook); }

protected:
    QWidget* build() override;

private:
    void aboutToSave() const;

    VdirRemindersConfig& m_config;
    bool m_compact;
    std::function<void()> m_beforeSave;
};

} // namespace velled
