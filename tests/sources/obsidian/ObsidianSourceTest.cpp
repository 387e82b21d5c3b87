/*
 * Runs the Obsidian task source over vault folders built on disk and checks which open checkbox
 * lines become candidates, from today's note, from recent notes or from picked folders. A test
 * fills a vault fixture, wraps its path in a Harness and fetches; the harness joins settings,
 * stores, feedback and source around one fake clock. Notes are dated relative to the time on that
 * clock, so their age does not depend on the real date. Besides the candidates, the tests look at
 * the notice left in the feedback store and at captured log lines.
 */
#include "VaultFixture.h"
#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "sources/obsidian/ObsidianModeConfig.h"
#include "sources/obsidian/ObsidianSource.h"
#include "sources/obsidian/ObsidianVaultStore.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/LogCapture.h"
#include "support/SetUpWriter.h"

#include <gtest/gtest.h>

using namespace velled;
using Mode = ObsidianModeConfig::Mode;

namespace {

const QDateTime kMay1(QDate(2024, 5, 1), QTime(9, 30), Qt::LocalTime);

// Members are built in the order they are declared, and later ones are handed earlier ones:
// settings gets defaults, the stores get settings, the source gets the stores, feedback and clock.
// Keep that order when adding one. The constructor body runs last, so vault and mode are set on a
// source that already exists.
struct Harness {
    explicit Harness(const QString& vaultPath = {}, Mode mode = Mode::dailyNote)
    {
        clock.setNow(kMay1);
        if (!vaultPath.isEmpty())
            vault.setVault(user, vaultPath);
        config.setMode(user, mode);
    }

    QList<TaskCandidate> fetch(const QString& matching = {})
    {
        return test::valueOrThrow<QList<TaskCandidate>>(test::awaitTask(source.candidates(matching)));
    }
    QStringList titles(const QString& matching = {})
    {
        QStringList result;
        for (const auto& c : fetch(matching))
            result.append(c.title);
        return result;
    }
    SourceAuthorizationStatus status() { return test::valueOrThrow<SourceAuthorizationStatus>(test::awaitTask(source.authorizationStatus())); }
    QString notice() const { return feedback.lastError().value_or(QString()); }

    test::FakeClock clock;
    MemoryDefaults defaults;
    SourceSettings settings{defaults};
    SourceRun user = test::setUp(settings);
    ObsidianVaultStore vault{settings};
    ObsidianModeConfig config{settings};
    WriteFeedbackStore feedback{clock};
    ObsidianSource source{vault, config, feedback, clock};
};

TEST(ObsidianSource, ReportsAuthorizationFromTheVaultStore)
{
    test::VaultFixture vault;
    Harness h;
    EXPECT_EQ(h.status(), SourceAuthorizationStatus::notConfigured);
    // Without a vault the fetch succeeds with an empty list. The same source turns authorized
    // after setVault, so the status follows the vault store and is not fixed at construction.
    EXPECT_TRUE(h.fetch().isEmpty());
    h.vault.setVault(h.user, vault.path());
    EXPECT_EQ(h.status(), SourceAuthorizationStatus::authorized);
    EXPECT_EQ(h.source.id(), QStringLiteral("obsidian"));
    EXPECT_EQ(h.source.displayName(), QStringLiteral("Obsidian"));
}

TEST(ObsidianSource, ReadsTodaysDailyNote)
{
    test::VaultFixture vault;
    vault.dailyNotes(R"({"folder":"Daily","format":"YYYY-MM-DD"})");
    // Lines count from zero: the open tasks at the left margin outside the code fence are 0, 4 and
    // 6. Ticked, half-done "[/]", indented and fenced ones are left out, which gives the three
    // candidates below.
    const QByteArray note = "- [ ] Before any heading\n"
                            "## Calls\n"
                            "- [x] Done already\n"
                            "- [/] Half way\n"
                            "- [ ] Call Anna ^vl-240430-101010-ab\n"
                            "\t- [ ] Indented\n"
                            "- [ ] Phone Bob\n"
                            "```\n"
                            "- [ ] In code\n"
                            "```\n";
    vault.note(QStringLiteral("Daily/2024-05-01.md"), note, kMay1);
    Harness h(vault.path());

    const auto candidates = h.fetch();
    ASSERT_EQ(candidates.size(), 3);
    EXPECT_EQ(candidates[0].title, QStringLiteral("Before any heading"));
    EXPECT_EQ(candidates[0].context, std::nullopt);
    // The block id is cut from the title, and the external id is the note's path in the vault with
    // the zero-based line, here #L4. The heading above the task becomes its context.
    const TaskCandidate anna{QStringLiteral("Daily/2024-05-01.md#L4"),
                             QStringLiteral("obsidian"),
                             QStringLiteral("Call Anna"),
                             QStringLiteral("Calls"),
                             QStringLiteral("Calls"),
                             QStringLiteral("Today's note"),
                             0,
                             QStringLiteral("Daily/2024-05-01.md")};
    EXPECT_EQ(candidates[1], anna);
    EXPECT_EQ(candidates[2].externalId, QStringLiteral("Daily/2024-05-01.md#L6"));

    // The typed text is trimmed and compared without regard to case. Phone Bob also stands under
    // the heading Calls, yet is not found: the heading is not searched.
    EXPECT_EQ(h.titles(QStringLiteral("  CALL ")), QStringList{QStringLiteral("Call Anna")});

    // The same note with CR LF line ends gives the same candidates.
    QByteArray crlf = note;
    // A byte order mark is added as well. Left in place, it would hide the checkbox of the first
    // line, and a kept CR would end up in the titles.
    crlf.replace("\n", "\r\n");
    vault.note(QStringLiteral("Daily/2024-05-01.md"), "\xEF\xBB\xBF" + crlf, kMay1);
    EXPECT_EQ(h.fetch(), candidates);
}

TEST(ObsidianSource, DailyNoteProblemsGiveNoCandidates)
{
    struct Case {
        const char* name;
        QByteArray settings;
        std::function<void(test::VaultFixture&)> setUp;
        QString log;
    };
    // Where a case writes a note, it holds an open task, so an empty result comes from the rule
    // the case names. An empty log field means the log is not checked, not that it must be empty.
    const Case cases[] = {
        {"no note for today", "{}", [](test::VaultFixture&) {}, {}},
        {"a conflict copy at today's path", R"({"format":"YYYY-MM-DD.sync-conflict-x"})",
         [](test::VaultFixture& v) { v.note(QStringLiteral("2024-05-01.sync-conflict-x.md"), "- [ ] t", kMay1); },
         QStringLiteral("skipped sync-conflict file at today's path")},
        {"not UTF-8", "{}", [](test::VaultFixture& v) { v.note(QStringLiteral("2024-05-01.md"), "- [ ] t \xff", kMay1); },
         {}},
        {"a folder at today's path", "{}",
         [](test::VaultFixture& v) { QDir().mkpath(v.file(QStringLiteral("2024-05-01.md"))); }, {}},
        {"over 4 MiB", "{}",
         [](test::VaultFixture& v) {
             // 8 bytes of task and 4194304 of filler make 4194312, just past the limit of 4 MiB.
             v.note(QStringLiteral("2024-05-01.md"), "- [ ] t\n" + QByteArray(4 * 1024 * 1024, 'x'), kMay1);
         },
         QStringLiteral("skipped note over 4 MiB: <private>")},
        {"a folder outside the vault", R"({"folder":"../elsewhere"})",
         [](test::VaultFixture& v) { v.note(QStringLiteral("../elsewhere/2024-05-01.md"), "- [ ] t", kMay1); }, {}},
        {"a symlink out of the vault", "{}",
         [](test::VaultFixture& v) {
             v.note(QStringLiteral("../outside.md"), "- [ ] t", kMay1);
             QFile::link(v.file(QStringLiteral("../outside.md")), v.file(QStringLiteral("2024-05-01.md")));
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::VaultFixture vault;
        vault.dailyNotes(c.settings);
        c.setUp(vault);
        test::LogCapture logs;
        Harness h(vault.path());
        EXPECT_TRUE(h.fetch().isEmpty());
        if (!c.log.isEmpty()) {
            EXPECT_EQ(logs.messages(QStringLiteral("obsidian")), QStringList{c.log});
        }
        EXPECT_TRUE(h.notice().isEmpty());
    }
}

TEST(ObsidianSource, AnnouncesAChangedDailyNoteSetupOncePerRun)
{
    test::VaultFixture vault;
    Harness h(vault.path());
    test::LogCapture logs;
    // With nothing recorded yet, the first fetch stores the format in use and stays silent. It is
    // the default format, as the vault has no daily note settings.
    h.fetch();
    EXPECT_TRUE(h.notice().isEmpty());
    EXPECT_EQ(h.defaults.stringValue(ObsidianVaultStore::lastSeenFormatKey), QStringLiteral("YYYY-MM-DD"));

    vault.dailyNotes(R"({"folder":"Journal"})");
    vault.note(QStringLiteral("Journal/2024-05-01.md"), "- [ ] New place", kMay1);
    EXPECT_EQ(h.titles(), QStringList{QStringLiteral("New place")});
    EXPECT_EQ(h.notice(), ObsidianSource::driftNotice);
    EXPECT_EQ(logs.messages(QStringLiteral("obsidian")),
              QStringList{QStringLiteral("config drift: folder <private>→<private>, format <private>→<private>")});

    // The old notice is dismissed so that a new one would show. The second change in the same run
    // is recorded without one, which keeps the stored values up to date for the next comparison.
    h.feedback.dismiss();
    vault.dailyNotes(R"({"folder":"Journal2"})");
    h.fetch();
    EXPECT_TRUE(h.notice().isEmpty());
    EXPECT_EQ(h.defaults.stringValue(ObsidianVaultStore::lastSeenFolderKey), QStringLiteral("Journal2"));

    // Disconnecting forgets what was seen: the next vault starts silently.
    h.vault.disconnect(h.user);
    EXPECT_FALSE(h.defaults.contains(ObsidianVaultStore::lastSeenFolderKey));
}

TEST(ObsidianSource, ScansRecentNotesOfTheWholeVault)
{
    test::VaultFixture vault;
    const QDateTime now = kMay1;
    const QByteArray tasks = "- [ ] first\n- [x] ticked\n  - [ ] nested\n- [ ] second\n";
    // 47 hours hold one whole day, so this note's section rank is 1. The note dated in the future
    // gets 0, not a negative rank.
    vault.note(QStringLiteral("b.md"), tasks, now.addSecs(-47 * 3600));
    vault.note(QStringLiteral("a/z.md"), "- [ ] in a\n", now.addSecs(-60));
    vault.note(QStringLiteral("a/b/deep.md"), "# H\n- [ ] deep\n", now);
    vault.note(QStringLiteral("c.md"), "- [ ] future\n", now.addDays(3));
    vault.note(QStringLiteral("crlf.md"), "\xEF\xBB\xBF- [ ] bom and crlf ^keep\r\n", now);
    // One second past 20 days is out; edge.md at exactly 20 days is in, with rank 20.
    vault.note(QStringLiteral("old.md"), "- [ ] too old\n", now.addSecs(-20 * 86400 - 1));
    vault.note(QStringLiteral("edge.md"), "- [ ] just in\n", now.addSecs(-20 * 86400));
    // The extension is compared as written, so .MD is not taken for a note.
    vault.note(QStringLiteral("Inbox.MD"), "- [ ] upper case\n", now);
    vault.note(QStringLiteral(".hidden.md"), "- [ ] hidden\n", now);
    vault.note(QStringLiteral(".obsidian/x.md"), "- [ ] settings\n", now);
    vault.note(QStringLiteral(".trash/t.md"), "- [ ] trash\n", now);
    vault.note(QStringLiteral("Today.sync-conflict-1.md"), "- [ ] conflict\n", now);
    vault.note(QStringLiteral("latin1.md"), "- [ ] caf\xe9\n", now);
    vault.note(QStringLiteral("big.md"), "- [ ] big\n" + QByteArray(4 * 1024 * 1024, 'x'), now);
    vault.note(QStringLiteral("fenced.md"), "```\n- [ ] code\n```\n", now);
    vault.note(QStringLiteral("notes.txt"), "- [ ] text file\n", now);
    test::TempDir outside;
    outside.write(QStringLiteral("o.md"), "- [ ] behind a symlinked folder\n");
    QFile::link(outside.path(), vault.file(QStringLiteral("linked")));
    outside.write(QStringLiteral("escaped.md"), "- [ ] behind a symlinked note\n");
    QFile::link(outside.file(QStringLiteral("escaped.md")), vault.file(QStringLiteral("out.md")));
    vault.note(QStringLiteral("Today (laptop conflicted copy).md"), "- [ ] conflict too\n", now);

    Harness h(vault.path(), Mode::recencyCrawl);
    test::LogCapture logs;
    const auto candidates = h.fetch();
    QStringList ids;
    for (const auto& c : candidates)
        ids.append(c.externalId + QLatin1Char('=') + c.title + QLatin1Char('@') + QString::number(c.sectionRank));
    // The order is that of the paths, not of age: b.md with rank 1 comes before c.md with rank 0.
    EXPECT_EQ(ids, (QStringList{"a/b/deep.md#L1=deep@0", "a/z.md#L0=in a@0", "b.md#L0=first@1", "b.md#L3=second@1",
                                "c.md#L0=future@0", "crlf.md#L0=bom and crlf@0", "edge.md#L0=just in@20"}));
    // Although "# H" stands above the task, a scan uses the note's name without .md as context,
    // unlike the daily note.
    const TaskCandidate deep{QStringLiteral("a/b/deep.md#L1"),
                             QStringLiteral("obsidian"),
                             QStringLiteral("deep"),
                             QStringLiteral("deep"),
                             QStringLiteral("deep"),
                             QStringLiteral("Recent notes"),
                             0,
                             QStringLiteral("a/b/deep.md")};
    EXPECT_EQ(candidates[0], deep);
    EXPECT_EQ(logs.messages(QStringLiteral("obsidian")), QStringList{QStringLiteral("skipped note over 4 MiB: <private>")});

    // The large note is logged once, not on every scan.
    h.clock.advanceSecs(61);
    h.fetch();
    EXPECT_EQ(logs.messages(QStringLiteral("obsidian")).size(), 1);
}

TEST(ObsidianSource, KeepsAScanForSixtySecondsPerModeAndVault)
{
    test::VaultFixture vault;
    vault.note(QStringLiteral("P/a.md"), "- [ ] one\n- [ ] other\n", kMay1);
    Harness h(vault.path(), Mode::recencyCrawl);
    EXPECT_EQ(h.titles(), (QStringList{"one", "other"}));

    vault.note(QStringLiteral("P/b.md"), "- [ ] two\n", kMay1);
    h.clock.advanceSecs(59);
    // Within a minute the typed text filters the cached walk; the new note is not seen.
    EXPECT_EQ(h.titles(QStringLiteral("ONE")), QStringList{"one"});
    EXPECT_EQ(h.titles(), (QStringList{"one", "other"}));
    // 59 + 1 = 60 seconds: at exactly a minute the scan is no longer used.
    h.clock.advanceSecs(1);
    EXPECT_EQ(h.titles(), (QStringList{"one", "other", "two"}));

    // Another mode is another key: it walks again.
    vault.note(QStringLiteral("P/c.md"), "- [ ] three\n", kMay1);
    h.config.setSelectedFolders(h.user, {QStringLiteral("P")});
    h.config.setMode(h.user, Mode::folderMode);
    EXPECT_EQ(h.titles().size(), 4);
    vault.note(QStringLiteral("P/d.md"), "- [ ] four\n", kMay1);
    // Returning to the first mode does not bring back its earlier scan, though the clock has not
    // moved since: d.md is found, so there are 5.
    h.config.setMode(h.user, Mode::recencyCrawl);
    EXPECT_EQ(h.titles().size(), 5);

    // Connecting a vault empties the cache, also for the same folder.
    vault.note(QStringLiteral("P/e.md"), "- [ ] five\n", kMay1);
    h.vault.setVault(h.user, vault.path());
    EXPECT_EQ(h.titles().size(), 6);

    // A scan of another vault never answers for this one.
    test::VaultFixture second;
    second.note(QStringLiteral("x.md"), "- [ ] elsewhere\n", kMay1);
    // The clock still stands at the last scan, so only the change of vault can explain a fresh
    // result.
    h.vault.setVaultURL(QUrl::fromLocalFile(second.path()));
    EXPECT_EQ(h.titles(), QStringList{"elsewhere"});
}

TEST(ObsidianSource, ScansPickedFolders)
{
    test::VaultFixture vault;
    vault.note(QStringLiteral("Projects/p.md"), "- [ ] project\n", kMay1);
    vault.note(QStringLiteral("Areas/a.md"), "- [ ] area\n", kMay1);
    vault.note(QStringLiteral("Other/o.md"), "- [ ] other\n", kMay1);
    vault.note(QStringLiteral("root.md"), "- [ ] root\n", kMay1);
    vault.note(QStringLiteral("../outside/x.md"), "- [ ] outside\n", kMay1);

    Harness h(vault.path(), Mode::folderMode);
    EXPECT_TRUE(h.fetch().isEmpty());
    EXPECT_TRUE(h.notice().isEmpty());

    // Missing and the folder outside the vault are passed over without a notice, because two of
    // the picked folders exist. Project comes before area: results follow the order of picking,
    // not the alphabet.
    h.config.setSelectedFolders(h.user, {QStringLiteral("Projects"), QStringLiteral("Missing"), QStringLiteral("Areas"),
                                 QStringLiteral("../outside")});
    const auto candidates = h.fetch();
    QStringList titles;
    for (const auto& c : candidates)
        titles.append(c.title);
    EXPECT_EQ(titles, (QStringList{"project", "area"}));
    EXPECT_EQ(candidates[0].originName, QStringLiteral("Recent notes"));
    EXPECT_EQ(candidates[0].context, QStringLiteral("p"));
    EXPECT_TRUE(h.notice().isEmpty());

    // The key ignores the order of the folders and a slash at the end of the vault path, so the
    // same choice gives the same key; a different vault gives a different one.
    EXPECT_EQ(ObsidianSource::foldersKey({QStringLiteral("Projects"), QStringLiteral("Areas")}, QStringLiteral("/v")),
              ObsidianSource::foldersKey({QStringLiteral("Areas"), QStringLiteral("Projects")}, QStringLiteral("/v/")));
    EXPECT_NE(ObsidianSource::foldersKey({QStringLiteral("A")}, QStringLiteral("/v")),
              ObsidianSource::foldersKey({QStringLiteral("A")}, QStringLiteral("/w")));

    // The vault root is picked as "".
    h.config.setSelectedFolders(h.user, {QString()});
    EXPECT_EQ(h.fetch().size(), 4);

    // None of the picked folders exists: a notice on every fetch.
    h.config.setSelectedFolders(h.user, {QStringLiteral("Gone"), QStringLiteral("root.md")});
    EXPECT_TRUE(h.fetch().isEmpty());
    EXPECT_EQ(h.notice(), ObsidianSource::foldersMissingNotice);
    // Dismissing does not silence it: unlike the notice about a changed setup, this one returns
    // with the next fetch.
    h.feedback.dismiss();
    EXPECT_TRUE(h.fetch().isEmpty());
    EXPECT_EQ(h.notice(), ObsidianSource::foldersMissingNotice);
}

} // namespace
