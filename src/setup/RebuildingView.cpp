#include "setup/RebuildingView.h"

#include <QVBoxLayout>

namespace velled {

RebuildingView::RebuildingView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void RebuildingView::rebuild()
{
    if (m_content) {
        m_content->hide();
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = build();
    if (m_content) {
        m_layout->addWidget(m_content);
        // A layout shows a new child only on the next turn; the view is current now.
        m_content->show();
    }
}

} // namespace velled
