#pragma once

#include "core/VelledItem.h"
#include "ui/Palette.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class QColor;
class QLineEdit;
class QPalette;
class QPainter;
class QRectF;
class QWidget;

namespace velled {

// The counts and header texts the subtask lists show.
struct SubtaskCounts {
    int done = 0;
    int total = 0;
    static SubtaskCounts of(const QList<VelledItem>& subtasks);
    // "2/5", or empty without subtasks.
    QString fraction() const;
};

// Which row shows its remove button. A row entering takes the hover; a row leaving
// gives it up only while it still holds it, so moving straight onto the next row keeps
// that row hovered whatever order the two events arrive in.
class SubtaskHover {
public:
    const std::optional<QUuid>& id() const { return m_id; }
    bool isHovered(const QUuid& id) const { return m_id == id; }
    // True when the hovered row changed.
    bool update(const QUuid& id, bool entering);
    void clear() { m_id.reset(); }

private:
    std::optional<QUuid> m_id;
};

// Trims white space and line breaks from both ends of a typed subtask.
QString trimmedSubtaskTitle(const QString& text);

// The ink of a done subtask's title and strike-through where the list lies on the
// surface of its window: the dark brown amber ink, and in a dark appearance, where that
// brown would vanish, the light amber.
const QColor& doneSubtaskInk(Appearance appearance);

// The round check of a subtask row: a ring when open, a green disc with a white tick
// when done.
void paintSubtaskCheck(QPainter& p, const QRectF& rect, bool done, const QColor& primary, double tickFontPixels,
                       double doneGlowOpacity, double doneGlowRadius);

// A bare one-line field for a new subtask: no bezel, no background, the text in the
// primary colour at 0.92 and the placeholder at 0.4, both through the palette's floor on
// the opaque ground `ground` gives for the colours of the palette under the field.
QLineEdit* makeSubtaskField(double fontPixels, const QString& placeholder,
                            std::function<QColor(const QPalette& under)> ground, QWidget* parent);

} // namespace velled
