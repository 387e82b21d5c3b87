#pragma once

#include "picker/PickerOrdering.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace velled {

class PickerModel;

// The picker's candidates, flat or in groups, as one painted widget: it keeps where each
// row and group header lies, as indexes into the model's lists, and paints only the rows
// inside the area asked for. A tap on a row picks its candidate.
class PickerCandidateList final : public QWidget {
    Q_OBJECT

public:
    // The view takes no ownership of the model.
    explicit PickerCandidateList(PickerModel* model, QWidget* parent = nullptr);

    // Lays the rows out again from the model's current lists.
    void relayout();
    // The keyboard's row among the candidates, or none.
    void setHighlighted(std::optional<int> row);

    // The candidate rows in keyboard order and where each lies.
    int rowCount() const { return int(m_rows.size()); }
    QRect rowRect(int row) const;
    const TaskCandidate& candidateAt(int row) const;
    std::optional<int> rowAt(QPoint pos) const;
    // The groups drawn (none in the flat list), by key, and whether each shows its origin badge.
    QStringList groupKeys() const;
    bool showsOriginBadge(int group) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, m_height}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        int group = -1; // -1 in the flat list
        int item = 0;
        int top = 0;
        int height = 0;
    };
    struct Header {
        int group = 0;
        int top = 0;
        int height = 0;
    };

    const TaskCandidate& candidateOf(const Row& row) const;
    void measure();
    void paintRow(QPainter& p, const Row& row, int index) const;
    void paintHeader(QPainter& p, const Header& header) const;

    QPointer<PickerModel> m_model;
    QList<Row> m_rows;
    QList<Header> m_headers;
    int m_height = 0;
    std::optional<int> m_highlight;
    std::optional<int> m_pressed;
    // Metrics of the fonts, taken once per font change.
    int m_titleHeight = 0;
    int m_detailHeight = 0;
    int m_badgeTextHeight = 0;
    int m_headerTextHeight = 0;
    int m_originTextHeight = 0;
};

} // namespace velled
