#include "onboarding/WizardStep.h"

#include "setup/SourceSetupComponents.h"
#include "setup/TextBlock.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace velled {

WizardStep::WizardStep(OnboardingFlow& flow, QWidget* parent) : RebuildingView(parent), m_flow(flow)
{
    connect(&m_flow, &OnboardingFlow::changed, this, [this] { flowChanged(); });
}

bool WizardStep::triggerPrimary()
{
    if (!m_primary || !m_primary->isEnabled() || !m_primary->isVisibleTo(this))
        return false;
    m_primary->click();
    return true;
}

WizardStep* StepRegistry::make(OnboardingFlow::Step step, StepContext& context) const
{
    const auto it = m_factories.constFind(step);
    return it == m_factories.constEnd() ? nullptr : (*it)(context);
}

namespace wizard {

namespace {

// A text button without chrome: its text only.
class QuietButton final : public QAbstractButton {
public:
    QuietButton(const QString& text, double size, QWidget* parent) : QAbstractButton(parent)
    {
        setText(text);
        setFont(Fonts::system(size));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        return {int(std::ceil(fm.horizontalAdvance(text()))) + 2, int(std::ceil(fm.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(Palette::withOpacity(Palette::secondaryText(), isDown() ? 0.6 : 1.0));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

InkPillButton* mainButton(const QString& title, const QString& glyph, QWidget* parent)
{
    auto* button = new InkPillButton(title, glyph, parent);
    button->setObjectName(QStringLiteral("primary"));
    return button;
}

TextBlock* text(const QString& s, const QFont& font, const QColor& color, QWidget* parent)
{
    return new TextBlock(s, font, color, parent);
}

QWidget* spinnerRow(const QString& label, int minHeight, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setMinimumHeight(minHeight);
    auto* row = new QHBoxLayout(box);
    row->setSpacing(10);
    row->addStretch(1);
    auto* spinner = new QProgressBar(box);
    spinner->setRange(0, 0);
    spinner->setFixedSize(16, 16);
    spinner->setTextVisible(false);
    row->addWidget(spinner);
    auto* t = text(label, Fonts::system(12), Palette::tertiaryText(), box);
    t->setObjectName(QStringLiteral("loading"));
    row->addWidget(t);
    row->addStretch(1);
    return box;
}

QScrollArea* scrollingList(QWidget* list, int maxHeight, int& scrollValue, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->setMaximumHeight(maxHeight);
    scroll->setMinimumHeight(std::min(maxHeight, list->sizeHint().height()));
    QPointer<QScrollArea> guard(scroll);
    const int restore = scrollValue;
    QTimer::singleShot(0, scroll, [guard, restore] {
        if (guard)
            guard->verticalScrollBar()->setValue(restore);
    });
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll,
                     [&scrollValue](int v) { scrollValue = v; });
    return scroll;
}

QBoxLayout* heading(const QString& title, const QString& subtitle, QWidget* parent, int top, int spacing)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(36, top, 36, 0);
    column->setSpacing(spacing);
    auto* t = text(title, Fonts::system(22, Fonts::Weight::Medium), Palette::ink(), parent);
    t->setObjectName(QStringLiteral("title"));
    t->setLetterSpacing(-0.4);
    column->addWidget(t);
    auto* s = text(subtitle, Fonts::system(13.5), Palette::secondaryText(), parent);
    s->setObjectName(QStringLiteral("subtitle"));
    s->setMaxWidth(460);
    column->addWidget(s);
    return column;
}

QHBoxLayout* footerRow()
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(40, 0, 40, 14);
    return row;
}

QAbstractButton* quietButton(const QString& label, double size, QWidget* parent)
{
    return new QuietButton(label, size, parent);
}

} // namespace wizard

} // namespace velled
