/*
 * Builds the closing page of the onboarding: a summary, two switches and a button that ends the
 * tour. The page is made from the flow's choices and from the store and the heartbeat, and either
 * of those services may be absent. A change signalled by one of them triggers a rebuild, so the
 * choices have to live outside the widgets. The login switch only writes to the flow, and the
 * system setting is applied when the tour ends, while the activity switch acts on the heartbeat at
 * once.
 */
#include "onboarding/FinaleStep.h"

#include "core/Folvin.h"
#include "diagnostics/HeartbeatService.h"
#include "onboarding/OnboardingServices.h"
#include "picker/PickerWidgets.h"
#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "store/FolvinStore.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/SwitchButton.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace velled {

namespace finale_step {

// The flow's title wins over the store's current entry, even when it is an empty string, because
// only its presence is tested. With neither, the result is empty and build() shows the "READY"
// variant without a card.
std::optional<QString> cardTitle(const std::optional<QString>& firstVellTitle, const std::optional<Folvin>& current)
{
    if (firstVellTitle)
        return firstVellTitle;
    if (current)
        return current->name;
    return std::nullopt;
}

// There is no default label, so a compiler that checks enum switches can point out a colour added
// later. A value outside the listed ones falls through to amber.
QColor sessionDotColor(SessionColor color)
{
    switch (color) {
    case SessionColor::petrol: return QColor(0x5A8A8C);
    case SessionColor::sage: return QColor(0x94A78D);
    case SessionColor::amber: return QColor(0xC89058);
    case SessionColor::mauve: return QColor(0xA888A4);
    case SessionColor::sand: return QColor(0xC8AA75);
    case SessionColor::slate: return QColor(0x7886A0);
    case SessionColor::bordeaux: return QColor(0xA55C6C);
    case SessionColor::indigo: return QColor(0x7D8ACC);
    }
    return Palette::amber();
}

// The colour depends on the current entry alone, also when the title came from the flow. A title
// without a current entry therefore gets an amber dot.
QColor dotColor(const std::optional<Folvin>& current)
{
    return current ? sessionDotColor(current->color) : Palette::amber();
}

} // namespace finale_step

namespace {

// The first task on a white capsule: the haloed dot and the title, at most 280 wide. The
// widget is the capsule and the light amber ring just outside it; the capsule's soft
// shadow falls outside the widget.
class FinaleTaskCard final : public QWidget {
public:
    // The width is left padding 14, dot 9, gap 9, text and right padding 14, plus one pixel on
    // each side for the ring. A title 100.4 wide gives 146.4, rounded up to 147, so the widget is
    // 149 wide. Rounding up leaves the text 101, enough to avoid an ellipsis. At the 280 cap, 234
    // remain for the text.
    FinaleTaskCard(const QString& title, const QColor& dot, QWidget* parent) : QWidget(parent), m_title(title), m_dot(dot)
    {
        setObjectName(QStringLiteral("firstTaskCard"));
        setFont(Fonts::system(13, Fonts::Weight::Medium));
        // Measured after setFont(), since font() must already be the one paintEvent() draws with.
        const QFontMetricsF fm(font());
        const double width = std::min(280.0, 14 + 9 + 9 + fm.horizontalAdvance(title) + 14);
        setFixedSize(int(std::ceil(width)) + 2, int(std::ceil(std::max(9.0, fm.height()) + 16)) + 2);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.10f));
        shadow->setBlurRadius(4);
        shadow->setOffset(0, 1);
        // The widget takes ownership of the effect.
        setGraphicsEffect(shadow);
    }
    // The full title, even where the painted one is shortened.
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Leaves out the one-pixel margin that the constructor added, which the amber ring fills.
        const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double r = card.height() / 2;
        QPainterPath shape;
        shape.addRoundedRect(card, r, r);
        p.fillPath(shape, Qt::white);
        p.setPen(QPen(QColor(0, 0, 0, 15), 1));
        // A stroke is centred on its path, so moving the path in by half a pixel keeps this
        // hairline inside the capsule. The ring below moves out by half a pixel for the same
        // reason, and both radii change along with it to keep the curves parallel.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), r - 0.5, r - 0.5);
        p.setPen(QPen(Palette::amberSoft(), 1));
        p.drawRoundedRect(card.adjusted(-0.5, -0.5, 0.5, 0.5), r + 0.5, r + 0.5);
        const QPointF centre(card.left() + 14 + 4.5, card.center().y());
        // A pen 4 wide on radius 7 covers 5 to 9 from the centre, which leaves half a pixel
        // between the halo and the dot of radius 4.5.
        p.setPen(QPen(Palette::withOpacity(m_dot, 0.18 * 0.6), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 7, 7);
        p.setPen(Qt::NoPen);
        p.setBrush(m_dot);
        p.drawEllipse(centre, 4.5, 4.5);
        p.setFont(font());
        p.setPen(wizard::ink());
        // These offsets repeat the constructor's sum of 14 + 9 + 9 + 14, so a change to one must
        // be made in the other.
        const QRectF text(card.left() + 14 + 9 + 9, card.top(), card.width() - 14 - 9 - 9 - 14, card.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font()).elidedText(m_title, Qt::ElideRight, text.width()));
    }

private:
    QString m_title;
    QColor m_dot;
};

// The name goes to the switch, not the row. The switch is a child of the row, which is how build()
// finds it with findChild() to connect it.
QWidget* finaleChoiceRow(const QString& name, const QString& title, const QString& note, bool on, QWidget* parent)
{
    auto* row = new Surface(parent);
    row->setFill(Tone::of(wizard::paper()));
    row->setOutline(Tone::of(wizard::borderLine()), 1);
    row->setRadius(10);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 13, 16, 13);
    layout->setSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(wizard::text(title, Fonts::system(13, Fonts::Weight::Medium), wizard::ink(), row));
    texts->addWidget(wizard::text(note, Fonts::system(11.5), wizard::secondaryText(), row));
    layout->addLayout(texts, 1);
    auto* toggle = new SwitchButton(row);
    toggle->setObjectName(name);
    toggle->setTint(Palette::amber());
    toggle->setAccessibleName(title);
    // Set before the caller connects to toggled, so showing the initial state does not write it
    // back.
    toggle->setChecked(on);
    layout->addWidget(toggle);
    return row;
}

TextBlock* finaleCentred(const QString& s, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* t = wizard::text(s, font, color, parent);
    t->setAlignment(Qt::AlignHCenter);
    return t;
}

} // namespace

FinaleStep::FinaleStep(OnboardingFlow& flow, OnboardingServices& services, std::function<void()> finish, QWidget* parent)
    : WizardStep(flow, parent), m_services(services), m_finish(std::move(finish))
{
    setObjectName(QStringLiteral("finaleStep"));
    if (FolvinStore* store = m_services.store)
        connect(store, &FolvinStore::currentChanged, this, &FinaleStep::rebuild);
    if (HeartbeatService* heartbeat = m_services.heartbeat)
        connect(heartbeat, &HeartbeatService::isEnabledChanged, this, &FinaleStep::rebuild);
    // Runs after the members are set, because the page reads m_services. Virtual calls from this
    // body reach FinaleStep's overrides, which they would not from the base constructor.
    rebuild();
}

void FinaleStep::getBackToWork()
{
    if (m_finished)
        return;
    // Raised before the callbacks, so a second click or a call coming from within them returns at
    // once.
    m_finished = true;
    // A failure is logged by the login item; the tour ends all the same.
    if (m_services.setLaunchAtLogin)
        m_services.setLaunchAtLogin(flow().launchAtLogin());
    if (m_finish)
        m_finish();
}

QWidget* FinaleStep::build()
{
    // Cleared first and set again once this page's own button exists, so an earlier page's button
    // does not stay registered during the build.
    setPrimary(nullptr);
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 60, 0, 0);
    column->setSpacing(0);

    const std::optional<Folvin> current = m_services.store ? m_services.store->current() : std::nullopt;
    const std::optional<QString> title = finale_step::cardTitle(flow().firstVellTitle(), current);
    auto* summary = new QVBoxLayout;
    summary->setContentsMargins(56, 0, 56, 0);
    summary->setSpacing(18);
    QFont label = Fonts::system(11, Fonts::Weight::Regular, Fonts::Design::Monospaced);
    label.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    QFont big = Fonts::system(32, Fonts::Weight::Medium);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    if (title) {
        auto* mark = finaleCentred(QStringLiteral("VELLED"), label, Palette::amberDeep(), page);
        mark->setObjectName(QStringLiteral("finaleLabel"));
        summary->addWidget(mark, 0, Qt::AlignHCenter);
        // Comes on top of the layout's spacing of 18, so the label and the card are 24 apart.
        summary->addSpacing(6);
        summary->addWidget(new FinaleTaskCard(*title, finale_step::dotColor(current), page), 0, Qt::AlignHCenter);
        auto* line = new QWidget(page);
        line->setFixedSize(1, 22);
        // A plain QWidget paints nothing by itself; this makes it fill with the palette's Window
        // colour set below.
        line->setAutoFillBackground(true);
        QPalette pal = line->palette();
        pal.setColor(QPalette::Window, wizard::borderLine());
        line->setPalette(pal);
        summary->addWidget(line, 0, Qt::AlignHCenter);
        auto* headline = finaleCentred(QStringLiteral("That's it."), big, wizard::ink(), page);
        headline->setObjectName(QStringLiteral("headline"));
        summary->addWidget(headline, 0, Qt::AlignHCenter);
        summary->addSpacing(2);
        auto* text = finaleCentred(QStringLiteral("Click the pill above when you completed your first task. There you "
                                                  "can also end your day, change your work rhythm and find the settings."),
                                   Fonts::system(13.5), wizard::secondaryText(), page);
        text->setLineSpacing(2);
        // Added without an alignment, so the block gets the full width between the margins instead
        // of its size hint.
        summary->addWidget(text);
    } else {
        auto* mark = finaleCentred(QStringLiteral("READY"), label, wizard::secondaryText(), page);
        mark->setObjectName(QStringLiteral("finaleLabel"));
        summary->addWidget(mark, 0, Qt::AlignHCenter);
        summary->addSpacing(4);
        auto* headline = finaleCentred(QStringLiteral("You're set."), big, wizard::ink(), page);
        headline->setObjectName(QStringLiteral("headline"));
        summary->addWidget(headline, 0, Qt::AlignHCenter);
        summary->addSpacing(8);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(6);
        lines->addWidget(finaleCentred(QStringLiteral("Click the pill above when you completed your first task."),
                                       Fonts::system(13.5), wizard::secondaryText(), page));
        lines->addWidget(finaleCentred(QStringLiteral("There you can also end your day, change your work rhythm and "
                                                      "find the settings."),
                                       Fonts::system(13.5), wizard::secondaryText(), page));
        summary->addLayout(lines);
    }
    column->addLayout(summary);
    // The stretch takes the spare height and pushes the choices and the button to the bottom. The
    // fixed 18 after it still separates them from the summary when no height is spare.
    column->addStretch(1);
    column->addSpacing(18);

    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(36, 0, 36, 0);
    choices->setSpacing(10);
    QWidget* login = finaleChoiceRow(QStringLiteral("launchAtLogin"), QStringLiteral("Launch Velled automatically"),
                                     QStringLiteral("recommended — makes sure you can start immediately in the morning."),
                                     flow().launchAtLogin(), page);
    // Kept in the flow, so a rebuilt page starts with the choice already made; getBackToWork()
    // reads it from there.
    connect(login->findChild<SwitchButton*>(), &QAbstractButton::toggled, this,
            [this](bool on) { flow().setLaunchAtLogin(on); });
    choices->addWidget(login);
    QWidget* signal = finaleChoiceRow(QStringLiteral("activitySignal"), QStringLiteral("Anonymous activity signal"),
                                      QStringLiteral("Helps me see if Velled is working as intended. No private data."),
                                      m_services.heartbeat && m_services.heartbeat->isEnabled(), page);
    // Without a heartbeat the row shows an unchecked switch that cannot be used, as disabling a
    // widget disables its children.
    signal->setEnabled(m_services.heartbeat != nullptr);
    // Becomes null when the service is destroyed, so a toggle after that does nothing.
    QPointer<HeartbeatService> heartbeat(m_services.heartbeat);
    connect(signal->findChild<SwitchButton*>(), &QAbstractButton::toggled, this, [heartbeat](bool on) {
        if (heartbeat)
            heartbeat->setEnabled(on);
    });
    choices->addWidget(signal);
    column->addLayout(choices);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 22, 0, 30);
    auto* done = wizard::mainButton(QStringLiteral("Get back to work"), QStringLiteral("↵"), page);
    done->setGlyphGap(10);
    connect(done, &QAbstractButton::clicked, this, &FinaleStep::getBackToWork);
    setPrimary(done);
    footer->addWidget(done, 0, Qt::AlignHCenter);
    column->addLayout(footer);
    return page;
}

// The lambda captures nothing and takes all it needs from the context at creation. The step is
// made without a parent, so Qt's parent ownership does not cover it until it is given one.
void registerFinaleStep(StepRegistry& registry)
{
    registry.add(OnboardingFlow::Step::finale,
                 [](StepContext& c) { return new FinaleStep(c.flow, c.services, c.finish); });
}

} // namespace velled
