/*
 * Checks how the Obsidian vault and mode choices are loaded from stored settings, changed, and
 * written back. The tests seed raw keys in an in-memory defaults object, build SourceSettings and
 * a store on top, and compare the store's state, its signals and the keys left behind. Changes go
 * through a SourceRun, which lets one test put a whole run back and expect the earlier keys again.
 * The last test opens the real folder chooser and cancels it, so it needs a running QApplication.
 */
#include "files/Defaults.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velled;
using Mode = ObsidianModeConfig::Mode;

namespace {

// Counts the emissions of one signal.
struct Spy {
    template <typename Object, typename Signal>
    Spy(Object* object, Signal signal)
    {
        // The connection lasts as long as the sender and holds this Spy's address, so a Spy must
        // not be copied or moved, and must be alive whenever the signal is emitted. A lambda
        // without parameters fits a signal with any arguments.
        QObject::connect(object, signal, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

TEST(ObsidianVaultStore, LoadsConnectedMissingOrNoVault)
{
    test::TempDir home;
    const QString vault = home.file(QStringLiteral("Notes"));
    QDir().mkpath(vault);
    struct Case {
        const char* name;
        std::optional<QString> path;
        std::optional<QString> name_;
        bool connected;
        bool missing;
        std::optional<QString> shownName;
    };
    // A stored path whose folder is gone counts as missing, not connected, and hides its stored
    // name. With no stored name, the folder's own name is shown: Notes. A first launch is neither
    // connected nor missing.
    const Case cases[] = {
        {"first launch", std::nullopt, std::nullopt, false, false, std::nullopt},
        {"connected", vault, QStringLiteral("Work"), true, false, QStringLiteral("Work")},
        {"no stored name", vault, std::nullopt, true, false, QStringLiteral("Notes")},
        {"folder deleted", home.file(QStringLiteral("Gone")), QStringLiteral("Gone"), false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaults defaults;
        if (c.path)
            defaults.setValue(ObsidianVaultStore::vaultPathKey, *c.path);
        if (c.name_)
            defaults.setValue(ObsidianVaultStore::vaultNameKey, *c.name_);
        SourceSettings settings(defaults);
        ObsidianVaultStore store(settings);
        EXPECT_EQ(store.isConnected(), c.connected);
        EXPECT_EQ(store.isVaultMissing(), c.missing);
        EXPECT_EQ(store.vaultName(), c.shownName);
        EXPECT_EQ(store.vaultURL().isEmpty(), !c.connected);
        // A missing vault keeps its keys, so the settings can offer to re-pick it.
        EXPECT_EQ(defaults.contains(ObsidianVaultStore::vaultPathKey), c.path.has_value());
    }
}

TEST(ObsidianVaultStore, SetVaultAndDisconnectPersistExactlyTheirKeys)
{
    test::TempDir home;
    // The slash at the end matters: the path is stored with it, yet the name comes out as Second
    // Brain, not empty.
    const QString vault = home.file(QStringLiteral("Second Brain/"));
    QDir().mkpath(vault);
    MemoryDefaults defaults;
    defaults.setValue(ObsidianVaultStore::vaultPathKey, home.file(QStringLiteral("Gone")));
    defaults.setValue(ObsidianModeConfig::modeKey, QStringLiteral("folder-mode"));
    defaults.setValue(ObsidianModeConfig::selectedFoldersKey, QByteArray(R"(["A"])"));
    defaults.setValue(ObsidianVaultStore::lastSeenFolderKey, QStringLiteral("Daily"));
    defaults.setValue(ObsidianVaultStore::lastSeenFormatKey, QStringLiteral("YYYY"));
    SourceSettings settings(defaults);
    ObsidianVaultStore store(settings);
    ASSERT_TRUE(store.isVaultMissing());

    Spy urlChanged(&store, &ObsidianVaultStore::vaultURLChanged);
    Spy replaced(&store, &ObsidianVaultStore::vaultReplaced);
    store.setVault(test::setUp(settings), vault);
    EXPECT_TRUE(store.isConnected());
    EXPECT_FALSE(store.isVaultMissing());
    EXPECT_EQ(store.vaultName(), QStringLiteral("Second Brain"));
    EXPECT_EQ(defaults.stringValue(ObsidianVaultStore::vaultPathKey), vault);
    EXPECT_EQ(defaults.stringValue(ObsidianVaultStore::vaultNameKey), QStringLiteral("Second Brain"));
    // The same folder again: the URL does not change, so its signal stays at 1, while
    // vaultReplaced goes to 2 because it is emitted for an unchanged folder too.
    store.setVault(test::setUp(settings), vault);
    EXPECT_EQ(urlChanged.count(), 1);
    EXPECT_EQ(replaced.count(), 2);

    store.disconnect(test::setUp(settings));
    EXPECT_FALSE(store.isConnected());
    EXPECT_EQ(store.vaultName(), std::nullopt);
    EXPECT_EQ(urlChanged.count(), 2);
    // Disconnecting removes the vault's path and name and the last seen folder and format. Mode
    // and picked folders belong to the other store and stay. The keys are sorted because the
    // comparison depends on their order.
    QStringList keys = defaults.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{ObsidianModeConfig::modeKey, ObsidianModeConfig::selectedFoldersKey}));
}

// What a run replaced goes back exactly when the run is put back, and the store reads it
// again: no vault, a connected one with its own name, or a remembered folder that went
// missing (its keys kept, so the settings still offer to re-pick it).
TEST(ObsidianVaultStore, ARunPutBackGivesBackTheStoredVaultExactly)
{
    test::TempDir home;
    const QString notes = home.file(QStringLiteral("Notes"));
    const QString other = home.file(QStringLiteral("Other"));
    QDir().mkpath(notes);
    QDir().mkpath(other);
    struct Stored {
        std::optional<QString> path;
        std::optional<QString> name;
        // Compares optionals, so an absent key differs from one that holds an empty string:
        // putting back must remove what was not there before.
        bool operator==(const Stored&) const = default;
    };
    const Stored cases[] = {
        {std::nullopt, std::nullopt},
        {notes, QStringLiteral("Work")},
        {home.file(QStringLiteral("Gone")), QStringLiteral("Gone")},
    };
    for (const Stored& before : cases) {
        SCOPED_TRACE(before.path.value_or(QStringLiteral("none")).toStdString());
        MemoryDefaults defaults;
        if (before.path)
            defaults.setValue(ObsidianVaultStore::vaultPathKey, *before.path);
        if (before.name)
            defaults.setValue(ObsidianVaultStore::vaultNameKey, *before.name);
        SourceSettings settings(defaults);
        ObsidianVaultStore store(settings);
        const bool connected = store.isConnected();
        const bool missing = store.isVaultMissing();
        const std::optional<QString> name = store.vaultName();
        // Reads the raw keys, because the store could report the right state with wrong keys
        // beneath it.
        const auto stored = [&] {
            return Stored{defaults.stringValue(ObsidianVaultStore::vaultPathKey),
                          defaults.stringValue(ObsidianVaultStore::vaultNameKey)};
        };

        const SourceRun run = settings.beginRun(QStringLiteral("the tour"));
        store.setVault(run, other);
        // Made after setVault, so it counts only what putBack emits.
        Spy replaced(&store, &ObsidianVaultStore::vaultReplaced);
        settings.putBack(run);
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(store.isConnected(), connected);
        EXPECT_EQ(store.isVaultMissing(), missing);
        EXPECT_EQ(store.vaultName(), name);
        EXPECT_EQ(replaced.count(), 1);
        settings.putBack(run); // put back already: nothing happens
        EXPECT_EQ(replaced.count(), 1);
    }
}

TEST(ObsidianModeConfig, LoadsWithFallbacksAndSavesEveryAssignment)
{
    struct Case {
        const char* name;
        std::optional<QString> mode;
        std::optional<QVariant> folders;
        Mode expectedMode;
        QStringList expectedFolders;
    };
    // Values that cannot be used fall back without an error: an unknown mode gives the daily note,
    // and an object, broken JSON or a list with a non-string gives no folders. ["a",2] loses the
    // "a" too. An empty string in the list is kept, since it is how the vault root is picked.
    const Case cases[] = {
        {"nothing stored", std::nullopt, std::nullopt, Mode::dailyNote, {}},
        {"folder mode", QStringLiteral("folder-mode"), QVariant(QByteArray(R"(["Projects",""])")), Mode::folderMode,
         {QStringLiteral("Projects"), QString()}},
        {"recent notes", QStringLiteral("recency-crawl"), std::nullopt, Mode::recencyCrawl, {}},
        {"unknown mode", QStringLiteral("weekly"), QVariant(QByteArray(R"({"a":1})")), Mode::dailyNote, {}},
        {"not strings", std::nullopt, QVariant(QByteArray(R"(["a",2])")), Mode::dailyNote, {}},
        {"not JSON", std::nullopt, QVariant(QByteArray("[oops")), Mode::dailyNote, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaults defaults;
        if (c.mode)
            defaults.setValue(ObsidianModeConfig::modeKey, *c.mode);
        if (c.folders)
            defaults.setValue(ObsidianModeConfig::selectedFoldersKey, *c.folders);
        SourceSettings settings(defaults);
        ObsidianModeConfig config(settings);
        EXPECT_EQ(config.mode(), c.expectedMode);
        EXPECT_EQ(config.selectedFolders(), c.expectedFolders);
    }

    MemoryDefaults defaults;
    SourceSettings settings(defaults);
    ObsidianModeConfig config(settings);
    Spy modeChanged(&config, &ObsidianModeConfig::modeChanged);
    Spy foldersChanged(&config, &ObsidianModeConfig::selectedFoldersChanged);
    // The mode is already dailyNote, so no signal goes out, but the key is written: the fallback
    // becomes a stored choice.
    config.setMode(test::setUp(settings), Mode::dailyNote);
    EXPECT_EQ(modeChanged.count(), 0);
    EXPECT_EQ(defaults.stringValue(ObsidianModeConfig::modeKey), QStringLiteral("daily-note"));
    config.setMode(test::setUp(settings), Mode::recencyCrawl);
    EXPECT_EQ(modeChanged.count(), 1);
    config.setSelectedFolders(test::setUp(settings), {QStringLiteral("Areas"), QStringLiteral("Projects")});
    config.setSelectedFolders(test::setUp(settings), {QStringLiteral("Areas"), QStringLiteral("Projects")});
    EXPECT_EQ(foldersChanged.count(), 1);
    // A second config on the same settings shows that the values were stored, not just held in the
    // first one's fields.
    ObsidianModeConfig reloaded(settings);
    EXPECT_EQ(reloaded.mode(), Mode::recencyCrawl);
    EXPECT_EQ(reloaded.selectedFolders(), (QStringList{QStringLiteral("Areas"), QStringLiteral("Projects")}));
}

TEST(ObsidianVaultStore, CancellingTheChooserReturnsNothing)
{
    // Has to be queued before the call below, which does not return while the dialog is open. The
    // timer fires inside the dialog's own event loop, finds it as the active modal widget and
    // rejects it, as Cancel would.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    EXPECT_EQ(ObsidianVaultStore::chooseVaultFolder(), std::nullopt);
}

} // namespace
