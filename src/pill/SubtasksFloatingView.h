#pragma once

#include "core/VelledItem.h"
#include "pill/SubtaskRows.h"
#include "ui/CoalescedCall.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QVariantAnimation;

namespace velled {

class Defaults;
class FolvinStore;

// The current Folvin's subtasks as a right-aligned column of capsules: a header that
// folds the list into a count chip, one row per subtask (click to tick, hover to show
// the remove button), and a button that opens a field for a new one. Every change goes
// to the store; the column redraws from the store's current Folvin.
class SubtasksFloatingView : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCollapsedKey = QStringLiteral("Velled.SubtasksPanel.isCollapsed");
    static constexpr double kSpacing = 6;
    static constexpr double kAddFieldWidth = 200;
    // Titles longer than this are cut at the end.
    static constexpr double kMaxTitleWidth = 280;

    SubtasksFloatingView(FolvinStore& store, Defaults& defaults, std::function<void(QSizeF)> onSizeChange,
                         QWidget* parent = nullptr);

    // As drawn: the settings' value, followed while the view lives.
    bool isCollapsed() const { return m_isCollapsed; }
    bool isAddingNew() const { return m_isAddingNew; }
    QString newSubtaskText() const;
    const std::optional<QUuid>& hoveredId() const { return m_hover.id(); }
    QLineEdit* addField() const { return m_field; }

    // The header as drawn ("SUBTASKS · 2/5", or the chip's "2/5").
    QString headerText() const;
    QString headerToolTip() const;
    // The column's size; 1 x 1 while no Folvin is current.
    QSizeF contentSize() const { return m_contentSize; }
    QSize sizeHint() const override;
    // The capsules, where the view takes the pointer.
    QRegion visibleShape() const;

    std::optional<QRectF> headerRect() const;
    std::optional<QRectF> rowRect(const QUuid& id) const;
    std::optional<QRectF> removeButtonRect(const QUuid& id) const;
    std::optional<QRectF> addButtonRect() const;
    std::optional<QRectF> addFieldRect() const;
    // The title as drawn in its row.
    QString shownTitle(const QUuid& id) const;

    // Folds or unfolds what is drawn, and saves that.
    void toggleCollapsed();
    void startAdding();
    void submitNew();
    void cancelAdding();
    void updateHover(const QUuid& id, bool entering);

    // Reads the store now instead of on the next turn.
    void refresh();

signals:
    void shapeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCollapsed(bool collapsed);
    enum class Kind { header, row, remove, addButton, addField };
    struct Item {
        Kind kind;
        QRectF rect;
        VelledItem subtask; // rows
    };

    void scheduleRefresh();
    void relayout();
    void placeItems();
    void report();
    std::optional<Item> itemAt(QPointF pos, bool includeRemove) const;
    QRectF removeRectIn(const QRectF& row) const;
    void paintRow(QPainter& p, const Item& item);

    FolvinStore& m_store;
    Defaults& m_defaults;
    std::function<void(QSizeF)> m_onSizeChange;

    std::optional<QList<VelledItem>> m_subtasks; // none while no Folvin is current
    bool m_isCollapsed = false;
    bool m_isAddingNew = false;
    SubtaskHover m_hover;
    QLineEdit* m_field = nullptr;

    // Item rectangles relative to the column's right edge, then placed.
    QList<Item> m_items;
    QSizeF m_contentSize{1, 1};
    std::optional<QSizeF> m_reported;
    CoalescedCall m_refresh{this, [this] { refresh(); }};
    std::optional<Item> m_pressed;

    // The column before a fold, a count change or the add field came or went, fading out
    // while the new one fades in.
    void snapshotColumn();
    void fadeColumn(int durationMs);
    QPixmap m_fadeFrom;
    double m_fade = 1;
    QPointer<QVariantAnimation> m_fadeAnimation;
};

} // namespace velled
