#pragma once

#include "onboarding/OnboardingServices.h"

#include <functional>

namespace velled {

class VdirRemindersConfig;

// The reminders "permission" on Linux: the vdir folder that holds the lists, chosen in a
// folder dialog and remembered in the reminders configuration. No folder is not
// determined, an unreadable one denied, a read-only one restricted.
class FolderRemindersAccess final : public RemindersPermission {
public:
    // The folder dialog over the window that asked; nothing when cancelled.
    using ChooseFolder = std::function<std::optional<QString>(QWidget* parent)>;

    FolderRemindersAccess(VdirRemindersConfig& config, ChooseFolder chooseFolder = {});

    static Status statusOf(const QString& folder);

    QCoro::Task<bool> requestAccess(QWidget* parent, SourceRun run) override;
    QCoro::Task<Status> authorizationStatus() override;
    QCoro::Task<bool> chooseAnotherFolder(QWidget* parent, SourceRun run) override;

private:
    VdirRemindersConfig& m_config;
    ChooseFolder m_chooseFolder;
};

// The lists of a vdir folder, one sub-folder each, titled by its "displayname" file.
QList<ReminderListItem> vdirReminderLists(const QString& folder);

} // namespace velled
