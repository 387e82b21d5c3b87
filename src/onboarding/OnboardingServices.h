#pragma once

#include "onboarding/ColumnMapping.h"
#include "onboarding/OnboardingFlow.h"
#include "sources/SourceSettings.h"
#include "sources/obsidian/ObsidianVaultDiscovery.h"
#include "store/DestinationStore.h"

#include <QObject>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velled {

class AccessibilityPermissionMonitor;
class VdirRemindersConfig;
class Clock;
class FolvinStore;
class HeartbeatService;
class TaskSource;
class WindowGuardian;
class WindowGuardianConfig;
class NotionPagesSources;
class ObsidianModeConfig;
class ObsidianVaultStore;
class WriteFeedbackStore;

// A browser sign-in as the connect step sees it: the source's token store and connect
// flow together. `changed` fires when any of the four values may have changed.
class BrowserSignIn : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isConnected() const = 0;
    // The workspace name (Notion) or the member's handle (Trello), when known.
    virtual std::optional<QString> accountName() const = 0;
    // The failure text of the last sign-in; shown verbatim, as plain text.
    virtual std::optional<QString> lastError() const = 0;
    // A new sign-in: clears the failure and opens the relay in the browser. Returns the
    // attempt's number (0 when none started).
    virtual quint64 start() = 0;
    // The attempt, while it still waits, is given up: what it answers later is ignored.
    virtual void withdraw(quint64 attempt) = 0;

signals:
    void changed();
};

// Access to the reminders store. On Linux the "permission" is the vdir folder the user
// chooses: none chosen is not determined, an unreadable one denied.
class RemindersPermission {
public:
    enum class Status { notConfigured, restricted, denied, authorized };

    virtual ~RemindersPermission() = default;
    // Switches a source the user had turned off back on and asks for access (the folder
    // dialog while none is chosen, over `parent`, closing with it). Every save is `run`'s,
    // taken when asking: an answer that comes once the run is over saves nothing. May throw.
    virtual QCoro::Task<bool> requestAccess(QWidget* parent, SourceRun run) = 0;
    virtual QCoro::Task<Status> authorizationStatus() = 0;
    // Asks for another folder (the dialog over `parent`), also while one is readable. A
    // folder that cannot be read, or a cancelled dialog, changes nothing. A readable one is
    // set and switches the source on (another folder forgets the old one's lists); true
    // when anything changed. Saves as `run`'s, as requestAccess does. May throw.
    virtual QCoro::Task<bool> chooseAnotherFolder(QWidget* parent, SourceRun run) = 0;
};

// Loads what a pick step offers. `available` is false while the source has no token
// (nothing is requested then); `load` throws on any failure.
template <typename T>
struct PickLoader {
    std::function<bool()> available;
    std::function<QCoro::Task<QList<T>>()> load;
};

// Everything the wizard's steps read and write outside the flow. The app fills it; the
// tests fill it with real stores over temporary folders and local servers.
struct OnboardingServices {
    // The sources' settings the stores below keep theirs in: each source a run sets up is
    // a run of its own there (nothing is saved or put back without them).
    SourceSettings* settings = nullptr;
    ObsidianVaultStore* vault = nullptr;
    ObsidianModeConfig* obsidianMode = nullptr;
    VdirRemindersConfig* reminders = nullptr;
    NotionPagesSources* notionPages = nullptr;
    WriteFeedbackStore* feedback = nullptr;

    // Null while this build has no connect flow for the source.
    BrowserSignIn* notionSignIn = nullptr;
    BrowserSignIn* trelloSignIn = nullptr;
    // Whether the build has a relay address the program may use; without one connecting
    // is not available.
    bool relayConfigured = false;
    // Whether the build names a relay address the rule refuses (it then has none to use).
    bool relayRefused = false;
    // Whether the build names a Trello application key; without one Trello cannot connect.
    bool trelloKeyConfigured = true;
    // Whether this build can sign in to the source at all; the steps offer no sign-in
    // (and no way back to one) where it cannot.
    bool canSignInToNotion() const { return relayConfigured && notionSignIn; }
    bool canSignInToTrello() const { return relayConfigured && trelloKeyConfigured && trelloSignIn; }
    RemindersPermission* remindersAccess = nullptr;
    // After each completed reminders access request ("Velled.RemindersAuthChanged").
    std::function<void()> remindersAuthChanged;
    // Brings an open settings window forward; nothing when none is open.
    std::function<void()> raiseSettingsWindow;

    PickLoader<NotionDatabaseItem> notionDatabases;
    PickLoader<NotionPageItem> notionPageList;
    PickLoader<TrelloBoardItem> trelloBoards;
    PickLoader<ReminderListItem> reminderLists;

    // The column loaders and the stores the mapping is saved to.
    MappingServices mapping;

    // The vault picker's registry and folder dialogs; the real ones when empty.
    std::function<QList<ObsidianVaultDiscovery::KnownVault>()> knownVaults;
    std::function<std::optional<QString>(QWidget*)> chooseVaultFolder;
    std::function<std::optional<QString>(QWidget*, const QString&)> chooseFolderInVault;
    // How the vault picker is shown; a window-modal dialog on the wizard when empty.
    // Tests hold the sheet to click in it.
    std::function<void(QWidget* sheet)> sheetShown;

    // The sources the first-task step asks, in this order: reminders, Notion databases,
    // Notion pages, Trello. The reminders one also counts for the source-complete step.
    std::function<QList<TaskSource*>()> candidateSources;
    TaskSource* remindersSource = nullptr;
    // The session store, the destinations of a typed task, and its start in a source
    // (title, destination, switching).
    FolvinStore* store = nullptr;
    Clock* clock = nullptr;
    std::function<QCoro::Task<DestinationChoices>()> destinationChoices;
    std::function<void(const QString&, const TaskDestination&, bool)> startNewTask;

    // The window guardian, its switch and the permission; null until the program built
    // them (read when the day-line step is shown).
    std::function<WindowGuardian*()> windowGuardian;
    std::function<WindowGuardianConfig*()> windowGuardianConfig;
    std::function<AccessibilityPermissionMonitor*()> windowAccess;
    // How many screens there are; one when not set.
    std::function<int()> screenCount;
    // Opens an address (the system settings); QDesktopServices when not set.
    std::function<void(const QUrl&)> openUrl;

    // The finale: the login item (true when it now matches the request) and the
    // activity signal's switch.
    std::function<bool(bool)> setLaunchAtLogin;
    HeartbeatService* heartbeat = nullptr;

    // Now, for the pick step's "last edited" texts.
    std::function<QDateTime()> now;
};

} // namespace velled
