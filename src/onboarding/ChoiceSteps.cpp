/*
 * Builds the two wizard pages where the user picks tools and, for Notion, how it is organised. The
 * choices live in the shared OnboardingFlow and not in the widgets: build() reads them to draw the
 * cards and enable Continue, and a click on a card writes to the flow without touching the card
 * itself. Going on puts back dropped sources, rebuilds the pending ones and then advances. When
 * Notion is ticked, the tool page leaves the rebuild to the mode page, since the mode decides
 * which Notion sources are queued.
 */
#include "onboarding/ChoiceSteps.h"

#include "picker/PickerWidgets.h"
#include "platform/BrandLogoView.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velled {

namespace {

using ToolKind = OnboardingFlow::ToolKind;
using NotionMode = OnboardingFlow::NotionMode;

// A row of kTools. Its texts are plain character pointers, which keeps the table constexpr;
// build() turns them into QString as it makes the card.
struct ToolOption {
    const char* id;
    ToolKind kind;
    const char* title;
    const char* description;
    BrandLogo logo;
};

// The cards stand in this order from top to bottom. The id ends up in the card's object name, so
// "trello" gives "tool-trello", and changing an id changes the name a lookup has to use.
constexpr ToolOption kTools[] = {
    {"notion", ToolKind::notion, "Notion", "Boards, databases or pages with tasks.", BrandLogo::notion},
    {"trello", ToolKind::trello, "Trello", "Cards across boards.", BrandLogo::trello},
    {"reminders", ToolKind::reminders, "Reminders", "Lists from a reminders folder.", BrandLogo::reminders},
    {"obsidian", ToolKind::obsidian, "Obsidian", "Tasks from today's daily note in a local vault.", BrandLogo::obsidian},
};

struct ModeOption {
    NotionMode mode;
    const char* id;
    const char* title;
    const char* description;
    MiniIllustration::Kind illustration;
};

// Shown from left to right in this order; the id ends up in the object name, as in "mode-page".
constexpr ModeOption kModes[] = {
    {NotionMode::database, "database", "Database", "Boards with tasks, kanban-style.", MiniIllustration::Kind::kanban},
    {NotionMode::page, "page", "Page", "Checkboxes on one or more pages, list-style.", MiniIllustration::Kind::list},
    {NotionMode::both, "both", "Both", "Different pages, different shapes.", MiniIllustration::Kind::both},
};

// A quiet link: its text in 12.5, then 4 apart a glyph in 11 fixed-width at 0.7 of the
// text's colour; the whole fainter while pressed.
class GlyphLinkButton final : public QAbstractButton {
public:
    static constexpr double kGap = 4;
    static constexpr double kGlyphOpacity = 0.7;

    // The text uses the widget's own font, while the glyph's font is kept apart in m_glyphFont.
    // With both size policies Fixed a layout gives the link exactly its size hint, so the hint
    // must have room for the whole row.
    GlyphLinkButton(const QString& text, const QString& glyph, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
        , m_glyphFont(Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced))
    {
        setText(text);
        setFont(Fonts::system(12.5));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString glyph() const { return m_glyph; }
    QFont glyphFont() const { return m_glyphFont; }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        const QFontMetricsF gm(m_glyphFont);
        // Rounded up so that a fractional width is not cut off, plus the 1 that paintEvent()
        // leaves free on each side. A text 150.3 wide and a glyph 6.6 wide take 160.9 with the
        // gap, so 161 + 2 = 163.
        return {int(std::ceil(textWidth() + kGap + gm.horizontalAdvance(m_glyph))) + 2,
                int(std::ceil(std::max(fm.height(), gm.height()))) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The painter's opacity multiplies with the pen's alpha, so the glyph of a pressed link is
        // dimmed by both factors: 0.6 × 0.7 = 0.42.
        p.setOpacity(isDown() ? 0.6 : 1.0);
        const QColor ink = Palette::secondaryText(Appearance::Light);
        const QRectF row = QRectF(rect()).adjusted(1, 0, -1, 0);
        p.setFont(font());
        p.setPen(ink);
        p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        p.setFont(m_glyphFont);
        p.setPen(Palette::withOpacity(ink, kGlyphOpacity));
        // Shifted by the same textWidth() + kGap that sizeHint() reserves; change one without the
        // other and the glyph is clipped or stands off.
        p.drawText(row.adjusted(textWidth() + kGap, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   m_glyph);
    }

private:
    double textWidth() const { return QFontMetricsF(font()).horizontalAdvance(text()); }

    QString m_glyph;
    QFont m_glyphFont;
};

// The picture of a Notion mode card: on paper, 62 high, 6-radius corners.
QWidget* illustrationFrame(MiniIllustration::Kind kind, QWidget* parent)
{
    // The parent owns the frame, and the frame owns its layout and picture, so the caller just
    // places the result in its own layout.
    auto* frame = new Surface(parent);
    frame->setFill(Tone::of(wizard::paper()));
    frame->setRadius(6);
    frame->setFixedHeight(62);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MiniIllustration(kind, frame));
    return frame;
}

} // namespace

// --- ToolPickerStep -----------------------------------------------------------------

ToolPickerStep::ToolPickerStep(OnboardingFlow& flow, QWidget* parent) : WizardStep(flow, parent)
{
    setObjectName(QStringLiteral("toolPickerStep"));
    // Called from this constructor because the virtual build() resolves to this class here, which
    // it would not do from the base constructor.
    rebuild();
}

QWidget* ToolPickerStep::build()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(wizard::heading(QStringLiteral("Where are you keeping your to-do lists?"),
                                      QStringLiteral("Pick the tools you actually use. We'll set them up next."), page));

    auto* cards = new QVBoxLayout;
    cards->setContentsMargins(36, 22, 36, 0);
    cards->setSpacing(8);
    for (const ToolOption& option : kTools) {
        // Read once, so the card's outline and its tick box cannot disagree.
        const bool selected = flow().selectedTools().contains(option.kind);
        auto* card = new SelectableCard(page);
        card->setObjectName(QStringLiteral("tool-%1").arg(QString::fromUtf8(option.id)));
        card->setSelected(selected);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(14);
        row->addWidget(new BrandLogoView(option.logo, 30, card));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(wizard::text(QString::fromUtf8(option.title), Fonts::system(14, Fonts::Weight::Medium),
                                      wizard::ink(), card));
        texts->addWidget(wizard::text(QString::fromUtf8(option.description), Fonts::system(11.5),
                                      wizard::secondaryText(), card));
        row->addLayout(texts, 1);
        auto* tick = new TickBox(20, 11, card);
        tick->setTicked(selected);
        row->addWidget(tick);
        const ToolKind kind = option.kind;
        // Pruning comes after the toggle so that it works on the new set of tools. Saved sources
        // are not put back here but on Continue, so unticking a tool and ticking it again does not
        // reach that step.
        connect(card, &QAbstractButton::clicked, this, [this, kind] {
            flow().toggleTool(kind);
            flow().pruneSelections();
        });
        cards->addWidget(card);
    }
    column->addLayout(cards);

    auto* linkRow = new QHBoxLayout;
    linkRow->setContentsMargins(36, 16, 36, 0);
    auto* link = new GlyphLinkButton(QStringLiteral("Or just use Velled on its own"), QStringLiteral("→"), page);
    link->setObjectName(QStringLiteral("onItsOwn"));
    connect(link, &QAbstractButton::clicked, this, &ToolPickerStep::useOnItsOwn);
    linkRow->addWidget(link, 0, Qt::AlignHCenter);
    column->addLayout(linkRow);
    column->addStretch(1);

    auto* buttons = wizard::footerRow();
    buttons->addStretch(1);
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    next->setDisabledOpacity(0.45);
    // Reflects the selection at the time of building, like the ticks above.
    next->setEnabled(!flow().selectedTools().isEmpty());
    connect(next, &QAbstractButton::clicked, this, &ToolPickerStep::continueTapped);
    setPrimary(next);
    buttons->addWidget(next);
    column->addLayout(buttons);
    return page;
}

void ToolPickerStep::continueTapped()
{
    // This method is public, so a direct call can arrive without passing the button's enabled
    // state.
    if (flow().selectedTools().isEmpty())
        return;
    // A tool left out now loses what this run saved for it.
    flow().putBackDroppedSources();
    // With Notion the next step asks for its mode, which then queues the sources.
    if (!flow().selectedTools().contains(ToolKind::notion))
        flow().rebuildPendingSources();
    flow().advance();
}

void ToolPickerStep::useOnItsOwn()
{
    // Going on without tools cannot share continueTapped(), which returns on an empty selection.
    // The selection is emptied first because the steps after it work from it, and the pending
    // sources are rebuilt here since no Notion mode page will do it.
    flow().setSelectedTools({});
    flow().pruneSelections();
    flow().putBackDroppedSources();
    flow().rebuildPendingSources();
    flow().advance();
}

// --- NotionModeStep -----------------------------------------------------------------

NotionModeStep::NotionModeStep(OnboardingFlow& flow, QWidget* parent) : WizardStep(flow, parent)
{
    setObjectName(QStringLiteral("notionModeStep"));
    rebuild();
}

QWidget* NotionModeStep::build()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(wizard::heading(QStringLiteral("How is your Notion organised?"),
                                      QStringLiteral("Boards with tasks (kanban-style) or checkboxes on a page?"), page));
    auto* cards = new QHBoxLayout;
    cards->setContentsMargins(36, 22, 36, 0);
    cards->setSpacing(12);
    for (const ModeOption& option : kModes) {
        auto* card = new SelectableCard(page);
        card->setObjectName(QStringLiteral("mode-%1").arg(QString::fromUtf8(option.id)));
        // The mode is optional: while none is chosen this is false for every card, so the page
        // starts with no card marked.
        card->setSelected(flow().notionMode() == option.mode);
        card->setUnselectedOutlineWidth(1.4);
        card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(14, 16, 14, 14);
        inner->setSpacing(0);
        inner->addWidget(illustrationFrame(option.illustration, card));
        inner->addSpacing(10);
        auto* title = wizard::text(QString::fromUtf8(option.title), Fonts::system(13, Fonts::Weight::Semibold),
                                   wizard::ink(), card);
        title->setLetterSpacing(-0.06);
        inner->addWidget(title);
        inner->addSpacing(3);
        auto* description = wizard::text(QString::fromUtf8(option.description), Fonts::system(11.5),
                                         wizard::secondaryText(), card);
        description->setLineSpacing(1);
        inner->addWidget(description);
        inner->addSpacing(6);
        // Takes up the spare height at the bottom, so pictures and titles stay level when one
        // card's description wraps onto more lines than another's.
        inner->addStretch(1);
        const NotionMode mode = option.mode;
        // Passes the card's own mode instead of toggling, so clicking the chosen card again does
        // not clear the choice.
        connect(card, &QAbstractButton::clicked, this, [this, mode] {
            flow().setNotionMode(mode);
            flow().pruneSelections();
        });
        cards->addWidget(card, 1);
    }
    column->addLayout(cards);
    column->addStretch(1);

    auto* buttons = wizard::footerRow();
    buttons->addStretch(1);
    auto* next = wizard::mainButton(QStringLiteral("Continue"), QStringLiteral("→"), page);
    next->setDisabledOpacity(0.4);
    next->setEnabled(flow().notionMode().has_value());
    connect(next, &QAbstractButton::clicked, this, &NotionModeStep::continueTapped);
    setPrimary(next);
    buttons->addWidget(next);
    column->addLayout(buttons);
    return page;
}

void NotionModeStep::continueTapped()
{
    // Guards direct calls, as in ToolPickerStep; a mode must exist before the sources can be
    // queued.
    if (!flow().notionMode())
        return;
    // A Notion kind the mode leaves out loses what this run saved for it.
    flow().putBackDroppedSources();
    // The rebuild that ToolPickerStep::continueTapped() left out when Notion was ticked.
    flow().rebuildPendingSources();
    flow().advance();
}

} // namespace velled
