/*
 * Builds a compact due-date button and the popover it opens for choosing a day and a time of day.
 * The popover owns one editor holding the working date; the month grid gets a pointer to that
 * editor, and the quick picks and the time field write to it too, after which a refresh redraws
 * the widgets from it. The working date reaches the button only through the commit action, while
 * the "Add time" switch reports at once. The button supplies the actions, stores their results in
 * its own values and then emits its signals.
 */
#include "picker/ReminderDatePicker.h"

#include "picker/CalendarGrid.h"
#include "picker/PickerWidgets.h"
#include "platform/Clock.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PopoverHost.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace velled {

using Weight = Fonts::Weight;
using Symbol = SymbolIcon::Symbol;

namespace {

// Gives one section of the popover its own margins while the outer layout keeps none. setLayout()
// moves the layout and the widgets in it under the new widget, so children created with the
// popover as parent end up inside this box.
QWidget* padded(QLayout* layout, QMargins margins, QWidget* parent)
{
    auto* w = new QWidget(parent);
    layout->setContentsMargins(margins);
    w->setLayout(layout);
    return w;
}

} // namespace

// --- CalendarGridView

class CalendarGridView::DayCell final : public QWidget {
public:
    // A cell makes no decision about its day: it paints the look that show() last handed it and
    // passes clicks back to the grid with its date.
    DayCell(CalendarGridView* grid) : QWidget(grid), m_grid(grid)
    {
        // The minimum height equals the 28 pixel circle of paintEvent(), so a change to one needs
        // the other.
        setMinimumSize(10, 28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    // Hides QWidget::show() for this type, so refresh() controls visibility through setVisible()
    // instead.
    void show(QDate date, CalendarGrid::CellLook look, const QLocale& locale)
    {
        m_date = date;
        m_look = look;
        m_number = locale.toString(date.day());
        update();
    }
    QDate date() const { return m_date; }
    const CalendarGrid::CellLook& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred in the cell. The popover leaves the grid 280 - 2 * 12 = 256 pixels and the six
        // gaps of 2 take 12, so a column is about 34 wide and the circle fits.
        const QRectF circle(width() / 2.0 - 14, height() / 2.0 - 14, 28, 28);
        if (m_look.filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::amberDeep());
            p.drawEllipse(circle);
        }
        if (m_look.ring) {
            p.setPen(QPen(Palette::amberDeep(), 1.2));
            p.setBrush(Qt::NoBrush);
            // Inset by half of the 1.2 pen width, so the ring's outer edge meets the edge of a
            // filled circle.
            p.drawEllipse(circle.adjusted(0.6, 0.6, -0.6, -0.6));
        }
        // Ink is the starting value, which is why its case below has nothing to set.
        Tone tone = Tone::ink();
        switch (m_look.color) {
        case CalendarGrid::NumberColor::white:
            tone = Tone::of(Qt::white);
            break;
        case CalendarGrid::NumberColor::tertiary:
            tone = Tone::tertiaryText();
            break;
        case CalendarGrid::NumberColor::amberDeep:
            // The deep amber does not read on a dark popover; the bright one does.
            tone = Tone::of(Palette::amberDeep(), Palette::amber());
            break;
        case CalendarGrid::NumberColor::ink:
            break;
        }
        p.setPen(tone.resolveText(this));
        p.setFont(Fonts::system(12, m_look.semibold ? Weight::Semibold : Weight::Regular));
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_number);
    }
    // An accepted press does not travel on to the widgets around the grid.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Moving off the cell before letting go calls the click off.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_grid->clickDay(m_date);
    }

private:
    CalendarGridView* m_grid;
    QDate m_date;
    CalendarGrid::CellLook m_look;
    QString m_number;
};

// The editor is borrowed, not owned: it has to be valid whenever the grid refreshes or handles a
// click, which includes the refresh at the end of this constructor.
CalendarGridView::CalendarGridView(DueDateEditor* editor, Clock& clock, const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_clock(clock)
    , m_locale(locale)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    m_title = new TextLine(QString(), Fonts::system(13, Weight::Semibold), Tone::ink(), this);
    m_title->setObjectName(QStringLiteral("monthTitle"));
    titleRow->addWidget(m_title, 1);
    auto* previous = new SymbolButton(Symbol::chevronLeft, QSizeF(10, 10), Tone::primary(0.65), QSizeF(18, 18), this);
    previous->setToolTip(tr("Previous month"));
    auto* today = new SymbolButton(Symbol::dot, QSizeF(5, 5), Tone::of(Palette::amberDeep()), QSizeF(21, 21), this);
    today->setToolTip(tr("Today"));
    auto* next = new SymbolButton(Symbol::chevronRight, QSizeF(10, 10), Tone::primary(0.65), QSizeF(18, 18), this);
    next->setToolTip(tr("Next month"));
    titleRow->addWidget(previous);
    titleRow->addWidget(today);
    titleRow->addWidget(next);
    layout->addLayout(titleRow);
    connect(previous, &SymbolButton::clicked, this, &CalendarGridView::showPreviousMonth);
    connect(today, &SymbolButton::clicked, this, &CalendarGridView::jumpToToday);
    connect(next, &SymbolButton::clicked, this, &CalendarGridView::showNextMonth);

    auto* weekdays = new QHBoxLayout();
    weekdays->setSpacing(0);
    // Built once from the locale given here; refresh() does not touch the weekday row.
    for (const QString& symbol : CalendarGrid::weekdaySymbols(m_locale)) {
        auto* label = new TextLine(symbol, Fonts::system(10, Weight::Medium), Tone::tertiaryText(), this);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("weekdaySymbol"));
        weekdays->addWidget(label, 1);
    }
    layout->addLayout(weekdays);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(4);
    // The cells are made once and given new dates by refresh(), so paging through months creates
    // no widgets. Index 9, for example, lands in row 1, column 2.
    for (int i = 0; i < CalendarGrid::kCells; ++i) {
        auto* cell = new DayCell(this);
        m_cells.append(cell);
        grid->addWidget(cell, i / 7, i % 7);
    }
    for (int c = 0; c < 7; ++c)
        grid->setColumnStretch(c, 1);
    layout->addLayout(grid);
    // Has to come last, as it fills in the title and the cells created above.
    refresh();
}

// Reads the month and selection from the editor anew and keeps no copy, so it can follow whichever
// part of the popover made the change. It emits nothing, which lets the popover call it in answer
// to selectionChanged without a loop.
void CalendarGridView::refresh()
{
    const QDate month = m_editor->displayedMonth();
    m_title->setText(CalendarGrid::title(month, m_locale));
    const QList<QDate> days = CalendarGrid::days(month, m_locale.firstDayOfWeek());
    // Taken from the clock at each refresh, so a popover left open past midnight marks the new day
    // the next time it redraws.
    const QDate today = m_clock.now().date();
    const QDate selected = m_editor->workingDate().date();
    for (int i = 0; i < m_cells.size(); ++i) {
        DayCell* cell = m_cells[i];
        // A list shorter than the cells hides the remainder instead of being read past its end.
        cell->setVisible(i < days.size());
        if (i < days.size())
            cell->show(days[i], CalendarGrid::look(days[i], today, selected, month), m_locale);
    }
}

QString CalendarGridView::titleText() const
{
    return m_title->text();
}

QList<QDate> CalendarGridView::cellDates() const
{
    QList<QDate> dates;
    for (const DayCell* cell : m_cells)
        dates.append(cell->date());
    return dates;
}

// The editor changes first, so both the redraw here and the popover's refresh, which the signal
// sets off, see the new day.
void CalendarGridView::clickDay(QDate day)
{
    m_editor->selectDay(day);
    refresh();
    emit selectionChanged();
}

// Paging sends no selectionChanged, unlike a day click, so the popover's time field and chip are
// left as they are.
void CalendarGridView::showPreviousMonth()
{
    m_editor->shiftMonth(-1);
    refresh();
}

void CalendarGridView::showNextMonth()
{
    m_editor->shiftMonth(1);
    refresh();
}

// Signals as a day click does, so the popover redraws its own widgets from the working date as
// well.
void CalendarGridView::jumpToToday()
{
    m_editor->jumpToToday(m_clock.now());
    refresh();
    emit selectionChanged();
}

// --- ReminderDatePickerPopover

ReminderDatePickerPopover::ReminderDatePickerPopover(const std::optional<QDateTime>& dueDate, bool hasTime, Clock& clock,
                                                     Actions actions, const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_editor(dueDate, clock.now())
    , m_clock(clock)
    , m_actions(std::move(actions))
    , m_locale(locale)
    , m_hasTime(hasTime)
{
    // m_editor is declared ahead of m_clock and therefore initialised first, so its initialiser
    // has to use the clock parameter and not the member.
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->addWidget(new TextLine(tr("Due date"), Fonts::system(13, Weight::Semibold), Tone::ink(), this), 1);
    auto* close = new SymbolButton(Symbol::xmark, QSizeF(10, 10), Tone::primary(0.45), QSizeF(18, 18), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(tr("Close"));
    header->addWidget(close);
    layout->addWidget(padded(header, QMargins(14, 12, 14, 10), this));
    // Closing commits nothing, so the working date is dropped. The actions are optional, and
    // calling an empty std::function throws, hence the test here and before the other actions.
    connect(close, &SymbolButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });

    auto* picks = new QGridLayout();
    picks->setSpacing(6);
    // QT_TR_NOOP only marks the titles for the translation tools; the lookup happens in the tr()
    // call of the loop.
    const struct {
        const char* title;
        DueDateRules::QuickPick pick;
    } quick[] = {
        {QT_TR_NOOP("Today"), DueDateRules::QuickPick::today},
        {QT_TR_NOOP("Tomorrow"), DueDateRules::QuickPick::tomorrow},
        {QT_TR_NOOP("Weekend"), DueDateRules::QuickPick::weekend},
        {QT_TR_NOOP("Next week"), DueDateRules::QuickPick::nextWeek},
    };
    for (int i = 0; i < 4; ++i) {
        auto* chip = new TapRow(this);
        chip->setObjectName(QStringLiteral("quickPick"));
        chip->setFill(Tone::primary(0.06));
        chip->setRadius(-1);
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(0, 5, 0, 5);
        auto* text = new TextLine(tr(quick[i].title), Fonts::system(11.5, Weight::Medium), Tone::ink(0.85), chip);
        text->setAlignment(Qt::AlignCenter);
        chipLayout->addWidget(text);
        // Two chips to a row: index 2, "Weekend", goes to row 1, column 0.
        picks->addWidget(chip, i / 2, i % 2);
        // Copied so that the lambda can capture it by value; the table is local and gone by the
        // time a chip is tapped.
        const DueDateRules::QuickPick pick = quick[i].pick;
        connect(chip, &TapRow::tapped, this, [this, pick] { quickPick(pick); });
    }
    picks->setColumnStretch(0, 1);
    picks->setColumnStretch(1, 1);
    layout->addWidget(padded(picks, QMargins(14, 0, 14, 10), this));
    layout->addWidget(new Divider(this));

    // The grid works on the popover's own editor, so there is one working date and nothing to
    // synchronise between the two.
    m_grid = new CalendarGridView(&m_editor, clock, m_locale, this);
    auto* gridBox = new QVBoxLayout();
    gridBox->addWidget(m_grid);
    layout->addWidget(padded(gridBox, QMargins(12, 6, 12, 6), this));
    connect(m_grid, &CalendarGridView::selectionChanged, this, &ReminderDatePickerPopover::refresh);

    auto* timeRow = new QHBoxLayout();
    m_timeEdit = new QTimeEdit(this);
    m_timeEdit->setObjectName(QStringLiteral("timeField"));
    m_timeEdit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_timeEdit->setDisplayFormat(DueDateRules::timeFormat(m_locale));
    m_timeEdit->setLocale(m_locale);
    timeRow->addStretch(1);
    timeRow->addWidget(m_timeEdit);
    timeRow->addStretch(1);
    // The wrapper is kept, not just the field, so that hiding it also removes the row's bottom
    // margin.
    m_timeRow = padded(timeRow, QMargins(0, 0, 0, 8), this);
    layout->addWidget(m_timeRow);
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, &ReminderDatePickerPopover::setTimeOfDay);
    layout->addWidget(new Divider(this));

    auto* switchRow = new QHBoxLayout();
    switchRow->setSpacing(10);
    m_switch = new ToggleSwitch(tr("Add time"), Fonts::system(12.5), this);
    m_switch->setObjectName(QStringLiteral("addTimeSwitch"));
    // Set before toggled is connected below, so the initial state is not reported to the caller as
    // an edit.
    m_switch->setChecked(m_hasTime);
    switchRow->addWidget(m_switch);
    switchRow->addStretch(1);
    auto* chip = new Surface(this);
    chip->setFill(Tone::of(Palette::amber(), 0.18));
    chip->setRadius(-1);
    auto* chipLayout = new QHBoxLayout(chip);
    chipLayout->setContentsMargins(8, 3, 8, 3);
    m_timeChipText = new TextLine(QString(), Fonts::system(11.5, Weight::Medium), Tone::ink(), chip);
    m_timeChipText->setObjectName(QStringLiteral("timeChip"));
    chipLayout->addWidget(m_timeChipText);
    m_timeChip = chip;
    switchRow->addWidget(chip);
    layout->addWidget(padded(switchRow, QMargins(14, 10, 14, 10), this));
    connect(m_switch, &QAbstractButton::toggled, this, &ReminderDatePickerPopover::toggleHasTime);
    layout->addWidget(new Divider(this));

    auto* footer = new QHBoxLayout();
    footer->setSpacing(8);
    // Depends on the date the popover was opened with; picking a day afterwards does not add the
    // button.
    if (dueDate) {
        auto* remove = new TapRow(this);
        remove->setObjectName(QStringLiteral("removeDateButton"));
        auto* removeLayout = new QHBoxLayout(remove);
        removeLayout->setContentsMargins(0, 0, 0, 0);
        removeLayout->addWidget(new TextLine(tr("Remove date"), Fonts::system(11.5), Tone::primary(0.55), remove));
        remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        footer->addWidget(remove);
        connect(remove, &TapRow::tapped, this, &ReminderDatePickerPopover::removeDate);
    }
    footer->addStretch(1);
    auto* doneButton = new QPushButton(tr("Done"), this);
    doneButton->setObjectName(QStringLiteral("doneButton"));
    // Qt gives a default button the Return key only in a dialog, so keyPressEvent() handles that
    // key itself.
    doneButton->setDefault(true);
    footer->addWidget(doneButton);
    layout->addWidget(padded(footer, QMargins(14, 10, 14, 10), this));
    connect(doneButton, &QPushButton::clicked, this, &ReminderDatePickerPopover::done);

    // Dereferences the grid, time row, chip and switch, so it can run only once they all exist.
    refresh();
}

// The one place where m_editor and m_hasTime are turned into what the widgets show. The methods
// that change either call it afterwards.
void ReminderDatePickerPopover::refresh()
{
    m_grid->refresh();
    m_timeRow->setVisible(m_hasTime);
    m_timeChip->setVisible(m_hasTime);
    const QTime time = m_editor.workingDate().time();
    // Compared by hour and minute: a working time of 09:30:45 counts as equal to a field at 09:30.
    // Leaving an equal field alone also avoids disturbing one the user is typing in.
    if (m_timeEdit->time() != QTime(time.hour(), time.minute())) {
        // Without the blocker, timeChanged would run setTimeOfDay(), which would write the time
        // back without its seconds and refresh again.
        const QSignalBlocker block(m_timeEdit);
        m_timeEdit->setTime(QTime(time.hour(), time.minute()));
    }
    m_timeChipText->setText(DueDateRules::timeText(m_editor.workingDate(), m_locale));
    // The two differ when toggleHasTime() was called from code and not by the switch.
    if (m_switch->isChecked() != m_hasTime) {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_hasTime);
    }
}

// Takes the time from the clock at the tap, not the time when the popover opened.
void ReminderDatePickerPopover::quickPick(DueDateRules::QuickPick pick)
{
    m_editor.quickPick(pick, m_clock.now(), m_hasTime);
    refresh();
}

// Reported without waiting for "Done", so closing the popover afterwards does not take the change
// back. The early return keeps a repeated value from reaching the action twice.
void ReminderDatePickerPopover::toggleHasTime(bool on)
{
    if (m_hasTime == on)
        return;
    m_hasTime = on;
    refresh();
    if (m_actions.setHasTime)
        m_actions.setHasTime(on);
}

// Serves both the field and callers in code. After an edit in the field, refresh() finds the field
// already equal and does not set it again.
void ReminderDatePickerPopover::setTimeOfDay(QTime time)
{
    if (!time.isValid())
        return;
    m_editor.setTimeOfDay(time);
    refresh();
}

void ReminderDatePickerPopover::done()
{
    if (m_finished)
        return;
    // Shared with removeDate(), so whichever comes first wins and a second click or Return does
    // nothing. It is set before the action runs, because the action can close the popover.
    m_finished = true;
    if (m_actions.commit)
        m_actions.commit(m_editor.workingDate());
}

// Ignores the working date; the action alone tells the caller to clear the value.
void ReminderDatePickerPopover::removeDate()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_actions.remove)
        m_actions.remove();
}

void ReminderDatePickerPopover::keyPressEvent(QKeyEvent* event)
{
    // Key_Enter is the keypad's key. Repeats are left out, so a Return held down from before the
    // popover opened does not commit.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        done();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- ReminderDatePickerButton

ReminderDatePickerButton::ReminderDatePickerButton(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(6);
    m_glyph = new SymbolIcon(Symbol::calendar, QSizeF(14, 14), Tone::primary(0.45), this);
    m_label = new TextLine(QString(), Fonts::system(11.5), Tone::ink(0.85), this);
    m_label->setObjectName(QStringLiteral("dueDateLabel"));
    layout->addWidget(m_glyph);
    layout->addWidget(m_label);
    refreshLook();
}

// The host is created without a parent, so destroying the button would not take the popover along;
// it has to be dismissed here.
ReminderDatePickerButton::~ReminderDatePickerButton()
{
    if (m_popover)
        m_popover->dismiss();
}

// Meant for values coming from the caller. An open popover keeps the working date it started with,
// since it was given its own copy.
void ReminderDatePickerButton::setValue(const std::optional<QDateTime>& dueDate, bool hasTime)
{
    if (m_dueDate == dueDate && m_hasTime == hasTime)
        return;
    m_dueDate = dueDate;
    m_hasTime = hasTime;
    refreshLook();
}

// Worded relative to the clock's present time, so a call made later can differ from the label on
// show, which changes only in refreshLook().
QString ReminderDatePickerButton::labelText() const
{
    return m_dueDate ? DueDateRules::label(*m_dueDate, m_hasTime, m_clock.now()) : QString();
}

ReminderDatePickerPopover* ReminderDatePickerButton::popoverContent() const
{
    return m_popover ? qobject_cast<ReminderDatePickerPopover*>(m_popover->content()) : nullptr;
}

void ReminderDatePickerButton::refreshLook()
{
    const bool set = m_dueDate.has_value();
    m_glyph->setSymbol(set ? Symbol::calendarCircleFill : Symbol::calendar);
    m_glyph->setTone(set ? Tone::of(Palette::amberDeep()) : Tone::primary(0.45));
    m_label->setText(labelText());
    m_label->setVisible(set);
    // A set date gets wider sides, 7 instead of 4, for the tinted box that paintEvent() draws
    // around it.
    layout()->setContentsMargins(set ? 7 : 4, 3, set ? 7 : 4, 3);
    setToolTip(set ? tr("Edit due date") : tr("Add due date"));
    // Follows the text, visibility and margin changes because both calls depend on the resulting
    // size: updateGeometry() tells a surrounding layout, and adjustSize() resizes the button
    // itself.
    updateGeometry();
    adjustSize();
    update();
}

QSize ReminderDatePickerButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize();
}

// Acts as the close command when a popover is already up, so a button has one popover at most.
void ReminderDatePickerButton::togglePopover()
{
    if (m_popover) {
        m_popover->dismiss();
        return;
    }
    // The actions live in the popover's content, which is not a child of the button, so they hold
    // a guarded pointer that turns null if the button goes first.
    QPointer<ReminderDatePickerButton> self(this);
    ReminderDatePickerPopover::Actions actions;
    actions.commit = [self](const QDateTime& date) {
        if (!self)
            return;
        // Stored and drawn before the signal, so a slot that reads dueDate() or labelText() gets
        // the new date.
        self->m_dueDate = date;
        self->refreshLook();
        emit self->dueDateEdited(date);
        if (self->m_popover)
            self->m_popover->dismiss();
    };
    actions.remove = [self] {
        if (!self)
            return;
        // Both values are cleared before either signal goes out, so no slot sees a missing date
        // still paired with a time.
        self->m_dueDate.reset();
        self->m_hasTime = false;
        self->refreshLook();
        emit self->dueDateEdited(std::nullopt);
        emit self->hasTimeEdited(false);
        if (self->m_popover)
            self->m_popover->dismiss();
    };
    // Leaves the popover open, since the switch is only one step of the edit.
    actions.setHasTime = [self](bool on) {
        if (!self)
            return;
        self->m_hasTime = on;
        self->refreshLook();
        emit self->hasTimeEdited(on);
    };
    actions.close = [self] {
        if (self && self->m_popover)
            self->m_popover->dismiss();
    };
    auto* content = new ReminderDatePickerPopover(m_dueDate, m_hasTime, m_clock, std::move(actions));
    auto* host = new PopoverHost(content);
    m_popover = host;
    // Cleared as closing begins, so from then on isShowingPopover() is false and a click opens a
    // new popover. The comparison keeps a late signal from an old host from clearing the pointer
    // to its successor.
    connect(host, &PopoverHost::aboutToClose, this, [this, host] {
        if (m_popover == host)
            m_popover = nullptr;
    });
    // Shown last, once m_popover is set and the close signal is connected.
    host->showRelativeTo(this, rect(), PopoverHost::Edge::Above);
}

void ReminderDatePickerButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool set = m_dueDate.has_value();
    // Half a pixel in on each side, so the 1 pixel outline falls wholly inside the widget; the
    // radius shrinks with it, from 6 to 5.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (set) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(shape, Palette::withOpacity(Palette::amber(), 0.18));
    }
    p.setPen(QPen(set ? Palette::withOpacity(Palette::amberDeep(), 0.45) : Tone::primary(0.18).resolve(palette()), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 5.5, 5.5);
}

void ReminderDatePickerButton::mousePressEvent(QMouseEvent* event)
{
    // Pressing another button clears the flag, so its release cannot open the popover.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ReminderDatePickerButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Reset before the popover is toggled and also when the release falls outside, so a press
    // counts for one release only.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    event->accept();
    if (wasPressed && rect().contains(event->position().toPoint()))
        togglePopover();
}

} // namespace velled
