/*
 * Draws the start-task popover and passes its input to the model. The constructor builds the fixed
 * widgets once and connects their signals to model methods; the model's changed() then leads
 * through scheduleRefresh() to refreshNow(), which copies the state back into the widgets. Only
 * the draft rows are rebuilt, and only when the list differs from the one last drawn. Showing and
 * hiding the widget calls shown() and hidden() on the model, which starts its loads or drops them.
 * The model is held in a QPointer and checked before use after construction, since the view does
 * not own it.
 */
#include "picker/AttachedPopoverView.h"

#include "picker/DestinationMenuButton.h"
#include "picker/PickerWidgets.h"
#include "picker/ReminderDatePicker.h"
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

// The dark "Start folvin" control: a label on a rounded ink fill, taking the whole shape.
class StartControl final : public TapRow {
public:
    explicit StartControl(QWidget* parent) : TapRow(parent)
    {
        setObjectName(QStringLiteral("startControl"));
        setFill(Tone::of(Palette::buttonInk(), 0.92));
        setRadius(8);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 6, 12, 6);
        layout->setSpacing(6);
        // This label is just a hint; the chord itself is handled in
        // AttachedPopoverView::keyPressEvent(), while a tap on the shape arrives through
        // TapRow::tapped.
        layout->addWidget(new TextLine(QStringLiteral("Ctrl ↵"), Fonts::system(10, Weight::Regular, Fonts::Design::Monospaced),
                                       Tone::of(Qt::white, 0.85), this));
        // The text is translated in the view's context because this class has no Q_OBJECT and so
        // no translation context of its own.
        layout->addWidget(new TextLine(AttachedPopoverView::tr("Start folvin"), Fonts::system(12.5, Weight::Medium),
                                       Tone::of(Qt::white, 0.95), this));
    }
};

AttachedPopoverView::AttachedPopoverView(AttachedPopoverModel* model, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);

    // Header: the task and where it comes from or goes to.
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->setContentsMargins(0, 0, 0, 12);
    header->addWidget(new SymbolIcon(Symbol::dot, QSizeF(7, 7), Tone::primary(0.3), this), 0, Qt::AlignVCenter);
    auto* name = new TextLine(model->input().taskName, Fonts::system(13, Weight::Medium), Tone::primary(0.92), this);
    name->setObjectName(QStringLiteral("taskName"));
    name->setMaxLines(2);
    header->addWidget(name, 1);
    header->addSpacing(8);
    // The input is fixed for the model's lifetime, so the badge is created once or not at all.
    // Without a source id m_trailingBadge stays null, which refreshNow() checks for.
    if (model->input().sourceBadge) {
        m_trailingBadge = badgeChip(model->badgeText(), Fonts::system(9.5, Weight::Semibold, Fonts::Design::Monospaced),
                                    Tone::primary(0.55), Tone::primary(0.06), 3, QMargins(5, 1, 5, 1), Qt::ElideRight, this);
        m_trailingBadge->setObjectName(QStringLiteral("sourceBadge"));
        header->addWidget(m_trailingBadge, 0, Qt::AlignVCenter);
    }
    m_menu = new DestinationMenuButton(this);
    m_menu->setObjectName(QStringLiteral("destinationMenu"));
    m_menu->setToolTip(tr("Where this task gets saved"));
    // Hidden until refreshNow() finds that the model wants the menu, which takes a free-text task
    // with loaded destinations.
    m_menu->hide();
    header->addWidget(m_menu, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    connect(m_menu, &DestinationMenuButton::chosen, model, &AttachedPopoverModel::selectDestination);

    // Subgoals.
    m_subgoals = new QWidget(this);
    auto* subgoals = new QVBoxLayout(m_subgoals);
    subgoals->setContentsMargins(0, 0, 0, 14);
    subgoals->setSpacing(6);
    subgoals->addWidget(sectionHeader(tr("Subgoals (optional)"), m_subgoals));
    m_draftList = new QWidget(m_subgoals);
    m_draftLayout = new QVBoxLayout(m_draftList);
    m_draftLayout->setContentsMargins(0, 0, 0, 0);
    m_draftLayout->setSpacing(2);
    subgoals->addWidget(m_draftList);
    auto* addRow = new Surface(m_subgoals);
    addRow->setFill(Tone::primary(0.03));
    addRow->setRadius(7);
    auto* addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(9, 6, 9, 6);
    addLayout->setSpacing(9);
    addLayout->addWidget(new SymbolIcon(Symbol::dashedCirclePlus, QSizeF(14, 14), Tone::primary(0.3), addRow));
    m_addField = new PlainField(tr("add subgoal…"), Fonts::system(12.5), addRow);
    m_addField->setObjectName(QStringLiteral("addSubgoalField"));
    addLayout->addWidget(m_addField, 1);
    subgoals->addWidget(addRow);
    layout->addWidget(m_subgoals);
    // The view sees the field's key events first, so eventFilter() can turn Return into a new
    // subgoal.
    m_addField->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText(), so the text that refreshNow()
    // writes into the field is not sent back to the model.
    connect(m_addField, &QLineEdit::textEdited, model, &AttachedPopoverModel::setNewSubtaskText);

    // Due date, for a typed task going to a reminders list.
    m_dueSection = new QWidget(this);
    m_dueSection->setObjectName(QStringLiteral("dueDateSection"));
    auto* due = new QVBoxLayout(m_dueSection);
    due->setContentsMargins(0, 0, 0, 14);
    due->setSpacing(6);
    due->addWidget(sectionHeader(tr("Due date (optional)"), m_dueSection));
    auto* dueRow = new QHBoxLayout();
    dueRow->setSpacing(8);
    m_dueButton = new ReminderDatePickerButton(clock, m_dueSection);
    dueRow->addWidget(m_dueButton);
    dueRow->addStretch(1);
    due->addLayout(dueRow);
    layout->addWidget(m_dueSection);
    // The button reports the date and the time flag separately, and the model stores them as two
    // values; refreshNow() hands both back together through setValue().
    connect(m_dueButton, &ReminderDatePickerButton::dueDateEdited, model, &AttachedPopoverModel::setDueDate);
    connect(m_dueButton, &ReminderDatePickerButton::hasTimeEdited, model, &AttachedPopoverModel::setHasTime);

    // Buttons.
    auto* buttons = new QHBoxLayout();
    auto* cancel = new StyledButton(tr("Cancel"), VelledFooterLinkStyle{}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    auto* start = new StartControl(this);
    buttons->addWidget(start);
    layout->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, model, &AttachedPopoverModel::cancel);
    connect(start, &TapRow::tapped, model, &AttachedPopoverModel::start);

    connect(model, &AttachedPopoverModel::changed, this, &AttachedPopoverView::scheduleRefresh);
    // Connected with the view as context, so the lambda is disconnected when the view is destroyed
    // and can't reach a deleted field.
    connect(model, &AttachedPopoverModel::focusAddFieldRequested, this, [this] {
        m_addField->setFocus(Qt::OtherFocusReason);
    });
    // Called directly rather than through m_refresh, so the widgets already match the model when
    // the constructor returns.
    refreshNow();
}

AttachedPopoverView::~AttachedPopoverView() = default;

void AttachedPopoverView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The model's shown() asks for focus in the add field and starts the loads that are not done
    // yet, so showing the popover again retries what hiding it cut short.
    if (m_model)
        m_model->shown();
}

void AttachedPopoverView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_model)
        m_model->hidden();
}

bool AttachedPopoverView::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the handled key from the field itself; other events go on to it as
    // usual.
    if (m_model && handleAddFieldReturn(watched, event, m_addField, [this] { m_model->addSubgoal(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void AttachedPopoverView::keyPressEvent(QKeyEvent* event)
{
    // Children pass Ctrl+Return on (the fields and buttons ignore it), so it starts from
    // anywhere in the popover.
    if (m_model && handleConfirmChord(event, [this] { m_model->start(); }))
        return;
    // QWidget ignores keys it has no use for, which lets them travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

void AttachedPopoverView::scheduleRefresh() { m_refresh.schedule(); }

void AttachedPopoverView::refreshNow()
{
    if (!m_model)
        return;
    using Control = AttachedPopoverModel::TrailingControl;
    // At most one trailing control shows at a time: the badge and the menu are both set from this
    // one value, and none hides them both.
    const Control control = m_model->trailingControl();
    if (m_trailingBadge)
        m_trailingBadge->setVisible(control == Control::sourceBadge);
    m_menu->setVisible(control == Control::destinationMenu);
    if (control == Control::destinationMenu)
        m_menu->setChoices(m_model->availableDestinations(), m_model->selectedDestination());

    // Written only on a difference, because setText() moves the cursor to the end. While the user
    // types, the model already holds the same text and the cursor stays where it is.
    if (m_addField->text() != m_model->newSubtaskText())
        m_addField->setText(m_model->newSubtaskText());
    // Hovering also emits changed(), so without this comparison moving the mouse over the rows
    // would recreate them and their remove buttons each time.
    if (m_drawnDrafts != m_model->drafts())
        rebuildDrafts();
    // With no row hovered the optional is empty and equals no key, so every remove button is
    // hidden. Otherwise just the button of the hovered draft shows.
    const std::optional<QUuid> hovered = m_model->hoveredId();
    for (auto it = m_removeButtons.cbegin(); it != m_removeButtons.cend(); ++it)
        it.value()->setVisible(hovered == it.key());

    // Replaces the 14 set in the constructor: the model gives 10 while the due date section
    // follows and 14 while it is hidden.
    m_subgoals->layout()->setContentsMargins(0, 0, 0, m_model->subgoalsBottomPadding());
    m_dueSection->setVisible(m_model->showsDueDate());
    m_dueButton->setValue(m_model->dueDate(), m_model->hasTime());
    // Rows and sections may have come or gone by now, so the popover is resized last. The width is
    // fixed at kWidth, which leaves the height to change.
    updateGeometry();
    adjustSize();
}

void AttachedPopoverView::rebuildDrafts()
{
    // The hash holds plain pointers to buttons inside the rows, so it is emptied before the rows
    // are cleared from the layout; draftRow() fills it again.
    m_removeButtons.clear();
    clearLayout(m_draftLayout);
    // Remembers what is drawn, so that refreshNow() can tell whether the next change concerns the
    // drafts at all.
    m_drawnDrafts = m_model->drafts();
    for (const AttachedPopoverModel::Draft& draft : m_drawnDrafts)
        m_draftLayout->addWidget(draftRow(draft));
    // An empty list is hidden so that it takes no spacing between the section header and the add
    // field.
    m_draftList->setVisible(!m_drawnDrafts.isEmpty());
}

QWidget* AttachedPopoverView::draftRow(const AttachedPopoverModel::Draft& draft)
{
    auto* row = new TapRow(m_draftList);
    row->setObjectName(QStringLiteral("subgoalRow"));
    row->setCursor(Qt::ArrowCursor);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(9, 5, 9, 5);
    layout->setSpacing(9);
    layout->addWidget(new SymbolIcon(Symbol::hollowCircle, QSizeF(14, 14), Tone::primary(0.3), row));
    auto* text = new TextLine(draft.text, Fonts::system(12.5), Tone::primary(0.85), row);
    layout->addWidget(text, 1);
    auto* remove = new SymbolButton(Symbol::xmarkCircleFill, QSizeF(12, 12), Tone::primary(0.4), QSizeF(16, 16), row);
    remove->setObjectName(QStringLiteral("removeSubgoalButton"));
    remove->setToolTip(tr("Skip — Notion is not affected"));
    // The hidden button keeps its place in the layout, so the text beside it does not shift or
    // wrap differently when hovering shows the button.
    QSizePolicy keep = remove->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    remove->setSizePolicy(keep);
    remove->hide();
    layout->addWidget(remove);
    // Keyed by draft id rather than position, which is how refreshNow() matches a button to the
    // hovered id.
    m_removeButtons.insert(draft.id, remove);

    // The lambdas hold their own guarded pointer and a copy of the id, because the draft reference
    // need not outlive this call and the model may be destroyed before the view.
    QPointer<AttachedPopoverModel> model = m_model;
    const QUuid id = draft.id;
    connect(row, &TapRow::hoverEntered, this, [model, id] {
        if (model)
            model->hoverEnter(id);
    });
    connect(row, &TapRow::hoverLeft, this, [model, id] {
        if (model)
            model->hoverLeave(id);
    });
    connect(remove, &SymbolButton::clicked, this, [model, id] {
        if (model)
            model->removeDraft(id);
    });
    return row;
}

} // namespace velled
