/*
 * Turns the current Folvin's subtasks into one flat list of rectangles, then paints, hit-tests and
 * shapes the view from that list. A store change leads to refresh(), which copies the subtasks and
 * calls relayout(); that builds m_items and m_contentSize, has placeItems() lay the text field
 * over its capsule, and has report() pass the size to the owner. Clicks on rows go to the store
 * and come back as its change signal. Rectangles are kept for a column of content width and
 * shifted on use, so the right edge stays fixed. Folding, count changes and the add field wrap
 * relayout() in snapshotColumn() and fadeColumn().
 */
#include "pill/SubtasksFloatingView.h"

#include "files/Defaults.h"
#include "pill/PillPainting.h"
#include "platform/FloatingWindow.h"
#include "store/FolvinStore.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <cmath>

namespace velled {

using pillpaint::Symbol;
using pillpaint::SymbolWeight;

namespace {

// Shared by measuring, painting and the placing of the text field, so the three stay aligned when
// it changes.
constexpr double kListCheckSize = 12;
constexpr double kRemoveFontPx = 11;

QFont listTitleFont()
{
    return Fonts::system(12);
}

QFont chipFont()
{
    return Fonts::system(11, Fonts::Weight::Medium);
}

QFont addFont()
{
    return Fonts::system(11);
}

// Rounded up to a whole pixel, so a text of 81.3 gets 82 and fits the box made for it.
double listAdvance(const QString& text, const QFont& font)
{
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

double listLineHeight(const QFont& font)
{
    return std::ceil(QFontMetricsF(font).height());
}

const QColor& doneRowBorder()
{
    static const QColor c = QColor::fromRgbF(0.95f, 0.72f, 0.36f, 0.4f);
    return c;
}

const QColor& doneRowGlow()
{
    static const QColor c = QColor::fromRgbF(1.0f, 0.78f, 0.36f, 0.32f);
    return c;
}

QString subtasksWord()
{
    return QCoreApplication::translate("SubtasksFloatingView", "Subtasks");
}

// A text colour through the palette's floor on `fill`, laid over the thin material where
// `material`, over the desktop's window under the panel.
QColor onFill(const QWidget* view, const QColor& color, const QColor& fill, bool material)
{
    const Appearance a = Palette::appearanceOf(view);
    const QColor backdrop = Palette::groundIn(view);
    // The chip and the add button are painted without the thin material and pass false here; rows
    // pass true. The contrast is worked out against the layers really beneath the text, so this
    // flag has to follow what the caller painted.
    const QColor under = material ? pillpaint::thinMaterialOver(backdrop, a) : backdrop;
    return Palette::readableTextOn(color, Palette::laidOver(fill, under), view->palette());
}

void listText(QPainter& p, const QRectF& r, const QString& s, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
}

// Compares the same rounded advance that callers use for the box. A title measured at 82 in a box
// of 82 is returned whole; one of 400 in a box of 280 is cut with an ellipsis.
QString listElidedTo(const QString& s, const QFont& font, double width)
{
    if (listAdvance(s, font) <= width)
        return s;
    return QFontMetricsF(font).elidedText(s, Qt::ElideRight, width);
}

} // namespace

SubtasksFloatingView::SubtasksFloatingView(FolvinStore& store, Defaults& defaults,
                                           std::function<void(QSizeF)> onSizeChange, QWidget* parent)
    : QWidget(parent), m_store(store), m_defaults(defaults), m_onSizeChange(std::move(onSizeChange))
{
    // Qt then leaves the background unpainted, so the gaps between capsules show what is under the
    // view.
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, Qt sends move events only while a button is held, and rows would not react
    // to a passing pointer.
    setMouseTracking(true);
    // Set directly, not through showCollapsed(): there is no field or column yet to lay out or
    // fade.
    m_isCollapsed = m_defaults.boolValue(kCollapsedKey, false);
    // Folded or unfolded by anyone (a hand edit of the settings too): drawn so.
    m_defaults.follow(this, {kCollapsedKey}, [this] { showCollapsed(m_defaults.boolValue(kCollapsedKey, false)); });

    // The field lies on a row's glass.
    m_field = makeSubtaskField(
        12, QCoreApplication::translate("SubtasksFloatingView", "New subtask…"),
        [this](const QPalette& under) {
            // The row's glass worked out as one colour, in the same layers that paintEvent lays
            // for the add field: panel surface at 0.92, thin material, then the ground. Change
            // both together.
            const Appearance a = Palette::appearanceOf(under);
            return Palette::laidOver(Palette::withOpacity(Palette::panelSurface(a), 0.92),
                                     pillpaint::thinMaterialOver(Palette::groundIn(this, under), a));
        },
        this);
    m_field->hide();
    // The filter catches Escape before the line edit handles it; see eventFilter().
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &SubtasksFloatingView::submitNew);

    connect(&m_store, &FolvinStore::currentChanged, this, &SubtasksFloatingView::scheduleRefresh);
    // Needs m_field to exist already, since relayout() hides or places it. No fade runs here,
    // because there is no earlier list to compare with.
    refresh();
    // The first size goes out once the view is in place, shown or not: the panel
    // appears only after it.
    QMetaObject::invokeMethod(this, &SubtasksFloatingView::report, Qt::QueuedConnection);
}

// The raw text, spaces included; trimming happens in submitNew().
QString SubtasksFloatingView::newSubtaskText() const
{
    return m_field->text();
}

QString SubtasksFloatingView::headerText() const
{
    // With no current Folvin an empty list is counted, which gives the plain word instead of a
    // fraction. relayout() measures this string and paintEvent draws it, so both must use the same
    // font for each state.
    const SubtaskCounts counts = SubtaskCounts::of(m_subtasks.value_or(QList<VelledItem>{}));
    if (m_isCollapsed)
        return counts.total == 0 ? subtasksWord() : counts.fraction();
    const QString label = counts.total == 0 ? subtasksWord() : subtasksWord() + QStringLiteral(" · ") + counts.fraction();
    return Fonts::sectionHeaderText(label);
}

QString SubtasksFloatingView::headerToolTip() const
{
    return m_isCollapsed ? QCoreApplication::translate("SubtasksFloatingView", "Show subtasks")
                         : QCoreApplication::translate("SubtasksFloatingView", "Hide subtasks");
}

// Rounded up, so a fractional content size is not cut off by whole-pixel widget sizes.
QSize SubtasksFloatingView::sizeHint() const
{
    return {int(std::ceil(m_contentSize.width())), int(std::ceil(m_contentSize.height()))};
}

void SubtasksFloatingView::scheduleRefresh() { m_refresh.schedule(); }

void SubtasksFloatingView::refresh()
{
    const std::optional<Folvin>& current = m_store.current();
    // -1 stands for no Folvin, which keeps it apart from a Folvin with an empty list. Going from 3
    // to 4 subtasks fades; going from none to 3, or from 3 to none, switches at once.
    const qsizetype before = m_subtasks ? m_subtasks->size() : -1;
    const qsizetype after = current ? current->subtasks.size() : -1;
    // A tick changes no count and is not animated.
    const bool animated = before >= 0 && after >= 0 && before != after;
    // Taken before m_subtasks is replaced: painting the snapshot calls headerText(), which would
    // otherwise show the new count over the old rows.
    if (animated)
        snapshotColumn();
    m_subtasks = current ? std::optional<QList<VelledItem>>(current->subtasks) : std::nullopt;
    relayout();
    if (animated)
        fadeColumn(220);
}

// Keeps a picture of the column as it looks now. Call it before changing anything that is painted,
// then relayout(), then fadeColumn(). It takes no picture while the view is hidden or animations
// are off.
void SubtasksFloatingView::snapshotColumn()
{
    if (!isVisible() || !Animations::enabled())
        return;
    // Two running animations would both write m_fade.
    if (m_fadeAnimation)
        m_fadeAnimation->stop();
    // grab() goes through paintEvent, so a fade interrupted midway is captured as blended and the
    // next one starts from that picture without a jump. Child widgets are included, so the text
    // field is in it too.
    m_fadeFrom = grab();
}

// Starts the cross-fade from the snapshot to the present column. Without a snapshot it does
// nothing and the new column simply appears.
void SubtasksFloatingView::fadeColumn(int durationMs)
{
    if (m_fadeFrom.isNull())
        return;
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // Starts fast and slows towards the end: the second control point at (0.58, 1) flattens the
    // curve as it reaches 1.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    auto* anim = new QVariantAnimation(this);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(durationMs);
    anim->setEasingCurve(easeOut);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fade = v.toDouble();
        update();
    });
    connect(anim, &QAbstractAnimation::finished, this, [this] {
        m_fade = 1;
        // Dropping the picture ends the fade for paintEvent and frees its pixels.
        m_fadeFrom = QPixmap();
        update();
    });
    connect(anim, &QAbstractAnimation::finished, anim, &QObject::deleteLater);
    // Set before the repaint that relayout() asked for is delivered, so the new column does not
    // flash at full strength first.
    m_fade = 0;
    m_fadeAnimation = anim;
    Animations::start(anim);
}

// Rebuilds m_items from the subtasks, the fold state, the hovered row and the add mode, so it has
// to run after a change to one of these. Clicks and painting read m_items, not m_subtasks, for
// positions.
void SubtasksFloatingView::relayout()
{
    m_items.clear();
    if (!m_subtasks) {
        // The owner takes a size this small to mean that there is nothing to show.
        m_contentSize = {1, 1};
        m_field->hide();
        updateGeometry();
        placeItems();
        report();
        return;
    }

    // Build the column top to bottom with its items' own widths; placeItems aligns
    // them to the right edge.
    QList<Item> items;
    if (m_isCollapsed) {
        const QSizeF chevron = pillpaint::symbolSize(Symbol::chevronUp, 8.5);
        // Padding 9, text, gap 5, chevron, padding 9. The chip branch of paintEvent repeats these
        // offsets, as the open header does with 6, 5 and 6.
        const double w = 9 + listAdvance(headerText(), chipFont()) + 5 + chevron.width() + 9;
        const double h = std::max(listLineHeight(chipFont()), chevron.height()) + 8;
        items.append({Kind::header, QRectF(0, 0, w, h), {}});
    } else {
        const QFont font = Fonts::sectionHeaderFont();
        const QSizeF chevron = pillpaint::symbolSize(Symbol::chevronDown, 8.5);
        const double w = 6 + listAdvance(headerText(), font) + 5 + chevron.width() + 6;
        const double h = std::max(listLineHeight(font), chevron.height()) + 2;
        items.append({Kind::header, QRectF(0, 0, w, h), {}});

        const QSizeF remove = pillpaint::symbolSize(Symbol::xmarkCircleFill, kRemoveFontPx);
        for (const VelledItem& item : std::as_const(*m_subtasks)) {
            const bool hovered = m_hover.isHovered(item.id);
            // A long title takes at most kMaxTitleWidth here and is cut to the same width when
            // painted.
            const double title = std::min(listAdvance(item.title, listTitleFont()), kMaxTitleWidth);
            // Left padding 9, check 12, gap 8, title, right padding 11: a title of 100 makes a row
            // of 140. paintRow() and removeRectIn() rely on the same numbers.
            double rowW = 9 + kListCheckSize + 8 + title + 11;
            double rowH = std::max(kListCheckSize, listLineHeight(listTitleFont()));
            if (hovered) {
                // Room for the remove button exists only while the row is hovered: a gap of 8 and
                // the symbol, placed before the right padding. The row grows to the left, since
                // its right edge is fixed.
                rowW += 8 + remove.width();
                rowH = std::max(rowH, remove.height());
            }
            items.append({Kind::row, QRectF(0, 0, rowW, rowH + 10), item});
        }
        if (m_isAddingNew) {
            // The 10 added here is the 5 above and below that placeItems() takes off again for the
            // field.
            const double h = std::max({kListCheckSize, listLineHeight(listTitleFont()), double(m_field->sizeHint().height())}) + 10;
            items.append({Kind::addField, QRectF(0, 0, kAddFieldWidth, h), {}});
        } else {
            const QString label = QCoreApplication::translate("SubtasksFloatingView", "add subtask");
            // Padding 10, badge 14, gap 6, label, padding 10, as painted in the addButton case.
            const double w = 10 + 14 + 6 + listAdvance(label, addFont()) + 10;
            const double h = std::max(14.0, listLineHeight(addFont())) + 8;
            items.append({Kind::addButton, QRectF(0, 0, w, h), {}});
        }
    }

    double width = 0;
    for (const Item& i : std::as_const(items))
        width = std::max(width, i.rect.width());
    double y = 0;
    for (Item& i : items) {
        // Aligns each item to the right edge of the widest one: in a column of 200, an item of 140
        // starts at 60.
        i.rect.moveTo(width - i.rect.width(), y);
        y += i.rect.height() + kSpacing;
    }
    m_items = items;
    // The loop adds a gap after the last item too, so one is taken off: heights of 20 and 25 leave
    // y at 57 and a content height of 51.
    m_contentSize = {width, y - kSpacing};
    updateGeometry();
    placeItems();
    report();
}

// Brings what depends on the view's width into line with m_items: the field, the picture and the
// shape. m_items and m_contentSize must be set before it runs.
void SubtasksFloatingView::placeItems()
{
    bool fieldShown = false;
    if (const std::optional<QRectF> r = addFieldRect()) {
        // The field starts where a row's title would, 29 from the left, and stops 11 before the
        // right edge. In a capsule of 200 that leaves 160 for text.
        const double left = r->left() + 9 + kListCheckSize + 8;
        m_field->setGeometry(QRectF(left, r->top() + 5, r->right() - 11 - left, r->height() - 10).toAlignedRect());
        fieldShown = true;
    }
    // A folded column has no addField item, so the field is hidden but keeps its text, and
    // m_isAddingNew stays set. Unfolding brings both back.
    m_field->setVisible(fieldShown);
    update();
    emit shapeChanged();
}

// Passes the size on when it differs from the last one sent. m_reported starts empty, so the first
// call goes through whatever the size is.
void SubtasksFloatingView::report()
{
    if (m_reported == m_contentSize)
        return;
    // Stored before the callback runs, so a call back into report() with the same size ends at
    // once.
    m_reported = m_contentSize;
    if (m_onSizeChange)
        m_onSizeChange(m_contentSize);
}

void SubtasksFloatingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The items' offset depends on width(), so a resize moves the field and the shape even though
    // m_items is unchanged.
    placeItems();
}

namespace {

QRectF listShifted(const QRectF& r, double dx)
{
    return r.translated(dx, 0);
}

} // namespace

// Expects the rectangle of a hovered row, which relayout() has widened for the button. The button
// is centred vertically and ends 11 before the right edge. Painting, clicks and tooltips share
// this result.
QRectF SubtasksFloatingView::removeRectIn(const QRectF& row) const
{
    const QSizeF s = pillpaint::symbolSize(Symbol::xmarkCircleFill, kRemoveFontPx);
    return {row.right() - 11 - s.width(), row.center().y() - s.height() / 2, s.width(), s.height()};
}

std::optional<QRectF> SubtasksFloatingView::headerRect() const
{
    // The distance from the content's left edge to the view's: a view of 260 with content of 200
    // shifts everything right by 60. The view may differ from the content until its owner resizes
    // it.
    const double dx = width() - m_contentSize.width();
    for (const Item& i : m_items)
        if (i.kind == Kind::header)
            return listShifted(i.rect, dx);
    return std::nullopt;
}

// Empty for an unknown id, and for every id while the column is folded, since no row items exist
// then.
std::optional<QRectF> SubtasksFloatingView::rowRect(const QUuid& id) const
{
    const double dx = width() - m_contentSize.width();
    for (const Item& i : m_items)
        if (i.kind == Kind::row && i.subtask.id == id)
            return listShifted(i.rect, dx);
    return std::nullopt;
}

std::optional<QRectF> SubtasksFloatingView::removeButtonRect(const QUuid& id) const
{
    if (!m_hover.isHovered(id))
        return std::nullopt;
    if (auto row = rowRect(id))
        return removeRectIn(*row);
    return std::nullopt;
}

std::optional<QRectF> SubtasksFloatingView::addButtonRect() const
{
    const double dx = width() - m_contentSize.width();
    for (const Item& i : m_items)
        if (i.kind == Kind::addButton)
            return listShifted(i.rect, dx);
    return std::nullopt;
}

std::optional<QRectF> SubtasksFloatingView::addFieldRect() const
{
    const double dx = width() - m_contentSize.width();
    for (const Item& i : m_items)
        if (i.kind == Kind::addField)
            return listShifted(i.rect, dx);
    return std::nullopt;
}

// Cuts the title with the same font and width as paintRow(), so the two agree. An id without a row
// gives an empty string.
QString SubtasksFloatingView::shownTitle(const QUuid& id) const
{
    for (const Item& i : m_items)
        if (i.kind == Kind::row && i.subtask.id == id)
            return listElidedTo(i.subtask.title, listTitleFont(), std::min(listAdvance(i.subtask.title, listTitleFont()), kMaxTitleWidth));
    return {};
}

// The union of the capsules in view coordinates; the gaps between items are left out. It goes
// stale with each layout or resize, which is what shapeChanged() announces.
QRegion SubtasksFloatingView::visibleShape() const
{
    QRegion region;
    const double dx = width() - m_contentSize.width();
    for (const Item& i : m_items)
        region += floating::regionOf(pillpaint::capsule(listShifted(i.rect, dx)));
    return region;
}

void SubtasksFloatingView::toggleCollapsed()
{
    // Changes m_isCollapsed first, so the line below saves the new value. If the save comes back
    // through the settings follower, showCollapsed() finds nothing to change and returns.
    showCollapsed(!m_isCollapsed);
    m_defaults.setValue(kCollapsedKey, m_isCollapsed);
}

void SubtasksFloatingView::showCollapsed(bool collapsed)
{
    if (collapsed == m_isCollapsed)
        return;
    // The picture must be taken while m_isCollapsed still has the old value, because painting the
    // header depends on it.
    snapshotColumn();
    m_isCollapsed = collapsed;
    relayout();
    fadeColumn(200);
}

// Opens the add field, empty and ready for typing. It stays open until cancelAdding(), also across
// refreshes, because relayout() reads m_isAddingNew.
void SubtasksFloatingView::startAdding()
{
    snapshotColumn();
    m_isAddingNew = true;
    m_field->clear();
    relayout();
    fadeColumn(180);
    // Keys go to the active window, and a floating panel may not be it when its button is clicked.
    if (window())
        window()->activateWindow();
    // Comes after relayout(), which shows the field; a hidden widget cannot take the keyboard.
    m_field->setFocus(Qt::OtherFocusReason);
}

// Adds the typed title and leaves the field open and focused, so several subtasks can be entered
// in a row. Text that is blank after trimming adds nothing but is still cleared.
void SubtasksFloatingView::submitNew()
{
    const QString title = trimmedSubtaskTitle(m_field->text());
    if (!title.isEmpty())
        m_store.addSubtask(title, std::nullopt, false);
    m_field->clear();
    m_field->setFocus(Qt::OtherFocusReason);
}

void SubtasksFloatingView::cancelAdding()
{
    // Taken before the field is cleared, so the typed text fades out with the column.
    snapshotColumn();
    m_field->clear();
    m_isAddingNew = false;
    // Focus is given up before relayout() hides the field, as Qt hands focus on to another widget
    // when a focused one is hidden.
    m_field->clearFocus();
    relayout();
    fadeColumn(180);
}

void SubtasksFloatingView::updateHover(const QUuid& id, bool entering)
{
    // Hover changes a row's width, so a repaint would not be enough; the layout is rebuilt when
    // the hover state really changed.
    if (m_hover.update(id, entering))
        relayout();
}

// Finds the item under a point in view coordinates. With includeRemove, the button of the hovered
// row is reported as an item of its own kind; without it, the button counts as part of its row.
// The returned rectangle is still the unshifted one from m_items.
std::optional<SubtasksFloatingView::Item> SubtasksFloatingView::itemAt(QPointF pos, bool includeRemove) const
{
    const double dx = width() - m_contentSize.width();
    for (const Item& i : m_items) {
        const QRectF r = listShifted(i.rect, dx);
        if (!r.contains(pos))
            continue;
        // The target reaches 2 pixels beyond the symbol on each side. It is tested before the row,
        // which would otherwise take the click as a tick.
        if (i.kind == Kind::row && includeRemove && m_hover.isHovered(i.subtask.id)
            && removeRectIn(r).adjusted(-2, -2, 2, 2).contains(pos)) {
            // Copied from the row, so the subtask's id comes along for removal and for the
            // comparison on release.
            Item remove = i;
            remove.kind = Kind::remove;
            return remove;
        }
        // The cut-off corners of a capsule count as outside. The header is taken by its whole
        // rectangle, as its open form has no capsule drawn.
        if (i.kind != Kind::header && !pillpaint::capsule(r).contains(pos))
            return std::nullopt;
        return i;
    }
    return std::nullopt;
}

void SubtasksFloatingView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? itemAt(event->position(), true) : std::nullopt;
    // Ignored presses go on to the parent widget, as do those on the add field's own padding.
    if (!m_pressed || m_pressed->kind == Kind::addField)
        event->ignore();
}

void SubtasksFloatingView::mouseReleaseEvent(QMouseEvent* event)
{
    // Copied and cleared before acting, so no old press is left for a later release.
    const std::optional<Item> pressed = m_pressed;
    m_pressed.reset();
    const std::optional<Item> now = itemAt(event->position(), true);
    // A click counts only if it ends on the same kind of item and the same subtask. Pressing a row
    // and letting go on its remove button does neither. Ids are compared, not positions, since the
    // list may have moved in between.
    if (!pressed || !now || now->kind != pressed->kind || now->subtask.id != pressed->subtask.id) {
        event->ignore();
        return;
    }
    switch (pressed->kind) {
    case Kind::header:
        toggleCollapsed();
        break;
    case Kind::row:
        m_store.toggleSubtask(pressed->subtask.id);
        break;
    case Kind::remove:
        m_store.removeSubtask(pressed->subtask.id);
        break;
    case Kind::addButton:
        startAdding();
        break;
    case Kind::addField:
        break;
    }
}

void SubtasksFloatingView::mouseMoveEvent(QMouseEvent* event)
{
    // The remove button is not asked for here: moving onto it must keep the row hovered, or the
    // button would vanish under the pointer.
    const std::optional<Item> under = itemAt(event->position(), false);
    const std::optional<QUuid> id = under && under->kind == Kind::row ? std::optional<QUuid>(under->subtask.id)
                                                                       : std::nullopt;
    // A copy, because entering the new row changes the hover state before the old id is used
    // below.
    const std::optional<QUuid> before = m_hover.id();
    if (id == before)
        return;
    // The pointer went straight from one row to the next: the new row enters first.
    if (id)
        updateHover(*id, true);
    if (before)
        updateHover(*before, false);
}

void SubtasksFloatingView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Copied for the same reason: the call changes the state that the id comes from.
    if (const std::optional<QUuid> id = m_hover.id())
        updateHover(*id, false);
}

bool SubtasksFloatingView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<Item> item = itemAt(help->pos(), true);
        if (item && item->kind == Kind::header) {
            // itemAt() has just found the header in m_items, so headerRect() has a value. The same
            // holds below for the remove button, which is reported only on a hovered row.
            QToolTip::showText(help->globalPos(), headerToolTip(), this, headerRect()->toAlignedRect());
        } else if (item && item->kind == Kind::remove) {
            QToolTip::showText(help->globalPos(), QCoreApplication::translate("SubtasksFloatingView", "Remove"), this,
                               removeButtonRect(item->subtask.id)->toAlignedRect());
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

bool SubtasksFloatingView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Returning true stops the key here, so neither the line edit nor a parent also acts on
        // Escape.
        cancelAdding();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Draws one row, whose rectangle must already be in view coordinates. Layers go from the bottom
// up: shadow, material, fill, border, then check and text.
void SubtasksFloatingView::paintRow(QPainter& p, const Item& item)
{
    const Appearance a = Palette::appearanceOf(this);
    const QColor primary = Palette::primaryLabel(palette());
    const QRectF r = item.rect;
    const double radius = r.height() / 2;
    const bool done = item.subtask.done;
    const QPainterPath shape = pillpaint::capsule(r);
    if (done)
        pillpaint::shadow(p, r, radius, doneRowGlow(), 8, {0, 3});
    else
        pillpaint::shadow(p, r, radius, QColor::fromRgbF(0, 0, 0, 0.08f), 5, {0, 2});
    pillpaint::fillThinMaterial(p, shape, a);
    const QColor fill = done ? Palette::withOpacity(Palette::amberSoftCream(a), 0.94)
                             : Palette::withOpacity(Palette::panelSurface(a), 0.92);
    p.fillPath(shape, fill);
    pillpaint::strokeInside(p, r, radius, done ? doneRowBorder() : Palette::panelHairline(a), 0.5);

    const QRectF check(r.left() + 9, r.center().y() - kListCheckSize / 2, kListCheckSize, kListCheckSize);
    paintSubtaskCheck(p, check, done, primary, 7, 0.55, 3);

    const double titleMax = std::min(listAdvance(item.subtask.title, listTitleFont()), kMaxTitleWidth);
    // Starts 29 from the row's left, matching the width worked out in relayout().
    const QRectF titleRect(check.right() + 8, r.top(), titleMax, r.height());
    const QString shown = listElidedTo(item.subtask.title, listTitleFont(), titleMax);
    const QColor ink = onFill(this, done ? Palette::amberInk() : Palette::withOpacity(primary, 0.85), fill, true);
    listText(p, titleRect, shown, listTitleFont(), ink);
    if (done) {
        // Measured on the text as cut, so the line through a done title ends with its ellipsis;
        // rounding up may pass the box by a pixel, hence the limit.
        const double w = std::min(listAdvance(shown, listTitleFont()), titleMax);
        const double y = r.center().y() + 0.5;
        p.setPen(QPen(Palette::withOpacity(Palette::amberInk(), 0.55), 1));
        p.drawLine(QPointF(titleRect.left(), y), QPointF(titleRect.left() + w, y));
    }
    // updateHover() has already laid the row out wider, so the symbol does not cover the title.
    if (m_hover.isHovered(item.subtask.id)) {
        pillpaint::drawSymbol(p, Symbol::xmarkCircleFill, removeRectIn(r), Palette::withOpacity(primary, 0.45),
                              SymbolWeight::regular);
    }
}

void SubtasksFloatingView::paintEvent(QPaintEvent*)
{
    if (!m_subtasks)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (!m_fadeFrom.isNull() && m_fade < 1) {
        // The column as it was, kept at the top right while the new one comes in.
        const QSizeF old = m_fadeFrom.deviceIndependentSize();
        // At m_fade 0.25 the old column is drawn at 0.75 and the new one at 0.25. The second
        // opacity stays on the painter for the items below.
        p.setOpacity(1 - m_fade);
        p.drawPixmap(QPointF(width() - old.width(), 0), m_fadeFrom);
        p.setOpacity(m_fade);
    }
    const Appearance a = Palette::appearanceOf(this);
    const QColor primary = Palette::primaryLabel(palette());
    const double dx = width() - m_contentSize.width();

    // Taken by value: shifting the stored item would move it further with each repaint.
    for (Item item : std::as_const(m_items)) {
        item.rect.translate(dx, 0);
        const QRectF r = item.rect;
        switch (item.kind) {
        case Kind::header:
            if (m_isCollapsed) {
                const QPainterPath shape = pillpaint::capsule(r);
                pillpaint::shadow(p, r, r.height() / 2, QColor::fromRgbF(0, 0, 0, 0.06f), 4, {0, 1});
                const QColor chip = Palette::withOpacity(Palette::panelSurface(a), 0.85);
                p.fillPath(shape, chip);
                pillpaint::hairline(p, r, r.height() / 2, a);
                const QSizeF chevron = pillpaint::symbolSize(Symbol::chevronUp, 8.5);
                const double textW = listAdvance(headerText(), chipFont());
                // Measured with the font used in relayout(), and given one spare pixel, since
                // drawText clips to its rectangle.
                listText(p, QRectF(r.left() + 9, r.top(), textW + 1, r.height()), headerText(), chipFont(),
                         onFill(this, Palette::withOpacity(primary, 0.78), chip, false));
                pillpaint::drawSymbol(p, Symbol::chevronUp,
                                      QRectF(QPointF(r.left() + 9 + textW + 5, r.center().y() - chevron.height() / 2),
                                             chevron),
                                      Palette::withOpacity(primary, 0.5), SymbolWeight::semibold);
            } else {
                const QFont font = Fonts::sectionHeaderFont();
                const QSizeF chevron = pillpaint::symbolSize(Symbol::chevronDown, 8.5);
                const double textW = listAdvance(headerText(), font);
                listText(p, QRectF(r.left() + 6, r.top(), textW + 1, r.height()), headerText(), font,
                         Palette::readableText(Palette::withOpacity(primary, 0.65), this));
                pillpaint::drawSymbol(p, Symbol::chevronDown,
                                      QRectF(QPointF(r.left() + 6 + textW + 5, r.center().y() - chevron.height() / 2),
                                             chevron),
                                      Palette::withOpacity(primary, 0.4), SymbolWeight::semibold);
            }
            break;
        case Kind::row:
            paintRow(p, item);
            break;
        case Kind::addButton: {
            const QPainterPath shape = pillpaint::capsule(r);
            const QColor fill = Palette::withOpacity(Palette::panelSurface(a), 0.65);
            p.fillPath(shape, fill);
            pillpaint::hairline(p, r, r.height() / 2, a);
            const QRectF badge(r.left() + 10, r.center().y() - 7, 14, 14);
            QPen dashed(Palette::withOpacity(primary, 0.35), 1, Qt::CustomDashLine);
            // Counted in pen widths, so with a pen of 1 it is 2 pixels drawn and 2 left out.
            dashed.setDashPattern({2, 2});
            p.setPen(dashed);
            p.setBrush(Qt::NoBrush);
            // Half a pixel inwards, which keeps the stroke of width 1 inside the badge.
            p.drawEllipse(badge.adjusted(0.5, 0.5, -0.5, -0.5));
            p.setFont(addFont());
            p.setPen(onFill(this, Palette::withOpacity(primary, 0.5), fill, false));
            p.drawText(badge, Qt::AlignCenter, QStringLiteral("+"));
            listText(p, QRectF(badge.right() + 6, r.top(), r.right() - badge.right() - 6, r.height()),
                     QCoreApplication::translate("SubtasksFloatingView", "add subtask"), addFont(),
                     onFill(this, Palette::withOpacity(primary, 0.55), fill, false));
            break;
        }
        case Kind::addField: {
            const QPainterPath shape = pillpaint::capsule(r);
            pillpaint::shadow(p, r, r.height() / 2, QColor::fromRgbF(0, 0, 0, 0.08f), 5, {0, 2});
            pillpaint::fillThinMaterial(p, shape, a);
            // Paints the capsule and an empty check only; the text and placeholder come from the
            // line edit lying on top.
            p.fillPath(shape, Palette::withOpacity(Palette::panelSurface(a), 0.92));
            pillpaint::hairline(p, r, r.height() / 2, a);
            const QRectF check(r.left() + 9, r.center().y() - kListCheckSize / 2, kListCheckSize, kListCheckSize);
            paintSubtaskCheck(p, check, false, primary, 7, 0.55, 3);
            break;
        }
        // Not found in m_items: itemAt() makes this kind for clicks and tooltips, and paintRow()
        // draws the button.
        case Kind::remove:
            break;
        }
    }
}

} // namespace velled
