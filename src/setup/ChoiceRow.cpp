/*
 * Lays out one choice as a radio mark beside a title and description; `compact` only trims the
 * vertical margins, from 12 to 10.
 */
#include "setup/ChoiceRow.h"

#include "setup/TextBlock.h"
#include "ui/Fonts.h"

#include <QHBoxLayout>

namespace velled {

ChoiceRow::ChoiceRow(const QString& title, const QString& description, bool selected, bool compact, QWidget* parent)
    : SelectableCard(parent)
{
    setObjectName(QStringLiteral("choiceRow"));
    setSelected(selected);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, compact ? 10 : 12, 14, compact ? 10 : 12);
    row->setSpacing(14);
    auto* radio = new RadioMark(this);
    // The mark takes its state from the same argument as the card; nothing here links the two
    // afterwards.
    radio->setSelected(selected);
    row->addWidget(radio, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new TextBlock(title, Fonts::system(14, Fonts::Weight::Medium), Tone::ink(), this);
    texts->addWidget(m_title);
    auto* body = new TextBlock(description, Fonts::system(12), Tone::secondaryText(), this);
    body->setLineSpacing(1);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The description wraps, so the row grows taller as it gets narrower, and the policy has to
    // say so.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString ChoiceRow::title() const { return m_title->text(); }

} // namespace velled
