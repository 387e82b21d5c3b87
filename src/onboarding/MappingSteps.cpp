/*
 * Builds the two wizard pages that map the columns of one database or board: which of them hold
 * current work, and which one takes finished tasks. Each step owns a ColumnLoader and draws its
 * whole page from the flow's state, and a report from the loader builds the page again. A click on
 * a row writes to the flow through column_mapping and leaves the row's widgets alone, so the flow
 * stays the one record of what is chosen. Continue opens when the loader has its columns. The
 * header, the load status and the skip button are shared by both pages.
 */
#include "onboarding/MappingSteps.h"

#include "onboarding/OnboardingServices.h"
#include "picker/PickerWidgets.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "sources/notion/NotionApi.h"
#include "sources/notion/NotionTokenStore.h"
#include "sources/trello/TrelloTokenStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SwitchButton.h"

#include <QBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace velled {

namespace {

namespace cm = column_mapping;

// One tint for the selected rows of both steps and for the retry capsule; a change here shows in
// all three.
QColor mappingSelectedFill() { return Palette::withOpacity(Palette::amberSoft(), 0.55); }

// The box comes without a layout, so the caller puts its own on it. The parent owns it, as with
// the other widgets made here.
QWidget* mappingBox(QWidget* parent, std::optional<Tone> fill, std::optional<Tone> outline, double radius,
                    double outlineWidth = 1)
{
    auto* box = new Surface(parent);
    box->setFill(fill);
    box->setOutline(outline, outlineWidth);
    box->setRadius(radius);
    return box;
}

TextLine* mappingLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* line = new TextLine(text, font, Tone::of(color), parent);
    // One line with the end elided: a long column or database name is cut with an ellipsis and
    // does not wrap and make its row taller than the others.
    line->setMaxLines(1);
    line->setElideMode(Qt::ElideRight);
    return line;
}

// A part of a progress pill that is never cut ("·", "2 of 3"): only the name gives way.
TextLine* wholeLine(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    TextLine* line = mappingLine(text, font, color, parent);
    // The fixed policy together with the minimum width keeps a narrow layout from squeezing this
    // part, so the shortage falls on the elided name beside it. The width is measured once, here,
    // so a text set later would need measuring again.
    line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->setMinimumWidth(line->sizeHint().width());
    return line;
}

// A white fade over the bottom of a scrolling list, letting clicks through.
class MappingFade final : public QWidget {
public:
    explicit MappingFade(QWidget* parent) : QWidget(parent)
    {
        // The fade lies on top of the scroll area in the same grid cell. Without this attribute
        // the rows under its 56 pixels could not be clicked.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(56);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(1, Qt::white);
        p.fillRect(rect(), g);
    }
};

// "Try again" has no chrome of its own: a light amber capsule with a thin amber edge.
class RetryCapsule final : public PlainButton {
public:
    using PlainButton::PlainButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        // Half the height as radius turns both ends into half circles, whatever size the labels
        // give the capsule: 30 pixels high gives a radius of 15.
        const double radius = r.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(r, radius, radius);
        p.fillPath(shape, mappingSelectedFill());
        wizard_paint::strokeInside(p, r, radius, Palette::withOpacity(Palette::amber(), 0.5), 1);
    }
};

// The mark-done rows' radio mark: a white circle with a wide deep amber edge when chosen.
class DoneRadio final : public QWidget {
public:
    DoneRadio(bool selected, QWidget* parent) : QWidget(parent), m_selected(selected) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on the path it draws, so the ellipse is inset by half the pen's width
        // to keep the edge inside the 16 pixel square. Chosen, the width of 5 insets by 2.5 and
        // leaves a white dot 6 across; not chosen, 1.4 insets by 0.7 and leaves a thin ring.
        const double width = m_selected ? 5 : 1.4;
        const QRectF circle(rect());
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(circle);
        p.setPen(QPen(m_selected ? Palette::amberDeep() : wizard::borderLine(), width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }

private:
    bool m_selected;
};

// Adds a widget between side margins, with a gap above it and none below. The distance between two
// blocks is therefore just the lower block's top value, and a block left out takes its gap with
// it.
void mappingAddPadded(QVBoxLayout* column, QWidget* widget, int top, int sides = 36)
{
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(sides, top, sides, 0);
    wrap->addWidget(widget);
    column->addLayout(wrap);
}

} // namespace

// --- shared pieces --------------------------------------------------------------------

namespace wizard {

// The name takes the stretch and may be elided, while the dot and the count keep their full width.
// An item with position 2 and count 3 reads "2 of 3"; the position already counts from one, so
// nothing is added here.
QWidget* itemProgressChip(const OnboardingItemName& item, QWidget* parent)
{
    auto* chip = mappingBox(parent, Tone::of(Palette::amberSoft()), Tone::of(Palette::amber(), 0.5), 8);
    chip->setObjectName(QStringLiteral("itemPill"));
    // Maximum lets the chip shrink when the row is narrow but not grow past its size hint, so a
    // short name gets a short chip.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(8);
    auto* name = mappingLine(item.name, Fonts::system(11, Fonts::Weight::Medium), Palette::amberDeep(), chip);
    name->setObjectName(QStringLiteral("itemName"));
    row->addWidget(name, 1);
    row->addWidget(wholeLine(QStringLiteral("·"), Fonts::system(11), Palette::withOpacity(Palette::amberDeep(), 0.5), chip));
    auto* count = wholeLine(QStringLiteral("%1 of %2").arg(item.position).arg(item.count),
                            Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced),
                            Palette::withOpacity(Palette::amberDeep(), 0.7), chip);
    count->setObjectName(QStringLiteral("itemCount"));
    row->addWidget(count);
    return chip;
}

// The button calls the flow directly, so a host needs no wiring for it. The connection has the
// button as its context and ends with it.
QAbstractButton* skipSourceButton(OnboardingFlow& flow, QWidget* parent)
{
    QAbstractButton* skip = quietButton(QStringLiteral("Skip this source"), 12.5, parent);
    skip->setObjectName(QStringLiteral("skipSource"));
    // The guard turns null when the flow is destroyed, so a click that still reaches a button
    // outliving the flow does nothing.
    QPointer<OnboardingFlow> guard(&flow);
    QObject::connect(skip, &QAbstractButton::clicked, skip, [guard] {
        if (guard)
            guard->skipSource();
    });
    return skip;
}

// Returns the heading's own layout, with the progress row put in at its top when there is one. The
// caller adds that layout to the page.
QBoxLayout* mappingHeader(const OnboardingFlow& flow, const QString& title, const QString& subtitle, QWidget* parent,
                          ProgressRow progress)
{
    QBoxLayout* column = heading(title, subtitle, parent, 28, 6);
    // Only the mark-doing step asks for the chain of sources. For itemOnly the chain stays empty,
    // and the row can then hold nothing but the item pill.
    const auto chain = progress == ProgressRow::sourcesAndItem ? cm::sourceChain(flow) : std::nullopt;
    const auto item = cm::itemPill(flow);
    // Two conditions: the flow must want a progress row at all, and there must be a pill to put in
    // it. With neither chain nor item the row is left out, so that no empty gap stands above the
    // title.
    if (cm::showsProgressRow(flow) && (chain || item)) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        if (chain) {
            auto* pill = mappingBox(parent, Tone::of(wizard::paper()), Tone::of(wizard::borderLine()), 8);
            pill->setObjectName(QStringLiteral("sourceChain"));
            auto* inner = new QHBoxLayout(pill);
            inner->setContentsMargins(10, 4, 10, 4);
            inner->setSpacing(8);
            const QFont mono = Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced);
            auto* names = mappingLine(chain->first, mono, wizard::secondaryText(), pill);
            names->setObjectName(QStringLiteral("chainText"));
            inner->addWidget(names);
            inner->addWidget(wholeLine(QStringLiteral("·"), Fonts::system(11), wizard::tertiaryText(), pill));
            auto* counter = wholeLine(chain->second, mono, wizard::tertiaryText(), pill);
            counter->setObjectName(QStringLiteral("chainCounter"));
            inner->addWidget(counter);
            row->addWidget(pill);
        }
        if (item)
            row->addWidget(itemProgressChip(*item, parent));
        // The stretch takes the spare width and keeps the pills at the left.
        row->addStretch(1);
        // Both insertions go to index 0, so they are made in reverse: the spacing first, then the
        // row above it. The result reads row, 8 pixels, title; swapped, the gap would end up above
        // the row.
        column->insertSpacing(0, 8);
        column->insertLayout(0, row);
    }
    return column;
}

// Has three outcomes, and the failure is tested first: an error gives the message with "Try
// again", no error and no columns yet gives the spinner, and loaded columns give null. Both steps
// take null as the sign that they may draw the columns.
QWidget* columnLoadStatus(ColumnLoader& loader, QWidget* parent)
{
    const std::optional<QString>& error = loader.loadError();
    if (!error)
        return loader.columnsReady() ? nullptr : wizard::spinnerRow(QStringLiteral("Reading columns…"), 100, parent);
    auto* box = new QWidget(parent);
    box->setMinimumHeight(100);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(10);
    column->addStretch(1);
    auto* heading = wizard::text(QStringLiteral("Couldn't load columns."), Fonts::system(13), wizard::secondaryText(), box);
    heading->setObjectName(QStringLiteral("loadErrorHeading"));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto* message = wizard::text(*error, Fonts::system(11), wizard::tertiaryText(), box);
    message->setObjectName(QStringLiteral("loadError"));
    message->setAlignment(Qt::AlignHCenter);
    // An error text can be long, so its width is limited to 380 pixels.
    message->setMaxWidth(380);
    column->addWidget(message, 0, Qt::AlignHCenter);
    column->addSpacing(2);
    auto* again = new RetryCapsule(box);
    again->setObjectName(QStringLiteral("tryAgain"));
    auto* row = new QHBoxLayout(again);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(5);
    row->addWidget(mappingLine(QStringLiteral("↻"), Fonts::system(10, Fonts::Weight::Semibold), Palette::amberDeep(), again));
    row->addWidget(mappingLine(QStringLiteral("Try again"), Fonts::system(12, Fonts::Weight::Medium), Palette::amberDeep(), again));
    again->adoptChildren();
    again->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The loader is the receiver, so the connection ends with the loader or with this button,
    // whichever goes first. Both steps are connected to the loader's changed signal, which is how
    // the outcome of the new attempt gets onto the page.
    QObject::connect(again, &QAbstractButton::clicked, &loader, &ColumnLoader::retryLoad);
    column->addWidget(again, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace wizard

// --- MarkDoingStep --------------------------------------------------------------------

MarkDoingStep::MarkDoingStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services), m_loader(new ColumnLoader(flow, services.mapping, this))
{
    setObjectName(QStringLiteral("markDoingStep"));
    connect(m_loader, &ColumnLoader::changed, this, &MarkDoingStep::rebuild);
    // The owner switch depends on the user's id being known, and the id can arrive after the page
    // was built. Building again at that moment makes the switch appear. Either service may be
    // absent, so each pointer is checked.
    if (NotionApi* notion = m_services.mapping.notion)
        connect(&notion->tokens(), &NotionTokenStore::ownerUserIdChanged, this, &MarkDoingStep::rebuild);
    if (TrelloTokenStore* trello = m_services.mapping.trelloTokens)
        connect(trello, &TrelloTokenStore::userIdChanged, this, &MarkDoingStep::rebuild);
    // The page goes up before the load is asked for, so there is something to see while the
    // columns are read. The signals are connected before both calls, so that no report from the
    // loader is missed.
    rebuild();
    m_loader->loadIfNeeded();
}

// A change in the flow may have brought another item or an emptied mapping state, so after drawing
// what is there the loader is asked again whether it has to read columns.
void MarkDoingStep::flowChanged()
{
    rebuild();
    m_loader->loadIfNeeded();
}

// Gathers the two facts the decision needs, whether a Notion user id and whether a Trello user id
// is known, and leaves the choice to column_mapping. A missing service counts as an unknown id.
bool MarkDoingStep::ownerSwitchOffered() const
{
    const NotionApi* notion = m_services.mapping.notion;
    const TrelloTokenStore* trello = m_services.mapping.trelloTokens;
    return cm::ownerSwitchOffered(flow(), notion && notion->tokens().ownerUserId().has_value(),
                                  trello && trello->userId().has_value());
}

// Makes one row for each entry of cm::rows. The selected look is fixed while the row is built:
// fill, font weight, colour, tag and tick all come from r.selected, so they agree with each other.
QWidget* MarkDoingStep::buildRows(QWidget* parent, bool scrolls)
{
    const QList<cm::ColumnRow> rows = cm::rows(flow());
    auto* list = new QWidget(parent);
    auto* column = new QVBoxLayout(list);
    // The extra 28 pixels let the last row scroll up partly clear of the fade, which is 56 high.
    // The limit of 4 is the one buildColumnArea uses for the hint and the fade: four rows get no
    // extra space, five do. Change them together.
    column->setContentsMargins(0, 0, 0, scrolls && rows.size() > 4 ? 28 : 0);
    column->setSpacing(6);
    const QFont badgeFont = Fonts::system(8.5, Fonts::Weight::Semibold);
    for (const cm::ColumnRow& r : rows) {
        auto* card = new AmberEdgedRow(list);
        card->setFills(mappingSelectedFill(), Qt::white);
        card->setObjectName(QStringLiteral("columnRow"));
        card->setProperty("columnId", r.entry.id);
        card->setSelected(r.selected);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 11, 14, 11);
        row->setSpacing(10);
        auto* label = mappingLine(r.entry.label,
                                  Fonts::system(13.5, r.selected ? Fonts::Weight::Medium : Fonts::Weight::Regular),
                                  r.selected ? Palette::amberDeep() : wizard::ink(), card);
        label->setObjectName(QStringLiteral("columnLabel"));
        // The stretch gives the label the spare width, which lines up badges and tick at the right
        // edge. The label is also the part that gets elided when space runs out.
        row->addWidget(label, 1);
        // The badges do not exclude each other: a column that is a candidate and was selected
        // before shows both, in this order.
        const std::pair<bool, const char*> badges[] = {{r.candidate, "Candidate"},
                                                       {r.previouslySelected, "Previously selected"},
                                                       {r.doneColumn, "For completed tasks"}};
        for (const auto& [on, text] : badges) {
            if (!on)
                continue;
            auto* badge = new TagLabel(QString::fromUtf8(text), badgeFont, wizard::secondaryText(), wizard::paper(),
                                       QMarginsF(6, 2, 6, 2), 4, card);
            badge->setObjectName(QStringLiteral("badge"));
            row->addWidget(badge);
        }
        row->addSpacing(6);
        if (r.selected) {
            auto* tag = new TagLabel(QStringLiteral("DOING ✓"), Fonts::system(9, Fonts::Weight::Semibold), Qt::white,
                                     Palette::amberDeep(), QMarginsF(6, 2, 6, 2), 6, card);
            tag->setObjectName(QStringLiteral("doingTag"));
            row->addWidget(tag);
        }
        auto* tick = new TickBox(18, 10, card);
        tick->setObjectName(QStringLiteral("columnTick"));
        tick->setTint(Palette::amberDeep());
        tick->setTicked(r.selected);
        row->addWidget(tick);
        card->adoptChildren();
        // The id is copied because the list of rows is gone by the time a click comes; a captured
        // reference to the entry would dangle.
        const QString id = r.entry.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { cm::toggleColumn(flow(), id); });
        column->addWidget(card);
    }
    return list;
}

// The order of the tests matters. Columns still loading or failed are dealt with first, so an
// empty list after that means a source without a status column and not one that has yet to be
// read.
QWidget* MarkDoingStep::buildColumnArea(QWidget* parent)
{
    if (QWidget* status = wizard::columnLoadStatus(*m_loader, parent))
        return status;
    const QList<cm::ColumnEntry> entries = cm::columns(flow());
    if (entries.isEmpty()) {
        auto* message = wizard::text(
            QStringLiteral("This list doesn't have a status column. Velled will show every task instead."),
            Fonts::system(12.5), wizard::secondaryText(), parent);
        message->setObjectName(QStringLiteral("noColumns"));
        message->setAlignment(Qt::AlignHCenter);
        message->setMaxWidth(380);
        message->setMinimumHeight(70);
        return message;
    }
    auto* area = new QWidget(parent);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const bool scrolls = flow().isFirstLaunch();
    // Settings runs show all the rows at full height. They need neither hint nor fade, so they
    // leave here.
    if (!scrolls) {
        column->addWidget(buildRows(area, false));
        return area;
    }
    const qsizetype n = entries.size();
    // Up to four columns are shown without a hint. With seven, the text reads "7 columns — scroll
    // to see all".
    if (n > 4) {
        auto* hint = mappingBox(area, Tone::of(wizard::paper()), Tone::of(wizard::borderLine()), 6, 0.5);
        hint->setObjectName(QStringLiteral("scrollHint"));
        hint->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto* row = new QHBoxLayout(hint);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(6);
        row->addWidget(mappingLine(QStringLiteral("⤓"), Fonts::system(10), wizard::secondaryText(), hint));
        auto* text = mappingLine(QStringLiteral("%1 columns — scroll to see all").arg(n),
                                 Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced),
                                 wizard::secondaryText(), hint);
        text->setObjectName(QStringLiteral("scrollHintText"));
        row->addWidget(text);
        column->addWidget(hint, 0, Qt::AlignLeft);
    }
    auto* holder = new QWidget(area);
    // The grid is used to stack two widgets in its one cell. The fade is created after the scroll
    // area and so lies above it, and the bottom alignment holds it to its own height instead of
    // the whole list.
    auto* stack = new QGridLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    // m_scrollValue belongs to the step and not to the page, so it outlives the scroll area, which
    // is made anew with each build.
    QScrollArea* scroll = wizard::scrollingList(buildRows(holder, true), 240, m_scrollValue, holder);
    scroll->setObjectName(QStringLiteral("columnScroll"));
    stack->addWidget(scroll, 0, 0);
    if (n > 4) {
        auto* fade = new MappingFade(holder);
        fade->setObjectName(QStringLiteral("fade"));
        stack->addWidget(fade, 0, 0, Qt::AlignBottom);
    }
    column->addWidget(holder);
    return area;
}

// Builds the whole page from the present state and returns it: header, owner card when offered,
// columns, note, footer. Nothing is carried over from the previous page except through the flow,
// the loader and m_scrollValue.
QWidget* MarkDoingStep::build()
{
    // The primary button is cleared first and set again once this page's Continue exists, so
    // during the build it does not point at a button of the page being replaced.
    setPrimary(nullptr);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(wizard::mappingHeader(
        flow(), cm::doingTitle(flow()),
        QStringLiteral("Select the columns with tasks you're doing now — or what's coming up next. Multiple is fine, "
                       "but less is more."),
        page, wizard::ProgressRow::sourcesAndItem));

    if (ownerSwitchOffered()) {
        // The same switch serves both services; only the wording differs, card membership for
        // Trello and the People property for Notion.
        const bool trello = cm::itemKind(flow()) == cm::ItemKind::trello;
        auto* card = mappingBox(page, Tone::of(wizard::paper()), Tone::of(wizard::borderLine()), 10);
        card->setObjectName(QStringLiteral("ownerCard"));
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 11, 14, 11);
        row->setSpacing(14);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wizard::text(trello ? QStringLiteral("Show only cards I'm a member of")
                                             : QStringLiteral("Show only tasks assigned to me"),
                                      Fonts::system(13, Fonts::Weight::Medium), wizard::ink(), card));
        texts->addWidget(wizard::text(trello ? QStringLiteral("Filters by Trello card membership.")
                                             : QStringLiteral("Filters by the People-property — usually “Owner” or “Assignee.”"),
                                      Fonts::system(11.5), wizard::secondaryText(), card));
        row->addLayout(texts, 1);
        auto* toggle = new SwitchButton(card);
        toggle->setObjectName(QStringLiteral("ownerSwitch"));
        toggle->setTint(wizard::ink2());
        toggle->setAccessibleName(trello ? QStringLiteral("Show only cards I'm a member of")
                                         : QStringLiteral("Show only tasks assigned to me"));
        // The stored value is set before the signal is connected. The other way round, building a
        // page with the switch on would fire toggled and write to the flow in the middle of the
        // build.
        toggle->setChecked(flow().markDoingState().ownerOnly);
        connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
            // The flow takes the mapping state as a whole, so the current one is copied, changed
            // in one field and set back. That keeps the loaded columns and the choices made so
            // far.
            OnboardingMarkDoingState state = flow().markDoingState();
            state.ownerOnly = on;
            flow().setMarkDoingState(state);
        });
        row->addWidget(toggle);
        mappingAddPadded(column, card, 14);
    }

    auto* area = buildColumnArea(page);
    mappingAddPadded(column, area, 16);

    // The second test is needed because a list without a status column can also be continued from,
    // and a note about the chosen columns would make no sense there.
    if (canContinue() && !cm::columns(flow()).isEmpty()) {
        auto* note = mappingBox(page, Tone::of(wizard::paper()), Tone::of(wizard::borderLine()), 8);
        auto* inner = new QVBoxLayout(note);
        inner->setContentsMargins(13, 11, 13, 11);
        auto* text = wizard::text(cm::doingNote(flow()), Fonts::system(12.5), wizard::secondaryText(), note);
        text->setObjectName(QStringLiteral("note"));
        text->setLineSpacing(2);
        inner->addWidget(text);
        mappingAddPadded(column, note, 12);
    }
    // The stretch pushes the footer to the bottom of a tall page; the fixed 12 pixels remain as
    // the smallest gap when the content fills it.
    column->addStretch(1);
    column->addSpacing(12);

    auto* footer = wizard::footerRow();
    if (flow().isFirstLaunch())
        footer->addWidget(wizard::skipSourceButton(flow(), page));
    footer->addStretch(1);
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    next->setDisabledOpacity(0.4);
    // While columns are loading or after a failed load, Continue is greyed out. This step adds no
    // demand of its own that a column be ticked.
    next->setEnabled(canContinue());
    // The condition is asked again at the click, as the button's enabled state dates from the time
    // the page was built.
    connect(next, &QAbstractButton::clicked, this, [this] {
        if (canContinue())
            flow().advance();
    });
    setPrimary(next);
    footer->addWidget(next);
    column->addLayout(footer);
    return page;
}

// --- MarkDoneStep ---------------------------------------------------------------------

MarkDoneStep::MarkDoneStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent)
    : WizardStep(flow, parent), m_services(services), m_loader(new ColumnLoader(flow, services.mapping, this))
{
    setObjectName(QStringLiteral("markDoneStep"));
    // Only the loader is watched here. The page has no owner switch, so a user id arriving late
    // changes nothing on it.
    connect(m_loader, &ColumnLoader::changed, this, &MarkDoneStep::rebuild);
    rebuild();
    // Reached back from the next item, the state may hold that item's columns.
    m_loader->loadIfNeeded();
}

// Follows the same pattern as the mark-doing page, with one choice instead of several. The middle
// part is exactly one of three: the load status, the message for a source without columns, or the
// rows.
QWidget* MarkDoneStep::build()
{
    setPrimary(nullptr);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(wizard::mappingHeader(flow(), cm::doneTitle(flow()),
                                            QStringLiteral("Pick the column where finished tasks land. Or skip this if "
                                                           "you'd rather mark them done manually in your tool."),
                                            page, wizard::ProgressRow::itemOnly));

    const QList<cm::ColumnEntry> entries = cm::doneColumns(flow());
    if (QWidget* status = wizard::columnLoadStatus(*m_loader, page)) {
        mappingAddPadded(column, status, 22);
    } else if (entries.isEmpty()) {
        auto* message = wizard::text(QStringLiteral("This source has no status columns — nothing to map."),
                                     Fonts::system(13), wizard::secondaryText(), page);
        message->setObjectName(QStringLiteral("noColumns"));
        message->setAlignment(Qt::AlignHCenter);
        auto* wrap = new QVBoxLayout;
        wrap->setContentsMargins(36, 24 + 30, 36, 30);
        wrap->addWidget(message);
        column->addLayout(wrap);
    } else {
        // An empty value here means that finished tasks stay where they are, which is a choice
        // with a row of its own.
        const std::optional<QString> done = cm::currentDoneColumnId(flow());
        auto* list = new QWidget(page);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(6);
        const auto addRow = [&](const std::optional<QString>& id, const QString& label) {
            // Two empty optionals compare equal, so with no column stored the "Don't move done
            // tasks" row is the selected one. With "b" stored, only the row with id "b" is. An id
            // that matches none of the rows leaves them all unselected.
            const bool selected = done == id;
            auto* card = new AmberEdgedRow(list);
            card->setFills(mappingSelectedFill(), Qt::white);
            card->setObjectName(QStringLiteral("doneRow"));
            // The row without a column carries an empty string as its id property, since a
            // property cannot hold the optional itself.
            card->setProperty("columnId", id.value_or(QString()));
            card->setSelected(selected);
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(14, 12, 14, 12);
            row->setSpacing(12);
            QFont font = Fonts::system(13.5, selected ? Fonts::Weight::Medium : Fonts::Weight::Regular);
            // Italics and the paler colour set the row without a column apart from the real
            // columns.
            font.setItalic(!id);
            auto* text = mappingLine(label, font,
                                     !id ? wizard::tertiaryText() : selected ? Palette::amberDeep() : wizard::ink(), card);
            text->setObjectName(QStringLiteral("doneLabel"));
            row->addWidget(text, 1);
            row->addSpacing(6);
            auto* radio = new DoneRadio(selected, card);
            radio->setObjectName(QStringLiteral("doneMark"));
            row->addWidget(radio);
            card->adoptChildren();
            // The optional is captured by value, because id refers to an argument of addRow. An
            // empty one is passed on as it is and stands for not moving done tasks.
            connect(card, &QAbstractButton::clicked, this, [this, id] { cm::setCurrentDoneColumnId(flow(), id); });
            rows->addWidget(card);
        };
        addRow(std::nullopt, QStringLiteral("Don't move done tasks"));
        for (const cm::ColumnEntry& entry : entries)
            addRow(entry.id, entry.label);
        // In a settings run the list goes onto the page directly; on first launch the scroll area
        // around it takes its place, limited by the 320 passed here.
        QWidget* shown = list;
        if (flow().isFirstLaunch()) {
            shown = wizard::scrollingList(list, 320, m_scrollValue, page);
            shown->setObjectName(QStringLiteral("columnScroll"));
        }
        mappingAddPadded(column, shown, 22);
    }
    column->addStretch(1);
    column->addSpacing(12);

    auto* footer = wizard::footerRow();
    if (flow().isFirstLaunch())
        footer->addWidget(wizard::skipSourceButton(flow(), page));
    footer->addStretch(1);
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    next->setDisabledOpacity(0.4);
    next->setEnabled(canContinue());
    // Unlike the mark-doing step, this one does not call advance itself. continueFromDone gets the
    // mapping services along with the flow, because the choices of both steps are saved at this
    // point.
    connect(next, &QAbstractButton::clicked, this, [this] {
        if (canContinue())
            cm::continueFromDone(flow(), m_services.mapping);
    });
    setPrimary(next);
    footer->addWidget(next);
    column->addLayout(footer);
    return page;
}

// The factories make the steps without a parent, so the caller has to take them over. The steps
// keep references to the flow and the services from the context, and both must outlive them.
void registerMappingSteps(StepRegistry& registry)
{
    using Step = OnboardingFlow::Step;
    registry.add(Step::markDoing, [](StepContext& c) { return new MarkDoingStep(c.flow, c.services); });
    registry.add(Step::markDone, [](StepContext& c) { return new MarkDoneStep(c.flow, c.services); });
}

} // namespace velled
