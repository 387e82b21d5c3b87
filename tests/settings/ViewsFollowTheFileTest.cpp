// Every view that shows a plain stored setting, open while the settings file is saved by
// hand in an editor: it shows the edited value, and a click on the value it showed before
// saves that value (the file holds another now).
#include "OverOneFile.h"

#include "day/RhythmModeRow.h"
#include "day/RhythmPickerView.h"
#include "day/RhythmSettingsView.h"
#include "day/DayRules.h"
#include "pill/SubtasksFloatingView.h"
#include "settings/GeneralSettingsView.h"
#include "settings/ScheduleSettingsView.h"
#include "settings/SettingsScaffold.h"
#include "support/WaitUntil.h"
#include "ui/Animations.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace velled;

namespace {

using World = test::OverOneFile;
using test::flag;
using test::words;

// One case of the table: how to open a view over the file, read back what it shows, and click in
// it. The callbacks take a plain QWidget so that views of different classes fit in one list; each
// casts back to the class that its own open function makes.
struct ViewRow {
    const char* name;
    QString key;
    QVariant before; // in the file when the view opens (invalid: absent)
    QVariant edited; // saved by hand while it is open (invalid: the line deleted)
    std::function<QWidget*(World&)> open;
    // What the view shows, and what a stored value shows as.
    std::function<QString(QWidget*)> shows;
    // Brings a stored value to the same text that shows returns, so the two compare as strings.
    // Most cases can use identity; a vacation moment is reduced to its day, and a pill offset to
    // "at rest" or "moved".
    std::function<QString(const QVariant&)> showsAs;
    // A click on what shows this stored value.
    std::function<void(QWidget*, const QVariant&)> click;
};

// A fatal assertion returns only from the function it stands in: with a null widget this records
// the failure and skips the click, and the caller goes on.
void clickOn(QWidget* widget, std::optional<QPoint> at = std::nullopt)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.value_or(widget->rect().center()));
}

// A switch: clicked when it does not show the value already.
void clickSwitch(QAbstractButton* toggle, const QVariant& value)
{
    // A click flips the switch, so clicking one that already shows the value would save the
    // opposite. Only the text "true" counts as on.
    if (toggle->isChecked() != (value.toString() == u"true"))
        clickOn(toggle);
}

// Both rhythm views hold a list of the same type. Whatever is not the settings pane is cast to the
// popover unchecked, so only these two classes may be passed in.
RhythmModeList* modeList(QWidget* view)
{
    if (auto* pane = qobject_cast<RhythmSettingsView*>(view))
        return pane->modeList();
    return static_cast<RhythmPickerView*>(view)->modeList();
}

// Joins every selected row instead of stopping at the first: two rows selected at once would read
// "off,mode90" and none an empty text, and neither equals a single stored mode.
QString selectedMode(QWidget* view)
{
    QStringList selected;
    for (const RhythmModeRow* row : modeList(view)->rows())
        if (row->isSelected())
            selected << rhythm::rawValue(row->mode());
    return selected.join(u',');
}

void clickMode(QWidget* view, const QVariant& value)
{
    // The result of fromRawValue is dereferenced unchecked, so the value must name a known mode,
    // as "off" in the table does.
    clickOn(modeList(view)->row(*rhythm::fromRawValue(value.toString())));
}

// An unchecked cast, valid only for views made by openGeneral.
GeneralSettingsView* general(QWidget* view) { return static_cast<GeneralSettingsView*>(view); }

// An unchecked cast, valid only for views made by openSchedule.
ScheduleSettingsView* schedule(QWidget* view) { return static_cast<ScheduleSettingsView*>(view); }

QWidget* openGeneral(World& w)
{
    return new GeneralSettingsView(new GeneralSettingsModel({.guardianConfig = *w.guardianConfig,
                                                             .permission = *w.permission,
                                                             .guardian = *w.guardian,
                                                             .heartbeat = *w.heartbeat,
                                                             .colors = *w.colors,
                                                             .pillPosition = *w.pill,
                                                             .loginItem = *w.login,
                                                             .sandboxed = false}),
                                   {});
}

QWidget* openSchedule(World& w) { return new ScheduleSettingsView(new ScheduleSettingsModel(*w.days, w.clock)); }

// The day a stored moment falls on here.
QString dayOf(const QVariant& stored)
{
    // The file holds the moment in UTC while the date picker shows a local day, so the expected
    // day depends on the time zone: 2026-03-20T23:00Z is 21 March one hour east of UTC and 20
    // March in UTC itself. An absent value gives an empty text, which is also what the vacation
    // switch's case reports when it is off.
    return stored.isValid() ? QDateTime::fromString(stored.toString(), Qt::ISODateWithMs).toLocalTime().date().toString(Qt::ISODate)
                            : QString();
}

QString identity(const QVariant& value) { return words(value); }

// In each case the two values must show differently. If they looked the same, the wait after the
// edit would succeed at once, even for a view that never followed the file.
QList<ViewRow> viewRows()
{
    return {
        {"Rhythm pane", RhythmModeStore::modeKey, "off", "mode90",
         [](World& w) -> QWidget* { return new RhythmSettingsView(*w.rhythm); }, selectedMode, identity, clickMode},
        {"rhythm popover", RhythmModeStore::modeKey, "off", "mode90",
         [](World& w) -> QWidget* { return new RhythmPickerView(*w.rhythm, *w.defaults, {}, {}); }, selectedMode,
         identity, clickMode},
        {"rhythm popover's introduction", RhythmPickerView::firstUseSeenKey, "true", QVariant(),
         [](World& w) -> QWidget* { return new RhythmPickerView(*w.rhythm, *w.defaults, {}, {}); },
         [](QWidget* view) {
             // The key is stored once the introduction has been seen, so the sense is reversed:
             // introduction showing reads as absent, introduction gone reads as "true". The click
             // chooses a mode, and that must store this key again.
             return static_cast<RhythmPickerView*>(view)->showsIntroduction() ? QString() : QStringLiteral("true");
         },
         identity, [](QWidget* view, const QVariant&) { clickMode(view, "off"); }},
        {"General pane's colours", SessionColorSchemeConfig::defaultsKey, "calm", "vivid", openGeneral,
         [](QWidget* view) {
             // The rows are named after their stored value, so "scheme-calm" without its prefix is
             // "calm". Two selected rows would join to a text that matches neither value.
             QStringList selected;
             for (QAbstractButton* row : general(view)->schemeRows())
                 if (row->property("selected").toBool())
                     selected << row->objectName().remove(QStringLiteral("scheme-"));
             return selected.join(u',');
         },
         identity,
         [](QWidget* view, const QVariant& value) {
             // If no row carries the value's name nothing is clicked, and the wait for the saved
             // value then fails.
             for (QAbstractButton* row : general(view)->schemeRows())
                 if (row->objectName() == QStringLiteral("scheme-") + value.toString())
                     clickOn(row);
         }},
        {"General pane's activity signal", QStringLiteral("Velled.HeartbeatEnabled"), "true", "false", openGeneral,
         [](QWidget* view) { return flag(general(view)->heartbeatRow()->toggle()->isChecked()); }, identity,
         [](QWidget* view, const QVariant& value) { clickSwitch(general(view)->heartbeatRow()->toggle(), value); }},
        {"General pane's day-line reserve", WindowGuardianConfig::defaultsKey, "false", "true", openGeneral,
         [](QWidget* view) { return flag(general(view)->reserveRow()->toggle()->isChecked()); }, identity,
         [](QWidget* view, const QVariant& value) { clickSwitch(general(view)->reserveRow()->toggle(), value); }},
        {"General pane's pill position", PillPositionStore::kRememberPositionKey, "false", "true", openGeneral,
         [](QWidget* view) { return flag(general(view)->rememberRow()->toggle()->isChecked()); }, identity,
         [](QWidget* view, const QVariant& value) { clickSwitch(general(view)->rememberRow()->toggle(), value); }},
        {"General pane's reset button", PillPositionStore::kCustomOffsetXKey, "0", "40", openGeneral,
         [](QWidget* view) { return general(view)->resetButton()->isHidden() ? QStringLiteral("at rest") : QStringLiteral("moved"); },
         [](const QVariant& value) { return value.toDouble() == 0 ? QStringLiteral("at rest") : QStringLiteral("moved"); },
         [](QWidget* view, const QVariant&) { clickOn(general(view)->resetButton()); }},
        {"Schedule pane's days", DayStartStore::activeWeekdaysKey, "2,3,4,5,6", "2,3,4,5,6,7", openSchedule,
         [](QWidget* view) {
             // The buttons stand in the order of scheduleWeekdayOrder, not by stored number, so
             // both lists are walked with one index. The day stored as 7 belongs to the button at
             // index 5, the one the click below presses to take it out again.
             QSet<int> active;
             const QList<ScheduleWeekday> order = scheduleWeekdayOrder();
             for (qsizetype i = 0; i < order.size(); ++i)
                 if (schedule(view)->dayButtons()[i]->property("active").toBool())
                     active << order[i].weekday;
             return dayrules::formatWeekdays(active);
         },
         identity,
         [](QWidget* view, const QVariant&) {
             // Saturday is what the edit changed.
             clickOn(schedule(view)->dayButtons()[5]);
         }},
        {"Schedule pane's vacation switch", DayStartStore::vacationUntilKey, QVariant(), "2026-04-10T22:00:00.000Z",
         openSchedule,
         [](QWidget* view) {
             // The picker holds a date even while the switch is off, so its date counts only when
             // the switch is on.
             return schedule(view)->vacationSwitch()->isChecked() ? schedule(view)->datePicker()->date().toString(Qt::ISODate)
                                                                  : QString();
         },
         dayOf, [](QWidget* view, const QVariant&) { clickOn(schedule(view)->vacationSwitch()); }},
        {"Schedule pane's vacation day", DayStartStore::vacationUntilKey, "2026-03-20T23:00:00.000Z",
         "2026-04-10T22:00:00.000Z", openSchedule,
         [](QWidget* view) { return schedule(view)->datePicker()->date().toString(Qt::ISODate); }, dayOf,
         [](QWidget* view, const QVariant& value) {
             // The day chosen as the picker's calendar chooses it.
             schedule(view)->datePicker()->setDate(QDate::fromString(dayOf(value), Qt::ISODate));
         }},
        {"subtasks panel", SubtasksFloatingView::kCollapsedKey, "false", "true",
         [](World& w) -> QWidget* {
             // Something is started and given a subtask before the view is made, so the panel
             // opens with a list to collapse.
             w.folvins->start(QStringLiteral("Write"));
             w.folvins->addSubtask(QStringLiteral("Outline"), std::nullopt, false);
             return new SubtasksFloatingView(*w.folvins, *w.defaults, {});
         },
         [](QWidget* view) { return flag(static_cast<SubtasksFloatingView*>(view)->isCollapsed()); }, identity,
         [](QWidget* view, const QVariant&) {
             auto* list = static_cast<SubtasksFloatingView*>(view);
             // The caller has stretched the panel to at least 620 by 600. It goes back to its own
             // size before headerRect is read, so the clicked point belongs to the size the panel
             // has at that moment.
             list->resize(list->sizeHint());
             clickOn(list, list->headerRect()->center().toPoint());
         }},
    };
}

// One view, one way of saving: each cell on its own.
void handEditWhileOpen(const ViewRow& row, const test::EditorSaveNamed& save)
{
    const QString morning = QStringLiteral("2026-03-10T08:00:00.000Z");
    QMap<QString, QVariant> stored{{DayStartStore::stateDateKey, morning},
                                   {DayStartStore::lastShownDateKey, morning},
                                   {RhythmPickerView::firstUseSeenKey, "true"}};
    // The key is taken out first so that an invalid starting value means an absent line, even for
    // a key listed above. The introduction's case uses such a key, and its "true" comes back
    // through the insert.
    stored.remove(row.key);
    if (row.before.isValid())
        stored.insert(row.key, row.before);
    World w(stored);
    // Declared after the World, so the view is destroyed first, while the stores it was opened on
    // still exist.
    std::unique_ptr<QWidget> view(row.open(w));
    // The larger of the view's own size and 620 by 600 is used in each direction: a hint of 400 by
    // 700 gives 620 by 700.
    view->resize(std::max(view->sizeHint().width(), 620), std::max(view->sizeHint().height(), 600));
    view->show();
    // Fatal, because the later steps prove nothing if the view did not start out showing the
    // stored value.
    ASSERT_EQ(row.shows(view.get()), row.showsAs(row.before));

    // The edit goes into the file and not through a store, so no setter tells the view about it.
    test::editByHand(w.file, row.key, row.edited.isValid() ? std::optional(row.edited) : std::nullopt, save.how);
    // Polled, since the view hears of the edit some time after the file is written.
    EXPECT_TRUE(test::waitUntil([&] { return row.shows(view.get()) == row.showsAs(row.edited); }))
        << "shown: " << row.shows(view.get()).toStdString();

    // The click asks for the old value, not the edited one. A view that still compared with what
    // it had read on opening would take this for no change and save nothing.
    row.click(view.get(), row.before);
    // The file itself is read again here, so a value that only reached the view or a store in
    // memory does not pass. Both sides go through words and are compared as text.
    EXPECT_TRUE(test::waitUntil([&] { return words(test::fileValues(w.file).value(row.key)) == words(row.before); }))
        << "saved: " << words(test::fileValues(w.file).value(row.key)).toStdString();
    EXPECT_EQ(row.shows(view.get()), row.showsAs(row.before));
}

} // namespace

// Each case runs once for each way an editor can save, with a new World and a new view every time,
// so no combination inherits the file of the one before.
TEST(ViewsFollowTheFile, AnOpenViewShowsAHandEditAndAClickOnWhatItShowedSavesIt)
{
    // Switched off before any view is made, so that no transition stands between a change and what
    // the view shows.
    Animations::setEnabled(false);
    for (const ViewRow& row : viewRows()) {
        for (const test::EditorSaveNamed& save : test::editorSaves) {
            // Names the combination in a failure. A fatal assertion leaves only handEditWhileOpen,
            // so the remaining combinations still run and need to be told apart.
            SCOPED_TRACE(std::string(row.name) + ", " + save.name);
            handEditWhileOpen(row, save);
        }
    }
}
