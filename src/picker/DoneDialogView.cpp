/*
 * Lays out the mark-done dialog and keeps its widgets in step with a DoneDialogModel. User input
 * goes from the widgets to the model; the model answers with changed(), which schedules a refresh,
 * and refreshNow writes back only what differs. The subtask section is built once, while the
 * follow-up rows are rebuilt when their ids, texts or need for due-date buttons change. Showing
 * and hiding the widget starts and cuts off the model's destination load.
 */
#include "picker/DoneDialogView.h"

#include "picker/DestinationMenuButton.h"
#include "picker/PickerWidgets.h"
#include "picker/ReminderDatePicker.h"
#include "pill/BulletTextEditor.h"
#include "pill/SubtaskRows.h"
#include "ui/AppearanceWatch.h"
#include "ui/ButtonStyles.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace velled {

using Weight = Fonts::Weight;
using Symbol = SymbolIcon::Symbol;

namespace {

// Gives a section its own layout with no margin except below. The dialog's main layout has zero
// spacing, so this bottom margin is the gap to the next section: 14 under the title, subtasks and
// notes, 16 under the follow-ups.
QVBoxLayout* block(QWidget* w, int spacing, int below)
{
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, below);
    layout->setSpacing(spacing);
    return layout;
}

Tone doneTone(double opacity)
{
    return Tone::of(doneSubtaskInk(Appearance::Light), doneSubtaskInk(Appearance::Dark), opacity);
}

} // namespace

// The model must not be null here, since its input and note are read while the widgets are built;
// the event handlers and refreshNow do test it.
DoneDialogView::DoneDialogView(DoneDialogModel* model, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_clock(clock)
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(0);

    auto* title = new QWidget(this);
    QVBoxLayout* titleLayout = block(title, 4, 14);
    titleLayout->addWidget(new TextLine(tr("Mark folvin done?"), Fonts::system(15, Weight::Semibold), Tone::primary(0.92), title));
    auto* name = new TextLine(model->input().folvinName, Fonts::system(12), Tone::primary(0.55), title);
    name->setObjectName(QStringLiteral("folvinName"));
    titleLayout->addWidget(name);
    layout->addWidget(title);

    // The model offers no way to change its input, so this section is built once and refreshNow
    // has nothing to update in it. Without subtasks it is left out entirely.
    if (!model->input().subtasks.isEmpty())
        layout->addWidget(subtasksBlock());

    // Notes.
    auto* notes = new QWidget(this);
    QVBoxLayout* notesLayout = block(notes, 6, 14);
    notesLayout->addWidget(sectionHeader(tr("Notes (optional)"), notes));
    auto* noteBox = new Surface(notes);
    noteBox->setFill(Tone::primary(0.04));
    noteBox->setOutline(Tone::primary(0.1));
    noteBox->setRadius(8);
    auto* noteBoxLayout = new QVBoxLayout(noteBox);
    noteBoxLayout->setContentsMargins(10, 6, 10, 6);
    m_note = new BulletTextEditor(model->noteText(), Fonts::system(12.5), noteBox);
    m_note->setObjectName(QStringLiteral("noteEditor"));
    // The note box is meant to be 60 to 110 high. Its layout takes 6 above and 6 below, which
    // leaves 48 to 98 for the editor itself.
    m_note->setMinimumHeight(60 - 12);
    m_note->setMaximumHeight(110 - 12);
    m_note->setFrameShape(QFrame::NoFrame);
    // What is typed stands on the note box's fill over the popover's body, not on the window.
    AppearanceWatch::keepColors(m_note, [note = m_note](const QPalette& under) -> AppearanceWatch::Colors {
        return {{QPalette::Text, Tone::primary(1.0).resolveTextOn(under, groundOf(note, under))}};
    });
    noteBoxLayout->addWidget(m_note);
    notesLayout->addWidget(noteBox);
    layout->addWidget(notes);
    connect(m_note, &BulletTextEditor::textEdited, model, &DoneDialogModel::setNoteText);

    // Follow-ups.
    auto* followUps = new QWidget(this);
    QVBoxLayout* followLayout = block(followUps, 6, 16);
    auto* header = new QHBoxLayout();
    header->addWidget(sectionHeader(tr("Follow-ups (optional)"), followUps));
    header->addStretch(1);
    m_menu = new DestinationMenuButton(followUps);
    m_menu->setObjectName(QStringLiteral("destinationMenu"));
    m_menu->setToolTip(tr("Where new follow-ups get saved"));
    // Stays hidden until the model has destinations to offer; refreshNow then fills and shows it.
    m_menu->hide();
    header->addWidget(m_menu);
    followLayout->addLayout(header);
    // Goes through selectDestination, which also marks the choice as the user's, so a preselection
    // arriving later does not replace it.
    connect(m_menu, &DestinationMenuButton::chosen, model, &DoneDialogModel::selectDestination);
    m_draftList = new QWidget(followUps);
    m_draftLayout = new QVBoxLayout(m_draftList);
    m_draftLayout->setContentsMargins(0, 0, 0, 0);
    m_draftLayout->setSpacing(2);
    m_draftList->hide();
    followLayout->addWidget(m_draftList);
    auto* addRow = new Surface(followUps);
    addRow->setFill(Tone::primary(0.03));
    addRow->setRadius(7);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(9, 6, 9, 6);
    addLayout->setSpacing(9);
    addLayout->addWidget(new SymbolIcon(Symbol::dashedCirclePlus, QSizeF(14, 14), Tone::primary(0.3), addRow));
    m_addField = new PlainField(tr("add follow-up…"), Fonts::system(12.5), addRow);
    m_addField->setObjectName(QStringLiteral("addFollowUpField"));
    addLayout->addWidget(m_addField, 1);
    followLayout->addWidget(addRow);
    layout->addWidget(followUps);
    // The filter lets eventFilter see the field's key presses before the field handles them.
    m_addField->installEventFilter(this);
    // textEdited reports only the user's typing, not setText, so the text refreshNow writes into
    // the field does not come back to the model as an edit.
    connect(m_addField, &QLineEdit::textEdited, model, &DoneDialogModel::setNewFollowUpText);

    // Buttons.
    auto* buttons = new QHBoxLayout();
    auto* cancel = new StyledButton(tr("Cancel"), VelledFooterLinkStyle{}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    m_done = new StyledButton(QString(), VelledPrimaryButtonStyle{}, this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, model, &DoneDialogModel::cancel);
    connect(m_done, &QAbstractButton::clicked, model, &DoneDialogModel::confirm);

    connect(model, &DoneDialogModel::changed, this, &DoneDialogView::scheduleRefresh);
    connect(model, &DoneDialogModel::focusAddFieldRequested, this, [this] { m_addField->setFocus(Qt::OtherFocusReason); });
    // Has to come last: it uses the done button, menu, add field, note editor and draft list
    // created above. It also gives the done button its first text.
    refreshNow();
}

DoneDialogView::~DoneDialogView() = default;

// Runs from the constructor before the note editor, menu and add field exist, so it may rely on
// the model but not on those members.
QWidget* DoneDialogView::subtasksBlock()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("subtasksBlock"));
    QVBoxLayout* layout = block(w, 6, 14);
    auto* header = new QHBoxLayout();
    header->addWidget(sectionHeader(tr("Subtasks"), w));
    header->addStretch(1);
    auto* count = new TextLine(m_model->countText(), Fonts::system(10), Tone::primary(0.5), w);
    count->setObjectName(QStringLiteral("subtaskCount"));
    header->addWidget(count);
    layout->addLayout(header);

    auto* summary = new TextLine(m_model->summaryText(), Fonts::system(11), Tone::primary(0.55), w);
    summary->setObjectName(QStringLiteral("subtaskSummary"));
    summary->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(summary);

    auto* list = new Surface(w);
    list->setFill(Tone::primary(0.04));
    list->setRadius(8);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(10, 10, 10, 10);
    listLayout->setSpacing(3);
    for (const VelledItem& subtask : m_model->input().subtasks) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(subtask.done ? new SymbolIcon(Symbol::checkCircle, QSizeF(12, 12), Tone::of(Palette::successGreen()), list)
                                    : new SymbolIcon(Symbol::hollowCircle, QSizeF(12, 12), Tone::primary(0.3), list));
        auto* text = new TextLine(subtask.title, Fonts::system(12),
                                  subtask.done ? doneTone(0.65) : Tone::primary(0.85), list);
        text->setObjectName(QStringLiteral("subtaskTitle"));
        if (subtask.done)
            text->setStrikeOut(doneTone(0.45));
        row->addWidget(text, 1);
        listLayout->addLayout(row);
    }
    layout->addWidget(list);

    // Decided once, as the subtasks do not change while the dialog is open. Copying leaves the
    // link in place with the same count, because it counts open subtasks and not the ones still to
    // be copied.
    if (m_model->showsCopyLink()) {
        auto* link = new TapRow(w);
        link->setObjectName(QStringLiteral("copyOpenSubtasks"));
        link->setToolTip(tr("Copies the open subtask titles into the follow-ups section so they don't get lost"));
        link->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* linkLayout = new QHBoxLayout(link);
        linkLayout->setContentsMargins(4, 0, 4, 0);
        linkLayout->setSpacing(6);
        linkLayout->addWidget(new SymbolIcon(Symbol::arrowTurnDownRight, QSizeF(10, 10), Tone::primary(0.5), link));
        linkLayout->addWidget(new TextLine(m_model->copyLinkText(), Fonts::system(11), Tone::primary(0.5), link));
        layout->addWidget(link);
        connect(link, &TapRow::tapped, m_model, &DoneDialogModel::copyOpenSubtasks);
    }
    return w;
}

void DoneDialogView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Repeated show events are harmless to a finished load: the model loads again only if an
    // earlier load was cut short.
    if (m_model)
        m_model->shown();
}

void DoneDialogView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_model)
        m_model->hidden();
}

bool DoneDialogView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes the event, so the field itself does not get a key press that added a
    // follow-up.
    if (m_model && handleAddFieldReturn(watched, event, m_addField, [this] { m_model->addFollowUp(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void DoneDialogView::keyPressEvent(QKeyEvent* event)
{
    // Keys arrive here when this widget has the focus or a focused child left them unhandled. A
    // handled chord returns without the base call, which would ignore the event and pass it on to
    // the parent.
    if (m_model && handleConfirmChord(event, [this] { m_model->confirm(); }))
        return;
    QWidget::keyPressEvent(event);
}

void DoneDialogView::scheduleRefresh() { m_refresh.schedule(); }

// Brings each widget in line with the model, comparing first so that unchanged parts are left
// alone. It can be called at any time after construction, and does nothing once the model is gone.
void DoneDialogView::refreshNow()
{
    if (!m_model)
        return;
    const QString label = QStringLiteral("✓ ") + m_model->doneButtonText();
    if (m_done->text() != label) {
        m_done->setText(label);
        m_done->updateGeometry();
    }
    // Visibility and contents follow the same condition, so the menu is not filled while it has no
    // destinations to list.
    m_menu->setVisible(m_model->showsDestinationMenu());
    if (m_model->showsDestinationMenu())
        m_menu->setChoices(m_model->availableDestinations(), m_model->selectedDestination());
    // While the user types, both texts already agree and the field is left alone; setText would
    // move the cursor to the end. They differ when the model's text was changed by something other
    // than this field.
    if (m_addField->text() != m_model->newFollowUpText())
        m_addField->setText(m_model->newFollowUpText());
    if (m_note->text() != m_model->noteText())
        m_note->setText(m_model->noteText());
    // Dates change in place: rebuilding would close a due-date popover that is open.
    QList<std::pair<QUuid, QString>> shape;
    for (const DoneDialogModel::Draft& draft : m_model->followUpDrafts())
        shape.append({draft.id, draft.text});
    // Editing a due date leaves ids and texts equal, so the rows stay. Switching from a Reminders
    // list to a Notion database changes whether due dates are shown, so the rows are rebuilt
    // without the date buttons.
    if (shape != m_drawnShape || m_drawnDueButtons != m_model->showsDueDateButtons())
        rebuildDrafts();
    for (const DoneDialogModel::Draft& draft : m_model->followUpDrafts()) {
        // Without due-date buttons the map is empty and value() gives null, so the loop does
        // nothing.
        if (ReminderDatePickerButton* due = m_dueButtons.value(draft.id))
            due->setValue(draft.dueDate, draft.hasTime);
    }
    // Rows, menu and button text may have changed the needed height, so the dialog is fitted to
    // its contents again.
    updateGeometry();
    adjustSize();
}

void DoneDialogView::rebuildDrafts()
{
    clearLayout(m_draftLayout);
    // The map points at buttons in the rows being cleared away, so it is emptied along with them
    // and refilled below.
    m_dueButtons.clear();
    m_drawnShape.clear();
    const QList<DoneDialogModel::Draft> drafts = m_model->followUpDrafts();
    for (const DoneDialogModel::Draft& draft : drafts)
        m_drawnShape.append({draft.id, draft.text});
    // Remembered together with the shape as what is now on screen; the next refresh compares
    // against both to decide whether to rebuild.
    m_drawnDueButtons = m_model->showsDueDateButtons();
    // The handlers below hold this guarded pointer, which turns null when the model is destroyed,
    // so a late click finds no model and does nothing.
    QPointer<DoneDialogModel> model = m_model;
    for (const DoneDialogModel::Draft& draft : drafts) {
        auto* row = new QWidget(m_draftList);
        row->setObjectName(QStringLiteral("followUpRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(9, 6, 9, 6);
        layout->setSpacing(9);
        layout->addWidget(new SymbolIcon(Symbol::hollowCircle, QSizeF(14, 14), Tone::primary(0.3), row));
        layout->addWidget(new TextLine(draft.text, Fonts::system(12.5), Tone::primary(0.85), row), 1);
        // Handlers name their draft by id, copied out of the loop variable. A row number would
        // point at the wrong draft once an earlier one was removed.
        const QUuid id = draft.id;
        if (m_drawnDueButtons) {
            auto* due = new ReminderDatePickerButton(m_clock, row);
            due->setObjectName(QStringLiteral("followUpDueDate"));
            // Filled before the signals are connected, so this first value cannot reach the model
            // as an edit.
            due->setValue(draft.dueDate, draft.hasTime);
            layout->addWidget(due);
            m_dueButtons.insert(draft.id, due);
            connect(due, &ReminderDatePickerButton::dueDateEdited, this, [model, id](const std::optional<QDateTime>& d) {
                if (model)
                    model->setDraftDueDate(id, d);
            });
            connect(due, &ReminderDatePickerButton::hasTimeEdited, this, [model, id](bool on) {
                if (model)
                    model->setDraftHasTime(id, on);
            });
        }
        auto* remove = new SymbolButton(Symbol::xmarkCircleFill, QSizeF(12, 12), Tone::primary(0.4), QSizeF(16, 16), row);
        remove->setObjectName(QStringLiteral("removeFollowUpButton"));
        remove->setToolTip(tr("Remove"));
        layout->addWidget(remove);
        connect(remove, &SymbolButton::clicked, this, [model, id] {
            if (model)
                model->removeFollowUp(id);
        });
        m_draftLayout->addWidget(row);
    }
    // A hidden widget takes no room in a layout, so without drafts the header and the add row
    // stand a single spacing apart.
    m_draftList->setVisible(!drafts.isEmpty());
}

} // namespace velled
