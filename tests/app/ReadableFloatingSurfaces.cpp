#include "app/ReadableSurfaces.h"

#include "app/AppDelegate.h"
#include "app/StatusCard.h"
#include "core/WriteFeedbackStore.h"
#include "day/DayPanelWindow.h"
#include "day/MorningScreenController.h"
#include "day/RhythmStartToastController.h"
#include "dayline/card/AchievementCardWindowController.h"
#include "dayline/card/AchievementCardWindowView.h"
#include "dayline/card/WeeklyCard.h"
#include "dayline/history/HistoryRows.h"
#include "dayline/history/HistorySettingsView.h"
#include "dayline/history/WeekAggregator.h"
#include "picker/PickIntent.h"
#include "picker/PickerCandidateList.h"
#include "picker/ReminderDatePicker.h"
#include "pill/PillFaceRules.h"
#include "pill/PillPanelController.h"
#include "pill/PillView.h"
#include "pill/SubtasksFloatingView.h"
#include "pill/SubtasksPanelController.h"
#include "platform/FloatingPanel.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "ui/Animations.h"
#include "ui/PopoverHost.h"
#include "support/AppShell.h"
#include "support/VdirFixture.h"
#include "support/WaitUntil.h"

#include <QDateTime>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

#include <cmath>

namespace velled::test {

namespace {

// Animations off for as long as the program lives: faces, rows and windows stand in
// their final look, painted live rather than through a fading snapshot.
struct StillAnimations {
    StillAnimations()
        : was(Animations::enabled())
    {
        Animations::setEnabled(false);
    }
    ~StillAnimations() { Animations::setEnabled(was); }
    StillAnimations(const StillAnimations&) = delete;
    StillAnimations& operator=(const StillAnimations&) = delete;
    bool was;
};

// A reminders folder with one list, "Errands", holding one reminder: the picker offers it
// with its list as the source line under its title.
struct RemindersFolder {
    RemindersFolder()
    {
        vdir.list(QStringLiteral("errands"), QStringLiteral("Errands"));
        vdir.file(QStringLiteral("errands"), QStringLiteral("printer.ics"),
                  VdirFixture::todo("printer-1", "Call the printer"));
    }
    VdirFixture vdir;
};

// The whole program, launched under the desktop look in force; with `reminders`, reading
// that folder.
struct Launched : StillAnimations, AppShell {
    explicit Launched(const RemindersFolder* reminders = nullptr)
        : AppShell(true, [reminders](MemoryDefaults& defaults) {
            if (reminders)
                defaults.setValue(VdirRemindersConfig::folderKey, reminders->vdir.path());
        })
    {
    }
    QWidget* popover() const { return delegate->popover(); }
    // Windows a test made around the program's own, gone before the program.
    std::vector<std::unique_ptr<QWidget>> windows;
};

struct LaunchedWithReminders : RemindersFolder, Launched {
    LaunchedWithReminders()
        : Launched(this)
    {
    }
};

using Open = std::function<QWidget*(Launched&)>;

ReadableSurface surface(const QString& name, Open open, QStringList mustRead, QStringList faint = {},
                        QStringList dimmed = {}, bool withReminders = false)
{
    return {name,
            [open = std::move(open), withReminders]() -> ShownSurface {
                std::shared_ptr<Launched> launched =
                    withReminders ? std::make_shared<LaunchedWithReminders>() : std::make_shared<Launched>();
                QWidget* window = open(*launched);
                return {launched, window};
            },
            false, std::move(mustRead), std::move(dimmed), std::move(faint)};
}

// Functions, not constants: the table is built while the test program starts, before
// this file's constants would be.
QString task()
{
    return QStringLiteral("Write the report");
}

// A running Folvin with an open subtask and two done ones.
void startWithSubtasks(Launched& l)
{
    l.store().start(task());
    l.store().addSubtask(QStringLiteral("Outline the sections"));
    l.store().addSubtask(QStringLiteral("Collect the figures"), std::nullopt, true);
    l.store().addSubtask(QStringLiteral("Ask Dana for the numbers"), std::nullopt, true);
}

// The pill once it shows the face and the panel has taken the face's size.
QWidget* pill(Launched& l, PillFaceKind kind)
{
    PillView* view = l.app().pill()->hostingView();
    QWidget* panel = l.app().pill()->panel();
    if (!waitUntil([&] {
            const QSizeF face = view->fittingSize();
            return view->faceKind() == kind && panel->width() >= face.width() && panel->height() >= face.height();
        }))
        return nullptr;
    return panel;
}

// The subtasks panel takes its size once its column has kept it for a moment.
QWidget* subtasksPanel(Launched& l)
{
    SubtasksPanelController* panel = l.app().subtasks();
    if (!waitUntil([&] {
            l.clock.advance(SubtasksPanelController::kDebounce);
            return panel->hasContent();
        }))
        return nullptr;
    panel->orderFront();
    return panel->panel();
}

QWidget* cardWindow(Launched& l, AchievementCardStyle style)
{
    // A Folvin this week, so that the card has marks beside its labels.
    l.store().start(task());
    l.clock.advance(std::chrono::minutes(50));
    l.store().done(std::nullopt);
    l.app().showThisWeeksCard();
    AchievementCardWindowController* card = l.app().cardWindow();
    card->view()->setStyle(style);
    return card->panel();
}

// The week the fake clock stands in, as the card and the history show it.
QDate weekStart()
{
    return WeekAggregator::weekStartDay(FakeClock().now().date());
}

QStringList weekdayLabels(AchievementCardStyle style)
{
    QStringList labels;
    for (int day = 0; day < 5; ++day)
        labels << WeeklyCard::rowLabel(weekdayKeyOf(weekStart().addDays(day)), style);
    return labels;
}

ReadableSurface cardSurface(AchievementCardStyle style)
{
    WeeklyCardContent content;
    content.weekStart = weekStart();
    // The card's own inks, the same in its PNG whatever the desktop: the weekday labels,
    // the wordmark and the hour axis are drawn faint on purpose (at 0.28 of the ink in the
    // classic style); the annotation and the week label are its secondary ink.
    QStringList faint = weekdayLabels(style);
    faint << WeeklyCard::wordmarkLine(content);
    for (const int hour : {7, 10, 13, 16, 19, 20})
        faint << QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
    const QStringList secondary = {content.annotationText,
                                   QStringLiteral("WK %1").arg(WeeklyCard::weekNumber(weekStart()))};
    return surface(QStringLiteral("Weekly card ") + displayName(style),
                   [style](Launched& l) { return cardWindow(l, style); },
                   {weekdayLabels(style).first(), weekdayLabels(style).last(), content.annotationText}, faint,
                   secondary);
}

// The history's days without a session: their labels are drawn at 0.45 of the secondary
// colour, which the floor lifts to 3:1; at 11 px their round letters keep a tenth less
// than their colour in their brightest pixel.
QStringList emptyHistoryDays(QDate withSession)
{
    QStringList days;
    for (int day = 0; day < 7; ++day) {
        const QDate date = weekStart().addDays(day);
        if (date != withSession)
            days << weekdayLabel(weekdayKeyOf(date)) << HistoryRows::dayMonth(date, QLocale::system());
    }
    return days;
}

// The picker's footer before anything is typed: the two buttons that cannot act yet.
QStringList untypedPicker()
{
    return {QStringLiteral("Create task for later"), QStringLiteral("Vell")};
}

// The picker's texts dimmed on purpose: the field's placeholder and the footer's link.
QStringList pickerDimmed()
{
    return {QStringLiteral("type or pick below"), QStringLiteral("End the day")};
}

// The picker's candidate list once it shows `title`.
QWidget* pickerShowing(Launched& l, const QString& title)
{
    QWidget* popover = l.popover();
    const auto shows = [&] {
        const auto* list = popover ? popover->findChild<PickerCandidateList*>() : nullptr;
        if (!list)
            return false;
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->candidateAt(row).title == title)
                return true;
        return false;
    };
    return waitUntil(shows) ? popover : nullptr;
}

} // namespace

QList<ReadableSurface> floatingSurfaces()
{
    const QString check = QStringLiteral("✓");
    QList<ReadableSurface> all = {
        // The prompt is the text colour at half, breathing.
        surface(QStringLiteral("Pill idle"), [](Launched& l) { return pill(l, PillFaceKind::idlePrompt); },
                {QStringLiteral("What's the one thing?")}, {}, {QStringLiteral("What's the one thing?")}),
        surface(QStringLiteral("Pill running"),
                [](Launched& l) {
                    l.store().start(task());
                    return pill(l, PillFaceKind::running);
                },
                {task()}),
        // The whole name capsule fades to 0.3 while the Folvin is paused.
        surface(QStringLiteral("Pill paused"),
                [](Launched& l) {
                    l.store().start(task());
                    l.store().pause(PauseInterval::Kind::openEnded);
                    return pill(l, PillFaceKind::running);
                },
                {task()}, {task()}),
        surface(QStringLiteral("Pill idle break"),
                [](Launched& l) {
                    l.store().beginIdlePause();
                    return pill(l, PillFaceKind::idleBreak);
                },
                {QStringLiteral("On break")}, {}, {QStringLiteral("On break")}),
        surface(QStringLiteral("Pill done"),
                [](Launched& l) {
                    l.store().start(task());
                    l.store().done(std::nullopt);
                    return pill(l, PillFaceKind::done);
                },
                {task()}),
        surface(QStringLiteral("Pill resume suggestion"),
                [](Launched& l) {
                    l.store().start(task());
                    l.store().pause(PauseInterval::Kind::openEnded);
                    l.store().suggestResume();
                    return pill(l, PillFaceKind::resumeSuggestion);
                },
                {task()}),
        surface(QStringLiteral("Pill pause suggestion"),
                [](Launched& l) {
                    l.store().start(task());
                    l.store().suggestPause();
                    return pill(l, PillFaceKind::pauseSuggestion);
                },
                {task()}),
        // The tick after the name is the text colour at 0.55.
        surface(QStringLiteral("Pill ping"),
                [](Launched& l) {
                    l.store().start(task());
                    l.store().setPingActiveFolvin(l.store().current());
                    return pill(l, PillFaceKind::ping);
                },
                {task()}, {check}),
        surface(QStringLiteral("Pill day closing"),
                [](Launched& l) {
                    l.store().endDay();
                    return pill(l, PillFaceKind::dayClosing);
                },
                {QStringLiteral("That's your day.")}),
        // In the tertiary text colour, whose light value stays under 3:1 on a light desktop.
        surface(QStringLiteral("Pill onboarding"),
                [](Launched& l) {
                    l.app().pill()->setOnboardingMode(true);
                    l.app().pill()->rebuildRootView();
                    return pill(l, PillFaceKind::onboarding);
                },
                {QStringLiteral("no vell yet")}),
        surface(QStringLiteral("Subtasks panel"),
                [](Launched& l) {
                    startWithSubtasks(l);
                    return subtasksPanel(l);
                },
                {QStringLiteral("Outline the sections"), QStringLiteral("Collect the figures"),
                 QStringLiteral("Ask Dana for the numbers"), QStringLiteral("2/3"), QStringLiteral("add subtask")},
                {}, {QStringLiteral("add subtask")}),
        // Folded to the chip with the count.
        surface(QStringLiteral("Subtasks panel folded"),
                [](Launched& l) -> QWidget* {
                    startWithSubtasks(l);
                    QWidget* panel = subtasksPanel(l);
                    auto* view = panel ? panel->findChild<SubtasksFloatingView*>() : nullptr;
                    if (!view)
                        return nullptr;
                    view->toggleCollapsed();
                    return waitUntil([&] {
                               l.clock.advance(SubtasksPanelController::kDebounce);
                               // The panel takes the chip's size once the column has kept it.
                               return view->isCollapsed() && view->width() <= std::ceil(view->contentSize().width()) + 1;
                           })
                        ? panel
                        : nullptr;
                },
                {QStringLiteral("2/3")}),
        surface(QStringLiteral("Actions popover"),
                [](Launched& l) {
                    startWithSubtasks(l);
                    l.app().showActionsPopover();
                    return l.popover();
                },
                {QStringLiteral("Outline the sections"), QStringLiteral("Collect the figures"),
                 QStringLiteral("Ask Dana for the numbers"), QStringLiteral("Take a break"),
                 QStringLiteral("add another")},
                {}, {QStringLiteral("add another…")}),
        surface(QStringLiteral("Actions popover paused"),
                [](Launched& l) {
                    startWithSubtasks(l);
                    l.store().pause(PauseInterval::Kind::openEnded);
                    l.app().showActionsPopover();
                    return l.popover();
                },
                {QStringLiteral("Collect the figures"), QStringLiteral("End anyway")}),
        surface(QStringLiteral("Mark done dialog"),
                [](Launched& l) {
                    startWithSubtasks(l);
                    l.app().showDonePopover();
                    return l.popover();
                },
                {QStringLiteral("Mark folvin done?"), QStringLiteral("Outline the sections"),
                 QStringLiteral("Collect the figures"), QStringLiteral("Ask Dana for the numbers"),
                 QStringLiteral("still open"), QStringLiteral("add follow-up…"), QStringLiteral("Cancel")},
                {}, {QStringLiteral("1 of 3 still open — will be archived as-is."), QStringLiteral("add follow-up…"),
                     QStringLiteral("Cancel")}),
        surface(QStringLiteral("Picker"),
                [](Launched& l) {
                    l.store().addPendingTask(QStringLiteral("Call the bank"));
                    l.app().showPickerPopover(false);
                    return l.popover();
                },
                {QStringLiteral("Call the bank"), QStringLiteral("End the day"), QStringLiteral("type or pick below")},
                untypedPicker(), pickerDimmed()),
        // A candidate from a source, its list as the line under its title, and the source's
        // badge; what is typed in the field.
        surface(QStringLiteral("Picker with a source"),
                [](Launched& l) -> QWidget* {
                    l.app().showPickerPopover(false);
                    QWidget* popover = pickerShowing(l, QStringLiteral("Call the printer"));
                    auto* field = popover ? popover->findChild<QLineEdit*>(QStringLiteral("pickerField")) : nullptr;
                    if (!field)
                        return nullptr;
                    field->setText(QStringLiteral("Print"));
                    return pickerShowing(l, QStringLiteral("Call the printer"));
                },
                {QStringLiteral("Call the printer"), QStringLiteral("Errands"), QStringLiteral("End the day"),
                 QStringLiteral("Print")},
                untypedPicker(), pickerDimmed() << QStringLiteral("Errands"), true),
        surface(QStringLiteral("Start task popover"),
                [](Launched& l) {
                    l.app().showStartTaskPopover(
                        PickIntent{.name = task(), .sourceRef = {}, .consumePendingId = {}}, false);
                    return l.popover();
                },
                {task(), QStringLiteral("Start folvin"), QStringLiteral("add subgoal…")}, {},
                {QStringLiteral("add subgoal…"), QStringLiteral("Cancel")}),
        surface(QStringLiteral("Due date picker"),
                [](Launched& l) -> QWidget* {
                    // The date button as the task dialogs hold it, its popover open.
                    auto* holder = l.windows.emplace_back(std::make_unique<QWidget>()).get();
                    auto* layout = new QVBoxLayout(holder);
                    auto* button = new ReminderDatePickerButton(l.clock, holder);
                    button->setValue(l.clock.now().addDays(1), true);
                    layout->addWidget(button);
                    holder->show();
                    button->togglePopover();
                    return button->popoverContent() ? button->popoverContent()->window() : nullptr;
                },
                {QStringLiteral("Due date"), QStringLiteral("Remove date")}),
        surface(QStringLiteral("Rhythm popover"),
                [](Launched& l) {
                    l.app().showRhythmPopover();
                    return l.popover();
                },
                {QStringLiteral("Focus rhythm"), QStringLiteral("25 / 5"), QStringLiteral("Pick a work")}),
        // The plan button is deep amber on peach (4:1), as is the picker below it.
        surface(QStringLiteral("Morning screen"),
                [](Launched& l) -> QWidget* {
                    l.app().morningScreen()->show();
                    return l.app().morningScreen()->panel();
                },
                {QStringLiteral("Good morning."), QStringLiteral("Not working on tasks today")},
                untypedPicker() << QStringLiteral("I need to first plan my day"),
                {QStringLiteral("Set work schedule"), QStringLiteral("type or pick below")}),
        surface(QStringLiteral("Rhythm toast"),
                [](Launched& l) -> QWidget* {
                    l.app().rhythmStartToast()->show(RhythmToastKind::started(RhythmMode::mode25));
                    return l.app().rhythmStartToast()->panel();
                },
                {QStringLiteral("See your progress in the pill"), QStringLiteral("Rhythm")}, {},
                {QStringLiteral("See your progress in the pill")}),
        surface(QStringLiteral("History"),
                [](Launched& l) -> QWidget* {
                    l.store().start(task());
                    l.clock.advance(std::chrono::minutes(50));
                    l.store().done(std::nullopt);
                    QWidget* pane = l.windows.emplace_back(l.app().makeHistoryPane()).get();
                    pane->resize(720, 560);
                    pane->show();
                    return pane;
                },
                {QStringLiteral("History"), QStringLiteral("· 1 session")},
                emptyHistoryDays(FakeClock().now().date())),
        surface(QStringLiteral("Status card"),
                [](Launched& l) -> QWidget* {
                    l.app().feedback()->post(QStringLiteral("Couldn't mark the task done in Trello"));
                    if (!waitUntil([&] { return l.app().statusCard() && l.app().statusCard()->isShown(); }))
                        return nullptr;
                    return l.app().statusCard()->card();
                },
                {QStringLiteral("Couldn't mark the task done in Trello"), QStringLiteral("Dismiss")}),
    };
    for (const AchievementCardStyle style : allAchievementCardStyles)
        all.append(cardSurface(style));
    return all;
}

} // namespace velled::test
