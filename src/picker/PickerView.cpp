/*
 * Draws the picker and passes input back to its model. A change in the model schedules a refresh;
 * refreshNow() compares the model's lists with those last drawn, rebuilds only the half that
 * differs, and then restyleRows() applies hover and highlight, which change far more often. The
 * body scrolls and holds two parts: notices and pending tasks as real widgets, and below them the
 * candidates as one painted widget. The keyboard stays in the text field, where an event filter
 * takes the arrows and Return. The pending rows come first in the keyboard's numbering, so their
 * count is the offset of the first candidate.
 */
#include "picker/PickerView.h"

#include "picker/PickerCandidateList.h"
#include "picker/PickerWidgets.h"
#include "ui/AppearanceWatch.h"
#include "ui/ButtonStyles.h"
#include "ui/Fonts.h"
#include "ui/VelledInputField.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velled {

namespace {

const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);

using Weight = Fonts::Weight;
using Symbol = SymbolIcon::Symbol;

// The lists grow with their content up to a share of the screen, then scroll.
class ListScroll final : public QScrollArea {
public:
    explicit ListScroll(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The content takes the viewport's width, so its rows stretch with the panel; sideways
        // scrolling is off.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The thin bar lies over the rows instead of taking their width.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // With a fixed vertical policy the layout gives exactly the height from sizeHint(), so a
        // change in content shows only after updateGeometry().
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        // The built-in bar is hidden by policy but still keeps the range and position, which is
        // what the overlay bar is given.
        m_bar = new OverlayScrollBar(verticalScrollBar(), this);
    }

    void setListWidget(QWidget* inner)
    {
        setWidget(inner);
        // setWidget fills the inner widget's background; the list sits on the panel itself.
        inner->setAutoFillBackground(false);
    }

    QSize sizeHint() const override
    {
        const QWidget* inner = widget();
        if (!inner)
            return {0, 0};
        // Before the first layout the viewport may have no width, so the content's own preferred
        // width stands in for measuring height.
        const int width = viewport()->width() > 0 ? viewport()->width() : inner->sizeHint().width();
        const int natural = inner->hasHeightForWidth() ? inner->heightForWidth(width) : inner->sizeHint().height();
        // On a screen with 1000 pixels available the cap is 600: content 300 high gets 300,
        // content 900 high gets 600 and scrolls.
        return {inner->sizeHint().width(), std::min(natural, cap())};
    }
    // The minimum height equals the preferred one, so a tight layout cannot squeeze the list below
    // it.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // The base class goes first, so that the bar is placed by the viewport's new geometry.
        QScrollArea::resizeEvent(event);
        m_bar->place(viewport()->geometry());
    }

private:
    OverlayScrollBar* m_bar;

    int cap() const
    {
        // Falls back to the primary screen, and without any screen to a fixed height.
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        return screen ? int(screen->availableGeometry().height() * 0.6) : 600;
    }
};

QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layoutOut = nullptr)
{
    auto* w = new QWidget(parent);
    // Clicks and hover pass through the column and its children to the row beneath, which is what
    // reacts to them. A column that holds clickable rows must switch this off again, as rebuild()
    // does.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    if (layoutOut)
        *layoutOut = layout;
    return w;
}

// Two lines of a row: the title and, when present and not empty, a smaller second line.
QWidget* titleColumn(QWidget* parent, const QString& title, const std::optional<QString>& second)
{
    QVBoxLayout* layout = nullptr;
    QWidget* w = column(parent, 1, &layout);
    auto* titleLine = new TextLine(title, Fonts::system(13), Tone::primary(0.85), w);
    titleLine->setObjectName(QStringLiteral("rowTitle"));
    layout->addWidget(titleLine);
    if (second && !second->isEmpty()) {
        auto* secondLine = new TextLine(*second, Fonts::system(10.5), Tone::primary(0.5), w);
        secondLine->setObjectName(QStringLiteral("rowDetail"));
        layout->addWidget(secondLine);
    }
    // Takes the spare width of the row, which pushes what follows it, such as the remove button,
    // to the right edge.
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return w;
}

// Wraps a widget to give it margins of its own. The wrapper becomes its parent and so its owner,
// whatever parent it had before, and the caller places the wrapper in the layout instead of the
// widget.
QWidget* inset(QWidget* inner, QMargins margins, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    inner->setParent(w);
    layout->addWidget(inner);
    return w;
}

QString driftMessage(const SchemaDriftStore::Entry& entry)
{
    // Only the invalid-property kind carries a name to show; any other kind gets the general
    // message.
    if (const auto* invalid = std::get_if<SchemaDriftStore::InvalidProperty>(&entry.kind)) {
        return PickerView::tr("The \"%1\" property is gone — re-map in Sources.").arg(invalid->propertyName);
    }
    return PickerView::tr("Removed from the source — Velled can't reach it anymore.");
}

Tone failureDotTone(const SourceError& error)
{
    // There is no default branch, so a compiler that checks switches can point out a kind added
    // later; until it is listed, the return below gives it the orange tone.
    switch (error.kind()) {
    case SourceError::Kind::serverError:
    case SourceError::Kind::rateLimited:
    case SourceError::Kind::unknown:
    case SourceError::Kind::networkUnavailable:
        return Tone::of(kOrange, 0.75);
    case SourceError::Kind::schemaUnreadable:
    case SourceError::Kind::authExpired:
    case SourceError::Kind::permissionDenied:
    case SourceError::Kind::notConfigured:
        return Tone::of(kRed, 0.65);
    }
    return Tone::of(kOrange, 0.75);
}

} // namespace

PickerView::PickerView(PickerModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedWidth(kWidth);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 12);
    outer->setSpacing(0);

    m_header = new TextLine(model->headerText(), Fonts::system(11.5, Weight::Medium), Tone::primary(0.55), this);
    m_header->setObjectName(QStringLiteral("pickerHeader"));
    outer->addWidget(inset(m_header, QMargins(4, 0, 4, 6), this));

    m_field = new VelledInputField(this);
    m_field->setObjectName(QStringLiteral("pickerField"));
    m_field->setPlaceholderText(tr("type or pick below"));
    // The colour is worked out from the palette passed in and the field's own ground instead of
    // being fixed once. The callback holds the field, not the view.
    AppearanceWatch::keepColors(m_field, [field = m_field](const QPalette& under) -> AppearanceWatch::Colors {
        return {{QPalette::PlaceholderText, Tone::primary(0.4).resolveTextOn(under, field->groundFor(under))}};
    });
    // Lets eventFilter() see the field's keys before the field does.
    m_field->installEventFilter(this);
    outer->addWidget(m_field);
    outer->addSpacing(4);

    // Kept under its own type because setListWidget() is not part of the base class; the content
    // goes in at the end, once its layout exists.
    auto* scroll = new ListScroll(this);
    m_scroll = scroll;
    m_content = new QWidget(m_scroll);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    // The notices have a widget and layout of their own, so rebuild() can empty them without
    // touching the candidate list.
    m_notices = new QWidget(m_content);
    m_noticesLayout = new QVBoxLayout(m_notices);
    m_noticesLayout->setContentsMargins(0, 0, 0, 0);
    m_noticesLayout->setSpacing(0);
    m_contentLayout->addWidget(m_notices);
    // The layout owns the spacer; the pointer is kept so refreshNow() can open the gap only when
    // there are candidates below it.
    m_candidateGap = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_contentLayout->addItem(m_candidateGap);
    m_candidates = new PickerCandidateList(model, m_content);
    m_contentLayout->addWidget(m_candidates);
    // Takes up any spare height, so the rows stay at the top instead of spreading.
    m_contentLayout->addStretch(1);
    scroll->setListWidget(m_content);
    outer->addWidget(m_scroll);

    outer->addSpacing(12);
    auto* footer = new QHBoxLayout();
    footer->setSpacing(12);
    auto* endDay = new StyledButton(tr("End the day"), VelledFooterLinkStyle{}, this);
    endDay->setObjectName(QStringLiteral("endDayButton"));
    endDay->setToolTip(tr("Wraps up today and retreats Velled to the dimmed circle in the tray."));
    m_createLater = new StyledButton(tr("Create task for later"), VelledFooterLinkStyle{}, this);
    m_createLater->setObjectName(QStringLiteral("createLaterButton"));
    m_createLater->setToolTip(tr("Adds the typed text as a pending task — does NOT start the folvin now"));
    m_vell = new StyledButton(tr("Vell"), VelledPrimaryButtonStyle{}, this);
    m_vell->setObjectName(QStringLiteral("vellButton"));
    footer->addWidget(endDay);
    footer->addStretch(1);
    footer->addWidget(m_createLater);
    footer->addWidget(m_vell);
    outer->addLayout(footer);

    connect(endDay, &QAbstractButton::clicked, model, &PickerModel::endDay);
    connect(m_createLater, &QAbstractButton::clicked, model, &PickerModel::createTaskForLater);
    connect(m_vell, &QAbstractButton::clicked, model, &PickerModel::commitDraft);
    // textEdited comes from typing but not from setText(), so text the model writes back below
    // does not return to it as an edit.
    connect(m_field, &QLineEdit::textEdited, model, &PickerModel::setDraftName);
    connect(model, &PickerModel::draftNameChanged, this, [this](const QString& text) {
        // Setting the text moves the cursor to the end, so it is skipped while the user types and
        // the field already holds the same text.
        if (m_field->text() != text)
            m_field->setText(text);
    });
    connect(model, &PickerModel::focusFieldRequested, this, [this] { m_field->setFocus(Qt::OtherFocusReason); });
    connect(model, &PickerModel::changed, this, &PickerView::scheduleRefresh);
    // Draws the first state directly, since no change signal may come before the view is shown.
    refreshNow();
}

PickerView::~PickerView() = default;

void PickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Allows a new pick, asks for focus and starts a load; the focus request comes back through
    // the connection made in the constructor.
    if (m_model)
        m_model->shown();
}

void PickerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_model)
        m_model->hidden();
}

bool PickerView::eventFilter(QObject* watched, QEvent* event)
{
    // The type test is what makes the cast to a key event below valid.
    if (watched == m_field && event->type() == QEvent::KeyPress && m_model) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            m_model->moveHighlight(1);
            // Returning true keeps the key from the field, so the arrows move the highlight and
            // not the text cursor.
            return true;
        case Qt::Key_Up:
            m_model->moveHighlight(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return with Shift, Ctrl or another modifier goes on to the field. The keypad flag is
            // masked out because the keypad's Enter carries it without any modifier being held.
            if (key->modifiers() & ~Qt::KeypadModifier)
                return false;
            // A held key repeats; only the press itself picks.
            if (!key->isAutoRepeat())
                m_model->submit();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PickerView::scheduleRefresh() { m_refresh.schedule(); }

// Works by comparison, so it may run at any time and as often as needed. Hover and highlight are
// not part of the compared values: moving the pointer leaves the row widgets alive, where a
// rebuild would replace the very row under the pointer.
void PickerView::refreshNow()
{
    if (!m_model)
        return;
    m_header->setText(m_model->headerText());
    const bool hasDraft = m_model->hasDraft();
    // The same test as in the model's actions, which ignore blank text, so neither button can be
    // clicked to no effect.
    m_createLater->setEnabled(hasDraft);
    m_vell->setEnabled(hasDraft);

    Drawn drawn;
    drawn.offline = m_model->showsOfflineBanner();
    drawn.pending = m_model->filteredPending();
    drawn.failures = m_model->shownFailures();
    drawn.drift = m_model->driftEntries();
    // Only the half for the chosen layout is filled; the other stays empty and so compares equal.
    DrawnCandidates candidates;
    if (m_model->options().flattenSections)
        candidates.flat = m_model->flatRows();
    else
        candidates.groups = m_model->groups();
    bool resized = false;
    // On the first run nothing has been drawn yet, so this part is built even when all its lists
    // are empty.
    if (!m_drawn || *m_drawn != drawn) {
        rebuild(drawn);
        m_drawn = std::move(drawn);
        resized = true;
    }
    if (!m_drawnCandidates || *m_drawnCandidates != candidates) {
        // The candidate list keeps indexes into the model's lists, so it must be laid out again
        // whenever they differ. The copy taken here serves only to notice that.
        m_candidates->relayout();
        const bool any = m_candidates->rowCount() > 0;
        m_candidates->setVisible(any);
        m_candidateGap->changeSize(0, any ? 8 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A spacer's new size takes effect only once its layout is invalidated.
        m_contentLayout->invalidate();
        m_drawnCandidates = std::move(candidates);
        resized = true;
    }
    if (resized) {
        // From the inside out: the content takes its new size, then the scroll area and the view
        // each tell the layout around them that their preferred size has changed.
        m_content->adjustSize();
        m_scroll->updateGeometry();
        updateGeometry();
    }
    // Runs even when nothing was rebuilt, for changes of hover or highlight alone, and after a
    // rebuild because new rows start without either.
    restyleRows();
}

void PickerView::rebuild(const Drawn& drawn)
{
    // These hold plain references to the widgets about to go. The size of m_rows is also the
    // offset to the first candidate, so leftovers would shift the highlight.
    m_rows.clear();
    m_pendingRows.clear();
    m_removeButtons.clear();
    clearLayout(m_noticesLayout);

    if (drawn.offline) {
        m_noticesLayout->addSpacing(8);
        m_noticesLayout->addWidget(offlineBanner());
    }

    if (!drawn.pending.isEmpty()) {
        auto* title = new QWidget(m_notices);
        auto* titleLayout = new QHBoxLayout(title);
        titleLayout->setContentsMargins(4, 8, 4, 4);
        titleLayout->addWidget(sectionHeader(QStringLiteral("Pending"), title));
        titleLayout->addStretch(1);
        m_noticesLayout->addWidget(title);
        QVBoxLayout* rows = nullptr;
        QWidget* list = column(m_notices, 1, &rows);
        // The rows inside need clicks and hover, so the column's pass-through is switched off
        // here.
        list->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // Keeps the model's order, so a row's place in m_rows is also its keyboard row.
        for (const VelledItem& item : drawn.pending)
            rows->addWidget(pendingRow(item));
        m_noticesLayout->addWidget(list);
    }

    // Builds the frame shared by the failure and drift cards; the caller fills in the rows, which
    // become children of the card when its layout takes them.
    const auto card = [&](const QString& name, Tone fill, Tone outline, auto&& fillRows) {
        auto* surface = new Surface(m_notices);
        surface->setObjectName(name);
        surface->setFill(fill);
        surface->setOutline(outline);
        surface->setRadius(6);
        auto* layout = new QVBoxLayout(surface);
        layout->setContentsMargins(8, 7, 8, 7);
        layout->setSpacing(4);
        fillRows(layout, surface);
        m_noticesLayout->addSpacing(8);
        m_noticesLayout->addWidget(surface);
    };
    if (!drawn.failures.isEmpty()) {
        card(QStringLiteral("failureCard"), Tone::of(kOrange, 0.06), Tone::of(kOrange, 0.15),
             [&](QVBoxLayout* layout, QWidget*) {
                 for (const PickerSourceFailure& failure : drawn.failures)
                     layout->addWidget(failureRow(failure));
             });
    }
    if (!drawn.drift.isEmpty()) {
        card(QStringLiteral("driftCard"), Tone::of(kOrange, 0.08), Tone::of(kOrange, 0.18),
             [&](QVBoxLayout* layout, QWidget*) {
                 for (const SchemaDriftStore::Entry& entry : drawn.drift)
                     layout->addWidget(driftRow(entry));
             });
    }

    // Spacers count as well, so this is hidden only when no section was added, and then it takes
    // no height.
    m_notices->setVisible(m_noticesLayout->count() > 0);
}

void PickerView::restyleRows()
{
    const std::optional<QUuid> hovered = m_model->hoveredPendingId();
    for (auto it = m_pendingRows.cbegin(); it != m_pendingRows.cend(); ++it) {
        // With nothing hovered the optional is empty and equals no id, so every remove button is
        // hidden.
        const bool on = hovered == it.key();
        if (QWidget* remove = m_removeButtons.value(it.key()))
            remove->setVisible(on);
    }
    const std::optional<int> highlight = m_model->highlightedRow();
    for (int i = 0; i < m_rows.size(); ++i) {
        TapRow* row = m_rows[i];
        const bool keyboard = highlight == i;
        const QUuid pendingId = row->property("pendingId").toUuid();
        const bool hoveredPending = !pendingId.isNull() && hovered == pendingId;
        // An empty fill removes the tint again from a row that has lost both hover and highlight.
        row->setFill(keyboard || hoveredPending ? std::optional<Tone>(Tone::primary(0.07)) : std::nullopt);
        // Only the keyboard scrolls the list. Scrolling on hover would slide the rows away under
        // the pointer.
        if (keyboard)
            m_scroll->ensureWidgetVisible(row, 0, 4);
    }
    std::optional<int> candidate;
    // With two pending rows, highlight 4 is candidate 2. Below the count the value stays empty,
    // which clears the highlight in the candidate list.
    if (highlight && *highlight >= m_rows.size())
        candidate = *highlight - int(m_rows.size());
    m_candidates->setHighlighted(candidate);
    if (candidate) {
        const QRect row = m_candidates->rowRect(*candidate);
        // Candidates are painted, not widgets, so the row's centre is mapped into the scrolled
        // content and half its height plus 4 is kept visible around it: a row 30 high asks for 19
        // above and below.
        const QPoint at = m_candidates->mapTo(m_content, row.center());
        m_scroll->ensureVisible(at.x(), at.y(), 0, row.height() / 2 + 4);
    }
}

QWidget* PickerView::offlineBanner()
{
    auto* banner = new Surface(m_notices);
    banner->setObjectName(QStringLiteral("offlineBanner"));
    banner->setFill(Tone::primary(0.04));
    banner->setOutline(Tone::primary(0.1));
    banner->setRadius(6);
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(8);
    layout->addWidget(new SymbolIcon(Symbol::wifiSlash, QSizeF(12, 12), Tone::primary(0.55), banner), 0, Qt::AlignVCenter);
    QVBoxLayout* texts = nullptr;
    QWidget* textColumn = column(banner, 1, &texts);
    texts->addWidget(new TextLine(tr("You're offline"), Fonts::system(11.5, Weight::Medium), Tone::primary(0.8), textColumn));
    auto* detail = new TextLine(tr("Notion and Trello are paused — local tasks still show below."), Fonts::system(10.5),
                                Tone::primary(0.55), textColumn);
    detail->setMaxLines(2);
    texts->addWidget(detail);
    layout->addWidget(textColumn, 1);
    return banner;
}

QWidget* PickerView::pendingRow(const VelledItem& item)
{
    auto* row = new TapRow(m_notices);
    row->setObjectName(QStringLiteral("pendingRow"));
    // Read back in restyleRows() to match the row with the hovered id.
    row->setProperty("pendingId", item.id);
    row->setRadius(7);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(9, 7, 9, 7);
    layout->setSpacing(9);
    auto* circle = new SymbolIcon(Symbol::hollowCircle, QSizeF(10, 10), Tone::primary(0.35), row);
    layout->addWidget(circle, 0, Qt::AlignVCenter);
    layout->addWidget(titleColumn(row, item.title, item.note), 1);
    auto* remove = new SymbolButton(Symbol::xmarkCircleFill, QSizeF(12, 12), Tone::primary(0.45), QSizeF(16, 16), row);
    remove->setObjectName(QStringLiteral("removePendingButton"));
    remove->setToolTip(tr("Remove"));
    // Keeps its place while hidden, so the row does not jump when the pointer enters.
    QSizePolicy keep = remove->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    remove->setSizePolicy(keep);
    // Hidden from the start; restyleRows() shows it for the hovered task only.
    remove->hide();
    layout->addWidget(remove, 0, Qt::AlignVCenter);

    const QUuid id = item.id;
    QPointer<PickerModel> model = m_model;
    // Holds its own copy of the item, since the reference passed in need not last until a click.
    // The model is held by a guarded pointer, so a tap after it is gone does nothing.
    connect(row, &TapRow::tapped, this, [model, item] {
        if (model)
            model->pickPending(item);
    });
    // Nothing is painted here: the id goes to the model, whose change signal leads to a refresh
    // that tints the row and shows its button.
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
            model->removePending(id);
    });
    // Registers the row for restyling; for m_rows the order of these calls is the keyboard order.
    m_rows.append(row);
    m_pendingRows.insert(id, row);
    m_removeButtons.insert(id, remove);
    return row;
}

QWidget* PickerView::failureRow(const PickerSourceFailure& failure)
{
    auto* row = new QWidget(m_notices);
    row->setObjectName(QStringLiteral("failureRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* dot = new SymbolIcon(Symbol::dot, QSizeF(6, 6), failureDotTone(failure.error), row);
    dot->setObjectName(QStringLiteral("failureDot"));
    // The top margin brings the small dot down towards the middle of the first text line, as both
    // are aligned to the top.
    layout->addWidget(inset(dot, QMargins(0, 5, 0, 0), row), 0, Qt::AlignTop);
    QVBoxLayout* texts = nullptr;
    QWidget* textColumn = column(row, 1, &texts);
    texts->addWidget(new TextLine(failure.displayName, Fonts::system(11.5, Weight::Medium), Tone::primary(0.8), textColumn));
    auto* message = new TextLine(failure.error.userMessage(), Fonts::system(10.5), Tone::primary(0.6), textColumn);
    // A longer message is held to two lines, so one failing source cannot fill the list.
    message->setMaxLines(2);
    texts->addWidget(message);
    layout->addWidget(textColumn, 1, Qt::AlignTop);
    return row;
}

QWidget* PickerView::driftRow(const SchemaDriftStore::Entry& entry)
{
    auto* row = new QWidget(m_notices);
    row->setObjectName(QStringLiteral("driftRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(inset(new SymbolIcon(Symbol::warningTriangle, QSizeF(10, 10), Tone::of(kOrange, 0.8)),
                            QMargins(0, 2, 0, 0), row),
                      0, Qt::AlignTop);
    QVBoxLayout* texts = nullptr;
    QWidget* textColumn = column(row, 1, &texts);
    texts->addWidget(new TextLine(entry.displayName, Fonts::system(11.5, Weight::Medium), Tone::primary(0.85), textColumn));
    auto* message = new TextLine(driftMessage(entry), Fonts::system(10.5), Tone::primary(0.6), textColumn);
    message->setMaxLines(2);
    texts->addWidget(message);
    layout->addWidget(textColumn, 1, Qt::AlignTop);
    layout->addSpacing(4);

    // Not added to m_rows, so the arrows pass it by and it can only be clicked.
    auto* fix = new TapRow(row);
    fix->setObjectName(QStringLiteral("fixDriftButton"));
    fix->setFill(Tone::of(kOrange, 0.12));
    fix->setRadius(-1);
    auto* fixLayout = new QHBoxLayout(fix);
    fixLayout->setContentsMargins(8, 3, 8, 3);
    fixLayout->addWidget(new TextLine(tr("Fix"), Fonts::system(10.5, Weight::Medium), Tone::of(kOrange), fix));
    fix->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(fix, 0, Qt::AlignTop);
    QPointer<PickerModel> model = m_model;
    // Copied for the same reason as in pendingRow(): the entry may be gone by the time of the
    // click.
    const QString id = entry.id;
    connect(fix, &TapRow::tapped, this, [model, id] {
        if (model)
            model->fixDrift(id);
    });
    return row;
}

} // namespace velled
