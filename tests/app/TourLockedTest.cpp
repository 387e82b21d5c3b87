// The tour leaving a source while another program holds the settings file's lock, and the
// program quitting before the lock goes: the launched program under its own event loop.
// What the tour saved for the source is put back at the next launch, once the lock is let
// go; until then the file holds what it held, and the log names what waits.
#include "app/LaunchedOutside.h"

#include "files/IniFormat.h"
#include "support/LogCapture.h"
#include "support/ParamNames.h"

#include <QLockFile>

#include <gtest/gtest.h>

namespace velled {
namespace {

using launched::Exit;
using launched::Outside;
using launched::Program;
using launched::Step;
using launched::walkOn;
using tour_walk::Before;
using tour_walk::Kind;
using tour_walk::SourceWalk;
using tour_walk::kindName;
using tour_walk::toConnect;

enum class Leave { footerSkip, skipThisSource };

struct Cell {
    std::string name;
    Kind kind;
    Step at;
    Leave leave;
    friend void PrintTo(const Cell& c, std::ostream* os) { *os << c.name; }
};

// What the file's bytes hold of the source's keys, as a reader that is not the program
// reads them.
QMap<QString, QVariant> onDisk(const QString& file, Kind kind)
{
    QFile f(file);
    const QMap<QString, QVariant> all = f.open(QIODevice::ReadOnly) ? ini::parse(f.readAll()).values : QMap<QString, QVariant>();
    QMap<QString, QVariant> source;
    for (const QString& key : SourceTransactions::keysOf(tour_walk::sourceOf(kind)))
        if (all.contains(key))
            source.insert(key, all.value(key));
    return source;
}

class TourLeavingWhileLocked : public testing::TestWithParam<Cell> {};

TEST_P(TourLeavingWhileLocked, PutsTheSourceBackAtTheNextLaunch)
{
    const Cell& c = GetParam();
    Outside out;
    out.arrange(c.kind, Before::nothing);
    const std::string before = launched::sourceLines(out.settingsFile);
    const QMap<QString, QVariant> beforeOnDisk = onDisk(out.settingsFile, c.kind);
    std::optional<QLockFile> held;
    QMap<QString, QVariant> toured;
    test::LogCapture log;
    {
        Program app(out.settingsFile, out.data.path());
        ASSERT_TRUE(app.window());
        const bool drove = launched::underItsLoop([&] {
            toConnect(app, c.kind);
            const SourceWalk walk = walkOn(app, out, c.kind, Before::nothing);
            walk.walkTo(c.at);
            if (HasFatalFailure())
                return;
            // What the steps saved is on disk; then another program takes the lock.
            app.defaults.sync();
            toured = onDisk(out.settingsFile, c.kind);
            held.emplace(out.settingsFile + QStringLiteral(".lock"));
            ASSERT_TRUE(held->tryLock(0));
            if (c.leave == Leave::footerSkip) {
                ASSERT_TRUE(app.pressInFooter(QStringLiteral("skip")));
            } else {
                ASSERT_TRUE(app.press(QStringLiteral("skipSource")));
            }
            launched::end(app, Exit::sigterm);
        });
        ASSERT_TRUE(drove) << "the test did not end";
        ASSERT_FALSE(HasFatalFailure());
    }
    ASSERT_NE(toured, beforeOnDisk) << "the tour saved nothing";
    EXPECT_EQ(onDisk(out.settingsFile, c.kind), toured) << "written while the lock was held";
    EXPECT_TRUE(log.anyContains(QStringLiteral("Velled.conf not saved before quitting"))) << log.messages().join(u'\n').toStdString();
    held.reset();

    // The next launch: the source as it was before the tour, and the tour to come.
    Program next(out.settingsFile, out.data.path());
    ASSERT_TRUE(next.window()) << "the tour again";
    next.defaults.sync();
    EXPECT_EQ(launched::sourceLines(out.settingsFile), before);
}

// Each source left on a step after one that saved: its last step where the footer's Skip
// or the source's own Skip is there. (Pages save nothing before the source is done.)
QList<Cell> cells()
{
    const auto cell = [](Kind kind, Step at, Leave leave) {
        return Cell{std::string(kindName(kind)) + (leave == Leave::footerSkip ? "FooterSkip" : "SkipThisSource"), kind,
                    at, leave};
    };
    return {cell(Kind::databases, Step::markDone, Leave::footerSkip),
            cell(Kind::databases, Step::markDone, Leave::skipThisSource),
            cell(Kind::reminders, Step::pickTimeWindow, Leave::footerSkip),
            cell(Kind::reminders, Step::pickDatabase, Leave::skipThisSource),
            cell(Kind::obsidian, Step::connectSource, Leave::footerSkip),
            cell(Kind::obsidian, Step::connectSource, Leave::skipThisSource)};
}

INSTANTIATE_TEST_SUITE_P(TourLocked, TourLeavingWhileLocked, testing::ValuesIn(cells()), test::CaseName{});

} // namespace
} // namespace velled
