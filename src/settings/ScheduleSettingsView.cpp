/*
 * Edits the active weekdays and the vacation held by the day-start store, and shows them as a row
 * of day buttons, a switch and a date field. A click or a picked date goes from its widget to the
 * model and on to the store, and comes back through the store's signals as changed(). On that,
 * refresh() rewrites the widgets with the switch and date signals blocked, so the loop ends there.
 * The model keeps its own copy of the vacation, brought in line with the store when the view is
 * shown, but reads the weekdays from the store at each call.
 */
#include "settings/ScheduleSettingsView.h"

#include "day/DayStartStore.h"
#include "picker/PickerWidgets.h"
#include "platform/Clock.h"
#include "settings/SettingsScaffold.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>

namespace velled {

// refresh() pairs button i with entry i of this list, so the buttons must be created in this
// order: entry 0 is weekday 2, Monday, and entry 6 is weekday 1, Sunday.
QList<ScheduleWeekday> scheduleWeekdayOrder()
{
    return {{2, QStringLiteral("Mo")}, {3, QStringLiteral("Tu")}, {4, QStringLiteral("We")}, {5, QStringLiteral("Th")},
            {6, QStringLiteral("Fr")}, {7, QStringLiteral("Sa")}, {1, QStringLiteral("Su")}};
}

const QString ScheduleSettingsModel::kOnlyDayHelp = QStringLiteral("At least one day must stay active.");

ScheduleSettingsModel::ScheduleSettingsModel(DayStartStore& store, Clock& clock, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_vacationDate(clock.now())
{
    // The weekdays have no copy here, so their signal is passed straight on. The vacation has one,
    // which followStore() must renew before changed() goes out.
    connect(&m_store, &DayStartStore::activeWeekdaysChanged, this, &ScheduleSettingsModel::changed);
    connect(&m_store, &DayStartStore::vacationUntilChanged, this, &ScheduleSettingsModel::followStore);
}

bool ScheduleSettingsModel::isActive(int weekday) const { return m_store.activeWeekdays().contains(weekday); }

// An inactive day gives false even when a single day is left: with {2} active, this is true for 2
// and false for 3.
bool ScheduleSettingsModel::isOnlyActiveDay(int weekday) const
{
    return isActive(weekday) && m_store.activeWeekdays().size() == 1;
}

// The empty text for other days clears a tooltip the button had while it was the last one.
QString ScheduleSettingsModel::helpText(int weekday) const { return isOnlyActiveDay(weekday) ? kOnlyDayHelp : QString(); }

void ScheduleSettingsModel::toggleWeekday(int weekday)
{
    // Edits a copy and writes it back whole. From {2, 3}, toggling 3 stores {2}; toggling 2 then
    // returns with the store untouched, while toggling 5 stores {2, 5}.
    QSet<int> days = m_store.activeWeekdays();
    if (days.contains(weekday)) {
        if (days.size() < 2)
            return;
        days.remove(weekday);
    } else {
        days.insert(weekday);
    }
    m_store.setActiveWeekdays(days);
}

// Read from the clock at each call, so a pane left open past midnight moves on to the new day.
QDate ScheduleSettingsModel::earliestDate() const { return m_clock.now().date(); }

void ScheduleSettingsModel::syncFromStore()
{
    // Replaces a date left from an earlier visit by the start of today, the form
    // chooseVacationDay() stores. This can't move into followStore(), which also runs when the
    // switch goes off and would then lose the date to restore.
    if (!m_store.vacationUntil())
        m_vacationDate = m_clock.now().date().startOfDay();
    followStore();
}

void ScheduleSettingsModel::followStore()
{
    const std::optional<QDateTime> stored = m_store.vacationUntil();
    m_vacationEnabled = stored.has_value();
    if (stored)
        m_vacationDate = *stored;
    emit changed();
}

void ScheduleSettingsModel::setVacationEnabled(bool enabled)
{
    // m_vacationDate is left alone when switching off. With 20 June stored, off clears the store
    // and on writes 20 June again.
    m_vacationEnabled = enabled;
    m_store.setVacationUntil(enabled ? std::optional(m_vacationDate) : std::nullopt);
    emit changed();
}

void ScheduleSettingsModel::chooseVacationDay(QDate day)
{
    // A day is held as its first moment, so two picks of the same day compare equal below whatever
    // the time of the pick.
    const QDateTime date = day.startOfDay();
    // An empty store equals no date, so with no vacation stored even the day already shown is
    // written.
    if (day < earliestDate() || m_store.vacationUntil() == date) {
        emit changed(); // the picker shows the stored date again
        return;
    }
    m_vacationDate = date;
    // changed() is not emitted here: it follows from the store's vacationUntilChanged through
    // followStore().
    m_store.setVacationUntil(date);
}

// --- the view ---------------------------------------------------------------------------

namespace {

// A 40 by 32 day button: amber with a white label when active, a faint wash otherwise.
class ScheduleDayButton final : public QAbstractButton {
public:
    ScheduleDayButton(const QString& label, QWidget* parent) : QAbstractButton(parent)
    {
        setText(label);
        setFixedSize(40, 32);
        setCursor(Qt::PointingHandCursor);
    }
    // Painting reads the member; the dynamic property makes the same state readable from outside
    // this file-local class.
    void setActive(bool active)
    {
        m_active = active;
        setProperty("active", active);
        update();
    }
    bool isActiveDay() const { return m_active; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Palette::primaryLabel(palette());
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        const QColor wash = Palette::groundWash(palette(), 0.05);
        p.fillPath(shape, m_active ? Palette::amberGlow() : wash);
        if (!m_active) {
            // The pen is 0.5 wide and centred on its path, so a path 0.25 inside the edge keeps
            // the whole line within the widget, from 0 to 0.5.
            p.setPen(QPen(Palette::withOpacity(primary, 0.1), 0.5));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 7, 7);
        }
        p.setFont(Fonts::system(12.5, Fonts::Weight::Medium));
        p.setPen(m_active ? QColor(Qt::white) : Palette::readableTextOnFill(Palette::withOpacity(primary, 0.6), wash, this));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_active = false;
};

} // namespace

ScheduleSettingsView::ScheduleSettingsView(ScheduleSettingsModel* model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("schedulePane"));
    // The view takes ownership, so the model must be on the heap and is deleted with the view.
    m_model->setParent(this);
    QVBoxLayout* column = settings_ui::scaffoldPane(this, QStringLiteral("Schedule"),
        QStringLiteral("Pick which days Velled is on, and pause it for vacation. On off-days the pill, day-line, and "
                       "pings stay quiet — the morning screen doesn't appear. \"Activate today\" in Velled's "
                       "menu overrides for the day if you change your mind."), 32);
    QWidget* content = column->parentWidget();

    auto* weekdays = new QVBoxLayout;
    weekdays->setSpacing(10);
    weekdays->addWidget(new TextLine(QStringLiteral("Active days"), Fonts::system(13, Fonts::Weight::Semibold),
                                     Tone::primary(1.0), content));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const ScheduleWeekday& day : scheduleWeekdayOrder()) {
        auto* button = new ScheduleDayButton(day.label, content);
        button->setObjectName(QStringLiteral("day-%1").arg(day.weekday));
        // Copied for the lambda, because day refers into a temporary list that is gone after the
        // loop. The button is not checkable, so a click changes its look only through the model
        // and refresh().
        const int weekday = day.weekday;
        connect(button, &QAbstractButton::clicked, this, [this, weekday] { m_model->toggleWeekday(weekday); });
        row->addWidget(button);
        m_days << button;
    }
    row->addStretch(1);
    weekdays->addLayout(row);
    auto* tap = new TextLine(QStringLiteral("Tap to toggle. At least one day must stay active."), Fonts::system(11.5),
                             Tone::primary(0.55), content);
    tap->setMaxLines(10);
    weekdays->addWidget(tap);
    column->addLayout(weekdays);

    auto* vacation = new QVBoxLayout;
    vacation->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(new TextLine(QStringLiteral("Vacation"), Fonts::system(13, Fonts::Weight::Semibold),
                                   Tone::primary(1.0), content));
    header->addStretch(1);
    m_switch = new SwitchButton(content);
    m_switch->setObjectName(QStringLiteral("vacationSwitch"));
    m_switch->setAccessibleName(QStringLiteral("Vacation"));
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { m_model->setVacationEnabled(on); });
    header->addWidget(m_switch);
    vacation->addLayout(header);

    m_dateRow = new QWidget(content);
    m_dateRow->setObjectName(QStringLiteral("vacationDateRow"));
    auto* dateLayout = new QHBoxLayout(m_dateRow);
    dateLayout->setContentsMargins(2, 0, 0, 0);
    dateLayout->setSpacing(10);
    dateLayout->addWidget(new TextLine(QStringLiteral("Velled rests until end of"), Fonts::system(12.5),
                                       Tone::primary(0.7), m_dateRow));
    m_date = new QDateEdit(m_dateRow);
    m_date->setObjectName(QStringLiteral("vacationDate"));
    // Must come before calendarWidget() below, which gives no calendar while the popup is off.
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    connect(m_date, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (date.isValid() && date != m_model->vacationDate().date())
            m_model->chooseVacationDay(date);
    });
    // The calendar is set up afresh each time it opens: the field above it sets its range.
    m_date->calendarWidget()->window()->installEventFilter(this);
    dateLayout->addWidget(m_date);
    dateLayout->addStretch(1);
    vacation->addWidget(m_dateRow);
    auto* hint = new TextLine(
        QStringLiteral("Set a date when your vacation ends — Velled stays quiet until the end of that day."),
        Fonts::system(11.5), Tone::primary(0.55), content);
    hint->setObjectName(QStringLiteral("vacationHint"));
    hint->setMaxLines(10);
    m_hint = hint;
    vacation->addWidget(m_hint);
    column->addLayout(vacation);

    connect(m_model, &ScheduleSettingsModel::changed, this, &ScheduleSettingsView::refresh);
    // Fills the widgets before the first show; the stored vacation is read later, in showEvent().
    refresh();
}

void ScheduleSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->syncFromStore();
}

bool ScheduleSettingsView::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the popup window that holds the calendar, not on the calendar itself, so
    // that window is what is compared. The event is passed on, and the popup opens as usual.
    if (event->type() == QEvent::Show && watched == m_date->calendarWidget()->window())
        offerTodayOnwards();
    return QWidget::eventFilter(watched, event);
}

// The field's own range reaches back to a stored day in the past only so that it can show
// it; its calendar offers today onwards whatever the field shows, and draws the days before
// today in the faint ink it gives the days it does not offer.
void ScheduleSettingsView::offerTodayOnwards()
{
    QCalendarWidget* calendar = m_date->calendarWidget();
    const QDate today = m_model->earliestDate();
    // Its selection moves off a stored past day; that is no pick.
    const QSignalBlocker quiet(calendar);
    calendar->setMinimumDate(today);
    // A null date clears every day's format. Formats stay until cleared, so greyed days from an
    // earlier opening would otherwise pile up, and stay grey if the clock was set back.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat notOffered;
    // Taken from the palette at each opening, so the ink follows a change of theme. With today 10
    // June, the loop below greys the 42 days from 29 April to 9 June.
    notOffered.setForeground(calendar->palette().brush(QPalette::Disabled, QPalette::Text));
    // The calendar shows no month before today's, so six weeks back covers every day it shows.
    for (QDate day = today.addDays(-42); day < today; day = day.addDays(1))
        calendar->setDateTextFormat(day, notOffered);
}

void ScheduleSettingsView::refresh()
{
    const QList<ScheduleWeekday> order = scheduleWeekdayOrder();
    for (qsizetype i = 0; i < m_days.size(); ++i) {
        // The class has no Q_OBJECT, so qobject_cast can't be used; the cast holds because the
        // constructor puts nothing but ScheduleDayButtons in m_days.
        auto* button = static_cast<ScheduleDayButton*>(m_days[i]);
        const int weekday = order[i].weekday;
        button->setActive(m_model->isActive(weekday));
        button->setEnabled(!m_model->isOnlyActiveDay(weekday));
        button->setToolTip(m_model->helpText(weekday));
    }
    {
        // Showing the stored values writes nothing back.
        const QSignalBlocker quietSwitch(m_switch);
        const QSignalBlocker quietDate(m_date);
        m_switch->setChecked(m_model->vacationEnabled());
        // A stored date in the past still shows as it is; no day before today is chosen
        // from it (the model refuses one, the calendar does not offer one).
        m_date->setMinimumDate(std::min(m_model->earliestDate(), m_model->vacationDate().date()));
        // Set after the minimum, because the field raises an earlier date to its minimum. With
        // today 10 June and 3 June stored, the minimum first drops to 3 June and the field can
        // show it; once 12 June is chosen, the minimum is 10 June again.
        m_date->setDate(m_model->vacationDate().date());
    }
    // The date row and the hint take turns: one of them shows at a time.
    m_dateRow->setVisible(m_model->vacationEnabled());
    m_hint->setVisible(!m_model->vacationEnabled());
}

} // namespace velled
