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

// "Velled " and the version without surrounding spaces and tabs; "Velled" without one.
QString statusMenuHeader(const QString& version);

} // namespace velled
