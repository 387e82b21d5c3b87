// The settings window: its sections' panes over the program's own stores.
#include "app/AppSettings.h"

#include "app/AppDelegate.h"
#include "app/AppDiagnostics.h"
#include "app/AppNotionSource.h"
#include "app/AppOnboarding.h"
#include "app/AppTrelloReminders.h"
#include "core/PersistenceHealthMonitor.h"
#include "core/SchemaDriftStore.h"
#include "day/DayStartStore.h"
#include "day/RhythmSettingsView.h"
#include "dayline/history/HistorySettingsView.h"
#include "diagnostics/Diagnostics.h"
#include "diagnostics/HeartbeatService.h"
#include "platform/BuildSettings.h"
#include "platform/FileManagerReveal.h"
#include "platform/LoginItemManager.h"
#include "settings/AboutSettingsView.h"
#include "settings/DiagnosticsSection.h"
#include "settings/GeneralSettingsView.h"
#include "settings/ScheduleSettingsView.h"
#include "settings/SettingsNavigation.h"
#include "settings/SettingsWindow.h"
#include "settings/SourcesSettingsView.h"
#include "sources/notion/NotionConnectFlow.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/reminders/VdirRemindersSource.h"

#include <QSysInfo>

namespace velled {

// Defined here rather than in the header, which only forward-declares the three classes held by
// unique_ptr: deleting them needs their complete types. Members are destroyed in reverse order of
// declaration, so the window controller goes first, before the services, login item and navigation
// it was set up with.
AppSettingsParts::AppSettingsParts() = default;
AppSettingsParts::~AppSettingsParts() = default;

// Run this once, after the stores, the tour and the Trello and reminders parts have been built.
// Pointers are read at this moment, so a source that is absent now stays null in the Sources
// pane's services. The panes themselves are made when the controller calls the factory.
void AppDelegate::buildSettings()
{
    m_settings = std::make_unique<AppSettingsParts>();
    m_settings->navigation = std::make_unique<SettingsNavigation>();
    m_settings->loginItem = std::make_unique<LoginItemManager>();
    QPointer<AppDelegate> self(this);
    // The factory holds the delegate through a QPointer, so a call that comes after the delegate
    // is gone yields no pane instead of reaching a dead object.
    m_settings->window = std::make_unique<SettingsWindowController>(
        *m_settings->navigation, [self](SettingsSection section, QWidget* parent) -> QWidget* {
            return self ? self->makeSettingsPane(section, parent) : nullptr;
        });
    // The wizard's connect step brings an open settings window forward, and tells the
    // Sources pane when it asked for reminders access.
    if (m_tour) {
        // The test of window() keeps the wizard from opening settings that the user does not have
        // open.
        m_tour->services.raiseSettingsWindow = [self] {
            if (self && self->m_settings && self->m_settings->window->window())
                self->m_settings->window->show();
        };
        // Captured as a plain pointer below, so the reminders source has to live for as long as
        // the wizard can call the callback. It is null when those sources were not built.
        VdirRemindersSource* reminders = m_trelloReminders ? &m_trelloReminders->reminders() : nullptr;
        // The handler already in place is moved out and wrapped, so it still runs, and runs first.
        // Building the settings twice would wrap the wrapper and notify the source twice for one
        // change.
        std::function<void()> logged = std::move(m_tour->services.remindersAuthChanged);
        m_tour->services.remindersAuthChanged = [logged, reminders] {
            if (logged)
                logged();
            if (reminders)
                reminders->notifyAuthChanged();
        };
    }

    // A reference into m_settings, filled after the controller exists. The factory must not be
    // asked for the Sources pane before this block has run.
    SourcesPaneServices& sources = m_settings->sources;
    // A null entry stands for a source or store that this run does not have. Designated
    // initializers must follow the order in which the struct declares its fields.
    sources.flows = SettingsFlowStores{
        .notionTokens = m_notion ? m_notion->tokens.get() : nullptr,
        .notionConnect = m_notion ? m_notion->flow.get() : nullptr,
        .notionDatabases = m_notionDatabases.get(),
        .trelloTokens = m_trelloReminders ? &m_trelloReminders->trelloTokens() : nullptr,
        .trelloConnect = m_trelloReminders ? &m_trelloReminders->trelloConnectFlow() : nullptr,
        .trelloBoards = m_trelloBoards.get(),
        .reminders = m_trelloReminders ? &m_trelloReminders->remindersConfig() : nullptr,
        .vault = m_vault.get(),
    };
    sources.notionPages = m_notionPages.get();
    sources.reminders = m_trelloReminders ? &m_trelloReminders->reminders() : nullptr;
    sources.obsidianMode = m_obsidianMode.get();
    sources.feedback = m_feedback.get();
    sources.settings = m_sourceSettings.get();
    // The pane gets the address of the tour's services, not a copy, so it also sees the two
    // callbacks replaced above.
    if (m_tour) {
        sources.wizard = &m_tour->services;
        sources.steps = m_tour->registry;
    }
    sources.revealFolder = [](const QString& folder) {
        FileManagerReveal::reveal(folder);
        return true;
    };
}

// Null until buildSettings has run. After that the controller exists even while its own window()
// is null.
SettingsWindowController* AppDelegate::settingsWindow() const { return m_settings ? m_settings->window.get() : nullptr; }

SettingsNavigation* AppDelegate::settingsNavigation() const
{
    return m_settings ? m_settings->navigation.get() : nullptr;
}

// Does nothing before buildSettings. The window shows whichever section the navigation holds.
void AppDelegate::showSettingsWindow()
{
    if (m_settings)
        m_settings->window->show();
}

void AppDelegate::showSettingsSection(SettingsSection section)
{
    if (!m_settings)
        return;
    // The section is chosen before the window is shown, so the window comes up on it and not on
    // the one selected earlier.
    m_settings->navigation->setSelection(section);
    m_settings->window->show();
}

// Makes a new pane on each call. The stores dereferenced below, and m_settings itself, must exist
// before the first pane is asked for; only the optional sources are passed as pointers that may be
// null.
QWidget* AppDelegate::makeSettingsPane(SettingsSection section, QWidget* parent)
{
    QPointer<AppDelegate> self(this);
    switch (section) {
    case SettingsSection::general: {
        auto* model = new GeneralSettingsModel({
            .guardianConfig = *m_guardianConfig,
            .permission = *m_windowAccess,
            .guardian = *m_guardian,
            .heartbeat = m_diagnostics->heartbeat(),
            .colors = *m_colors,
            .pillPosition = *m_positions,
            .loginItem = *m_settings->loginItem,
        });
        return new GeneralSettingsView(
            model,
            [self](QWidget* holder) -> QWidget* {
                // The view can call this long after the pane was made, so the delegate and its
                // diagnostics are looked up again at that moment.
                if (!self || !self->m_diagnostics)
                    return nullptr;
                // The report callback keeps this plain pointer, so the diagnostics have to outlive
                // the section.
                Diagnostics* diagnostics = &self->m_diagnostics->diagnostics();
                return new DiagnosticsSection({.anomalyLog = diagnostics->anomalyLog(),
                                               .clock = self->m_clock,
                                               .buildReport = [diagnostics] { return diagnostics->buildReport(); }},
                                              holder);
            },
            parent);
    }
    case SettingsSection::rhythm:
        return new RhythmSettingsView(*m_modes, parent);
    case SettingsSection::schedule:
        return new ScheduleSettingsView(new ScheduleSettingsModel(*m_days, m_clock), parent);
    case SettingsSection::sources:
        return makeSourcesPane(parent);
    case SettingsSection::history:
        return makeHistoryPane(parent);
    case SettingsSection::about:
        // An empty version or build number is passed as no value, so the pane can tell "unknown"
        // from a real text. The two callbacks at the end check the delegate first and do nothing
        // once it is gone.
        return new AboutSettingsView(
            {
                .health = *m_health,
                .drift = *m_drift,
                .notionTokens = m_notion ? m_notion->tokens.get() : nullptr,
                .trelloTokens = m_trelloReminders ? &m_trelloReminders->trelloTokens() : nullptr,
                .network = network(),
                .clock = m_clock,
                .shortVersion = build::version().isEmpty() ? std::nullopt : std::optional(build::version()),
                .buildNumber = build::buildNumber().isEmpty() ? std::nullopt : std::optional(build::buildNumber()),
                .systemVersion = QSysInfo::prettyProductName(),
                .confirmTourReset = {},
                .closeSettingsWindow =
                    [self] {
                        if (self && self->m_settings)
                            self->m_settings->window->close();
                    },
                .resetOnboarding =
                    [self] {
                        if (self)
                            self->resetOnboarding();
                    },
            },
            parent);
    }
    // Reached for a value with no case above. The switch has no default label, so a compiler that
    // checks enum switches can point out a newly added section.
    return nullptr;
}

// Reads the services that buildSettings filled in, so m_settings must be set.
QWidget* AppDelegate::makeSourcesPane(QWidget* parent) { return new SourcesSettingsView(m_settings->sources, parent); }

} // namespace velled
