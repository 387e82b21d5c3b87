/*
 * Puts a settings file on disk and builds the program's stores over it, so a test can start from a
 * chosen stored state and work on the same file as the stores. The constructor writes the given
 * values first, opens one IniDefaults on the result and passes it, or the SourceSettings made from
 * it, to the stores that keep values there. Some stores take earlier ones, so the order of the
 * steps matters. The table and helpers at the end describe ways of saving the file and put values
 * into its words.
 */
#pragma once

// Every store over a plain settings key, built as the program builds them over one
// settings file in a temporary folder, which holds what a test puts in it first.
#include "core/SessionColorSchemeConfig.h"
#include "core/WriteFeedbackStore.h"
#include "day/DayStartStore.h"
#include "day/RhythmModeStore.h"
#include "diagnostics/HeartbeatService.h"
#include "files/Defaults.h"
#include "files/IniFormat.h"
#include "files/LocalSecretStore.h"
#include "onboarding/OnboardingStore.h"
#include "pill/PillPositionStore.h"
#include "platform/AccessibilityPermissionMonitor.h"
#include "platform/LoginItemManager.h"
#include "platform/SoundPlayer.h"
#include "platform/WindowGuardian.h"
#include "sources/SourceSettings.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "store/DestinationStore.h"
#include "store/FolvinStore.h"
#include "support/FakeClock.h"
#include "support/FakeWindowSystem.h"
#include "support/HandEdit.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"

#include <QMap>
#include <QVariant>

#include <memory>

namespace velled::test {

// The pointers stay null until the constructor body fills them, because the file has to exist
// before IniDefaults opens it. Destruction runs from the bottom up, so defaults, clock and dir
// outlast the stores built on them; a new member belongs below what it is given.
struct OverOneFile {
    TempDir dir;
    QString file;
    FakeClock clock;
    std::unique_ptr<IniDefaults> defaults;
    std::unique_ptr<SourceSettings> settings;
    SourceRun user;
    std::unique_ptr<NotionTodoSources> databases;
    std::unique_ptr<NotionPagesSources> pages;
    std::unique_ptr<TrelloBoardSources> boards;
    std::unique_ptr<ObsidianVaultStore> vault;
    std::unique_ptr<DestinationCatalog> catalog;
    std::unique_ptr<DestinationStore> destinations;
    std::unique_ptr<RhythmModeStore> rhythm;
    std::unique_ptr<SessionColorSchemeConfig> colors;
    std::unique_ptr<DayStartStore> days;
    std::unique_ptr<PillPositionStore> pill;
    std::unique_ptr<WindowGuardianConfig> guardianConfig;
    std::unique_ptr<HeartbeatService> heartbeat;
    std::unique_ptr<OnboardingStore> onboarding;
    std::unique_ptr<SoundPlayer> sounds;
    std::unique_ptr<FolvinStore> folvins;
    std::unique_ptr<LocalSecretStore> secrets;
    std::unique_ptr<WriteFeedbackStore> feedback;
    std::unique_ptr<NotionTokenStore> notion;
    std::unique_ptr<TrelloTokenStore> trello;
    // What the General pane needs beside the stores.
    FakeWindowSystem windows;
    std::unique_ptr<AccessibilityPermissionMonitor> permission;
    std::unique_ptr<WindowGuardian> guardian;
    std::unique_ptr<LoginItemManager> login;

    explicit OverOneFile(const QMap<QString, QVariant>& stored)
    {
        file = dir.write(QStringLiteral("Velled.conf"), ini::write(stored));
        defaults = std::make_unique<IniDefaults>(file);
        settings = std::make_unique<SourceSettings>(*defaults);
        user = setUp(*settings);
        databases = std::make_unique<NotionTodoSources>(*settings);
        pages = std::make_unique<NotionPagesSources>(*settings);
        boards = std::make_unique<TrelloBoardSources>(*settings);
        vault = std::make_unique<ObsidianVaultStore>(*settings);
        // The catalog is handed the four source stores themselves, so their pointers must be
        // filled by now.
        catalog = std::make_unique<DestinationCatalog>(DestinationCatalog::Sources{*databases, *pages, *boards, *vault});
        destinations = std::make_unique<DestinationStore>(*defaults, *catalog);
        rhythm = std::make_unique<RhythmModeStore>(*defaults);
        colors = std::make_unique<SessionColorSchemeConfig>(*defaults);
        days = std::make_unique<DayStartStore>(*defaults, clock, [] { return true; });
        pill = std::make_unique<PillPositionStore>(*defaults);
        guardianConfig = std::make_unique<WindowGuardianConfig>(*defaults);
        // The heartbeat and the folvins get the same data folder, apart from the settings file but
        // inside the temporary folder.
        heartbeat = std::make_unique<HeartbeatService>(HeartbeatService::Dependencies{
            .defaults = *defaults, .clock = clock, .dataDir = dir.file(QStringLiteral("data")), .pingUrl = {}, .version = "1"});
        onboarding = std::make_unique<OnboardingStore>(*defaults);
        sounds = std::make_unique<SoundPlayer>(*defaults, nullptr);
        folvins = std::make_unique<FolvinStore>(FolvinStore::Dependencies{
            .dataDir = dir.file(QStringLiteral("data")), .clock = clock, .defaults = *defaults});
        // Secrets go to a folder of their own. The two token stores below take both this and the
        // defaults, in opposite order.
        secrets = std::make_unique<LocalSecretStore>(nullptr, dir.file(QStringLiteral("secrets")));
        // Built from the clock alone, without the settings file; it has to come before the Trello
        // token store, which takes it.
        feedback = std::make_unique<WriteFeedbackStore>(clock);
        notion = std::make_unique<NotionTokenStore>(*defaults, *secrets);
        trello = std::make_unique<TrelloTokenStore>(*secrets, *defaults, *feedback);
        windows.setManages(true);
        permission = std::make_unique<AccessibilityPermissionMonitor>(windows, clock,
                                                                      [](QWidget*, const QString&, const QString&) {});
        // The clock passes the settle delay before the guardian is built, unlike in GeneralRig,
        // where the guardian already exists when the clock advances.
        clock.advance(AccessibilityPermissionMonitor::kSettleDelay);
        guardian = std::make_unique<WindowGuardian>(WindowGuardian::Dependencies{
            .windows = windows,
            .config = *guardianConfig,
            .permission = *permission,
            .screens = [] { return QList<ScreenInfo>{}; },
            .ownPid = 1});
        // A path inside the temporary folder keeps the user's own autostart entry untouched.
        login = std::make_unique<LoginItemManager>(dir.file(QStringLiteral("autostart/velled.desktop")),
                                                   QStringLiteral("/usr/bin/velled"));
    }
};

// The ways an editor saves the file.
struct EditorSaveNamed {
    const char* name;
    EditorSave how;
};

// The flags are positional, so reordering EditorSave's fields would change their meaning here
// without a compile error. The last two entries differ in the third flag alone.
inline const EditorSaveNamed editorSaves[] = {
    {"saved in place", {true, false, false}},
    {"renamed over", {false, true, false}},
    {"saved as vim saves", {false, true, true}},
};

// A stored value in the file's words: "" for none.
inline QString words(const QVariant& value) { return value.isValid() ? value.toString() : QString(); }

// Gives a switch in the words a stored bool turns into: QVariant(true).toString() is "true", so
// the result compares directly with that of words().
inline QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace velled::test
