/*
 * Draws the weekly card as a scaled live preview and surrounds it with controls for format, style,
 * saving and closing. AchievementCardWindowView keeps the chosen style, format and scheme in its
 * own content; its setters change that copy first and then push it to the preview, which paints it
 * through WeeklyCard::paint. Dots, menu entries and shortcuts end in setStyle, setFormat, download
 * or the close callback, and the callbacks in Actions do the saving and closing. placeChildren and
 * the painted shadows both start from previewFrame, so the preview and its shadow move together
 * when the format changes.
 */
#include "dayline/card/AchievementCardWindowView.h"

#include "dayline/card/CardSymbols.h"
#include "ui/Animations.h"
#include "ui/AppearanceWatch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QToolTip>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace velled {

namespace {

constexpr double kCardPreviewRadius = 14;
// The clickable cell is much larger than the dot drawn in its middle (6 or 9 across), so a small
// dot is still easy to hit.
constexpr double kCardDotCell = 24;
constexpr double kCardDotSpacing = 9;

QColor cardPrimary(const QWidget* w) { return Palette::primaryLabel(w->palette()); }

QPainterPath cardRounded(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Soft shadow of a rounded rectangle: rings fading outwards, moved down by `dy`.
void cardSoftShadow(QPainter& p, const QRectF& r, double radius, double blur, double dy, double opacity)
{
    constexpr int steps = 6;
    p.setPen(Qt::NoPen);
    // The largest ring comes first and the smaller ones pile up on it, so the shade is deepest
    // near the shape. With opacity 0.18 each ring has alpha 255 * 0.18 / 6, rounded to 8, and six
    // overlapping rings come close to the full 0.18. A blur of 18 gives rings 18, 15, 12, 9, 6 and
    // 3 out.
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        p.setBrush(QColor(0, 0, 0, int(std::lround(255 * opacity / steps))));
        p.drawPath(cardRounded(r.adjusted(-grow, -grow + dy, grow, grow + dy), radius + grow));
    }
}

// One dot per style, in all-cases order; a click picks the style.
class CardStyleDots : public QWidget {
public:
    CardStyleDots(std::function<void(AchievementCardStyle)> onPick, QWidget* parent)
        : QWidget(parent)
        , m_onPick(std::move(onPick))
    {
        const int n = int(allAchievementCardStyles.size());
        // There is one gap fewer than there are cells: five styles would need 5 * 24 + 4 * 9 =
        // 156. The size is fixed here, so placeChildren can centre the row by its width.
        setFixedSize(int(n * kCardDotCell + (n - 1) * kCardDotSpacing), int(kCardDotCell));
        setCursor(Qt::PointingHandCursor);
    }

    void setCurrent(AchievementCardStyle style)
    {
        m_current = style;
        update();
    }

    static QRectF cell(int index)
    {
        return QRectF(index * (kCardDotCell + kCardDotSpacing), 0, kCardDotCell, kCardDotCell);
    }

    // The gaps between cells belong to no dot: cell 0 spans x 0 to 24 and cell 1 starts at 33, so
    // x = 28 gives -1. Callers have to test for that before indexing the styles.
    int indexAt(QPointF pos) const
    {
        for (int i = 0; i < int(allAchievementCardStyles.size()); ++i)
            if (cell(i).contains(pos))
                return i;
        return -1;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < int(allAchievementCardStyles.size()); ++i) {
            const bool chosen = allAchievementCardStyles[size_t(i)] == m_current;
            const double d = chosen ? 9 : 6;
            p.setBrush(Palette::withOpacity(cardPrimary(this), chosen ? 0.8 : 0.25));
            // The dot is centred on its cell, so growing from 6 to 9 when chosen does not shift it
            // or its neighbours.
            p.drawEllipse(QRectF(cell(i).center() - QPointF(d / 2, d / 2), QSizeF(d, d)));
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The position of the release decides, not that of the press, so letting go in a gap or
        // outside the row picks nothing.
        const int i = indexAt(event->position());
        if (i >= 0 && event->button() == Qt::LeftButton)
            m_onPick(allAchievementCardStyles[size_t(i)]);
    }

    // One widget holds all the dots, so the tip is chosen by position instead of with setToolTip.
    // Passing the cell's rectangle makes Qt hide the tip once the pointer leaves that cell, and a
    // gap hides it at once.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int i = indexAt(help->pos());
            if (i >= 0)
                QToolTip::showText(help->globalPos(), displayName(allAchievementCardStyles[size_t(i)]), this,
                                   cell(i).toRect());
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    // Called without a test for empty, so the constructor has to be given a real function.
    std::function<void(AchievementCardStyle)> m_onPick;
    AchievementCardStyle m_current = AchievementCardStyle::classic;
};

// The round amber download button with its arrow, or the check mark after a save.
class CardDownloadButton : public QAbstractButton {
public:
    static constexpr double kDiameter = 48;
    // Just enough for the shadow painted below: its widest ring reaches 10 beyond the circle and
    // lies 4 lower, which makes 14 at the bottom. A larger ring or offset needs more room here or
    // it is cut off at the widget's edge.
    static constexpr double kShadowRoom = 14;

    explicit CardDownloadButton(QWidget* parent) : QAbstractButton(parent)
    {
        const int side = int(kDiameter + 2 * kShadowRoom);
        setFixedSize(side, side);
        setCursor(Qt::PointingHandCursor);
        // Without focus the button takes no key presses; saving from the keyboard goes through the
        // view's Return and Enter shortcuts.
        setFocusPolicy(Qt::NoFocus);
    }

    // Hides QAbstractButton::setChecked, which is not virtual. Called through a QAbstractButton
    // pointer it would leave m_check as it is, so refreshDownloadIcon casts to this class first.
    void setChecked(bool shown)
    {
        m_check = shown;
        update();
    }
    bool showsCheck() const { return m_check; }

    QRectF circle() const { return QRectF(kShadowRoom, kShadowRoom, kDiameter, kDiameter); }

protected:
    // Limits clicks to the disc, at most 24 from its centre. A press on the shadow margin is
    // ignored by the button and passes to the view behind, where it starts a drag of the window.
    bool hitButton(const QPoint& pos) const override
    {
        const QPointF d = QPointF(pos) - circle().center();
        return std::hypot(d.x(), d.y()) <= kDiameter / 2;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor amber = QColor::fromRgb(242, 166, 77);
        constexpr int steps = 6;
        p.setPen(Qt::NoPen);
        // Six amber rings of alpha 0.38 / 6 each, widest first and moved down by 4. They must be
        // drawn before the disc, which covers their middle and leaves the glow around it.
        for (int i = steps; i >= 1; --i) {
            const double grow = 10.0 * i / steps;
            QColor c = amber;
            c.setAlphaF(float(0.38 / steps));
            p.setBrush(c);
            p.drawEllipse(circle().adjusted(-grow, -grow + 4, grow, grow + 4));
        }
        p.setBrush(amber);
        p.drawEllipse(circle());
        const double icon = 20;
        CardSymbols::paint(p, m_check ? CardSymbol::checkmark : CardSymbol::arrowDownToLine,
                           QRectF(circle().center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)), Qt::white);
    }

private:
    bool m_check = false;
};

QToolButton* cardSymbolButton(QWidget* parent, CardSymbol symbol, QSize size, double iconPx, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(size);
    // In the secondary ink of the window's look, drawn again when that changes.
    AppearanceWatch::follow(button, [button, symbol, iconPx] {
        const QColor ink = Palette::withOpacity(Palette::primaryLabel(AppearanceWatch::paletteUnder(button)), 0.55);
        button->setIcon(CardSymbols::pixmap(symbol, iconPx, ink, button->devicePixelRatioF()));
    });
    button->setIconSize(QSize(int(iconPx), int(iconPx)));
    button->setToolTip(tip);
    button->setFocusPolicy(Qt::NoFocus);
    // Qt would otherwise draw its small menu arrow beside the symbol on the button that has a menu
    // attached.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }"));
    return button;
}

} // namespace

// --- the preview ---

WeeklyAchievementCardView::WeeklyAchievementCardView(const Clock* clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

// Leaves the row progress alone, so a change of style, format or scheme shows at once without the
// rows rising again.
void WeeklyAchievementCardView::setContent(const WeeklyCardContent& content)
{
    m_content = content;
    update();
}

// Changes the drawing scale but not the widget's size; the owner sets a matching geometry, as
// placeChildren does from previewFrame.
void WeeklyAchievementCardView::setScale(double scale)
{
    m_scale = scale;
    update();
}

bool WeeklyAchievementCardView::rowAppeared(int index) const
{
    // An index without a progress value counts as appeared, in line with WeeklyCard::paint, which
    // draws such a row in full.
    if (index < 0 || index >= int(m_rowProgress.size()))
        return true;
    return m_rowProgress[size_t(index)] >= 1.0;
}

// Works on rows that are not yet at 1 and leaves finished ones alone; nothing here sets a progress
// back to 0. Being called from showEvent, it starts the entrance when the preview is first shown.
void WeeklyAchievementCardView::startRowAnimation()
{
    for (size_t i = 0; i < m_rowProgress.size(); ++i) {
        if (m_rowProgress[i] >= 1.0)
            continue;
        if (!Animations::enabled()) {
            m_rowProgress[i] = 1.0;
            continue;
        }
        // Starts the rows 80 ms apart: 0, 80, 160, 240 and 320 ms for the five. With `this` as
        // context the timer is dropped if the view is destroyed first. The progress is tested
        // again inside because the row may have finished during the wait.
        QTimer::singleShot(int(i * 80), this, [this, i] {
            if (i >= m_rowProgress.size() || m_rowProgress[i] >= 1.0)
                return;
            auto* animation = new SpringAnimation(Spring{0.42, 0.78}, this);
            animation->setStartValue(m_rowProgress[i]);
            animation->setEndValue(1.0);
            connect(animation, &QVariantAnimation::valueChanged, this, [this, i](const QVariant& v) {
                // A spring can swing past its end value; the cap keeps the stored progress within
                // 1.
                m_rowProgress[i] = std::min(1.0, v.toDouble());
                update();
            });
            connect(animation, &QVariantAnimation::finished, this, [this, i] {
                // Ends on exactly 1.0, since rowAppeared and the tests above compare with 1.0 and
                // a last step just short of it would leave the row unfinished.
                m_rowProgress[i] = 1.0;
                update();
            });
            Animations::start(animation);
        });
    }
    update();
}

void WeeklyAchievementCardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startRowAnimation();
}

namespace {
// How far from white the window of a light desktop stands at most (Fusion's #efefef: 1.1:1).
constexpr double kLightWindowsContrast = 1.25;
} // namespace

void WeeklyAchievementCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    // The clip rounds the corners of everything painted up to setClipping(false), the checks and
    // the card's background alike.
    p.setClipPath(cardRounded(frame, kCardPreviewRadius));
    if (m_content.style == AchievementCardStyle::transparent) {
        // The card's inks are meant for light photographs: on a window that is not light
        // (a dark one, a mid grey) the checks lie on the light ground a light window gives them.
        if (Palette::contrastRatio(palette().color(QPalette::Window), Palette::panelSurface(Appearance::Light))
            > kLightWindowsContrast)
            p.fillRect(frame, Palette::panelSurface(Appearance::Light));
        // Rounding up covers the last partial square: a frame 100 wide needs 9 columns, and the
        // clip trims the excess. Both greys are translucent, so the ground beneath shows through
        // the pattern.
        constexpr double square = 12;
        const int cols = int(std::ceil(frame.width() / square));
        const int rows = int(std::ceil(frame.height() / square));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                p.fillRect(QRectF(c * square, r * square, square, square),
                           QColor(128, 128, 128, (c + r) % 2 ? 20 : 46));
    }
    // The scale holds for the card alone. The outline after the restore is drawn in widget units,
    // so it stays equally thin at either preview scale.
    p.save();
    p.scale(m_scale, m_scale);
    // A running Folvin grows to the moment the preview is drawn.
    if (m_clock)
        m_content.now = m_clock->now();
    WeeklyCard::paint(p, m_content, m_rowProgress);
    p.restore();
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::withOpacity(cardPrimary(this), 0.08), 0.5));
    // The inset of 0.25 puts the 0.5 wide line wholly inside the frame, covering 0 to 0.5 from the
    // edge; centred on the edge itself, half of it would fall outside the widget.
    p.drawPath(cardRounded(frame.adjusted(0.25, 0.25, -0.25, -0.25), kCardPreviewRadius));
}

// --- the window content ---

AchievementCardWindowView::AchievementCardWindowView(WeeklyCardContent content, Actions actions, Clock& clock,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_content(std::move(content))
    , m_actions(std::move(actions))
    , m_clock(clock)
{
    // Every view starts at classic and sticker.
    m_content.style = AchievementCardStyle::classic;
    m_content.format = AchievementCardFormat::sticker;
    setAttribute(Qt::WA_TranslucentBackground);

    m_formatButton = cardSymbolButton(this, CardSymbol::ellipsis, QSize(28, 24), 14, QStringLiteral("Switch format"));
    // Has to exist before rebuildFormatMenu can run, which clears it without a test.
    m_formatMenu = new QMenu(this);
    m_formatButton->setMenu(m_formatMenu);
    m_formatButton->setPopupMode(QToolButton::InstantPopup);
    // Its tick is drawn in the text colour of the window's look.
    AppearanceWatch::follow(this, [this] { rebuildFormatMenu(); });

    m_closeButton = cardSymbolButton(this, CardSymbol::xmark, QSize(24, 24), 12, QStringLiteral("Close"));
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    });

    // The preview keeps a pointer to the clock and this view a reference, so the clock must
    // outlive both.
    m_preview = new WeeklyAchievementCardView(&m_clock, this);
    m_preview->setContent(m_content);
    m_preview->setScale(previewScale(m_content.format));

    auto* dots = new CardStyleDots([this](AchievementCardStyle s) { setStyle(s); }, this);
    dots->setCurrent(m_content.style);
    // Kept as a plain QWidget because the dots' class is local to this file. The static_cast in
    // setStyle relies on this being the one place that sets the field.
    m_styleDots = dots;

    auto* downloadButton = new CardDownloadButton(this);
    downloadButton->setToolTip(QStringLiteral("Download as PNG to ~/Downloads/"));
    connect(downloadButton, &QAbstractButton::clicked, this, [this] { download(); });
    m_downloadButton = downloadButton;

    m_failure = new QLabel(kSaveFailedText, this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setFont(Fonts::system(11, Fonts::Weight::Medium));
    m_failure->hide();

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_actions.onClose)
            m_actions.onClose();
    });
    // Qt tells the main Return key from the keypad's Enter, so each needs a shortcut of its own.
    for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        connect(enter, &QShortcut::activated, this, [this] { download(); });
    }

    resize(sizeHint());
    // A widget that is not yet shown gets its resize event only when it is, so the children are
    // placed here directly; previewFrame and the other positions are then right from the start.
    placeChildren();
}

double AchievementCardWindowView::contentHeight(AchievementCardFormat format)
{
    return format == AchievementCardFormat::story ? 740 : 560;
}

double AchievementCardWindowView::previewScale(AchievementCardFormat format)
{
    return format == AchievementCardFormat::story ? 0.3 : 0.36;
}

QSizeF AchievementCardWindowView::previewSize(AchievementCardFormat format)
{
    return cardSize(format) * previewScale(format);
}

QSize AchievementCardWindowView::sizeHint() const
{
    return QSize(int(kWidth), int(contentHeight(m_content.format)));
}

QRectF AchievementCardWindowView::previewFrame() const
{
    const QSizeF size = previewSize(m_content.format);
    // The preview is centred across. Its top is 42: the button row begins at 8 and is 24 high, and
    // 10 are left below it.
    return QRectF((width() - size.width()) / 2, 8 + 24 + 10, size.width(), size.height());
}

// Asks whether the label was hidden explicitly, not whether it is on screen, so the answer also
// holds while the window itself is not shown.
bool AchievementCardWindowView::saveFailedShown() const { return !m_failure->isHidden(); }

// No callback is made here: the owner learns the style when download passes it on.
void AchievementCardWindowView::setStyle(AchievementCardStyle style)
{
    if (m_content.style == style)
        return;
    m_content.style = style;
    m_preview->setContent(m_content);
    static_cast<CardStyleDots*>(m_styleDots)->setCurrent(style);
}

void AchievementCardWindowView::setFormat(AchievementCardFormat format)
{
    if (m_content.format == format)
        return;
    // Must be stored before the calls below, because rebuildFormatMenu, previewFrame and sizeHint
    // all read it. The view does not resize itself: it lays out at its present size, and
    // onFormatChanged tells the owner, whose resize would bring placeChildren round again through
    // resizeEvent.
    m_content.format = format;
    m_preview->setContent(m_content);
    m_preview->setScale(previewScale(format));
    rebuildFormatMenu();
    placeChildren();
    update();
    if (m_actions.onFormatChanged)
        m_actions.onFormatChanged(format);
}

void AchievementCardWindowView::setScheme(SessionColorScheme scheme)
{
    if (m_content.scheme == scheme)
        return;
    m_content.scheme = scheme;
    m_preview->setContent(m_content);
}

void AchievementCardWindowView::download()
{
    // Without a download callback nothing can be saved, so the press is treated as a failure and
    // shows the message.
    const bool saved = m_actions.onDownload ? m_actions.onDownload(m_content.style, m_content.format) : false;
    // A press within the 1.6 s starts them again.
    m_feedbackReset.cancel();
    m_savedFeedback = saved;
    // The message has no timer: it stays until a later download succeeds. The check mark, in
    // contrast, goes back to the arrow after kFeedbackMs.
    m_failure->setVisible(!saved);
    refreshDownloadIcon();
    if (saved)
        m_feedbackReset = m_clock.after(std::chrono::milliseconds(kFeedbackMs), this, [this] {
            m_savedFeedback = false;
            refreshDownloadIcon();
        });
}

void AchievementCardWindowView::refreshDownloadIcon()
{
    static_cast<CardDownloadButton*>(m_downloadButton)->setChecked(m_savedFeedback);
}

// The tick is an icon given to the entry of the current format, not a checked state, so a change
// of format or of colours builds the entries afresh.
void AchievementCardWindowView::rebuildFormatMenu()
{
    m_formatMenu->clear();
    m_formatMenu->addSection(QStringLiteral("Format"));
    for (AchievementCardFormat f : allAchievementCardFormats) {
        QAction* action = m_formatMenu->addAction(label(f));
        if (f == m_content.format)
            action->setIcon(CardSymbols::pixmap(CardSymbol::checkmark, 14, cardPrimary(this), devicePixelRatioF()));
        connect(action, &QAction::triggered, this, [this, f] { setFormat(f); });
    }
}

void AchievementCardWindowView::placeChildren()
{
    const double w = width();
    const double h = height();
    m_formatButton->move(20, 8);
    m_closeButton->move(int(w - 20 - 24), 8);
    m_preview->setGeometry(previewFrame().toRect());
    // The lower controls are stacked up from the bottom edge. At a height of 560 the disc's centre
    // is at 560 - 12 - 24 = 524, the dots start at 560 - 12 - 48 - 14 - 24 = 462, and the failure
    // text fills 444 to 460, just above them.
    const double buttonCentreY = h - 12 - CardDownloadButton::kDiameter / 2;
    const QSize b = m_downloadButton->size();
    // Centred by the middle of the 76 wide widget, so the disc keeps its 12 from the bottom edge
    // and the shadow margin around it does not count.
    m_downloadButton->move(int(std::lround(w / 2 - b.width() / 2.0)), int(std::lround(buttonCentreY - b.height() / 2.0)));
    const double dotsTop = h - 12 - CardDownloadButton::kDiameter - 14 - kCardDotCell;
    m_styleDots->move(int(std::lround((w - m_styleDots->width()) / 2)), int(std::lround(dotsTop)));
    m_failure->setGeometry(20, int(dotsTop - 18), int(w - 40), 16);
}

void AchievementCardWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void AchievementCardWindowView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Window));
    p.drawPath(cardRounded(QRectF(rect()), kCornerRadius));
    const QRectF preview = previewFrame();
    // The shadows fall around the preview only: the transparent card shows through.
    QPainterPath around;
    around.addRect(QRectF(rect()));
    p.setClipPath(around.subtracted(cardRounded(preview, kCardPreviewRadius)));
    // A wide faint shadow set 6 down gives depth, and a tight one set 1 down marks the edge.
    cardSoftShadow(p, preview, kCardPreviewRadius, 18, 6, 0.18);
    cardSoftShadow(p, preview, kCardPreviewRadius, 4, 1, 0.06);
}

// The window moves by dragging its background, and only while the button is held: the
// window manager's own move would go on after a quick tap, following the pointer until
// the next click.
void AchievementCardWindowView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Positions are global because the window moves under the pointer; local ones would shift
    // along with it. window() is asked since this view may sit inside another widget.
    m_drag = BackgroundDrag{event->globalPosition(), window()->pos()};
    event->accept();
}

void AchievementCardWindowView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went somewhere else.
        m_drag.reset();
        return;
    }
    event->accept();
    std::optional<QRect> freeArea;
    // No screen may lie under the pointer, for instance in a gap between monitors of unequal size;
    // then the window's own screen sets the limits.
    const QScreen* screen = QGuiApplication::screenAt(event->globalPosition().toPoint());
    if (!screen)
        screen = window()->screen();
    if (screen)
        freeArea = screen->availableGeometry();
    // The place is worked out from the start of the drag, not from the last move. After the
    // pointer has pushed past a screen edge, the window therefore waits until the pointer is back
    // at the spot where it was grabbed.
    window()->move(draggedWindowPosition(m_drag->windowAt, window()->size(), event->globalPosition() - m_drag->pressedAt,
                                         freeArea));
}

void AchievementCardWindowView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drag || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    m_drag.reset();
}

// Adds the travel to the starting point and then limits the result. On a free area of 1920 by
// 1080, a 480 wide window started at x 1400 and dragged 100 right would reach 1500, but stops at
// 1920 - 480 = 1440. Without a free area the plain sum is returned.
QPoint AchievementCardWindowView::draggedWindowPosition(QPoint startedAt, QSize window, QPointF travel,
                                                       std::optional<QRect> freeArea)
{
    QPoint to = startedAt + travel.toPoint();
    if (!freeArea)
        return to;
    // A window larger than the free area keeps its top right corner in it: the close
    // button sits there.
    to.setX(std::min(std::max(to.x(), freeArea->left()), freeArea->right() + 1 - window.width()));
    // The order of min and max decides which edge wins when the window does not fit: here max
    // comes last, so the top wins, while above min comes last and the right edge wins. The + 1 is
    // there because QRect::bottom() is the last row inside, not the one after it.
    to.setY(std::max(std::min(to.y(), freeArea->bottom() + 1 - window.height()), freeArea->top()));
    return to;
}

} // namespace velled
