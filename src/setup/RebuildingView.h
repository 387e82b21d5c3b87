#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace velled {

// A thin view over a model: on every change it builds its content afresh from the
// model. The old content is hidden at once and deleted on the next turn, so a rebuild
// may run from a click on one of its own buttons.
class RebuildingView : public QWidget {
    Q_OBJECT

public:
    explicit RebuildingView(QWidget* parent = nullptr);

    void rebuild();
    QWidget* content() const { return m_content; }

protected:
    virtual QWidget* build() = 0;

private:
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
};

} // namespace velled
