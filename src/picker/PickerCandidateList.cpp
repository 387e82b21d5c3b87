/*
 * Shows the picker's candidates as one widget that lays out, paints and hit-tests its rows itself.
 * relayout turns the model's flat rows or its groups into boxes with a top and a height; painting,
 * highlighting and the mouse handlers read those boxes and fetch the texts from the model by
 * index. So relayout has to run after the model's rows change, before the next paint or click. The
 * heights it uses come from measure, which must run first. A click picks its candidate on release,
 * through the model.
 */
#include "picker/PickerCandidateList.h"

#include "picker/PickerModel.h"
#include "picker/PickerWidgets.h"
#include "picker/SourceBadge.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace velled {

namespace {

using Weight = Fonts::Weight;

// The row: insets 9 and 7, a 6-point dot, 9 between the parts, a 1-point gap between
// the title and its second line. Group sections stand 6 apart, their rows 1 apart, and
// the header row has 4 below it and 4 at either side.
constexpr int kRowInsetX = 9;
constexpr int kRowInsetY = 7;
constexpr int kRowSpacing = 9;
constexpr int kDotSize = 6;
constexpr int kLineGap = 1;
constexpr int kRowGap = 1;
constexpr int kSectionGap = 6;
constexpr int kHeaderInsetX = 4;
constexpr int kHeaderBelow = 4;
constexpr int kHeaderSpacing = 8;
constexpr int kBadgeInsetX = 5;
constexpr int kBadgeInsetY = 1;
constexpr qreal kRowRadius = 7;
constexpr qreal kBadgeRadius = 3;

QFont titleFont() { return Fonts::system(13); }
QFont detailFont() { return Fonts::system(10.5); }
QFont sourceBadgeFont() { return Fonts::system(9.5, Weight::Semibold, Fonts::Design::Monospaced); }
QFont originBadgeFont() { return Fonts::system(9.5, Weight::Medium); }

// Rounded up to whole pixels so that the line fits its box and the row tops can be added up as
// integers.
int lineHeight(const QFont& font) { return int(std::ceil(QFontMetricsF(font).height())); }
// Rounded up as well: a box a fraction narrower than its text would make drawLine elide a label
// that has room.
int textWidth(const QFont& font, const QString& text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

bool hasDetail(const TaskCandidate& c) { return c.context && !c.context->isEmpty(); }

void drawLine(QPainter& p, const QRectF& box, const QString& text, const QFont& font, const QColor& color,
              Qt::TextElideMode elide, Qt::Alignment align)
{
    p.setFont(font);
    p.setPen(color);
    // A negative width, as in a very narrow list, counts as zero.
    const QString shown = QFontMetricsF(font).elidedText(text, elide, std::max<qreal>(box.width(), 0));
    p.drawText(box, int(align) | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void fillRounded(QPainter& p, const QRectF& r, qreal radius, const QColor& color)
{
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    p.fillPath(shape, color);
}

// A one-line label on a small rounded chip, the size of its text and insets.
QSize chipSize(const QFont& font, const QString& text)
{
    return {textWidth(font, text) + 2 * kBadgeInsetX, lineHeight(font) + 2 * kBadgeInsetY};
}

// Its text through the floor on the chip's fill over `ground`.
void paintChip(QPainter& p, const QRect& chip, const QString& text, const QFont& font, const Tone& textTone,
               const Tone& fillTone, const QPalette& pal, const QColor& ground, Qt::TextElideMode elide)
{
    // The fill may be translucent, so the text colour is worked out against the fill laid over the
    // ground, not against the fill alone.
    const QColor fill = fillTone.resolve(pal);
    fillRounded(p, QRectF(chip), kBadgeRadius, fill);
    drawLine(p, QRectF(chip.adjusted(kBadgeInsetX, kBadgeInsetY, -kBadgeInsetX, -kBadgeInsetY)), text, font,
             textTone.resolveTextOn(pal, Palette::laidOver(fill, ground)), elide, Qt::AlignHCenter);
}

} // namespace

PickerCandidateList::PickerCandidateList(PickerModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("candidateList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(true);
    // This only caches the text heights; the list has no rows until relayout is first called.
    measure();
}

void PickerCandidateList::measure()
{
    m_titleHeight = lineHeight(titleFont());
    m_detailHeight = lineHeight(detailFont());
    m_badgeTextHeight = lineHeight(sourceBadgeFont());
    m_headerTextHeight = lineHeight(Fonts::sectionHeaderFont());
    m_originTextHeight = lineHeight(originBadgeFont());
}

// A row stores indexes, not the candidate, so it is right only while the model's lists are those
// relayout saw. A negative group marks a row of the flat list.
const TaskCandidate& PickerCandidateList::candidateOf(const Row& row) const
{
    if (row.group < 0)
        return m_model->flatRows()[row.item];
    return m_model->groups().candidate(row.group, row.item);
}

const TaskCandidate& PickerCandidateList::candidateAt(int row) const
{
    return candidateOf(m_rows[row]);
}

// Places rows and headers from top to bottom. That order keeps m_rows and m_headers sorted by top,
// which the binary searches in rowAt and paintEvent need. Without a model the list ends up empty
// with height 0.
void PickerCandidateList::relayout()
{
    m_rows.clear();
    m_headers.clear();
    // The row numbers are about to change their meaning. Forgetting the press keeps a release from
    // picking a candidate that has moved under the pointer since.
    m_pressed.reset();
    int y = 0;
    const int badgeHeight = m_badgeTextHeight + 2 * kBadgeInsetY;
    const auto addRows = [&](int group, qsizetype count) {
        for (qsizetype i = 0; i < count; ++i) {
            // candidateOf needs just the group and the item, so the row can be asked for its
            // detail before its place is known.
            Row row{group, int(i), 0, 0};
            const int column =
                hasDetail(candidateOf(row)) ? m_titleHeight + kLineGap + m_detailHeight : m_titleHeight;
            // The tallest part sets the height. With a title 16 high, a detail line of 13 and a
            // badge of 14, the row is 16 + 1 + 13 + 14 = 44 high, and 16 + 14 = 30 without the
            // detail.
            row.height = std::max({column, badgeHeight, kDotSize}) + 2 * kRowInsetY;
            // The gap goes before a row rather than after it, so a group ends without a trailing
            // gap.
            if (i > 0)
                y += kRowGap;
            row.top = y;
            m_rows.append(row);
            y += row.height;
        }
    };
    if (m_model && m_model->options().flattenSections) {
        // -1 is the mark candidateOf reads as "flat list"; no headers are made here.
        addRows(-1, m_model->flatRows().size());
    } else if (m_model) {
        const GroupedSuggestions& grouped = m_model->groups();
        for (qsizetype g = 0; g < grouped.groups.size(); ++g) {
            if (g > 0)
                y += kSectionGap;
            const CandidateGroup& group = grouped.groups[g];
            // A header with an origin badge may need more height than its text. paintHeader asks
            // the same showsOriginBadge, so the space and the drawing agree.
            const int height = (showsOriginBadge(int(g)) ? std::max(m_headerTextHeight,
                                                                     m_originTextHeight + 2 * kBadgeInsetY)
                                                          : m_headerTextHeight) +
                               kHeaderBelow;
            m_headers.append(Header{int(g), y, height});
            y += height;
            // Rows are numbered on across groups and headers take no number: after a group with 3
            // visible rows, the next group's first row is 3.
            addRows(int(g), group.visibleCount());
        }
    }
    // The highlight is a row number too, so it is dropped here and the caller has to set it again
    // after a relayout.
    m_highlight.reset();
    // sizeHint reports m_height, and the vertical policy is fixed, so the parent layout needs
    // telling only when the height differs.
    if (m_height != y) {
        m_height = y;
        updateGeometry();
    }
    update();
}

void PickerCandidateList::setHighlighted(std::optional<int> row)
{
    // A row outside the list counts as no highlight, so m_highlight is either empty or a valid
    // index.
    if (row && (*row < 0 || *row >= m_rows.size()))
        row.reset();
    if (row == m_highlight)
        return;
    // The old row is repainted as well as the new one, and its rectangle has to be taken before
    // m_highlight is overwritten.
    if (m_highlight)
        update(rowRect(*m_highlight));
    m_highlight = row;
    if (m_highlight)
        update(rowRect(*m_highlight));
}

QRect PickerCandidateList::rowRect(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return {0, m_rows[row].top, width(), m_rows[row].height};
}

std::optional<int> PickerCandidateList::rowAt(QPoint pos) const
{
    if (pos.x() < 0 || pos.x() >= width())
        return std::nullopt;
    // Finds the first row that starts below the point; the row before it is the only one that can
    // hold it. With rows 44 high at 0 and 45, y = 45 gives row 1, while y = 44 leads to row 0 and
    // fails the height test below, as it lies in the gap.
    const auto it = std::upper_bound(m_rows.cbegin(), m_rows.cend(), pos.y(),
                                     [](int y, const Row& r) { return y < r.top; });
    // The point is above the first row, on a header for instance, and there is no previous row to
    // step back to.
    if (it == m_rows.cbegin())
        return std::nullopt;
    const auto row = std::prev(it);
    if (pos.y() >= row->top + row->height)
        return std::nullopt;
    return int(row - m_rows.cbegin());
}

// The keys come in the order the headers are drawn; the flat list has no headers and gives none.
QStringList PickerCandidateList::groupKeys() const
{
    QStringList keys;
    for (const Header& header : m_headers)
        keys.append(m_model->groups().groups[header.group].key);
    return keys;
}

bool PickerCandidateList::showsOriginBadge(int group) const
{
    if (!m_model || m_model->options().flattenSections)
        return false;
    const GroupedSuggestions& grouped = m_model->groups();
    if (!grouped.showsOriginBadges || group < 0 || group >= grouped.groups.size())
        return false;
    const CandidateGroup& g = grouped.groups[group];
    // A badge equal to the status would show the same words twice in one header.
    return g.headerOrigin != g.headerStatus;
}

QSize PickerCandidateList::sizeHint() const
{
    return {0, m_height};
}

void PickerCandidateList::paintEvent(QPaintEvent* event)
{
    if (!m_model)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect area = event->rect();
    // Only what lies in the area asked for: the first row that ends below its top, on
    // until a row starts below its bottom.
    const auto firstRow = std::lower_bound(m_rows.cbegin(), m_rows.cend(), area.top(),
                                           [](const Row& r, int y) { return r.top + r.height <= y; });
    // bottom() is the last pixel line inside the area, so a row that starts exactly there is still
    // painted.
    for (auto it = firstRow; it != m_rows.cend() && it->top <= area.bottom(); ++it)
        paintRow(p, *it, int(it - m_rows.cbegin()));
    const auto firstHeader = std::lower_bound(m_headers.cbegin(), m_headers.cend(), area.top(),
                                              [](const Header& h, int y) { return h.top + h.height <= y; });
    for (auto it = firstHeader; it != m_headers.cend() && it->top <= area.bottom(); ++it)
        paintHeader(p, *it);
}

void PickerCandidateList::paintRow(QPainter& p, const Row& row, int index) const
{
    const TaskCandidate& c = candidateOf(row);
    const QPalette& pal = palette();
    const QRect box(0, row.top, width(), row.height);
    // `ground` follows what really lies behind the text: the highlight is laid over it below, and
    // the text colours of the badge, title and detail are resolved against the result.
    QColor ground = groundOf(this, pal);
    if (m_highlight == index) {
        const QColor highlight = Tone::primary(0.07).resolve(pal);
        fillRounded(p, QRectF(box), kRowRadius, highlight);
        ground = Palette::laidOver(highlight, ground);
    }

    const int contentTop = box.top() + kRowInsetY;
    const int contentHeight = box.height() - 2 * kRowInsetY;
    // The dot.
    const int dotX = kRowInsetX;
    const int dotY = contentTop + (contentHeight - kDotSize) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(Tone::primary(0.25).resolve(pal));
    p.drawEllipse(QRectF(dotX, dotY, kDotSize, kDotSize));
    p.setBrush(Qt::NoBrush);

    // The source badge at the trailing edge.
    const QString badge = sourceBadgeText(c.sourceId);
    const QFont badgeFont = sourceBadgeFont();
    const QSize chip = chipSize(badgeFont, badge);
    // QRect::right() is the last pixel inside, hence the + 1. In a list 340 wide a chip of 30
    // starts at 339 + 1 - 9 - 30 = 301 and ends 9 short of the edge.
    const QRect chipRect(box.right() + 1 - kRowInsetX - chip.width(), contentTop + (contentHeight - chip.height()) / 2,
                         chip.width(), chip.height());
    paintChip(p, chipRect, badge, badgeFont, Tone::primary(0.55), Tone::primary(0.06), pal, ground, Qt::ElideRight);

    // The title and its second line, between the dot and the badge.
    const int left = dotX + kDotSize + kRowSpacing;
    // In the same list the column starts at 9 + 6 + 9 = 24 and is 301 - 9 - 24 = 268 wide. The
    // badge keeps its full size; a long title is elided instead.
    const int columnWidth = std::max(0, chipRect.left() - kRowSpacing - left);
    const bool detail = hasDetail(c);
    const int columnHeight = detail ? m_titleHeight + kLineGap + m_detailHeight : m_titleHeight;
    const int top = contentTop + (contentHeight - columnHeight) / 2;
    drawLine(p, QRectF(left, top, columnWidth, m_titleHeight), c.title, titleFont(),
             Tone::primary(0.85).resolveTextOn(pal, ground), Qt::ElideRight, Qt::AlignLeft);
    if (detail) {
        drawLine(p, QRectF(left, top + m_titleHeight + kLineGap, columnWidth, m_detailHeight), *c.context,
                 detailFont(), Tone::primary(0.5).resolveTextOn(pal, ground), Qt::ElideRight, Qt::AlignLeft);
    }
}

void PickerCandidateList::paintHeader(QPainter& p, const Header& header) const
{
    const CandidateGroup& group = m_model->groups().groups[header.group];
    const QPalette& pal = palette();
    // The space below the header is part of its height but not of the area its text is centred in.
    const int contentHeight = header.height - kHeaderBelow;
    const int right = width() - kHeaderInsetX;
    const QString status = Fonts::sectionHeaderText(group.headerStatus);
    const QFont statusFont = Fonts::sectionHeaderFont();
    const bool badge = showsOriginBadge(header.group);
    // The badge keeps at least its insets and a flexible space of 8 after it.
    const QFont originFont = originBadgeFont();
    const QSize chip = badge ? chipSize(originFont, group.headerOrigin) : QSize();
    const int room = right - kHeaderInsetX - kHeaderSpacing;
    int statusWidth = std::min(textWidth(statusFont, status), room);
    int chipWidth = 0;
    if (badge) {
        // The status comes first and the badge shrinks. With a room of 284, a status of 200 leaves
        // a chip of 120 just 284 - 8 - 200 = 76.
        chipWidth = std::min(chip.width(), std::max(2 * kBadgeInsetX, room - kHeaderSpacing - statusWidth));
        // The status gives way only to the badge's minimum: at 280 wide it leaves the chip 10 and
        // is itself cut to 284 - 8 - 10 = 266.
        statusWidth = std::min(statusWidth, std::max(0, room - kHeaderSpacing - chipWidth));
    }
    const int statusTop = header.top + (contentHeight - m_headerTextHeight) / 2;
    const QColor ground = groundOf(this, pal);
    drawLine(p, QRectF(kHeaderInsetX, statusTop, statusWidth, m_headerTextHeight), status, statusFont,
             Tone::primary(Fonts::kSectionHeaderOpacity).resolveTextOn(pal, ground), Qt::ElideRight, Qt::AlignLeft);
    if (badge) {
        const QRect chipRect(kHeaderInsetX + statusWidth + kHeaderSpacing,
                             header.top + (contentHeight - chip.height()) / 2, chipWidth, chip.height());
        // Eliding in the middle keeps both the start and the end of a long origin readable.
        paintChip(p, chipRect, group.headerOrigin, originFont, Tone::primary(0.4), Tone::primary(0.05), pal, ground,
                  Qt::ElideMiddle);
    }
}

// A press only remembers its row. Other buttons are ignored, which lets the event go on to the
// parent widget.
void PickerCandidateList::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = rowAt(event->position().toPoint());
    event->accept();
}

void PickerCandidateList::mouseReleaseEvent(QMouseEvent* event)
{
    // The press is taken and cleared at once, so it cannot outlast this release whatever the
    // checks decide. Letting go over another row, a gap or a header picks nothing.
    const std::optional<int> pressed = m_pressed;
    m_pressed.reset();
    if (event->button() != Qt::LeftButton || !pressed || rowAt(event->position().toPoint()) != pressed || !m_model)
        return;
    // Picking may close the picker and with it this list: the candidate goes by copy.
    const TaskCandidate candidate = candidateAt(*pressed);
    // Must stay the last statement: the list may no longer exist when the call returns.
    m_model->pickCandidate(candidate);
}

void PickerCandidateList::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without a pressed button arrive here because the constructor turns mouse tracking on.
    // The cursor is touched only when it has to change, not on each move.
    const bool overRow = rowAt(event->position().toPoint()).has_value();
    if (overRow && cursor().shape() != Qt::PointingHandCursor)
        setCursor(Qt::PointingHandCursor);
    else if (!overRow && testAttribute(Qt::WA_SetCursor))
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void PickerCandidateList::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void PickerCandidateList::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        // The cached heights have to be fresh before relayout builds the rows from them. Doing so
        // also clears the highlight and a pending press.
        measure();
        relayout();
    }
}

} // namespace velled
