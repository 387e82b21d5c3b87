/*
 * Checks the About pane at two levels: the plain functions that turn a set of facts into status
 * texts, health rows and the copied diagnostics, and the live view over its stores. Each live test
 * builds its own stores, whose fake clock lets the 2 s copied state be stepped through without
 * waiting. Where changes are followed live, a store is changed and the view's rows are read
 * straight afterwards, with no refresh call between. The remaining tests look at the shown widgets
 * themselves: the copy button's symbol, the size of the words, and whether texts are clipped or
 * overlap.
 */
#include "settings/AboutSettingsView.h"

#include "SettingsShots.h"
#include "core/PersistenceHealthMonitor.h"
#include "core/WriteFeedbackStore.h"
#include "files/Defaults.h"
#include "platform/NetworkMonitor.h"
#include "sources/notion/NotionTokenStore.h"
#include "ui/Fonts.h"
#include "support/FakeClock.h"
#include "support/FakeKeyring.h"
#include "support/PaintedTexts.h"
#include "support/TextChecks.h"
#include "support/WaitUntil.h"
#include "support/WidgetFinder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace velled;
using namespace std::chrono_literals;

namespace {

// Only the item and the kind vary. The source and the item are what the snapshot prints beside the
// kind; the title "Tasks" does not appear there.
SchemaDriftStore::Entry driftEntry(const QString& item, SchemaDriftStore::Kind kind)
{
    return {QStringLiteral("notion:") + item, QStringLiteral("notion"), item, QStringLiteral("Tasks"), kind};
}

// The stores the board reads.
struct BoardStores {
    // The order of the members matters: the feedback store is built on the clock and the health
    // monitor on the feedback store, so each must be declared after the one it takes. The live
    // test also unpacks the struct by position, so a member added or moved here has to be matched
    // there.
    test::FakeClock clock;
    MemoryDefaults defaults;
    WriteFeedbackStore feedback{clock};
    PersistenceHealthMonitor health{feedback};
    SchemaDriftStore drift;
    NetworkMonitor network{QString{}};
};

// The runs of columns across the middle of a button that hold ink, left to right, as
// (first, last). The bevel's shading runs top to bottom, so each row is compared with its
// own colour just inside the frame.
QList<std::pair<int, int>> inkRuns(const QImage& image)
{
    // Inclusive at both ends, so a run's width is last - first + 1.
    QList<std::pair<int, int>> runs;
    // Column 2 is the colour sample for each row, so the scan starts at column 3 and stops short
    // of the same margin on the right, which keeps the frame from counting as ink.
    const int reference = 2;
    for (int x = reference + 1; x < image.width() - reference; ++x) {
        bool ink = false;
        // Looks at the 13 rows around the middle and stops at the first one with ink. The image
        // must be at least 13 pixels high, or rows outside it would be read. The difference of 40
        // is on the 0 to 255 lightness scale and ignores its sign, so light ink on dark counts as
        // well as dark on light.
        for (int y = image.height() / 2 - 6; y <= image.height() / 2 + 6 && !ink; ++y)
            ink = std::abs(image.pixelColor(x, y).lightness() - image.pixelColor(reference, y).lightness()) > 40;
        if (!ink)
            continue;
        // A column that touches the last run extends it; one after a gap starts a new run. Ink in
        // columns 5, 6, 7 and 12 gives (5, 7) and (12, 12).
        if (!runs.isEmpty() && runs.last().second == x - 1)
            runs.last().second = x;
        else
            runs.append({x, x});
    }
    // Empty when no column differs enough, so callers check the size before indexing.
    return runs;
}

} // namespace

TEST(AboutPane, StatusTexts)
{
    EXPECT_EQ(aboutVersionString(QStringLiteral("2.3"), QStringLiteral("41")), QStringLiteral("2.3 (41)"));
    // A missing part becomes a question mark on its own, without dropping the part that is known.
    EXPECT_EQ(aboutVersionString(QStringLiteral("2.3"), std::nullopt), QStringLiteral("2.3 (?)"));
    EXPECT_EQ(aboutVersionString(std::nullopt, std::nullopt), QStringLiteral("? (?)"));
    EXPECT_EQ(aboutNotionStatus(true, std::nullopt), QStringLiteral("Connected"));
    EXPECT_EQ(aboutNotionStatus(true, QStringLiteral("Acme")), QStringLiteral("Connected to Acme"));
    // The name is ignored once the connection is gone, so a workspace name left over cannot make
    // the pane claim a connection.
    EXPECT_EQ(aboutNotionStatus(false, QStringLiteral("Acme")), QStringLiteral("Not connected"));
    EXPECT_EQ(aboutTrelloStatus(true, QStringLiteral("lena")), QStringLiteral("Connected as @lena"));
    EXPECT_EQ(aboutTrelloStatus(true, std::nullopt), QStringLiteral("Connected"));

    // Whatever is not set here keeps its default; the same facts are then changed and turned into
    // rows again, as the rows are a result and do not follow later changes.
    AboutFacts facts;
    facts.online = false;
    facts.notionStatus = QStringLiteral("Not connected");
    facts.trelloStatus = QStringLiteral("Not connected");
    facts.drift = {driftEntry(QStringLiteral("abc"), SchemaDriftStore::MissingItem{})};
    facts.failureCounts = {{QStringLiteral("your pending tasks"), 1}};
    const QList<AboutHealthRow> rows = aboutHealthRows(facts);
    EXPECT_EQ(rows[0], (AboutHealthRow{"Network", "Offline", AboutStatusTone::warning}));
    // Not being connected is no warning: the Notion row stays neutral, unlike the network row when
    // offline.
    EXPECT_EQ(rows[1].tone, AboutStatusTone::neutral);
    EXPECT_EQ(rows[3], (AboutHealthRow{"Schema drift", "1 issue", AboutStatusTone::warning}));
    EXPECT_EQ(rows[4], (AboutHealthRow{"Storage", "1 failure this session", AboutStatusTone::error}));
    // Drift counts entries, so a second one makes 2 and the plural.
    facts.drift << driftEntry(QStringLiteral("b"), SchemaDriftStore::MissingItem{});
    // Storage adds up the counts of all labels instead of counting the labels: 1 + 3 gives 4
    // failures, though only two things failed.
    facts.failureCounts.insert(QStringLiteral("your day"), 3);
    EXPECT_EQ(aboutHealthRows(facts)[3].value, QStringLiteral("2 issues"));
    EXPECT_EQ(aboutHealthRows(facts)[4].value, QStringLiteral("4 failures this session"));
}

TEST(AboutPane, SnapshotLayout)
{
    // Online, no drift and no failures are the defaults, so the first snapshot shows the short
    // "none" form of both sections.
    AboutFacts facts;
    facts.versionString = QStringLiteral("1.0 (?)");
    facts.systemVersion = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    facts.notionStatus = QStringLiteral("Connected to Acme");
    facts.trelloStatus = QStringLiteral("Not connected");
    EXPECT_EQ(aboutDiagnosticsSnapshot(facts), QStringLiteral("Velled 1.0 (?)\n"
                                                              "Linux Debian GNU/Linux 12 (bookworm)\n"
                                                              "\n"
                                                              "Network: online\n"
                                                              "Notion: Connected to Acme\n"
                                                              "Trello: Not connected\n"
                                                              "\n"
                                                              "Schema drift: none\n"
                                                              "\n"
                                                              "Storage: no failures this session"));
    // The item is cut to its first 8 characters plus an ellipsis. The ellipsis is added even when
    // nothing was cut, so "ab" is printed as "ab…". An invalid property also carries its name
    // after the kind.
    facts.drift = {driftEntry(QStringLiteral("0123456789abcdef"), SchemaDriftStore::InvalidProperty{"Status"}),
                   driftEntry(QStringLiteral("ab"), SchemaDriftStore::MissingItem{})};
    facts.failureCounts = {{QStringLiteral("your day"), 2}, {QStringLiteral("your pending tasks"), 1}};
    // Only the tail is compared, since the facts above it have not changed. With entries to list,
    // each section becomes a heading with indented lines; the drift heading carries the number of
    // entries.
    EXPECT_TRUE(aboutDiagnosticsSnapshot(facts).endsWith(
        QStringLiteral("Schema drift (2):\n"
                       "  - notion :: 01234567… :: invalid-property:Status\n"
                       "  - notion :: ab… :: missing\n"
                       "\n"
                       "Storage failures this session:\n"
                       "  - your day: 2\n"
                       "  - your pending tasks: 1")));
}

TEST(AboutPane, LiveBoardCopyAndTourReset)
{
    BoardStores s;
    // References into s, not copies: a change made through these names is what the view sees.
    auto& [clock, defaults, feedback, health, drift, network] = s;
    // The token goes to a fake keyring, so the test leaves the user's own one alone.
    NotionTokenStore notion(defaults, LocalSecretStore(std::make_shared<test::FakeKeyring>()));
    int closes = 0;
    int resets = 0;
    // What the confirmation answers. The view's callback reads it at each click, so it can be
    // changed between clicks.
    bool answer = false;
    // No build number is given, which is why the copied text below starts with "1.0 (?)". The view
    // is declared after the stores and counters it refers to, so it is destroyed before them.
    AboutSettingsView view({.health = health,
                            .drift = drift,
                            .notionTokens = &notion,
                            .network = network,
                            .clock = clock,
                            .shortVersion = QStringLiteral("1.0"),
                            .systemVersion = QStringLiteral("Test OS"),
                            .confirmTourReset = [&] { return answer; },
                            .closeSettingsWindow = [&] { ++closes; },
                            .resetOnboarding = [&] { ++resets; }});
    EXPECT_EQ(view.shownRows()[1].value, QStringLiteral("Not connected"));
    notion.setToken(QStringLiteral("secret"));
    EXPECT_EQ(view.shownRows()[1].value, QStringLiteral("Connected"));
    health.report(QStringLiteral("your day"), QStringLiteral("disk full"));
    EXPECT_EQ(view.shownRows()[4].value, QStringLiteral("1 failure this session"));
    network.applyReachability(QNetworkInformation::Reachability::Disconnected);
    EXPECT_EQ(view.shownRows()[0].value, QStringLiteral("Offline"));

    // Copied for 2 s after the first of several quick copies.
    view.copyButton()->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("Velled 1.0 (?)\nLinux Test OS\n")));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(QStringLiteral("Network: offline")));
    EXPECT_TRUE(view.didCopy());
    // The first copy is at 0 ms and the second at 1500 ms. At 2000 ms the first copy's clearing
    // ends the state, although the second is only 500 ms old; a timer restarted by each click
    // would still show it as copied.
    clock.advance(1500ms);
    view.copyButton()->click();
    clock.advance(500ms);
    EXPECT_FALSE(view.didCopy());

    view.resize(620, 600);
    test::settingsShot(&view, QStringLiteral("about"));

    view.resetButton()->click();
    // The sum being 0 proves that a declined question runs neither callback.
    EXPECT_EQ(closes + resets, 0);
    answer = true;
    view.resetButton()->click();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(resets, 1);
}

TEST(AboutPane, TheCopyButtonShowsItsSymbolBesideItsText)
{
    BoardStores s;
    AboutSettingsView view({.health = s.health, .drift = s.drift, .network = s.network, .clock = s.clock});
    view.resize(620, 600);
    view.show();
    QAbstractButton* button = view.copyButton();
    struct Shown {
        QString text;
        QImage symbol;
    };
    QList<Shown> states;
    // The plain state has to come first, as the click starts the copied one. The fake clock is not
    // advanced inside the loop, so the copied state cannot run out however long the wait for the
    // layout takes.
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied" : "not copied");
        if (copied)
            button->click();
        ASSERT_EQ(view.didCopy(), copied);
        // The two texts differ in length. A grab before the button has its new size could squeeze
        // or cut the words and so move the runs.
        ASSERT_TRUE(test::waitUntil([&] { return button->size() == button->sizeHint(); }));
        const QImage image = button->grab().toImage();
        const QList<std::pair<int, int>> runs = inkRuns(image);
        // The checks below index the first two runs, so fewer must end the test here.
        ASSERT_GE(runs.size(), 2);
        // The symbol first, about the size of a 10.5-pixel glyph, then a clear gap before
        // the text.
        const int symbolWidth = runs[0].second - runs[0].first + 1;
        EXPECT_GE(symbolWidth, 6);
        EXPECT_LE(symbolWidth, 14);
        // Counts the empty columns between the runs: a symbol ending at 12 and text starting at 18
        // leave 18 - 12 - 1 = 5.
        EXPECT_GE(runs[1].first - runs[0].second - 1, 4);
        // Keeps only the symbol's columns, so the comparison after the loop cannot pass merely
        // because the words differ.
        states.append({button->text(), image.copy(runs[0].first, 0, symbolWidth, image.height())});
    }
    ASSERT_EQ(states.size(), 2);
    EXPECT_EQ(states[0].text, QStringLiteral("Copy diagnostics"));
    EXPECT_EQ(states[1].text, QStringLiteral("Copied"));
    EXPECT_NE(states[0].symbol, states[1].symbol) << "the copied state shows its own symbol";
    // Still the copied state, as the clock has not moved since the click.
    test::settingsShot(button, QStringLiteral("about-copied"));

    // Back after its 2 s, with the first symbol again.
    s.clock.advance(AboutSettingsView::kCopiedFor);
    EXPECT_EQ(button->text(), QStringLiteral("Copy diagnostics"));
}

// Both buttons write their words at 12.5, a little larger than the small buttons'
// own size.
TEST(AboutPane, TheButtonsWriteTheirWordsAtTwelveAndAHalf)
{
    BoardStores s;
    AboutSettingsView view({.health = s.health, .drift = s.drift, .network = s.network, .clock = s.clock});
    view.resize(620, 600);
    view.show();
    // Lets the layout settle, since the button's width is compared with the painted words below.
    QApplication::processEvents();
    for (const auto& [button, words] : {std::pair{view.resetButton(), QStringLiteral("Reset onboarding…")},
                                        std::pair{view.copyButton(), QStringLiteral("Copy diagnostics")}}) {
        SCOPED_TRACE(words.toStdString());
        const test::PaintedText painted = test::PaintedTexts(button).run(words);
        // Must hold before the font and width are looked at, or they would belong to some other
        // text or to none.
        ASSERT_EQ(painted.text, words);
        EXPECT_DOUBLE_EQ(Fonts::pixelSize(painted.font), 12.5);
        EXPECT_LE(painted.width, button->width()) << "the words fit the button";
    }
}

TEST(AboutPane, EveryTextShowsWholeInShortTallAndNarrowWindows)
{
    BoardStores s;
    AboutSettingsView view({.health = s.health, .drift = s.drift, .network = s.network, .clock = s.clock});
    // A low window, a tall one, and one both narrow and low, where texts must wrap or the content
    // must give way without squeezing the rows.
    for (const QSize size : {QSize(600, 580), QSize(600, 900), QSize(400, 420)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        view.resize(size);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(test::clippedTexts(&view), QStringList());
        const QList<QWidget*> rows = test::allShown(&view, QStringLiteral("healthRow"));
        // Network, Notion, Trello, schema drift and storage. Without this check an empty list
        // would let the loop below pass without testing a row.
        ASSERT_EQ(rows.size(), 5);
        for (QWidget* row : rows)
            EXPECT_GE(row->height(), row->sizeHint().height());
        EXPECT_EQ(test::overlappingNeighbours(&view), QStringList());
    }
    // The view still has the last size of the loop, 400x420.
    test::settingsShot(&view, QStringLiteral("about-narrow"));
}
