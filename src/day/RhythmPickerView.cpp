/*
 * Shows the mode list below an introduction for first-time users, and opens that view in a popover
 * at a given widget. A click travels from the list to RhythmPickerView::pick, which saves the
 * mode, records the first use and then calls two callbacks; through these RhythmPickerPopover
 * tells its owner the mode and closes. The popover object holds at most one host at a time, and
 * the callbacks it gives the view check that it still exists.
 */
#include "day/RhythmPickerView.h"

#include "day/DayPanelPlacement.h"
#include "day/RhythmModeRow.h"
#include "day/RhythmModeStore.h"
#include "files/Defaults.h"
#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PopoverHost.h"

#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace velled {

namespace {

// A paragraph that wraps onto as many lines as it needs at a fixed width, with extra
// space between lines; never truncated.
class Paragraph final : public QWidget {
public:
    Paragraph(const QString& text, const QFont& font, double opacity, double lineSpacing, int width, QWidget* parent)
        : QWidget(parent), m_text(text), m_opacity(opacity), m_lineSpacing(lineSpacing)
    {
        setFont(font);
        setFixedWidth(width);
        // layoutHeight uses font(), so setFont has to come first. The height is worked out once,
        // for this font and width; a later change of font would need it set again. Rounding up
        // keeps the last line from being cut.
        setFixedHeight(int(std::ceil(layoutHeight(width, nullptr))));
        setAccessibleName(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(Palette::readableText(Palette::withOpacity(Palette::primaryLabel(palette()), m_opacity), this));
        // Painting repeats the layout used for measuring, so the line breaks match the fixed
        // height.
        layoutHeight(width(), &p);
    }

private:
    // Lays the text out at the width; draws it when given a painter.
    double layoutHeight(int width, QPainter* painter) const
    {
        QTextLayout layout(m_text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        bool first = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the next createLine, because it decides how much text
            // this line takes and where the next one starts. The line's height is read after it
            // too.
            line.setLineWidth(width);
            // The extra space goes between lines only: three lines of 15 px with a spacing of 2
            // give 3 * 15 + 2 * 2 = 49.
            if (!first)
                y += m_lineSpacing;
            first = false;
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        // Drawing has to wait for endLayout. The constructor passes no painter, as it needs only
        // the height.
        if (painter)
            layout.draw(painter, QPointF(0, 0));
        return y;
    }

    QString m_text;
    double m_opacity;
    double m_lineSpacing;
};

} // namespace

RhythmPickerView::RhythmPickerView(RhythmModeStore& modes, Defaults& defaults, std::function<void()> onClose,
                                   std::function<void(RhythmMode)> onDidPickMode, QWidget* parent)
    : QWidget(parent),
      m_modes(modes),
      m_defaults(defaults),
      m_onClose(std::move(onClose)),
      m_onDidPickMode(std::move(onDidPickMode))
{
    // Created before the width is chosen, because the list's size hint is part of that choice.
    m_list = new RhythmModeList(m_modes, [this](RhythmMode mode) { pick(mode); }, this);
    // The width given for the text's fonts grows where this system's fonts would cut a row.
    const int width = std::max(kWidth, m_list->sizeHint().width() + 2 * kMargin);
    setFixedWidth(width);
    // The paragraph has a fixed width and cannot adapt to the column, so it is given exactly what
    // the two margins leave.
    const int contentWidth = width - 2 * kMargin;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(10);

    {
        m_intro = new QWidget(this);
        m_intro->setObjectName(QStringLiteral("rhythmIntroduction"));
        auto* intro = new QVBoxLayout(m_intro);
        intro->setContentsMargins(0, 0, 0, 6);
        intro->setSpacing(4);
        auto* title = new QLabel(QStringLiteral("Focus rhythm"), m_intro);
        title->setTextFormat(Qt::PlainText);
        QFont titleFont = Fonts::system(11, Fonts::Weight::Semibold);
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.7);
        titleFont.setCapitalization(QFont::AllUppercase);
        title->setFont(titleFont);
        AppearanceWatch::keepTextColor(
            title, [](const QPalette& under) { return Palette::withOpacity(Palette::primaryLabel(under), 0.65); });
        intro->addWidget(title);
        intro->addWidget(new Paragraph(QStringLiteral("Pick a work / break cycle Velled carries you through. "
                                                      "You can change this anytime in Settings → Rhythm."),
                                       Fonts::system(12), 0.7, 2, contentWidth, m_intro));
        column->addWidget(m_intro);
    }

    column->addWidget(m_list);
    // Run once for the present state and again at each notice about the key, so a change made
    // elsewhere in the settings shows or hides the introduction too.
    const auto showIntro = [this] { m_intro->setHidden(hasSeenFirstUse(m_defaults)); };
    showIntro();
    m_defaults.follow(this, {firstUseSeenKey}, showIntro);
}

bool RhythmPickerView::hasSeenFirstUse(const Defaults& defaults)
{
    // A missing value counts as not seen, so new settings show the introduction.
    return defaults.boolValue(firstUseSeenKey).value_or(false);
}

void RhythmPickerView::pick(RhythmMode mode)
{
    // Saved before the callbacks run, so an owner that asks the store from onDidPickMode gets the
    // new mode. Picking the mode already stored saves nothing here, but still counts as the first
    // use and still closes.
    m_modes.setMode(mode);
    // The settings' notice hides the introduction.
    if (!hasSeenFirstUse(m_defaults))
        m_defaults.setValue(firstUseSeenKey, true);
    // Both callbacks may close the popover that holds this view; copies keep them alive.
    const auto onDidPickMode = m_onDidPickMode;
    const auto onClose = m_onClose;
    // From here on only the copies and the argument are used, no members, because the first call
    // may already have destroyed the view. The mode is reported before the close.
    if (onDidPickMode)
        onDidPickMode(mode);
    if (onClose)
        onClose();
}

RhythmPickerPopover::RhythmPickerPopover(RhythmModeStore& modes, Defaults& defaults,
                                         std::function<void(RhythmMode)> onDidPickMode, QObject* parent)
    : QObject(parent), m_modes(modes), m_defaults(defaults), m_onDidPickMode(std::move(onDidPickMode))
{
}

RhythmPickerPopover::~RhythmPickerPopover()
{
    // The host is created without this object as its parent, so Qt would not delete it along with
    // this one. After close() the pointer is null and the delete does nothing.
    delete m_popover.data();
}

void RhythmPickerPopover::open(QWidget* pillView, bool onboardingMode)
{
    // A popover still open is dismissed first, so m_popover never has to stand for two.
    close();
    // The owner's callback may delete this object before the view calls its close callback; the
    // guarded pointer is null by then and the call does nothing.
    QPointer<RhythmPickerPopover> self(this);
    auto* view = new RhythmPickerView(
        m_modes, m_defaults, [self] { if (self) self->close(); },
        [self](RhythmMode mode) {
            if (self && self->m_onDidPickMode)
                self->m_onDidPickMode(mode);
        });
    auto* host = new PopoverHost(view);
    host->setObjectName(QStringLiteral("rhythmPopover"));
    m_popover = host;
    QPointer<QWidget> anchor(pillView);
    host->showRelativeTo(
        pillView,
        [anchor, onboardingMode] {
            // The size is read when the function is called, not when the popover opens, so it is
            // the widget's size at that moment. Once the widget is gone the rectangle is empty.
            return anchor ? DayPanelPlacement::rhythmPopoverAnchorPixels(anchor->size(), onboardingMode) : QRect();
        },
        PopoverHost::Edge::Below);
}

void RhythmPickerPopover::close()
{
    if (PopoverHost* host = m_popover.data()) {
        // Cleared before dismiss, so a close() that arrives while the host is being dismissed
        // finds nothing left to do.
        m_popover.clear();
        host->dismiss();
    }
}

PopoverHost* RhythmPickerPopover::popover() const
{
    return m_popover.data();
}

RhythmPickerView* RhythmPickerPopover::view() const
{
    // Null when no popover is held, so callers have to check the result.
    return m_popover ? qobject_cast<RhythmPickerView*>(m_popover->content()) : nullptr;
}

} // namespace velled
