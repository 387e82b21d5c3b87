/*
 * Translates a status snapshot into what the user sees: the tray button, the card that stands in
 * for a tray, and the menu entries. These are plain functions without stored state, so equal
 * snapshots give equal results and callers can compare them to skip work. The order of the checks
 * is the rule in each of them, since an early return hides the later cases. The snapshot's notice
 * and day flags feed all three, so a new state has to be considered in each.
 */
#include "app/StatusMenuModel.h"

namespace velled {

namespace {

StatusMenuEntry separator()
{
    StatusMenuEntry entry;
    entry.separator = true;
    return entry;
}

StatusMenuEntry item(const QString& title, StatusAction action)
{
    StatusMenuEntry entry;
    entry.title = title;
    entry.action = action;
    return entry;
}

bool isSpaceOrTab(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

QColor statusDotColor(SessionColor color)
{
    return QColor::fromRgb(rgbHex(color, SessionColorScheme::calm));
}

StatusButton statusButton(const StatusSnapshot& snapshot)
{
    StatusButton button;
    // A closed day is settled first and returns at once, so the session and the notice play no
    // part in this button.
    if (!snapshot.dayOpen) {
        button.dot = StatusButton::Dot::notWorking;
        button.accessibleName = QStringLiteral("Velled — not working today");
        button.tooltip = QStringLiteral("Velled — not working on tasks today");
        return button;
    }
    button.accessibleName = QStringLiteral("Velled");
    if (snapshot.running) {
        button.dot = StatusButton::Dot::session;
        button.color = statusDotColor(snapshot.running->color);
        button.tooltip = snapshot.running->name;
        if (snapshot.running->paused)
            button.tooltip += QStringLiteral(" — on break");
    } else {
        button.dot = StatusButton::Dot::plain;
        button.tooltip = QStringLiteral("Velled");
    }
    if (snapshot.notice) {
        button.warningMark = true;
        // The notice is added to what is already there, giving for example "Report — on break — "
        // and then the notice. The text before it can be empty when a running session has an empty
        // name, and then no dash is written.
        button.tooltip = button.tooltip.isEmpty() ? *snapshot.notice
                                                  : button.tooltip + QStringLiteral(" — ") + *snapshot.notice;
    }
    return button;
}

QString statusMenuHeader(const QString& version)
{
    // Trims spaces and tabs from both ends: for " 1.2 " begin stops at 1 and end at 4, and mid(1,
    // 3) gives "1.2". In an empty or blank version the two meet and the name stands alone.
    qsizetype begin = 0;
    qsizetype end = version.size();
    while (begin < end && isSpaceOrTab(version.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(version.at(end - 1)))
        --end;
    if (begin == end)
        return QStringLiteral("Velled");
    return QStringLiteral("Velled ") + version.mid(begin, end - begin);
}

std::optional<StatusCardContent> statusCardContent(const StatusSnapshot& s, bool morningScreenShown)
{
    if (morningScreenShown)
        return std::nullopt;
    // Checked before onboarding, so a notice is shown even while that is unfinished. It also takes
    // precedence over the day's state, as the card holds one message.
    if (s.notice) {
        return StatusCardContent{QStringLiteral("⚠ ") + *s.notice,
                                 QStringLiteral("Click to open Sources and investigate. The task is saved locally."),
                                 {{QStringLiteral("Open Sources"), StatusAction::openSourcesFromError},
                                  {QStringLiteral("Dismiss"), StatusAction::dismissWriteError}}};
    }
    if (!s.onboardingCompleted)
        return std::nullopt;
    // Comes before the closed-day check: a day that is both done and closed offers to reopen, not
    // to activate.
    if (s.dayDone)
        return StatusCardContent{QStringLiteral("That's your day."), {},
                                 {{QStringLiteral("Open Velled"), StatusAction::reopenVelled}}};
    if (!s.dayOpen)
        return StatusCardContent{QStringLiteral("Velled — not working on tasks today"), {},
                                 {{QStringLiteral("Activate today"), StatusAction::activateToday}}};
    // An open, unfinished day without a notice has nothing for the card.
    return std::nullopt;
}

QList<StatusMenuEntry> statusMenuEntries(const StatusSnapshot& s)
{
    const bool notWorkingNow = !s.dayOpen;
    // Does not look at dayOpen; entries that also need an open day test notWorkingNow themselves.
    const bool dayRunning = !s.dayDone && !s.dayClosing && s.onboardingCompleted;

    QList<StatusMenuEntry> entries;
    StatusMenuEntry header = item(statusMenuHeader(s.version), StatusAction::none);
    // The header is text only, so it is disabled as well as having no action.
    header.enabled = false;
    entries << header << separator();

    if (s.notice) {
        StatusMenuEntry notice = item(QStringLiteral("⚠ ") + *s.notice, StatusAction::openSourcesFromError);
        notice.toolTip = QStringLiteral("Click to open Sources and investigate. The task is saved locally.");
        StatusMenuEntry dismiss = item(QStringLiteral("Dismiss"), StatusAction::dismissWriteError);
        dismiss.indent = 1;
        // Each optional group brings its own closing separator, so a group that is left out does
        // not leave two in a row.
        entries << notice << dismiss << separator();
    }
    if (notWorkingNow)
        entries << item(QStringLiteral("Activate today"), StatusAction::activateToday) << separator();
    if (s.dayDone)
        entries << item(QStringLiteral("Open Velled"), StatusAction::reopenVelled) << separator();
    if (dayRunning)
        entries << item(QStringLiteral("End the day"), StatusAction::endTheDay);
    if (dayRunning && !notWorkingNow)
        entries << item(QStringLiteral("Not working today"), StatusAction::notWorkingToday);
    // Break entries appear only while no session runs, and idlePaused picks one of the two, so
    // they are never offered together.
    if (dayRunning && !notWorkingNow && !s.running) {
        entries << (s.idlePaused ? item(QStringLiteral("End break"), StatusAction::endBreak)
                                 : item(QStringLiteral("Take a break"), StatusAction::takeBreakIdle));
    }
    // dayRunning requires completed onboarding, so whenever the day entries above are present this
    // item and its separator follow and close their group.
    if (s.onboardingCompleted)
        entries << item(QStringLiteral("Show this week's card…"), StatusAction::showWeeklyCard) << separator();

    StatusMenuEntry settings = item(QStringLiteral("Settings…"), StatusAction::openSettings);
    // performKey() compares this text as a plain string, so the same spelling has to reach the
    // shortcut and the lookup.
    settings.shortcut = QStringLiteral("Ctrl+,");
    StatusMenuEntry quit = item(QStringLiteral("Quit Velled"), StatusAction::quit);
    quit.shortcut = QStringLiteral("Ctrl+Q");
    entries << settings << separator() << item(QStringLiteral("Check for Updates…"), StatusAction::checkForUpdates)
            << separator() << quit;
    return entries;
}

} // namespace velled
