#pragma once

#include "core/SessionColor.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace velled {

// What the status item reads, taken from the stores at the moment it redraws or its
// menu opens.
struct StatusSnapshot {
    struct Running {
        QString name;
        SessionColor color = SessionColor::amber;
        bool paused = false;
    };

    QString version;
    bool onboardingCompleted = false;
    // The day-start store's day gate (see PanelRuleInputs).
    bool dayOpen = true;
    bool dayDone = false;
    bool dayClosing = false;
    bool idlePaused = false;
    std::optional<Running> running;
    // The pending write-back notice.
    std::optional<QString> notice;
};

struct StatusButton {
    enum class Dot { notWorking, session, plain };

    Dot dot = Dot::plain;
    QColor color; // the session colour; only for Dot::session
    QString tooltip;
    QString accessibleName;
    bool warningMark = false;

    bool operator==(const StatusButton&) const = default;
};

StatusButton statusButton(const StatusSnapshot& snapshot);

// A session's dot is drawn in the calm palette whatever scheme the user picked.
QColor statusDotColor(SessionColor color);

enum class StatusAction {
    none,
    openSourcesFromError,
    dismissWriteError,
    activateToday,
    reopenVelled,
    endTheDay,
    notWorkingToday,
    takeBreakIdle,
    endBreak,
    showWeeklyCard,
    openSettings,
    checkForUpdates,
    quit,
};

struct StatusMenuEntry {
    bool separator = false;
    QString title;
    QString shortcut; // portable key text ("Ctrl+,")
    bool enabled = true;
    int indent = 0;
    QString toolTip;
    StatusAction action = StatusAction::none;

    bool operator==(const StatusMenuEntry&) const = default;
};

// The menu as it opens, from the state of this moment.
QList<StatusMenuEntry> statusMenuEntries(const StatusSnapshot& snapshot);

// What a card on screen shows where the desktop has no tray to carry it.
struct StatusCardContent {
    struct Button {
        QString title;
        StatusAction action = StatusAction::none;
        bool operator==(const Button&) const = default;
    };

    QString text; // plain text
    QString toolTip;
    QList<Button> buttons;

    bool operator==(const StatusCardContent&) const = default;
};

// The pending notice first; else, once the welcome tour is done, a day whose panels are
// away (ended, or not a working day) with the way back. Nothing while the morning screen
// is up, as the tray shows nothing then either.
std::optional<StatusCardContent> statusCardContent(const StatusSnapshot& snapshot, bool morningScreenShown);

// "Velled " and the version without surrounding spaces and tabs; "Velled" without one.
QString statusMenuHeader(const QString& version);

} // namespace velled
