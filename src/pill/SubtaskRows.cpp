/*
 * Holds the pieces subtask lists are built from: counting, hover tracking, title trimming, the
 * done ink, the round check and the entry field. The hover object keeps its row between calls; the
 * counts and the check painting work purely from their arguments.
 */
#include "pill/SubtaskRows.h"

#include "pill/PillPainting.h"
#include "ui/AppearanceWatch.h"
#include "ui/Palette.h"

#include "ui/Fonts.h"

#include <QLineEdit>
#include <QPainter>

namespace velled {

SubtaskCounts SubtaskCounts::of(const QList<VelledItem>& subtasks)
{
    SubtaskCounts c;
    c.total = int(subtasks.size());
    for (const VelledItem& item : subtasks)
        c.done += item.done ? 1 : 0;
    return c;
}

QString SubtaskCounts::fraction() const
{
    if (total == 0)
        return {};
    return QStringLiteral("%1/%2").arg(done).arg(total);
}

// The result says whether m_id changed. An empty m_id equals no id, so the first entry takes hold
// and a leave with nothing hovered returns false.
bool SubtaskHover::update(const QUuid& id, bool entering)
{
    if (entering) {
        if (m_id == id)
            return false;
        m_id = id;
        return true;
    }
    if (m_id != id)
        return false;
    m_id.reset();
    return true;
}

QString trimmedSubtaskTitle(const QString& text)
{
    // QString::trimmed takes every Unicode space and line break.
    return text.trimmed();
}

const QColor& doneSubtaskInk(Appearance appearance)
{
    return appearance == Appearance::Dark ? Palette::amberSoft() : Palette::amberInk();
}

void paintSubtaskCheck(QPainter& p, const QRectF& rect, bool done, const QColor& primary, double tickFontPixels,
                       double doneGlowOpacity, double doneGlowRadius)
{
    if (!done) {
        pillpaint::strokeInside(p, rect, rect.width() / 2, Palette::withOpacity(primary, 0.35), 1);
        return;
    }
    const QColor green = Palette::successGreen();
    // The glow goes first so the disc covers its middle. The disc is a circle only when rect is
    // square.
    pillpaint::shadow(p, rect, rect.width() / 2, Palette::withOpacity(green, doneGlowOpacity), doneGlowRadius, {0, 0});
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawEllipse(rect);
    p.restore();
    pillpaint::drawSymbolAt(p, pillpaint::Symbol::checkmark, rect.center(), tickFontPixels, Qt::white,
                            pillpaint::SymbolWeight::bold);
}

// With a null parent the caller owns the field. The ground function is kept for later palette
// changes, so whatever it captures must outlive this call. The field's base is transparent, so the
// text is made readable against the colour ground returns, not against the field's own.
QLineEdit* makeSubtaskField(double fontPixels, const QString& placeholder,
                            std::function<QColor(const QPalette& under)> ground, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setFrame(false);
    field->setFont(Fonts::system(fontPixels));
    field->setPlaceholderText(placeholder);
    field->setAttribute(Qt::WA_MacShowFocusRect, false);
    field->setTextMargins(0, 0, 0, 0);
    AppearanceWatch::keepColors(field, [ground = std::move(ground)](const QPalette& under) -> AppearanceWatch::Colors {
        const QColor label = Palette::primaryLabel(under);
        const QColor behind = ground(under);
        return {{QPalette::Base, Qt::transparent},
                {QPalette::Text, Palette::readableTextOn(Palette::withOpacity(label, 0.92), behind, under)},
                {QPalette::PlaceholderText, Palette::readableTextOn(Palette::withOpacity(label, 0.4), behind, under)}};
    });
    return field;
}

} // namespace velled
