/*
 * Checks how the loader asks a list of sources for candidates and publishes the joined result and
 * the failures. reload() trims the text; an empty query loads at once, any other waits 150 ms on
 * the fake clock and is replaced by a later call. Sources are then asked one after another, first
 * for their status and then, if authorized, for their candidates. The fakes write each question
 * into one shared journal, so its order shows what was asked and when, and gates suspend a load
 * halfway to test cancelling.
 */
#include "picker/CandidateLoader.h"

#include "core/SchemaDriftStore.h"
#include "PickerTestSupport.h"
#include "support/FakeClock.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>

using namespace velled;
using namespace std::chrono_literals;
using velled::test::candidate;
using velled::test::FakeClock;
using velled::test::FakeSource;
using velled::test::Gate;

namespace {

using Status = SourceAuthorizationStatus;

// The loader is declared after the clock, the drift store and the sources, so it is destroyed
// first while everything it points to still exists. The reference loader dangles once owner is
// reset.
struct Fixture {
    FakeClock clock;
    SchemaDriftStore drift;
    QStringList journal;
    std::vector<std::unique_ptr<FakeSource>> owned;
    std::unique_ptr<CandidateLoader> owner = std::make_unique<CandidateLoader>(clock, &drift);
    CandidateLoader& loader = *owner;

    // Hands the loader the whole list again on each call, in the order of adding. The returned
    // reference stays valid when more sources are added, because the vector holds pointers and the
    // objects do not move.
    FakeSource& add(const char* id, Status status = Status::authorized, QList<TaskCandidate> answer = {})
    {
        owned.push_back(std::make_unique<FakeSource>(QString::fromUtf8(id), QString::fromUtf8(id).toUpper(), &journal));
        owned.back()->status = status;
        owned.back()->answer = std::move(answer);
        QList<TaskSource*> sources;
        for (const auto& s : owned)
            sources.append(s.get());
        loader.setSources(sources);
        return *owned.back();
    }
};

// How often a signal fired.
struct Count {
    template <typename Signal>
    Count(CandidateLoader* sender, Signal signal)
    {
        // The lambda writes to this object, so a Count must not be moved while connected. With the
        // sender as context the connection ends together with the loader, and n keeps its last
        // value.
        QObject::connect(sender, signal, sender, [this] { ++n; });
    }
    int size() const { return n; }
    int n = 0;
};

// An id joins source and item, so candidate("a", "1", ...) is listed as "a:1".
QStringList idsOf(const QList<TaskCandidate>& list)
{
    QStringList ids;
    for (const TaskCandidate& c : list)
        ids.append(c.id());
    return ids;
}

// Ten sources give three candidates and seven failures. The unconfigured one yields neither, and
// no outcome keeps the sources after it from being asked.
TEST(CandidateLoader, AsksSourcesInOrderAndTurnsEachOutcomeIntoCandidatesOrOneFailure)
{
    Fixture f;
    f.add("a", Status::authorized, {candidate("a", "1", "one"), candidate("a", "2", "two")});
    f.add("unset", Status::notConfigured, {candidate("unset", "x", "never")});
    f.add("denied", Status::denied, {candidate("denied", "x", "never")});
    f.add("undetermined", Status::notDetermined);
    f.add("restricted", Status::restricted);
    // From here on the status is authorized by default and the fetch throws, except for "mute",
    // where the status question itself fails.
    f.add("expired").failure = std::make_exception_ptr(SourceError::authExpired());
    f.add("offline").failure = std::make_exception_ptr(TransportError(QNetworkReply::HostNotFoundError, "no host"));
    f.add("broken").failure = std::make_exception_ptr(std::runtime_error("Board is archived"));
    f.add("mute").statusFailure = std::make_exception_ptr(std::runtime_error("status broke"));
    f.add("z", Status::authorized, {candidate("z", "9", "last")});
    // A leftover row, put there so that the check after the load can show it was cleared.
    f.drift.setEntries({{"notion:db", "notion", "db", "Tasks", SchemaDriftStore::MissingItem{}}});

    Count completed(&f.loader, &CandidateLoader::loadCompleted);
    f.loader.reload(QStringLiteral("  "));

    ASSERT_EQ(completed.size(), 1) << "an empty query loads at once";
    EXPECT_TRUE(f.drift.entries().isEmpty()) << "every load starts without drift rows";
    EXPECT_EQ(idsOf(f.loader.candidates()), (QStringList{"a:1", "a:2", "z:9"}));
    // Three statuses end as permissionDenied. A thrown SourceError is kept as it is, the transport
    // error for an unknown host becomes networkUnavailable, and other exceptions become unknown
    // with their message.
    const QList<PickerSourceFailure> expected{
        {"denied", "DENIED", SourceError::permissionDenied()},
        {"undetermined", "UNDETERMINED", SourceError::permissionDenied()},
        {"restricted", "RESTRICTED", SourceError::permissionDenied()},
        {"expired", "EXPIRED", SourceError::authExpired()},
        {"offline", "OFFLINE", SourceError::networkUnavailable()},
        {"broken", "BROKEN", SourceError::unknown("Board is archived")},
        {"mute", "MUTE", SourceError::unknown("status broke")},
    };
    EXPECT_EQ(f.loader.failures(), expected);
    // Each fetch stands before the next source's status, so sources are asked one at a time. Those
    // without authorization, and the one whose status failed, have no fetch entry.
    EXPECT_EQ(f.journal, (QStringList{"a status", "a fetch[]", "unset status", "denied status", "undetermined status",
                                      "restricted status", "expired status", "expired fetch[]", "offline status",
                                      "offline fetch[]", "broken status", "broken fetch[]", "mute status", "z status",
                                      "z fetch[]"}));
}

TEST(CandidateLoader, JoinsTheAnswersInSourceOrderAndLeavesTheSourcesTheirLists)
{
    const auto c = [](const char* source, const char* id) { return candidate(source, id, id); };
    const struct {
        const char* name;
        QList<QList<TaskCandidate>> answers;
        QStringList expected;
    } cases[] = {
        {"no source answers", {}, {}},
        {"one answer is the list", {{c("a", "1"), c("a", "2")}}, {"a:1", "a:2"}},
        {"empty answers around one", {{}, {c("b", "1")}, {}}, {"b:1"}},
        {"several, each in its own order",
         {{c("a", "2"), c("a", "1")}, {}, {c("b", "9")}, {c("c", "3"), c("c", "1"), c("c", "2")}},
         {"a:2", "a:1", "b:9", "c:3", "c:1", "c:2"}},
        {"the same task from two sources stays twice", {{c("a", "1")}, {c("a", "1")}}, {"a:1", "a:1"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Fixture f;
        // The source ids are just "0", "1" and so on, unrelated to the candidates' ids, so the
        // expected order can only come from the order of the sources.
        for (qsizetype i = 0; i < row.answers.size(); ++i)
            f.add(QByteArray::number(i).constData(), Status::authorized, row.answers[i]);
        f.loader.reload(QString());
        EXPECT_EQ(idsOf(f.loader.candidates()), row.expected);
        // The loader must build its joined list without appending to or emptying a list it got
        // from a source; otherwise the second load below would differ.
        for (qsizetype i = 0; i < row.answers.size(); ++i)
            EXPECT_EQ(f.owned[size_t(i)]->answer, row.answers[i]) << "a source's own list changed";
        // Loaded again with the same answers: equal, so nothing is announced.
        Count changed(&f.loader, &CandidateLoader::resultsChanged);
        f.loader.reload(QString());
        EXPECT_EQ(idsOf(f.loader.candidates()), row.expected);
        EXPECT_EQ(changed.size(), 0);
    }
}

TEST(CandidateLoader, TypingWaitsAndOnlyTheLastTextReachesTheSources)
{
    Fixture f;
    f.add("a", Status::authorized, {candidate("a", "1", "one")});
    Count completed(&f.loader, &CandidateLoader::loadCompleted);

    // The calls come at 0, 100 and 249 ms, each before the previous 150 ms have run out. The last
    // one is therefore due at 399 ms: at 398 nothing has been asked, and one more millisecond
    // sends "wor".
    f.loader.reload(QStringLiteral("w"));
    f.clock.advance(100ms);
    f.loader.reload(QStringLiteral("wo"));
    f.clock.advance(149ms);
    f.loader.reload(QStringLiteral(" wor "));
    f.clock.advance(149ms);
    EXPECT_TRUE(f.journal.isEmpty());
    // The waiting time already counts as loading, before any source has been asked.
    EXPECT_TRUE(f.loader.isLoading());
    f.clock.advance(1ms);
    EXPECT_EQ(f.journal, (QStringList{"a status", "a fetch[wor]"}));
    EXPECT_EQ(completed.size(), 1);

    // Clearing the field loads at once, and a pending typed load is dropped.
    f.journal.clear();
    f.loader.reload(QStringLiteral("x"));
    f.loader.reload(QString());
    // Far longer than the typing delay, so a timer left over from "x" would have fired and shown
    // in the journal.
    f.clock.advance(1s);
    EXPECT_EQ(f.journal, (QStringList{"a status", "a fetch[]"}));
    EXPECT_EQ(completed.size(), 2);
}

// Each row suspends a load in the first source, interrupts it, then lets it continue. The second
// source is there so that an old load that carries on leaves a trace in the journal.
TEST(CandidateLoader, ASupersededOrCancelledLoadPublishesNothingAndAsksNoFurtherSource)
{
    enum class Interrupt { newerLoad, cancel, loaderGone };
    const struct {
        const char* name;
        Interrupt interrupt;
        bool gateStatus; // hold the status answer instead of the fetch
    } cases[] = {
        {"new text while a source fetches", Interrupt::newerLoad, false},
        {"picker gone while a source fetches", Interrupt::cancel, false},
        {"picker gone while a source reports its status", Interrupt::cancel, true},
        {"loader destroyed while a source fetches", Interrupt::loaderGone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = std::make_unique<Fixture>();
        Gate gate;
        FakeSource& slow = f->add("slow", Status::authorized, {candidate("slow", "1", "late")});
        f->add("next", Status::authorized, {candidate("next", "2", "other")});
        (c.gateStatus ? slow.statusGate : slow.fetchGate) = &gate;
        f->loader.reload(QString());
        // Connected after reload() without missing anything, since the load is still held at the
        // gate.
        Count completed(&f->loader, &CandidateLoader::loadCompleted);

        switch (c.interrupt) {
        case Interrupt::newerLoad:
            // Affects later fetches only. The first load goes on waiting at the gate until it is
            // opened below.
            slow.fetchGate = nullptr; // the newer load is answered at once
            f->loader.reload(QStringLiteral("abc"));
            f->clock.advance(150ms);
            EXPECT_EQ(completed.size(), 1);
            EXPECT_EQ(idsOf(f->loader.candidates()), (QStringList{"slow:1", "next:2"}));
            break;
        case Interrupt::cancel:
            f->loader.cancel();
            break;
        case Interrupt::loaderGone:
            break;
        }
        // Taken after the interrupt, so entries written by the newer load are not mistaken for
        // ones from the old load.
        const QStringList before = f->journal;
        const int completedBefore = completed.size();
        // Only the loader goes; the sources stay, as the application's do.
        if (c.interrupt == Interrupt::loaderGone)
            f->owner.reset();
        // Resumes the old load. In the last row the loader is already destroyed, so the resumed
        // code must notice that before it touches any member.
        gate.open();
        EXPECT_EQ(f->journal, before) << "the old load asked another source";
        EXPECT_EQ(completed.size(), completedBefore);
        // This was the first load, so after a cancel the list must still be as empty as it began.
        if (c.interrupt == Interrupt::cancel) {
            EXPECT_TRUE(f->loader.candidates().isEmpty());
        }
    }
}

TEST(CandidateLoader, ALoadReplacesBothListsWhole)
{
    Fixture f;
    FakeSource& a = f.add("a", Status::authorized, {candidate("a", "1", "one")});
    FakeSource& b = f.add("b");
    b.failure = std::make_exception_ptr(SourceError::serverError(502));
    f.loader.reload(QString());
    ASSERT_EQ(f.loader.failures().size(), 1);

    // Both sources change sides: a had a candidate and now has none, b failed and now answers.
    // Anything merged from the previous load would remain visible.
    a.answer = {};
    b.failure = nullptr;
    b.answer = {candidate("b", "7", "seven")};
    Count changed(&f.loader, &CandidateLoader::resultsChanged);
    f.loader.reload(QString());
    EXPECT_EQ(idsOf(f.loader.candidates()), QStringList{"b:7"});
    EXPECT_TRUE(f.loader.failures().isEmpty());
    // Candidates and failures both changed, yet the signal comes once for the whole load.
    EXPECT_EQ(changed.size(), 1);

    // The same answer again changes nothing.
    f.loader.reload(QString());
    EXPECT_EQ(idsOf(f.loader.candidates()), QStringList{"b:7"});
    EXPECT_EQ(changed.size(), 1);

    // Without sources a load still runs and replaces the old "b:7" with an empty list.
    f.loader.setSources({});
    f.loader.reload(QString());
    EXPECT_TRUE(f.loader.candidates().isEmpty());
}

} // namespace
