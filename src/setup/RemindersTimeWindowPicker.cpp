/*
 * Offers the reminder time windows as a column of choice rows with a switch for undated reminders
 * beneath, drawn from the shared configuration. The view keeps no choice of its own: a click or a
 * toggle writes to the configuration together with the run given at construction, the
 * configuration's change signals call rebuild(), and build() then reads the new values. The
 * configuration is held by reference and has to outlive the picker.
 */
#include "setup/RemindersTimeWindowPicker.h"

#include "setup/ChoiceRow.h"
#include "setup/TextBlock.h"
#include "sources/reminders/VdirRemindersConfig.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SwitchButton.h"

#include <QHBoxLayout>

namespace velled {

namespace {

using TimeMode = VdirRemindersConfig::TimeMode;

struct TimeText {
    TimeMode mode;
    const char* title;
    const char* description;
};

// The order here is the order on screen, and build() makes one row per entry, so a new mode needs
// an entry to become selectable.
constexpr TimeText kTimes[] = {
    {TimeMode::all, "All incomplete", "Velled sees every open reminder from the picked lists."},
    {TimeMode::dueToday, "Due today", "Only reminders whose due date is today."},
    {TimeMode::dueTodayOrOverdue, "Due today and overdue",
     "Today plus anything past its date."},
};

} // namespace

RemindersTimeWindowPicker::RemindersTimeWindowPicker(VdirRemindersConfig& config, bool compact, QWidget* parent, SourceRun run)
    : RebuildingView(parent), m_config(config), m_compact(compact), m_run(std::move(run))
{
    setObjectName(QStringLiteral("remindersTimeWindowPicker"));
    // Connected with this picker as the receiver, so the link ends with the picker even though the
    // configuration lives on.
    connect(&m_config, &VdirRemindersConfig::timeModeChanged, this, &RemindersTimeWindowPicker::rebuild);
    connect(&m_config, &VdirRemindersConfig::includeUndatedChanged, this, &RemindersTimeWindowPicker::rebuild);
    // The first content has to be built here: build() is pure virtual in the base class and can't
    // be reached from its constructor.
    rebuild();
}

QWidget* RemindersTimeWindowPicker::build()
{
    auto* box = new QWidget(this);
    // The undated row stands closer to the last mode row than the mode rows to each
    // other: a spacer in the rows' own column would add to their gap, not replace it.
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // The gap above the undated row is 4 when compact and 8 otherwise, against 8 and 10 between
    // the mode rows.
    column->setSpacing(m_compact ? 4 : 8);
    auto* modes = new QVBoxLayout;
    modes->setSpacing(m_compact ? 8 : 10);
    column->addLayout(modes);
    for (const TimeText& t : kTimes) {
        auto* row = new ChoiceRow(QString::fromUtf8(t.title), QString::fromUtf8(t.description),
                                  m_config.timeMode() == t.mode, m_compact, box);
        row->setFills(Tone::amberSoftCream(), Tone::paper());
        // The cream stays a cream on a dark desktop: the chosen row keeps its dark ink on it.
        if (m_config.timeMode() == t.mode)
            row->setPalette(Palette::lightSurface());
        const TimeMode mode = t.mode;
        // The window chosen already, tapped again, saves nothing.
        connect(row, &QAbstractButton::clicked, this, [this, mode] { m_config.pickTimeMode(m_run, mode); });
        modes->addWidget(row);
    }

    // With all open reminders shown, the undated setting changes nothing. The switch is then
    // disabled and the note says why, but it still shows the stored value, which applies again
    // once another window is picked.
    const bool inert = m_config.timeMode() == TimeMode::all;
    auto* undated = new QWidget(box);
    undated->setObjectName(QStringLiteral("undatedRow"));
    auto* row = new QHBoxLayout(undated);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* toggle = new SwitchButton(undated);
    toggle->setControlSize(SwitchButton::ControlSize::mini);
    toggle->setObjectName(QStringLiteral("includeUndated"));
    // Set before the handler is connected, so filling in the stored value doesn't count as a
    // user's change.
    toggle->setChecked(m_config.includeUndated());
    toggle->setEnabled(!inert);
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
        // A toggle that only matches the stored value writes nothing.
        if (m_config.includeUndated() == on)
            return;
        // The change signal may rebuild the view while this switch is still emitting; the base
        // class deletes the old content later, so the switch outlasts the call.
        m_config.setIncludeUndated(m_run, on);
    });
    row->addWidget(toggle, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TextBlock(QStringLiteral("Also include reminders without a due date"), Fonts::system(13),
                                   inert ? Tone::tertiaryText() : Tone::ink(), undated));
    auto* note = new TextBlock(inert ? QStringLiteral("No effect while Time window is set to All incomplete.")
                                     : QStringLiteral("Undated reminders stay visible alongside today's tasks."),
                               Fonts::system(11.5), Tone::tertiaryText(), undated);
    note->setObjectName(QStringLiteral("undatedNote"));
    note->setLineSpacing(1);
    texts->addWidget(note);
    row->addLayout(texts, 1);
    column->addWidget(undated);
    return box;
}

} // namespace velled
