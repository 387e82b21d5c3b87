/*
 * Builds the whole section once, in the constructor: a title and a description above a scroll area
 * that holds the mode rows. A click on a row runs the callback handed to the list, which writes
 * the mode straight into the store. The view keeps no copy of the mode, and its child widgets are
 * owned through Qt's parent chain.
 */
#include "day/RhythmSettingsView.h"

#include "day/RhythmModeRow.h"
#include "day/RhythmModeStore.h"
#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velled {

RhythmSettingsView::RhythmSettingsView(RhythmModeStore& modes, QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(6);

    auto* title = new QLabel(QStringLiteral("Rhythm"), this);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(Fonts::system(20, Fonts::Weight::Semibold));
    column->addWidget(title);

    auto* description = new QLabel(
        QStringLiteral("Pings come at your chosen cadence. Off uses the standard 15-minute check-in."), this);
    description->setObjectName(QStringLiteral("sectionDescription"));
    description->setTextFormat(Qt::PlainText);
    description->setWordWrap(true);
    description->setFont(Fonts::system(12));
    // The colour is given as a function of the palette, not as a fixed value, so it depends on the
    // appearance that palette has.
    AppearanceWatch::keepTextColor(description,
                                   [](const QPalette& under) { return Palette::secondaryText(Palette::appearanceOf(under)); });
    column->addWidget(description);
    column->addSpacing(12);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Makes the content follow the viewport's width. With the horizontal bar off, a wider content
    // would be cut at the edge with no way to reach the rest.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // The callback holds the store by reference, so the store must outlive this list.
    m_list = new RhythmModeList(modes, [&modes](RhythmMode mode) { modes.setMode(mode); }, content);
    contentLayout->addWidget(m_list);
    // Takes the spare height, so the rows stay together at the top.
    contentLayout->addStretch(1);
    // The content was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(content);
    column->addWidget(m_scroll, 1);
}

} // namespace velled
