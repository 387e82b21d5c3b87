#pragma once

#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "files/LocalSecretStore.h"
#include "onboarding/FolderRemindersAccess.h"
#include "onboarding/OnboardingServices.h"
#include "onboarding/SourceTransactions.h"
#include "onboarding/TourSourceLinks.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionPagesSources.h"
#include "sources/notion/NotionTodoSources.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "sources/trello/TrelloBoardSources.h"
#include "sources/trello/TrelloTokenStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeNotionServer.h"
#include "support/FakeTrelloServer.h"
#include "support/SetUpWriter.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "ui/Animations.h"


namespace velled::test {

// The settings file, and every key written to it (set or removed), in order.
struct RecordedDefaults final : Defaults {
    explicit RecordedDefaults(const QString& path) : file(path)
    {
        QObject::connect(&file.notifier(), &DefaultsNotifier::changed, &notifier(), &DefaultsNotifier::changed);
        QObject::connect(&file.notifier(), &DefaultsNotifier::settled, &notifier(), &DefaultsNotifier::settled);
    }
    QVariant value(const QString& key) const override { return file.value(key); }
    void setValue(const QString& key, const QVariant& value) override
    {
        written << key;
        file.setValue(key, value);
    }
    void remove(const QString& key) override
    {
        written << key;
        file.remove(key);
    }
    bool contains(const QString& key) const override { return file.contains(key); }
    void sync() override { file.sync(); }
    void reload() override { file.reload(); }
    QString filePath() const override { return file.filePath(); }
    bool unreadable() const override { return file.unreadable(); }
    bool unsettled(const QString& key) const override { return file.unsettled(key); }
    void inOrder(std::function<void()> job) override { file.inOrder(std::move(job)); }
    void whenSettled(std::function<void()> job) override { file.whenSettled(std::move(job)); }

    IniDefaults file;
    QStringList written;
};

// The tour's outside world: a connected Notion and Trello on local fake servers, the
// source stores over a settings file in a temporary folder, and the services the steps read.
struct TourWorld {
    FakeNotionServer notionServer;
    FakeTrelloServer trelloServer;
    FakeClock clock;
    TempDir configDir;
    QString settingsFile = configDir.file(QStringLiteral("Velled.conf"));
    RecordedDefaults defaults{settingsFile};
    // The sources' settings over that file, and what the user set up before the tour.
    SourceSettings settings{defaults};
    SourceRun user = test::setUp(settings);
    TempDir secretsDir;
    LocalSecretStore secrets{nullptr, secretsDir.path()};
    WriteFeedbackStore feedback{clock};
    NotionTokenStore notionTokens{defaults, secrets};
    NotionApi notion{notionTokens, clock, &feedback, notionServer.apiBase()};
    NotionTodoSources notionConfigs{settings};
    NotionPagesSources notionPages{settings};
    TrelloTokenStore trelloTokens{secrets, defaults, feedback};
    TrelloBoardSources trelloConfigs{settings};
    ObsidianVaultStore vault{settings};
    ObsidianModeConfig mode{settings};
    VdirRemindersConfig reminders{settings};
    OnboardingServices services;

    TourWorld()
    {
        // Steps change at once here; the animation tests turn animations on.
        Animations::setEnabled(false);
        notionTokens.setToken(notionServer.token);
        trelloTokens.setToken(FakeTrelloServer::token);
        trelloTokens.setIdentity(trelloServer.username, trelloServer.memberId);
        services.settings = &settings;
        services.vault = &vault;
        services.obsidianMode = &mode;
        services.reminders = &reminders;
        services.notionPages = &notionPages;
        services.feedback = &feedback;
        services.now = [this] { return clock.now(); };
        services.mapping = MappingServices{
            .notion = &notion,
            .notionConfigs = &notionConfigs,
            .trelloTokens = &trelloTokens,
            .trelloEndpoint = trelloServer.endpoint(),
            .trelloConfigs = &trelloConfigs,
        };
    }

    // A flow moved by hand holds the source of the step it stands on, as the tour's does
    // once it shows a step: what its steps load is taken, what they save is that run's.
    void hold(OnboardingFlow& flow)
    {
        flow.setSourceSettings(SourceTransactions::of(services, QStringLiteral("the tour")));
    }

    // The pick steps list what the fake servers and the chosen reminders folder hold.
    void listFromTheServers()
    {
        services.notionDatabases = notionDatabaseLoader(&notion);
        services.notionPageList = notionPageLoader(&notion);
        services.trelloBoards = trelloBoardLoader(&trelloTokens, trelloServer.endpoint());
        services.reminderLists.load = [this]() -> QCoro::Task<QList<ReminderListItem>> {
            co_return vdirReminderLists(reminders.folder());
        };
    }
};

} // namespace velled::test
