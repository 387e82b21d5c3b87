/*
 * Checks how one StatusSnapshot is turned into the tray button, the menu entries and the card, by
 * calling the functions directly without any widget. The snapshots start from workingDay() and
 * change a field or two at a time, so neighbouring rows show what a single change does and which
 * state wins when several apply. Many blocks keep changing the same snapshot from row to row; a
 * row's meaning therefore depends on the lines above it. The button, the menu and the card rank
 * the same fields differently: a closed day hides a notice on the button, while a notice comes
 * first in the menu and on the card.
 */
#include "app/StatusMenuModel.h"

#include <QHash>

#include <gtest/gtest.h>

#include <functional>

using namespace velled;

namespace {

StatusSnapshot workingDay()
{
    // The fields left unset count too: the tests rely on a fresh snapshot having an open day that
    // is neither done nor closing, with no session, no notice and no idle break.
    StatusSnapshot s;
    s.version = QStringLiteral("1.2.3");
    s.onboardingCompleted = true;
    return s;
}

StatusSnapshot::Running running(const QString& name, SessionColor color, bool paused = false)
{
    return {name, color, paused};
}

// Titles as the menu shows them, "—" for a separator.
QStringList titles(const QList<StatusMenuEntry>& entries)
{
    QStringList out;
    // Each indent level becomes two spaces here, so an entry with indent 1 reads "  Dismiss". The
    // entry itself stores the level and the bare title separately.
    for (const StatusMenuEntry& e : entries)
        out << (e.separator ? QStringLiteral("—") : QString(e.indent * 2, u' ') + e.title);
    return out;
}

} // namespace

TEST(StatusButton, DotAndTooltipFollowTheDayTheSessionAndTheNotice)
{
    const QString notice = QStringLiteral("Couldn't update Notion");
    struct Case {
        const char* name;
        StatusSnapshot snapshot;
        StatusButton::Dot dot;
        QString tooltip;
        bool warning;
    };
    std::vector<Case> cases;
    {
        // push_back copies the snapshot, so the later changes to s leave the earlier rows alone.
        // They do add up within the block: the last row is still running, paused and carrying a
        // notice when the day is closed.
        StatusSnapshot s = workingDay();
        cases.push_back({"nothing running", s, StatusButton::Dot::plain, QStringLiteral("Velled"), false});
        s.running = running(QStringLiteral("Write report"), SessionColor::sage);
        cases.push_back({"a running Folvin", s, StatusButton::Dot::session, QStringLiteral("Write report"), false});
        // Reaches into the optional, so it has to come after running was assigned.
        s.running->paused = true;
        cases.push_back({"a paused Folvin", s, StatusButton::Dot::session, QStringLiteral("Write report — on break"), false});
        s.notice = notice;
        cases.push_back({"paused with a notice", s, StatusButton::Dot::session,
                         QStringLiteral("Write report — on break — Couldn't update Notion"), true});
        // A closed day replaces the whole tooltip and clears the warning mark, although the
        // session and the notice are still set.
        s.dayOpen = false;
        cases.push_back({"a closed day wins over the Folvin and the notice", s, StatusButton::Dot::notWorking,
                         QStringLiteral("Velled — not working on tasks today"), false});
    }
    {
        // Starts afresh, so that the notice is seen without a session. The dot stays plain and the
        // tooltip joins the program's name and the notice.
        StatusSnapshot s = workingDay();
        s.notice = notice;
        cases.push_back({"a notice without a Folvin", s, StatusButton::Dot::plain,
                         QStringLiteral("Velled — Couldn't update Notion"), true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusButton button = statusButton(c.snapshot);
        EXPECT_EQ(button.dot, c.dot);
        EXPECT_EQ(button.tooltip, c.tooltip);
        EXPECT_EQ(button.warningMark, c.warning);
        // The accessible name depends on the dot alone. It leaves out the task and the notice, and
        // its wording for a closed day is shorter than the tooltip's.
        EXPECT_EQ(button.accessibleName,
                  c.dot == StatusButton::Dot::notWorking ? QStringLiteral("Velled — not working today") : QStringLiteral("Velled"));
    }
}

TEST(StatusButton, SessionDotAlwaysUsesTheCalmPalette)
{
    // A colour added to SessionColor needs a row here to be covered, as the loop walks this table
    // and not the enum.
    const std::pair<SessionColor, QRgb> calm[] = {
        {SessionColor::petrol, 0x5A8A8C}, {SessionColor::sage, 0x94A78D},  {SessionColor::amber, 0xC89058},
        {SessionColor::mauve, 0xA888A4},  {SessionColor::sand, 0xC8AA75},  {SessionColor::slate, 0x7886A0},
        {SessionColor::bordeaux, 0xA55C6C}, {SessionColor::indigo, 0x7D8ACC},
    };
    for (const auto& [color, rgb] : calm) {
        StatusSnapshot s = workingDay();
        s.running = running(QStringLiteral("x"), color);
        const StatusButton button = statusButton(s);
        // The table values have no alpha byte. QColor::fromRgb ignores that byte and gives an
        // opaque colour, so a translucent dot would fail here.
        EXPECT_EQ(button.color, QColor::fromRgb(rgb)) << qPrintable(toString(color));
        EXPECT_EQ(button.color.alpha(), 255);
    }
}

TEST(StatusMenu, EntriesFollowTheStateOfTheDay)
{
    // The closing entries are the same in every state tested. Rows end their own part with a
    // separator and append this list.
    const QStringList tail = {QStringLiteral("Settings…"), QStringLiteral("—"), QStringLiteral("Check for Updates…"),
                              QStringLiteral("—"), QStringLiteral("Quit Velled")};
    const QString header = QStringLiteral("Velled 1.2.3");
    const QString card = QStringLiteral("Show this week's card…");
    struct Case {
        const char* name;
        StatusSnapshot snapshot;
        QStringList items;
    };
    std::vector<Case> cases;
    {
        StatusSnapshot s = workingDay();
        cases.push_back({"a working day, nothing running", s,
                         QStringList{header, "—", "End the day", "Not working today", "Take a break", card, "—"} + tail});
        // An idle break swaps "Take a break" for "End break" in the same place; the other entries
        // stay.
        s.idlePaused = true;
        cases.push_back({"an idle break", s,
                         QStringList{header, "—", "End the day", "Not working today", "End break", card, "—"} + tail});
        // Has to be reset, or the next row would mix an idle break with a running session.
        s.idlePaused = false;
        s.running = running(QStringLiteral("Write"), SessionColor::amber);
        cases.push_back({"a running Folvin has no break item", s,
                         QStringList{header, "—", "End the day", "Not working today", card, "—"} + tail});
        // The session from the row above is still set. "Activate today" moves to the top in a
        // group of its own, "Not working today" goes away, and "End the day" remains.
        s.dayOpen = false;
        cases.push_back({"not working today (vacation, day off, off)", s,
                         QStringList{header, "—", "Activate today", "—", "End the day", card, "—"} + tail});
    }
    {
        StatusSnapshot s = workingDay();
        s.dayDone = true;
        cases.push_back({"the day is done", s, QStringList{header, "—", "Open Velled", "—", card, "—"} + tail});
        // Cleared so that closing is tested by itself. While the day closes there is neither "End
        // the day" nor "Open Velled", which leaves the card entry between the header and the tail.
        s.dayDone = false;
        s.dayClosing = true;
        cases.push_back({"the day is closing", s, QStringList{header, "—", card, "—"} + tail});
    }
    {
        StatusSnapshot s = workingDay();
        // Before onboarding is completed the usual day entries and the weekly card are left out,
        // but a notice can still be read and dismissed.
        s.onboardingCompleted = false;
        s.notice = QStringLiteral("Trello write failed");
        cases.push_back({"before onboarding, with a notice", s,
                         QStringList{header, "—", "⚠ Trello write failed", "  Dismiss", "—"} + tail});
        // Done and closed at once: both ways back are offered, "Activate today" before "Open
        // Velled", each in its own group. Onboarding still suppresses the card.
        s.dayDone = true;
        s.dayOpen = false;
        cases.push_back({"before onboarding on a closed, done day", s,
                         QStringList{header, "—", "⚠ Trello write failed", "  Dismiss", "—", "Activate today", "—",
                                     "Open Velled", "—"} + tail});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(titles(statusMenuEntries(c.snapshot)), c.items);
    }
}

TEST(StatusMenu, ItemsCarryTheirActionsKeysAndTooltip)
{
    StatusSnapshot s = workingDay();
    s.notice = QStringLiteral("x");
    // Looking entries up by title keeps these checks independent of the order, which the previous
    // test covers. A later entry replaces an earlier one with the same title, and value() returns
    // a default-constructed entry for a title that is absent.
    QHash<QString, StatusMenuEntry> byTitle;
    for (const StatusMenuEntry& e : statusMenuEntries(s))
        byTitle.insert(e.title, e);

    // The header is a label: it is disabled and also carries no action.
    EXPECT_FALSE(byTitle.value(QStringLiteral("Velled 1.2.3")).enabled);
    EXPECT_EQ(byTitle.value(QStringLiteral("Velled 1.2.3")).action, StatusAction::none);
    // The notice entry does something itself, opening the sources, while the indented "Dismiss"
    // below it clears the notice.
    const StatusMenuEntry notice = byTitle.value(QStringLiteral("⚠ x"));
    EXPECT_EQ(notice.action, StatusAction::openSourcesFromError);
    EXPECT_EQ(notice.toolTip, QStringLiteral("Click to open Sources and investigate. The task is saved locally."));
    EXPECT_EQ(byTitle.value(QStringLiteral("Dismiss")).action, StatusAction::dismissWriteError);
    EXPECT_EQ(byTitle.value(QStringLiteral("Dismiss")).indent, 1);
    EXPECT_EQ(byTitle.value(QStringLiteral("End the day")).action, StatusAction::endTheDay);
    EXPECT_EQ(byTitle.value(QStringLiteral("Not working today")).action, StatusAction::notWorkingToday);
    EXPECT_EQ(byTitle.value(QStringLiteral("Take a break")).action, StatusAction::takeBreakIdle);
    EXPECT_EQ(byTitle.value(QStringLiteral("Show this week's card…")).action, StatusAction::showWeeklyCard);
    EXPECT_EQ(byTitle.value(QStringLiteral("Settings…")).action, StatusAction::openSettings);
    EXPECT_EQ(byTitle.value(QStringLiteral("Settings…")).shortcut, QStringLiteral("Ctrl+,"));
    EXPECT_EQ(byTitle.value(QStringLiteral("Check for Updates…")).action, StatusAction::checkForUpdates);
    EXPECT_EQ(byTitle.value(QStringLiteral("Quit Velled")).action, StatusAction::quit);
    EXPECT_EQ(byTitle.value(QStringLiteral("Quit Velled")).shortcut, QStringLiteral("Ctrl+Q"));
}

TEST(StatusMenu, HeaderTrimsOnlySpacesAndTabs)
{
    // The space after the name appears only when something is left after trimming: " \t " gives
    // "Velled", not "Velled ". A newline is neither a space nor a tab and stays, so a general
    // whitespace trim would break the last row.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("1.2.3"), QStringLiteral("Velled 1.2.3")},
        {QStringLiteral(" \t1.2.3\t "), QStringLiteral("Velled 1.2.3")},
        {QString(), QStringLiteral("Velled")},
        {QStringLiteral(" \t "), QStringLiteral("Velled")},
        {QStringLiteral("1.2\n"), QStringLiteral("Velled 1.2\n")},
    };
    for (const auto& [version, header] : cases)
        EXPECT_EQ(statusMenuHeader(version), header) << qPrintable(version);
}

TEST(StatusCard, CarriesWhatTheTrayWouldAndNothingWhileTheMorningScreenIsUp)
{
    const QString notice = QStringLiteral("Couldn't update Notion");
    // Builds a table row's snapshot in place: it applies the change to a fresh working day and
    // returns a copy, so unlike the blocks above no row inherits from another.
    const auto with = [](std::function<void(StatusSnapshot&)> change) {
        StatusSnapshot s = workingDay();
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        StatusSnapshot snapshot;
        bool morningScreen;
        std::optional<QString> text; // none: no card
        QStringList buttons;
    };
    // The rows fix an order of precedence. The morning screen suppresses the card even with a
    // notice; next a notice wins, even during the welcome tour or after the day has ended; then an
    // unfinished tour suppresses the card; an ended day or a day off comes after that. A plain
    // working day and a closing day give no card.
    const Case cases[] = {
        {"a working day", workingDay(), false, std::nullopt, {}},
        {"a pending notice", with([&](StatusSnapshot& s) { s.notice = notice; }), false, QStringLiteral("⚠ ") + notice,
         {QStringLiteral("Open Sources"), QStringLiteral("Dismiss")}},
        {"the notice comes before the ended day", with([&](StatusSnapshot& s) {
             s.notice = notice;
             s.dayDone = true;
         }),
         false, QStringLiteral("⚠ ") + notice, {QStringLiteral("Open Sources"), QStringLiteral("Dismiss")}},
        {"the notice during the welcome tour", with([&](StatusSnapshot& s) {
             s.notice = notice;
             s.onboardingCompleted = false;
         }),
         false, QStringLiteral("⚠ ") + notice, {QStringLiteral("Open Sources"), QStringLiteral("Dismiss")}},
        {"the day closing still shows the pill", with([](StatusSnapshot& s) { s.dayClosing = true; }), false,
         std::nullopt, {}},
        {"the ended day", with([](StatusSnapshot& s) { s.dayDone = true; }), false, QStringLiteral("That's your day."),
         {QStringLiteral("Open Velled")}},
        {"a day off", with([](StatusSnapshot& s) { s.dayOpen = false; }), false,
         QStringLiteral("Velled — not working on tasks today"), {QStringLiteral("Activate today")}},
        {"the morning screen hides even a notice", with([&](StatusSnapshot& s) { s.notice = notice; }), true,
         std::nullopt, {}},
        {"the welcome tour hides the day", with([](StatusSnapshot& s) {
             s.onboardingCompleted = false;
             s.dayOpen = false;
         }),
         false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<StatusCardContent> content = statusCardContent(c.snapshot, c.morningScreen);
        // Has to be an ASSERT: it guarantees that content and c.text are both set or both empty,
        // which the dereference of c.text below relies on.
        ASSERT_EQ(content.has_value(), c.text.has_value());
        if (!content)
            continue;
        EXPECT_EQ(content->text, *c.text);
        // Compares the titles in order, so swapping "Open Sources" and "Dismiss" fails as well.
        QStringList buttons;
        for (const StatusCardContent::Button& b : content->buttons)
            buttons << b.title;
        EXPECT_EQ(buttons, c.buttons);
    }
}
