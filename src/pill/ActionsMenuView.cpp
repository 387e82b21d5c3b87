/*
 * Shows the current item's subtasks, a field for adding more, and a column of actions that depends
 * on whether the item is paused. The menu keeps a snapshot of the subtasks and rebuilds its rows
 * when the store's list differs from it. Clicks on a row go to the store by id, and the store's
 * change signal brings the result back through a refresh. The action rows call the callbacks
 * handed to the constructor. While the add field is open the menu also filters the application's
 * events to catch Escape.
 */
#include "pill/ActionsMenuView.h"

#include "store/FolvinStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace velled {

using pillpaint::Symbol;
using pillpaint::SymbolWeight;

namespace {

// Shared by the subtask rows, the add button and the add field so that their columns line up: text
// starts at 9 + 14 + 9 = 32 in each of them.
constexpr double kMenuCheckSize = 14;
constexpr double kMenuRowInsetX = 9;
constexpr double kMenuRowInsetY = 6;
constexpr double kMenuRowSpacing = 9;
// Used both to paint the add row and to work out the ground behind its field, so the field's
// colours are judged against what is really drawn.
constexpr double kAddRowWash = 0.04;

// Channels and alpha run from 0 to 1.
QColor menuRgb(double r, double g, double b, double a = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// Names the menu's translation context explicitly, so that free functions and the other classes
// here share one set of translations.
QString uiText(const char* text)
{
    return QCoreApplication::translate("ActionsMenuView", text);
}

// Rounded up, so a text 41.2 wide counts as 42 and is never given less room than it needs.
double menuAdvance(const QString& s, const QFont& f)
{
    return std::ceil(QFontMetricsF(f).horizontalAdvance(s));
}

double menuLineHeight(const QFont& f)
{
    return std::ceil(QFontMetricsF(f).height());
}

QColor menuPrimaryOf(const QWidget* w)
{
    return Palette::primaryLabel(w->palette());
}

// A text colour through the palette's floor on the popover's body, or on `fill` over it.
QColor menuText(const QWidget* w, const QColor& color, const std::optional<QColor>& fill = std::nullopt)
{
    return fill ? Palette::readableTextOnFill(color, *fill, w) : Palette::readableText(color, w);
}

// The faint line between the groups: 0.5 high, 4 short of either edge.
class Hairline final : public QWidget {
public:
    // Widget sizes are whole pixels, so the line gets a height of 1 and the paint code fills only
    // the upper half.
    explicit Hairline(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRectF(4, 0, width() - 8, 0.5), Palette::withOpacity(menuPrimaryOf(this), 0.08));
    }
};

// "SUBTASKS" with the done/total count at the right.
class SectionHeader final : public QWidget {
public:
    explicit SectionHeader(QWidget* parent) : QWidget(parent) {}
    void setCount(const QString& count)
    {
        m_count = count;
        update();
    }
    QSize sizeHint() const override
    {
        const double h = std::max(menuLineHeight(Fonts::sectionHeaderFont()), menuLineHeight(countFont()));
        // The 16 is the menu's left and right margin of 8 each. The height is already rounded up
        // by menuLineHeight(), so the cast cuts nothing off.
        return {ActionsMenuView::kWidth - 16, int(h)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor ink = menuText(this, Palette::withOpacity(menuPrimaryOf(this), Fonts::kSectionHeaderOpacity));
        const QRectF r = QRectF(rect()).adjusted(8, 0, -8, 0);
        p.setFont(Fonts::sectionHeaderFont());
        p.setPen(ink);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                   Fonts::sectionHeaderText(QCoreApplication::translate("ActionsMenuView", "Subtasks")));
        if (!m_count.isEmpty()) {
            p.setFont(countFont());
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, m_count);
        }
    }

private:
    static QFont countFont() { return Fonts::system(10, Fonts::Weight::Regular, Fonts::Design::Default); }
    QString m_count;
};

// The dashed "+" badge and "add subtask…" / "add another…".
class AddButton final : public QWidget {
public:
    // Takes a callback because the class has no Q_OBJECT macro and so cannot declare a signal.
    AddButton(std::function<void()> onClick, QWidget* parent) : QWidget(parent), m_onClick(std::move(onClick)) {}
    void setLabel(const QString& label)
    {
        m_label = label;
        update();
    }
    QString label() const { return m_label; }
    QSize sizeHint() const override
    {
        return {ActionsMenuView::kWidth - 16, int(std::max(kMenuCheckSize, menuLineHeight(Fonts::system(12))) + 2 * kMenuRowInsetY)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = menuPrimaryOf(this);
        const QRectF badge(kMenuRowInsetX, height() / 2.0 - kMenuCheckSize / 2, kMenuCheckSize, kMenuCheckSize);
        QPen dashed(Palette::withOpacity(primary, 0.3), 1, Qt::CustomDashLine);
        // Dash lengths count in pen widths; with a pen of 1 this gives 2 pixels on and 2 off.
        dashed.setDashPattern({2, 2});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setFont(Fonts::system(11));
        p.setPen(menuText(this, Palette::withOpacity(primary, 0.5)));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("+"));
        p.setFont(Fonts::system(12));
        p.setPen(menuText(this, Palette::withOpacity(primary, 0.55)));
        p.drawText(QRectF(badge.right() + kMenuRowSpacing, 0, width() - badge.right() - kMenuRowSpacing, height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_label);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the widget is dropped, so dragging off cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    std::function<void()> m_onClick;
    QString m_label;
};

// The add field's row: an open check and the field on a faint rounded wash.
class AddFieldRow final : public QWidget {
public:
    AddFieldRow(QLineEdit* field, QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        // The left margin of 32 keeps the field clear of the check that paintEvent() draws beside
        // it.
        layout->setContentsMargins(int(kMenuRowInsetX + kMenuCheckSize + kMenuRowSpacing), int(kMenuRowInsetY), int(kMenuRowInsetX),
                                   int(kMenuRowInsetY));
        layout->setSpacing(0);
        // The row becomes the field's parent and so deletes it along with itself; the menu's
        // m_field is only a reference to it.
        field->setParent(this);
        layout->addWidget(field);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = menuPrimaryOf(this);
        const QRectF r(rect());
        p.fillPath(pillpaint::roundedRect(r, 7), Palette::withOpacity(primary, kAddRowWash));
        pillpaint::strokeInside(p, r, 7, Palette::withOpacity(primary, 0.1), 0.5);
        // Drawn as not done: it previews the subtask being typed and does not react to clicks.
        paintSubtaskCheck(p, QRectF(kMenuRowInsetX, height() / 2.0 - kMenuCheckSize / 2, kMenuCheckSize, kMenuCheckSize), false,
                          primary, 8, 0.45, 2);
    }
};

} // namespace

// --- ActionRow -----------------------------------------------------------------------

ActionRow::ActionRow(const QString& title, const Look& look, QWidget* parent) : QAbstractButton(parent), m_look(look)
{
    // Kept as the button's own text, which is also what actionRow() and actionTitles() read back.
    setText(title);
    setCursor(Qt::ArrowCursor);
    // Clicking an action must not take the keyboard focus from the add field.
    setFocusPolicy(Qt::NoFocus);
}

QSize ActionRow::sizeHint() const
{
    // The taller of the 18 pixel badge and the text line, plus 7 above and below: a line height of
    // 16 gives 18 + 14 = 32.
    const double h = std::max(18.0, menuLineHeight(Fonts::system(13, Fonts::Weight::Medium))) + 14;
    return {ActionsMenuView::kWidth - 16, int(h)};
}

void ActionRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor primary = menuPrimaryOf(this);
    const QRectF r(rect());
    // Remembered beyond the painting because the title's colour has to be readable on this wash;
    // left empty, it is judged against the popover's body.
    std::optional<QColor> fill;
    if (m_look.isPrimary) {
        fill = Palette::withOpacity(primary, 0.08);
        p.fillPath(pillpaint::roundedRect(r, 8), *fill);
    }
    // Falls back in two steps: no symbol colour means the primary label colour, and no tint means
    // the symbol colour at tintOpacity. "Switch" sets neither and gets a primary badge at 0.1,
    // while "End the day" brings its own tint, so its tintOpacity has no effect.
    const QColor symbol = m_look.symbolColor.value_or(primary);
    const QColor tint = m_look.tint.value_or(Palette::withOpacity(symbol, m_look.tintOpacity));
    const QRectF badge(10, r.center().y() - 9, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawEllipse(badge);
    pillpaint::drawSymbolAt(p, m_look.symbol, badge.center(), 9, symbol, SymbolWeight::semibold);
    p.setFont(Fonts::system(13, Fonts::Weight::Medium));
    p.setPen(menuText(this, primary, fill));
    // The badge ends at 28, so the text starts at 38; subtracting 28 + 20 from the width leaves 10
    // free at the right.
    p.drawText(QRectF(badge.right() + 10, 0, r.width() - badge.right() - 20, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// --- ActionSubtaskRow ---------------------------------------------------------------

ActionSubtaskRow::ActionSubtaskRow(const VelledItem& item, QWidget* parent) : QWidget(parent), m_item(item)
{
    setAttribute(Qt::WA_Hover);
}

QSize ActionSubtaskRow::sizeHint() const
{
    const double h = std::max(kMenuCheckSize, menuLineHeight(Fonts::system(12.5))) + 2 * kMenuRowInsetY;
    return {ActionsMenuView::kWidth - 16, int(h)};
}

// Called by the menu and not by the row's own enter and leave events. Those only report the
// pointer, and updateHover() then sets the state on all rows, so two rows do not stay highlighted
// together.
void ActionSubtaskRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

// The single source for where the remove button is: painting, hit testing, the tooltip and the
// title's right edge all use it.
QRectF ActionSubtaskRow::removeButtonRect() const
{
    const QSizeF s = pillpaint::symbolSize(Symbol::xmarkCircleFill, 11);
    return {width() - kMenuRowInsetX - s.width(), height() / 2.0 - s.height() / 2, s.width(), s.height()};
}

// While hovered, the title gives up room for the remove button. Without hover, a row 200 wide has
// its title from 32 to 191, which is 159. The lower bound of 0 keeps a very narrow row from
// producing a negative width.
QRectF ActionSubtaskRow::titleRect() const
{
    const double left = kMenuRowInsetX + kMenuCheckSize + kMenuRowSpacing;
    double right = width() - kMenuRowInsetX;
    if (m_hovered)
        right = removeButtonRect().left() - kMenuRowSpacing;
    return {left, 0, std::max(0.0, right - left), double(height())};
}

// The result depends on the hover state, as a title that fits at rest may need an ellipsis once
// the remove button shows.
QString ActionSubtaskRow::shownTitle() const
{
    const QFont font = Fonts::system(12.5);
    const double w = titleRect().width();
    if (menuAdvance(m_item.title, font) <= w)
        return m_item.title;
    return QFontMetricsF(font).elidedText(m_item.title, Qt::ElideRight, w);
}

void ActionSubtaskRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor primary = menuPrimaryOf(this);
    const QRectF r(rect());
    std::optional<QColor> fill;
    if (m_hovered) {
        fill = Palette::withOpacity(primary, 0.05);
        p.fillPath(pillpaint::roundedRect(r, 7), *fill);
    }
    paintSubtaskCheck(p, QRectF(kMenuRowInsetX, r.center().y() - kMenuCheckSize / 2, kMenuCheckSize, kMenuCheckSize), m_item.done,
                      primary, 8, 0.45, 2);
    const QFont font = Fonts::system(12.5);
    const QRectF title = titleRect();
    const QString shown = shownTitle();
    p.setFont(font);
    const QColor doneInk = doneSubtaskInk(Palette::appearanceOf(this));
    p.setPen(menuText(this, m_item.done ? Palette::withOpacity(doneInk, 0.75) : Palette::withOpacity(primary, 0.85), fill));
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    if (m_item.done) {
        // The strike-through follows the text as shown, ellipsis included, and not the whole title
        // area.
        const double w = std::min(menuAdvance(shown, font), title.width());
        const double y = r.center().y() + 0.5;
        p.setPen(QPen(Palette::withOpacity(doneInk, 0.55), 1));
        p.drawLine(QPointF(title.left(), y), QPointF(title.left() + w, y));
    }
    if (m_hovered)
        pillpaint::drawSymbol(p, Symbol::xmarkCircleFill, removeButtonRect(), Palette::withOpacity(primary, 0.4),
                              SymbolWeight::regular);
}

void ActionSubtaskRow::mousePressEvent(QMouseEvent* event)
{
    // Ignored presses travel on to the parent, and m_pressed stays unset for them.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    // Where the press began decides what the release may do. The target reaches 2 pixels beyond
    // the symbol on each side, and the release test has to use the same margin.
    m_pressedOnRemove = m_hovered && removeButtonRect().adjusted(-2, -2, 2, 2).contains(event->position());
}

void ActionSubtaskRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (!rect().contains(event->position().toPoint()))
        return;
    const bool onRemove = m_hovered && removeButtonRect().adjusted(-2, -2, 2, 2).contains(event->position());
    // Both ends must agree: pressing on the remove button and letting go on the title does
    // nothing, nor does the reverse, so a slip cannot remove or toggle a subtask.
    if (m_pressedOnRemove && onRemove)
        emit removeRequested(m_item.id);
    else if (!m_pressedOnRemove && !onRemove)
        emit toggleRequested(m_item.id);
}

void ActionSubtaskRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    emit hoverChanged(m_item.id, true);
}

void ActionSubtaskRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    emit hoverChanged(m_item.id, false);
}

bool ActionSubtaskRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // Handled by hand because only part of the row has a tooltip. The rectangle given to
        // showText() makes the tip vanish once the pointer leaves the button.
        auto* help = static_cast<QHelpEvent*>(event);
        if (m_hovered && removeButtonRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), uiText("Remove"), this, removeButtonRect().toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// --- ActionsMenuView ----------------------------------------------------------------

ActionsMenuView::ActionsMenuView(FolvinStore& store, Actions actions, QWidget* parent)
    : QWidget(parent), m_store(store), m_actions(std::move(actions))
{
    setFixedWidth(kWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(8);

    auto* subtasks = new QVBoxLayout;
    subtasks->setSpacing(4);
    m_header = new SectionHeader(this);
    subtasks->addWidget(m_header);
    // A layout of its own, so rows can be taken out and appended without disturbing the header
    // above or the add button below.
    m_list = new QVBoxLayout;
    m_list->setSpacing(1);
    subtasks->addLayout(m_list);
    m_addButton = new AddButton([this] { startAdding(); }, this);
    subtasks->addWidget(m_addButton);
    // The field lies on its row's wash.
    m_field = makeSubtaskField(
        12.5, uiText("new subtask…"),
        [this](const QPalette& under) {
            return Palette::laidOver(Palette::withOpacity(Palette::primaryLabel(under), kAddRowWash),
                                     Palette::groundIn(this, under));
        },
        this);
    connect(m_field, &QLineEdit::returnPressed, this, &ActionsMenuView::submitNew);
    m_addRow = new AddFieldRow(m_field, this);
    subtasks->addWidget(m_addRow);
    root->addLayout(subtasks);

    root->addWidget(new Hairline(this));

    auto* actionsColumn = new QVBoxLayout;
    actionsColumn->setSpacing(2);
    // Holds only the rows that change with the paused state; "End the day" sits outside it and is
    // built once.
    m_stateGroup = new QVBoxLayout;
    m_stateGroup->setSpacing(2);
    actionsColumn->addLayout(m_stateGroup);
    actionsColumn->addWidget(new Hairline(this));
    m_endDay = addAction(actionsColumn, uiText("End the day"),
                         {Symbol::moonStars, menuRgb(0.5, 0.4, 0.3), 0.2, menuRgb(0.85, 0.62, 0.36, 0.2), false},
                         &Actions::onEndDay);
    root->addLayout(actionsColumn);

    connect(&m_store, &FolvinStore::currentChanged, this, &ActionsMenuView::scheduleRefresh);
    refresh();
    // Needed even after refresh(): with no subtasks, the list equals the empty snapshot and
    // refresh() skips the rebuild, which would leave the header count and the add button's label
    // unset.
    rebuildSubtasks();
    showAddState();
}

QString ActionsMenuView::newSubtaskText() const
{
    return m_field->text();
}

QString ActionsMenuView::headerCount() const
{
    return SubtaskCounts::of(m_subtasks).fraction();
}

QString ActionsMenuView::addButtonLabel() const
{
    // The cast holds because the constructor stores an AddButton here and nothing replaces it
    // afterwards.
    return static_cast<AddButton*>(m_addButton)->label();
}

// Lists the titles from top to bottom as displayed, with "End the day" last.
QStringList ActionsMenuView::actionTitles() const
{
    QStringList out;
    for (const ActionRow* row : m_stateRows)
        out.append(row->text());
    out.append(m_endDay->text());
    return out;
}

QList<ActionSubtaskRow*> ActionsMenuView::subtaskRows() const
{
    return m_rows;
}

// Gives null for an unknown id. The pointer is good only until the next rebuild, which replaces
// the rows.
ActionSubtaskRow* ActionsMenuView::subtaskRow(const QUuid& id) const
{
    for (ActionSubtaskRow* row : m_rows)
        if (row->item().id == id)
            return row;
    return nullptr;
}

// Matches the displayed text, so the title has to be passed in its translated form.
ActionRow* ActionsMenuView::actionRow(const QString& title) const
{
    for (ActionRow* row : m_stateRows)
        if (row->text() == title)
            return row;
    return m_endDay->text() == title ? m_endDay : nullptr;
}

void ActionsMenuView::scheduleRefresh() { m_refresh.schedule(); }

void ActionsMenuView::refresh()
{
    const std::optional<Folvin>& current = m_store.current();
    // Without a current item the list is empty and paused is false, so the menu shows the actions
    // of a running one.
    const QList<VelledItem> subtasks = current ? current->subtasks : QList<VelledItem>{};
    const bool paused = current && current->isPaused();
    // The count is compared as well, so rows out of step with the snapshot are rebuilt even when
    // the lists are equal. The snapshot is replaced first because rebuildSubtasks() reads it.
    if (subtasks != m_subtasks || m_rows.size() != subtasks.size()) {
        m_subtasks = subtasks;
        rebuildSubtasks();
    }
    m_paused = paused;
    // m_builtPaused records the state the action rows were made for, so changes that leave it
    // alone keep the existing buttons.
    if (m_builtPaused != paused)
        rebuildActions();
}

void ActionsMenuView::rebuildSubtasks()
{
    // A row's own click can be what led to this rebuild, so rows are not deleted on the spot.
    // Deletion waits for the event loop; hiding them now keeps the old ones from showing among the
    // new.
    for (ActionSubtaskRow* row : std::as_const(m_rows)) {
        m_list->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const VelledItem& item : std::as_const(m_subtasks)) {
        auto* row = new ActionSubtaskRow(item, this);
        // Hover is tracked by subtask id, so a row rebuilt under a resting pointer stays
        // highlighted without waiting for another enter event.
        row->setHovered(m_hover.isHovered(item.id));
        // Only the store is changed here; the row keeps its old look until the store's signal
        // leads to a rebuild.
        connect(row, &ActionSubtaskRow::toggleRequested, this, [this](const QUuid& id) { m_store.toggleSubtask(id); });
        connect(row, &ActionSubtaskRow::removeRequested, this, [this](const QUuid& id) { m_store.removeSubtask(id); });
        connect(row, &ActionSubtaskRow::hoverChanged, this, &ActionsMenuView::updateHover);
        m_list->addWidget(row);
        m_rows.append(row);
    }
    static_cast<SectionHeader*>(m_header)->setCount(headerCount());
    static_cast<AddButton*>(m_addButton)->setLabel(m_subtasks.isEmpty() ? uiText("add subtask…") : uiText("add another…"));
    updateGeometry();
}

// Takes a pointer to a member of Actions, so the callback is looked up in m_actions at the click.
// One left empty makes the row do nothing.
ActionRow* ActionsMenuView::addAction(QVBoxLayout* layout, const QString& title, const ActionRow::Look& look,
                                      const std::function<void()> Actions::*action)
{
    auto* row = new ActionRow(title, look, this);
    connect(row, &QAbstractButton::clicked, this, [this, action] {
        if (m_actions.*action)
            (m_actions.*action)();
    });
    layout->addWidget(row);
    return row;
}

void ActionsMenuView::rebuildActions()
{
    for (ActionRow* row : std::as_const(m_stateRows)) {
        m_stateGroup->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_stateRows.clear();
    // Noted here so that the next refresh() with the same state does not rebuild again.
    m_builtPaused = m_paused;
    const QColor green = menuRgb(0.3, 0.62, 0.36);
    const QColor blue = menuRgb(0.45, 0.55, 0.75);
    // Each state has one primary row, placed first. "Done" appears in both and calls the same
    // action, but gives up the primary look to "Resume" while paused.
    if (m_paused) {
        m_stateRows.append(addAction(m_stateGroup, uiText("Resume"), {Symbol::playFill, green, 0.2, {}, true},
                                     &Actions::onResume));
        m_stateRows.append(addAction(m_stateGroup, uiText("End anyway"), {Symbol::checkmark, {}, 0.1, {}, false},
                                     &Actions::onEndAnyway));
        m_stateRows.append(addAction(m_stateGroup, uiText("Done"), {Symbol::checkmarkBubble, blue, 0.18, {}, false},
                                     &Actions::onDone));
    } else {
        m_stateRows.append(addAction(m_stateGroup, uiText("Done"), {Symbol::checkmark, green, 0.2, {}, true},
                                     &Actions::onDone));
        m_stateRows.append(addAction(m_stateGroup, uiText("Switch"), {Symbol::circlepathArrows, {}, 0.1, {}, false},
                                     &Actions::onSwitch));
        m_stateRows.append(addAction(m_stateGroup, uiText("Take a break"), {Symbol::pauseFill, blue, 0.18, {}, false},
                                     &Actions::onTakeBreak));
    }
    updateGeometry();
}

// Covers a menu destroyed while its add field is still open; the filter goes before the members it
// uses.
ActionsMenuView::~ActionsMenuView()
{
    qApp->removeEventFilter(this);
}

// Turns m_isAdding into what is visible, so callers set the flag first. It takes the event filter
// off but does not install it; startAdding() does that.
void ActionsMenuView::showAddState()
{
    if (!m_isAdding)
        qApp->removeEventFilter(this);
    m_addButton->setVisible(!m_isAdding);
    m_addRow->setVisible(m_isAdding);
    updateGeometry();
}

void ActionsMenuView::startAdding()
{
    // Escape in the field closes the field, not the popover around it: the popover
    // watches keys application-wide, and the filter installed last runs first.
    qApp->removeEventFilter(this);
    qApp->installEventFilter(this);
    m_isAdding = true;
    m_field->clear();
    showAddState();
    // Asked for only after the row has been made visible, as a hidden field cannot take the focus.
    m_field->setFocus(Qt::OtherFocusReason);
}

// Return with a title adds it and keeps the field open for the next one; Return on a title that
// comes out empty ends adding.
void ActionsMenuView::submitNew()
{
    const QString title = trimmedSubtaskTitle(m_field->text());
    m_field->clear();
    if (title.isEmpty()) {
        m_isAdding = false;
        m_field->clearFocus();
        showAddState();
        return;
    }
    m_store.addSubtask(title, std::nullopt, false);
    m_field->setFocus(Qt::OtherFocusReason);
}

// Unlike submitNew(), throws the typed text away without looking at it.
void ActionsMenuView::cancelAdding()
{
    m_field->clear();
    m_isAdding = false;
    m_field->clearFocus();
    showAddState();
}

void ActionsMenuView::updateHover(const QUuid& id, bool entering)
{
    // A false result ends the matter. Otherwise the state is set on all rows, so the one losing
    // the highlight is updated too; setHovered() skips those that do not change.
    if (!m_hover.update(id, entering))
        return;
    for (ActionSubtaskRow* row : std::as_const(m_rows))
        row->setHovered(m_hover.isHovered(row->item().id));
}

// Sees the events of the whole application while adding, so it tests for the field first and
// passes on everything but its Escape key press.
bool ActionsMenuView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        cancelAdding();
        // Consumes the key, so neither the field nor filters installed earlier receive it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velled
