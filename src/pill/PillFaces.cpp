/*
 * Draws the pill's faces as widgets and turns mouse input on them into signals. PillFace holds the
 * shared part: it centres the content, keeps the still picture in a pixmap, paints the moving
 * parts over it and sorts presses into taps and drags by the hit parts a face reports. The faces
 * supply size, shapes and painting, and name the small areas to redraw when setBreath moves an
 * opacity visibly. RunningFace also runs a timer for the rhythm's progress and may show its
 * breathing mark on a window layer. makePillFace chooses the class.
 */
#include "pill/PillFaces.h"

#include "day/RhythmModeStore.h"
#include "day/RhythmStateStore.h"
#include "pill/CapsuleProgressShape.h"
#include "pill/PillPainting.h"
#include "ui/Animations.h"
#include "ui/Fonts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <cmath>
#include <utility>
#include <numbers>

namespace velled {

using pillpaint::Symbol;
using pillpaint::SymbolWeight;

namespace {

// The prompt and running faces share one row: dot control, gap, then a capsule with padding on
// both sides. A text 60 wide gives 24 + 7 + 60 + 20 = 111.
constexpr double kFaceHeight = 28;
constexpr double kDotSize = 24;
constexpr double kDotGap = 7;
constexpr double kCapsulePadding = 10;
constexpr int kHoverFadeMs = 150;
constexpr double kNameFontPx = 12.5;

QColor rgb(double r, double g, double b, double a = 1.0)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

// The pill's own warm colours.
const QColor& amberDark()
{
    static const QColor c = rgb(0.31, 0.16, 0.02);
    return c;
}
const QColor& amberSoft()
{
    static const QColor c = rgb(1.0, 0.92, 0.80);
    return c;
}
const QColor& amberGold()
{
    static const QColor c = rgb(1.0, 0.78, 0.36);
    return c;
}

// Built once: making a font resolves it against the font database.
const QFont& mediumFont()
{
    // Built at the first call rather than at program start, because a QFont needs the application
    // object to exist.
    static const QFont f = Fonts::system(kNameFontPx, Fonts::Weight::Medium);
    return f;
}

const QFont& regularFont()
{
    static const QFont f = Fonts::system(kNameFontPx);
    return f;
}

const QFont& checkFont()
{
    static const QFont f = Fonts::system(11, Fonts::Weight::Semibold);
    return f;
}

double textWidthOf(const QString& text, const QFont& font)
{
    // Rounded up, so a text laid into a box of its own measured width fits: 60.2 becomes 61.
    // elided() compares the same rounded width and leaves such a text whole.
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

const QString& checkGlyph()
{
    static const QString s = QStringLiteral("\u2713");
    return s;
}

void drawText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font, const QColor& color)
{
    p.setFont(font);
    p.setPen(color);
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

QString elided(const QString& text, const QFont& font, double width)
{
    if (textWidthOf(text, font) <= width)
        return text;
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

// A dot with a glow of its own colour.
void glowingDot(QPainter& p, const QRectF& rect, const QColor& color, double opacity)
{
    p.save();
    // Multiplied into the painter's opacity, so glow and dot fade together and a running
    // transition still counts.
    p.setOpacity(p.opacity() * opacity);
    pillpaint::shadow(p, rect, rect.width() / 2, Palette::withOpacity(color, 0.7), 4, {0, 0});
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(rect);
    p.restore();
}

QRectF dotRectIn(const QRectF& content)
{
    return {content.left(), content.center().y() - kDotSize / 2, kDotSize, kDotSize};
}

QRectF capsuleRectIn(const QRectF& content)
{
    // Takes what dotRectIn and the gap leave over: in a content 111 wide the dot covers 0 to 24
    // and the capsule 31 to 111.
    return {content.left() + kDotSize + kDotGap, content.center().y() - kFaceHeight / 2,
            content.width() - kDotSize - kDotGap, kFaceHeight};
}

} // namespace

// --- PillFace ----------------------------------------------------------------------

PillFace::PillFace(PillFaceKind kind, PillFaceContext context, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_context(context)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_NoSystemBackground);
}

// For faces that show no Folvin; RunningFace and FramedFace have versions of their own.
void PillFace::setFolvin(const std::optional<Folvin>&)
{
}

QSizeF PillFace::contentSize() const
{
    // Measured once and kept until invalidateLayout, so whatever changes a text or its font has to
    // call that. The cap below applies to the width alone.
    if (!m_natural)
        m_natural = naturalSize();
    return {std::min(m_natural->width(), kMaxContentWidth), m_natural->height()};
}

void PillFace::invalidateLayout()
{
    // Cleared before updateGeometry, which makes a layout ask for sizeHint again and so measure
    // afresh.
    m_natural.reset();
    updateGeometry();
}

QSize PillFace::sizeHint() const
{
    const QSizeF c = contentSize();
    // Fractions are rounded up before the margin goes on both sides. Shadows are painted past
    // contentRect and use that margin.
    return {int(std::ceil(c.width())) + 2 * kMargin, int(std::ceil(c.height())) + 2 * kMargin};
}

QRectF PillFace::contentRect() const
{
    const QSizeF c = contentSize();
    // Centred in whatever size the widget has been given. Painting and hit testing both start from
    // this rectangle, so they stay in step.
    return {(width() - c.width()) / 2, (height() - c.height()) / 2, c.width(), c.height()};
}

QPainterPath PillFace::hitShape() const
{
    QPainterPath all;
    const auto parts = hitParts(contentRect());
    for (const HitPart& part : parts)
        all.addPath(part.shape);
    return all;
}

void PillFace::setPresentation(double opacity, double scale)
{
    // Values other than 1 and 1 take paintEvent off its cached way, so unchanged values return
    // without a repaint.
    if (opacity == m_opacity && scale == m_scale)
        return;
    m_opacity = opacity;
    m_scale = scale;
    update();
}

void PillFace::setBreath(double idle, double dot)
{
    const double oldIdle = m_idleBreath;
    const double oldDot = m_dotBreath;
    // Stored before breathChanged is called, because the faces read the new values through
    // idleBreath() and dotBreath() and get the old ones as arguments.
    m_idleBreath = idle;
    m_dotBreath = dot;
    if (oldIdle == idle && oldDot == dot)
        return;
    breathChanged(oldIdle, oldDot);
    // The exchange empties the region as it is handed over, so the next step starts collecting
    // from nothing.
    redrawNow(std::exchange(m_breathRegion, QRegion()));
}

void PillFace::breathMovedIn(const QRect& area)
{
    // Collects without drawing. setBreath redraws the sum once breathChanged has returned, so two
    // moved parts cost one repaint.
    m_breathRegion += area;
}

// Draws at once when the face is at rest. While it is hidden, fading or scaled the region is
// posted through update() instead, which Qt merges with the other paints waiting.
void PillFace::redrawNow(const QRegion& region)
{
    if (region.isEmpty())
        return;
    // A timer's step is drawn at once, in this turn of the event loop: posting a repaint
    // to itself would wake the loop once more only to draw it.
    if (isVisible() && m_opacity >= 1 && m_scale == 1.0)
        repaint(region);
    else
        update(region);
}

// Tells whether an opacity has moved far enough from what was last drawn to be worth a repaint.
// Opacities are compared as levels of 255, so 0.92 is level 235. A negative drawnLevel means
// nothing has been drawn yet and counts as moved.
bool PillFace::breathMoved(int& drawnLevel, double opacity)
{
    const int level = int(std::lround(opacity * 255));
    if (drawnLevel >= 0 && std::abs(level - drawnLevel) < kBreathStep)
        return false;
    // Updated only when the step counts, so small changes add up against the last drawn level
    // instead of being dropped one by one.
    drawnLevel = level;
    return true;
}

void PillFace::setPointHovered(bool hovered)
{
    if (hovered == m_pointHovered)
        return;
    m_pointHovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Two fades at once would both write m_hoverAmount, so the older one is stopped.
    if (m_hoverAnimation)
        m_hoverAnimation->stop();
    auto* anim = new QVariantAnimation(this);
    // Starts from the present amount, so turning back midway does not jump: leaving at 0.4 fades
    // from 0.4 to 0.
    anim->setStartValue(m_hoverAmount);
    anim->setEndValue(hovered ? 1.0 : 0.0);
    anim->setDuration(kHoverFadeMs);
    anim->setEasingCurve(Animations::easeInEaseOut());
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverAmount = v.toDouble();
        // The tint lies within the dot control and belongs to the live part, so the cached
        // backdrop stays valid.
        update(repaintRect(dotRectIn(contentRect())));
    });
    connect(anim, &QAbstractAnimation::finished, anim, &QObject::deleteLater);
    m_hoverAnimation = anim;
    Animations::start(anim);
}

Appearance PillFace::appearance() const
{
    return Palette::appearanceOf(this);
}

QColor PillFace::primary() const
{
    return Palette::primaryLabel(palette());
}

QColor PillFace::textOnGlass(const QColor& color) const
{
    // The colour is measured against the glass as it looks over the ground behind this widget, not
    // against the glass alone.
    return Palette::readableTextOn(color, pillpaint::glassOver(Palette::groundIn(this), appearance()), palette());
}

QColor PillFace::textOnTint(const QColor& color, const QColor& tint) const
{
    return Palette::readableTextOn(color, pillpaint::capsuleSurfaceOver(Palette::groundIn(this), tint, appearance()),
                                   palette());
}

// Turns a part of the content into the whole pixels to repaint. With a margin of 1, a part from
// 4.5 to 13.5 becomes 3.5 to 14.5 and is widened to 3 to 15.
QRect PillFace::repaintRect(const QRectF& part, double margin) const
{
    // The part is given unscaled; under a scale it is painted elsewhere, so the whole face is
    // taken.
    if (m_scale != 1.0)
        return rect();
    return part.adjusted(-margin, -margin, margin, margin).toAlignedRect().intersected(rect());
}

PillFace::Element PillFace::elementAt(QPointF pos) const
{
    const auto parts = hitParts(contentRect());
    // Later parts lie over earlier ones.
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (it->shape.contains(pos))
            return it->element;
    }
    // Outside the shapes the answer is none, and press() then lets the event go on to the parent.
    return Element::none;
}

void PillFace::invalidateBackdrop()
{
    m_backdrop = QPixmap();
    update();
}

void PillFace::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes widths as well as pixels, so the size is measured again here. A new
    // palette changes colours alone and needs no more than the step below.
    if (event->type() == QEvent::FontChange)
        invalidateLayout();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange)
        invalidateBackdrop();
}

void PillFace::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The picture is as large as the widget, so it cannot serve another size. The next paint at
    // rest builds it again.
    m_backdrop = QPixmap();
}

bool PillFace::drawsPictures(const QPainter& p)
{
    // Pixmaps are used on the raster engine alone. Elsewhere the faces draw shapes and text
    // directly.
    return p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
}

// Paints in one of two ways. At rest on the raster engine, the changed part of the cached backdrop
// is copied and the live parts are drawn over it. During a fade or scale, or on another engine,
// both layers are drawn directly.
void PillFace::paintEvent(QPaintEvent* event)
{
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = contentRect();
    // Read by RunningFace to skip its outline when the area lies elsewhere. Under a scale the
    // event's rectangle does not match content coordinates, so the whole face is named.
    m_paintArea = m_scale == 1.0 ? event->rect() : rect();
    if (m_opacity >= 1 && m_scale == 1.0 && drawsPictures(p)) {
        // At rest: the cached backdrop, then what moves.
        if (m_backdrop.isNull()) {
            const double dpr = devicePixelRatioF();
            m_backdrop = QPixmap((QSizeF(size()) * dpr).toSize());
            m_backdrop.setDevicePixelRatio(dpr);
            m_backdrop.fill(Qt::transparent);
            QPainter bp(&m_backdrop);
            bp.setRenderHint(QPainter::Antialiasing);
            bp.setRenderHint(QPainter::TextAntialiasing);
            paintBackdrop(bp, content);
        }
        const QRect dirty = event->rect();
        // The source rectangle is in the picture's own pixels, so its own ratio is used: at 2, a
        // dirty area at (10, 4) of 20 x 10 reads (20, 8) and 40 x 20.
        const double dpr = m_backdrop.devicePixelRatio();
        // Applied while copying, so a backdrop that breathes need not be painted into the pixmap
        // again.
        p.setOpacity(backdropOpacity());
        p.drawPixmap(QRectF(dirty), m_backdrop,
                     QRectF(dirty.x() * dpr, dirty.y() * dpr, dirty.width() * dpr, dirty.height() * dpr));
        p.setOpacity(1.0);
        paintLive(p, content);
        return;
    }
    p.setOpacity(m_opacity);
    if (m_scale != 1.0) {
        // Moving the centre to the origin and back makes the face grow and shrink about its
        // middle.
        const QPointF c = content.center();
        p.translate(c);
        p.scale(m_scale, m_scale);
        p.translate(-c);
    }
    // Saved so that the backdrop's own opacity ends with it; the live parts then get the
    // presentation opacity alone.
    p.save();
    p.setOpacity(p.opacity() * backdropOpacity());
    paintBackdrop(p, content);
    p.restore();
    paintLive(p, content);
}

// Records where a left press began and on which element; release or movement decides what it
// becomes. Other buttons and places outside the shapes are ignored, which passes the event to the
// parent.
void PillFace::press(QMouseEvent* event, bool secondClick)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const Element element = elementAt(event->position());
    if (element == Element::none) {
        event->ignore();
        return;
    }
    event->accept();
    Press p;
    p.element = element;
    // Global coordinates keep the distance right should the window itself move during the drag.
    p.globalStart = event->globalPosition();
    // A double click counts as a second tap only on the name and while the first tap is still
    // waiting. Otherwise this press is a new one and gives a tap of its own.
    p.secondClick = secondClick && element == Element::name && m_pendingNameTap.isActive();
    if (p.secondClick)
        m_pendingNameTap.cancel();
    // Kept until release. While it is set, moves are read as a possible drag and hover is left
    // alone.
    m_press = p;
}

void PillFace::mousePressEvent(QMouseEvent* event)
{
    press(event, false);
}

void PillFace::mouseDoubleClickEvent(QMouseEvent* event)
{
    press(event, true);
}

void PillFace::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_press) {
        hoverAt(event->position());
        event->ignore();
        return;
    }
    event->accept();
    const QPointF delta = event->globalPosition() - m_press->globalStart;
    // Once the threshold is passed the press stays a drag, even if the pointer comes back to its
    // start. The waiting name tap is cancelled, so it cannot fire in the middle of the drag.
    if (!m_press->dragging && std::hypot(delta.x(), delta.y()) >= kDragThreshold) {
        m_press->dragging = true;
        m_pendingNameTap.cancel();
    }
    if (m_press->dragging)
        emit dragChanged(QSizeF(delta.x(), delta.y()));
}

void PillFace::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_press || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    // Copied and cleared before a signal goes out, so a slot that comes back into this face finds
    // no press under way.
    const Press p = *m_press;
    m_press.reset();
    // A slot may delete this face, for instance when a tap changes what the pill shows. The hover
    // check at the end runs only if it still exists.
    QPointer<PillFace> self(this);
    if (p.dragging) {
        const QPointF delta = event->globalPosition() - p.globalStart;
        emit dragEnded(QSizeF(delta.x(), delta.y()));
    } else {
        tap(p.element, p.secondClick);
    }
    if (self)
        hoverAt(event->position());
}

// The dot and the prompt answer at once, and the name waits out the double-click interval. A body
// has no answer, but being an element it still lets its face be dragged.
void PillFace::tap(Element element, bool secondClick)
{
    switch (element) {
    case Element::tap:
        emit tapped();
        break;
    case Element::point:
        emit pointTapped();
        break;
    case Element::name:
        if (secondClick) {
            emit doubleTapped();
        } else {
            // A single tap on the name counts once no second tap has followed.
            m_pendingNameTap = m_context.clock.after(std::chrono::milliseconds(QApplication::doubleClickInterval()),
                                                     this, [this] { emit tapped(); });
        }
        break;
    case Element::body:
    case Element::none:
        break;
    }
}

void PillFace::hoverAt(QPointF pos)
{
    const bool onPoint = elementAt(pos) == Element::point;
    // The signal goes out on a change alone, so moving about within the dot does not repeat it.
    if (onPoint != m_pointHovered) {
        setPointHovered(onPoint);
        emit pointHoverChanged(onPoint);
    }
}

void PillFace::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Leaving during a press keeps the hover, as a drag may carry the pointer out. The release
    // calls hoverAt and settles it then.
    if (m_pointHovered && !m_press) {
        setPointHovered(false);
        emit pointHoverChanged(false);
    }
}

// --- the dot control and the glass capsule ----------------------------------------

namespace {

void paintDotControl(QPainter& p, const QRectF& dot, Appearance a)
{
    pillpaint::softShadow(p, dot, dot.width() / 2);
    pillpaint::fillGlass(p, pillpaint::circle(dot), a);
}

void paintHoverTint(QPainter& p, const QRectF& dot, const QColor& primary, double hover)
{
    // Deepens with the fade up to an opacity of 0.06; halfway it is 0.03.
    if (hover > 0)
        p.fillPath(pillpaint::circle(dot.adjusted(0.5, 0.5, -0.5, -0.5)), Palette::withOpacity(primary, 0.06 * hover));
}

// The 9 x 9 mark in the middle of the dot control.
QRectF markRectIn(const QRectF& dot)
{
    return {dot.center() - QPointF(4.5, 4.5), QSizeF(9, 9)};
}

void paintGlassCapsule(QPainter& p, const QRectF& capsule, Appearance a)
{
    pillpaint::softShadow(p, capsule, capsule.height() / 2);
    pillpaint::fillGlass(p, pillpaint::capsule(capsule), a);
}

} // namespace

// --- PromptFace ----------------------------------------------------------------------

PromptFace::PromptFace(PillFaceKind kind, PillFaceContext context, QWidget* parent) : PillFace(kind, context, parent)
{
}

QString PromptFace::text() const
{
    return kind() == PillFaceKind::idleBreak ? QCoreApplication::translate("PillView", "On break")
                                             : QCoreApplication::translate("PillView", "What's the one thing?");
}

QSizeF PromptFace::naturalSize() const
{
    const double capsule = textWidthOf(text(), regularFont()) + 2 * kCapsulePadding;
    return {kDotSize + kDotGap + capsule, kFaceHeight};
}

QList<PillFace::HitPart> PromptFace::hitParts(const QRectF& content) const
{
    // The gap between the two shapes belongs to neither, so a press there is ignored.
    return {{pillpaint::circle(dotRectIn(content)), Element::point},
            {pillpaint::capsule(capsuleRectIn(content)), Element::tap}};
}

// Paints the still parts and, on the raster engine, makes m_text as a side effect for paintLive to
// use. A new palette drops the backdrop and so renews the text image too. During a transition this
// runs at each paint.
void PromptFace::paintBackdrop(QPainter& p, const QRectF& content)
{
    const Appearance a = appearance();
    const QRectF dot = dotRectIn(content);
    paintDotControl(p, dot, a);
    // The break's symbol stands still and belongs here. The idle prompt's round mark breathes and
    // is left to paintLive.
    if (kind() == PillFaceKind::idleBreak)
        pillpaint::drawSymbolAt(p, Symbol::playFill, dot.center(), 10, Palette::withOpacity(primary(), 0.55),
                                SymbolWeight::semibold);
    pillpaint::hairline(p, dot, dot.width() / 2, a);
    const QRectF capsule = capsuleRectIn(content);
    paintGlassCapsule(p, capsule, a);
    pillpaint::hairline(p, capsule, capsule.height() / 2, a);
    // The text breathes on its own: where pictures serve, it is kept as an image and
    // drawn at its opacity.
    if (!drawsPictures(p))
        return;
    const QRectF textRect = capsule.adjusted(kCapsulePadding, 0, -kCapsulePadding, 0);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // toSize() rounds to the nearest pixel and can lose part of one; the two spare pixels make up
    // for it.
    m_text = QPixmap((textRect.size() * dpr).toSize() + QSize(2, 2));
    m_text.setDevicePixelRatio(dpr);
    m_text.fill(Qt::transparent);
    QPainter tp(&m_text);
    tp.setRenderHint(QPainter::TextAntialiasing);
    // Drawn without the breath, which paintLive applies as it copies the image.
    drawText(tp, QRectF(QPointF(0, 0), textRect.size()), text(), regularFont(), promptColour());
}

QColor PromptFace::promptColour() const
{
    // Through the floor as it stands at the faintest of its breath.
    QColor colour = textOnGlass(Palette::withOpacity(primary(), kPromptOpacity * kIdleBreathFrom));
    // Undoes the breath in advance. If the floor gives an alpha of 0.46, 0.5 is kept, and at the
    // faintest breath 0.5 x 0.92 is 0.46 again. The division can pass 1, hence the bound.
    colour.setAlphaF(float(std::min(1.0, colour.alphaF() / kIdleBreathFrom)));
    return colour;
}

// Draws what changes between backdrops: the hover tint, the idle prompt's mark and the text at its
// breath. The text comes from m_text, which paintBackdrop must have made first.
void PromptFace::paintLive(QPainter& p, const QRectF& content)
{
    const QRectF dot = dotRectIn(content);
    paintHoverTint(p, dot, primary(), pointHoverAmount());
    if (kind() == PillFaceKind::idlePrompt) {
        p.setPen(Qt::NoPen);
        // The breath scales a base of 0.3, so the mark runs between 0.276 and 0.3.
        p.setBrush(Palette::withOpacity(primary(), 0.3 * idleBreath()));
        p.drawEllipse(markRectIn(dot));
    }
    const QRectF capsule = capsuleRectIn(content);
    p.save();
    p.setOpacity(p.opacity() * idleBreath());
    if (!drawsPictures(p))
        drawText(p, capsule.adjusted(kCapsulePadding, 0, -kCapsulePadding, 0), text(), regularFont(), promptColour());
    else if (!m_text.isNull())
        p.drawPixmap(capsule.topLeft() + QPointF(kCapsulePadding, 0), m_text);
    p.restore();
}

void PromptFace::breathChanged(double oldIdle, double)
{
    const QRectF content = contentRect();
    // Text and mark keep levels of their own because they cross a step at different times: over a
    // full breath the mark moves by only about six levels of 255. The text's area leaves out 4
    // points at top and bottom.
    if (breathMoved(m_textLevel, idleBreath() * kPromptOpacity))
        breathMovedIn(repaintRect(capsuleRectIn(content).adjusted(kCapsulePadding, 4, -kCapsulePadding, -4), 1));
    if (kind() == PillFaceKind::idlePrompt && breathMoved(m_markLevel, idleBreath() * 0.3))
        breathMovedIn(repaintRect(markRectIn(dotRectIn(content)), 1));
}

// --- RunningFace ---------------------------------------------------------------------

RunningFace::RunningFace(const Folvin& folvin, PillFaceContext context, QWidget* parent)
    : PillFace(PillFaceKind::running, context, parent), m_folvin(folvin)
{
    m_ticker = new QTimer(this);
    m_ticker->setObjectName(QStringLiteral("progressTicker"));
    // Each tick works out the wait for the next one, so the timer fires once and is started again.
    m_ticker->setSingleShot(true);
    // Accuracy of a second is enough, as no wait is shorter than that.
    m_ticker->setTimerType(Qt::VeryCoarseTimer);
    connect(m_ticker, &QTimer::timeout, this, &RunningFace::tick);
    // Sets the first progress. The face is not visible yet, so no timer starts here; showEvent
    // does that.
    recompute();
}

void RunningFace::setFolvin(const std::optional<Folvin>& folvin)
{
    if (!folvin || *folvin == m_folvin)
        return;
    // Compared before m_folvin is overwritten; a change of colour or pause leaves the width as it
    // is.
    const bool resized = folvin->name != m_folvin.name;
    m_folvin = *folvin;
    recompute();
    // The whole face is repainted below, so the present progress counts as already drawn.
    m_drawnOutline = m_outlineProgress;
    m_drawnRing = m_ringProgress;
    if (resized)
        invalidateLayout();
    invalidateBackdrop();
}

void RunningFace::rhythmChanged()
{
    recompute();
    m_drawnOutline = m_outlineProgress;
    m_drawnRing = m_ringProgress;
    // Outline and ring are live parts and the backdrop does not depend on the rhythm, so the
    // cached picture is kept.
    update();
}

double RunningFace::nameTextWidth() const
{
    return textWidthOf(m_folvin.name, mediumFont());
}

QString RunningFace::shownName() const
{
    // The same bound as in naturalSize, so the shortened name and the capsule made for it agree.
    return elided(m_folvin.name, mediumFont(), std::min(nameTextWidth(), kMaxNameWidth));
}

QSizeF RunningFace::naturalSize() const
{
    const double capsule = std::min(nameTextWidth(), kMaxNameWidth) + 2 * kCapsulePadding;
    return {kDotSize + kDotGap + capsule, kFaceHeight};
}

QRectF RunningFace::nameCapsuleRect() const
{
    return capsuleRectIn(contentRect());
}

QRectF RunningFace::dotRect() const
{
    return dotRectIn(contentRect());
}

bool RunningFace::isTicking() const
{
    return m_ticker->isActive();
}

// Reads mode, phase start and pause afresh and derives the progress from them. Called when the
// face is made or shown and when the Folvin or rhythm changes; the ticks in between go through
// advanceTo and reuse the stored starts.
void RunningFace::recompute()
{
    const RhythmMode mode = context().rhythmModes.mode();
    m_showsOutline = showsWorkOutline(mode, m_folvin);
    m_showsRing = showsPauseRing(mode, m_folvin);
    // Read in UTC once per change: every local-time conversion asks the time-zone file,
    // and the ticks compare against these starts.
    const std::optional<QDateTime> phaseStart = context().rhythmState.workPhaseStart();
    // Left empty while the outline is not shown, and progressAt then gives 0 for it. The pause
    // start below works the same way for the ring.
    m_phaseStartUtc = m_showsOutline && phaseStart ? std::optional(phaseStart->toUTC()) : std::nullopt;
    // The pointer leads into m_folvin and is not kept; only the start time is copied out of it.
    const PauseInterval* pause = m_showsRing ? m_folvin.openPause() : nullptr;
    m_pauseStartUtc = pause ? std::optional(pause->startedAt.toUTC()) : std::nullopt;
    const QDateTime now = context().clock.nowUtc();
    // Comes before updateTicking, because the wait is reckoned from the progress set here.
    advanceTo(now);
    updateTicking(now);
}

void RunningFace::advanceTo(const QDateTime& nowUtc)
{
    const auto [outline, ring] = progressAt(nowUtc);
    m_outlineProgress = outline;
    m_ringProgress = ring;
}

// Changes nothing in the face, so nextTickMs can also ask it about a moment that has not come yet.
std::pair<double, double> RunningFace::progressAt(const QDateTime& nowUtc) const
{
    const RhythmMode mode = context().rhythmModes.mode();
    const std::optional<double> fastPing = rhythm::fastPingOverride();
    const double outline =
        m_phaseStartUtc ? workPhaseProgress(*m_phaseStartUtc, nowUtc, rhythm::lengthsFor(mode, fastPing).work) : 0;
    const double ring = m_pauseStartUtc ? pauseRingProgress(mode, fastPing, *m_pauseStartUtc, nowUtc) : 0;
    return {outline, ring};
}

void RunningFace::updateTicking(const QDateTime& nowUtc)
{
    const bool wanted = isVisible() && (m_showsOutline || m_showsRing);
    // A timer already running keeps its due time. It is started here only if idle, and stopped
    // once the face is hidden or shows neither drawing.
    if (wanted && !m_ticker->isActive())
        m_ticker->start(nextTickMs(nowUtc));
    else if (!wanted && m_ticker->isActive())
        m_ticker->stop();
}

namespace {

// Where the outline ends at a progress, on the line its stroke follows.
QPointF outlineEnd(const QRectF& capsule, double progress)
{
    // The inset of 1.25 is half the 2.5 pen used in paintLive, so this is the centre line of the
    // stroke.
    return CapsuleProgressShape(progress, 1.25).path(capsule).currentPosition();
}

double outlineLength(const QRectF& capsule)
{
    const QRectF r = capsule.adjusted(1.25, 1.25, -1.25, -1.25);
    // Two straight runs and one full circle. An 80 x 28 capsule leaves 77.5 x 25.5, giving 2 x 52
    // + 80.1 = 184.1, so one hundredth of progress is about 1.8 points.
    return 2 * std::max(0.0, r.width() - r.height()) + std::numbers::pi * r.height();
}

} // namespace

int RunningFace::nextTickMs(const QDateTime& nowUtc) const
{
    // The speed of each drawing over the next second gives the time until its end has
    // moved a whole step past what is drawn; a still drawing is looked at once a minute.
    constexpr double kSlowestMs = 60000;
    // Asked for one second ahead; the difference from the present progress is the speed per
    // second.
    const auto [outlineSoon, ringSoon] = progressAt(nowUtc.addMSecs(1000));
    double wait = kSlowestMs;
    const auto until = [&wait](double drawn, double now, double later, double length, double step) {
        // For the ring of a 300 second break, one point of its 75.4 is 0.0133 of progress. At
        // 1/300 a second, and with nothing moved since the last drawing, the wait is about 4
        // seconds.
        const double perMs = (later - now) / 1000;
        // A drawing that is full or not moving has no speed and leaves the wait at a minute. The
        // shorter wait of the two drawings wins.
        if (perMs > 0 && length > 0)
            wait = std::min(wait, std::max(0.0, drawn + step / length - now) / perMs);
    };
    if (m_showsOutline)
        until(m_drawnOutline, m_outlineProgress, outlineSoon, outlineLength(nameCapsuleRect()), kOutlineStepPoints);
    if (m_showsRing)
        until(m_drawnRing, m_ringProgress, ringSoon, std::numbers::pi * kDotSize, 1);
    // Rounded up so the tick does not come just before its step is complete, then held between one
    // second and one minute.
    return int(std::clamp(std::ceil(wait), 1000.0, kSlowestMs));
}

// Measures and redraws what moved, then arms the timer again. The guard does the arming on the way
// out, after progressMoved has set the drawn values that nextTickMs counts from.
void RunningFace::tick()
{
    // One reading of the clock for the whole tick.
    const QDateTime now = context().clock.nowUtc();
    // Sets the next tick once this one has drawn what moved.
    const auto next = qScopeGuard([this, &now] {
        if (isVisible() && (m_showsOutline || m_showsRing))
            m_ticker->start(nextTickMs(now));
    });
    redrawNow(progressMoved(now));
}

// Moves the progress to the given time and returns the area to redraw, empty when no step is
// complete. A returned area is already counted as drawn, so the caller has to repaint it. tick()
// and breathChanged() both do.
QRegion RunningFace::progressMoved(const QDateTime& nowUtc)
{
    advanceTo(nowUtc);
    // The drawings move by a fraction of a point a second: they are drawn again once
    // their end has moved a whole point, and only around it.
    QRegion moved;
    const QRectF capsule = nameCapsuleRect();
    // In points along the outline: on a length of 184, going from 0.50 to 0.52 is 3.7.
    const double outlineMove = (m_outlineProgress - m_drawnOutline) * outlineLength(capsule);
    // The second test draws the arrival at full even when the last piece is shorter than a step.
    if (std::abs(outlineMove) >= kOutlineStepPoints || (m_outlineProgress >= 1 && m_drawnOutline < 1)) {
        // A short step forward needs only the box around its old and new end. A step back, as when
        // a new phase begins, or a long one repaints the whole capsule.
        if (outlineMove > 0 && outlineMove < 40) {
            const QRectF ends = QRectF(outlineEnd(capsule, m_drawnOutline), outlineEnd(capsule, m_outlineProgress))
                                    .normalized();
            moved += repaintRect(ends, 4);
        } else {
            moved += repaintRect(capsule, 2);
        }
        // Set only when something is redrawn, so moves below a step add up until they make one.
        m_drawnOutline = m_outlineProgress;
    }
    // Measured on the edge of the control, 75.4 points around; the ring itself is drawn slightly
    // inside it.
    const double ringMove = (m_ringProgress - m_drawnRing) * 2 * std::numbers::pi * kDotSize / 2;
    if (std::abs(ringMove) >= 1 || (m_ringProgress >= 1 && m_drawnRing < 1)) {
        moved += repaintRect(dotRect(), 2);
        m_drawnRing = m_ringProgress;
    }
    return moved;
}

void RunningFace::showEvent(QShowEvent* event)
{
    PillFace::showEvent(event);
    // The timer is stopped while hidden, so the progress may be far behind. This catches up and
    // starts the timer again, and the paint that follows a show draws the result.
    recompute();
    m_drawnOutline = m_outlineProgress;
    m_drawnRing = m_ringProgress;
}

void RunningFace::hideEvent(QHideEvent* event)
{
    PillFace::hideEvent(event);
    // The frames are dropped before the face is gone, so the layer does not go on showing its
    // mark.
    dropLayerFrames();
    m_ticker->stop();
}

QList<PillFace::HitPart> RunningFace::hitParts(const QRectF& content) const
{
    // The name is an element of its own because it tells one tap from two. The dot answers at the
    // first.
    return {{pillpaint::circle(dotRectIn(content)), Element::point},
            {pillpaint::capsule(capsuleRectIn(content)), Element::name}};
}

// Paints what stays still between changes of Folvin or palette. The play symbol of a paused Folvin
// belongs here, while the breathing mark of an active one is left to paintLive.
void RunningFace::paintBackdrop(QPainter& p, const QRectF& content)
{
    const Appearance a = appearance();
    const QColor base = pillBaseColor(m_folvin.color);
    const bool paused = m_folvin.isPaused();

    const QRectF dot = dotRectIn(content);
    paintDotControl(p, dot, a);
    if (paused)
        pillpaint::drawSymbolAt(p, Symbol::playFill, dot.center(), 10, base, SymbolWeight::semibold);
    pillpaint::hairline(p, dot, dot.width() / 2, a);

    // The whole name capsule fades while paused; the dot control does not.
    const QRectF capsule = capsuleRectIn(content);
    p.save();
    // Multiplied, so a transition's opacity still holds.
    if (paused)
        p.setOpacity(p.opacity() * 0.3);
    paintGlassCapsule(p, capsule, a);
    drawText(p, capsule.adjusted(kCapsulePadding, 0, -kCapsulePadding, 0), shownName(), mediumFont(),
             textOnGlass(Palette::withOpacity(primary(), 0.92)));
    pillpaint::hairline(p, capsule, capsule.height() / 2, a);
    p.restore();
}

// Draws the moving parts over the backdrop: hover tint, breathing mark, break ring and outline.
// Ring and outline use the progress fields as they stand and do not read the clock.
void RunningFace::paintLive(QPainter& p, const QRectF& content)
{
    const QColor base = pillBaseColor(m_folvin.color);
    const bool paused = m_folvin.isPaused();
    const QRectF dot = dotRectIn(content);
    paintHoverTint(p, dot, primary(), pointHoverAmount());
    if (!paused) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withOpacity(base, dotBreath()));
        p.drawEllipse(markRectIn(dot));
    }
    if (m_showsRing && m_ringProgress > 0) {
        // From twelve o'clock, clockwise, on a circle 0.92 of the control.
        const double scale = 0.92;
        const double r = dot.width() / 2 * scale;
        const QRectF ring(dot.center() - QPointF(r, r), QSizeF(2 * r, 2 * r));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Palette::withOpacity(base, 0.75), 2 * scale, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts in sixteenths of a degree, and a negative span runs clockwise. A
        // progress of 0.25 gives -1440, a quarter turn from the top.
        p.drawArc(ring, 90 * 16, -int(std::lround(m_ringProgress * 360 * 16)));
    }
    // The breathing mark repaints only itself: the outline around the name is left alone.
    if (m_showsOutline && m_outlineProgress > 0 && paintArea().intersects(capsuleRectIn(content).toAlignedRect())) {
        p.save();
        // The same fade as the name capsule has, since this stroke is drawn outside the backdrop's
        // saved state.
        if (paused)
            p.setOpacity(p.opacity() * 0.3);
        QPen pen(Palette::withOpacity(base, 0.65), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        // strokeInside adds half of the 2.5 pen as inset, which puts the stroke on the line that
        // outlineEnd measures.
        CapsuleProgressShape(m_outlineProgress, 0).strokeInside(p, capsuleRectIn(content), pen);
        p.restore();
    }
}

void RunningFace::breathChanged(double, double oldDot)
{
    // The order of the tests matters: breathMoved stores the new level in m_markLevel, and
    // showBreathOnLayer looks its frame up by that level. When the layer shows the mark, no
    // repaint is asked for.
    if (!m_folvin.isPaused() && breathMoved(m_markLevel, dotBreath()) && !showBreathOnLayer())
        breathMovedIn(repaintRect(markRectIn(dotRect()), 1));
    // While the dot breathes, an outline's step due before the next breath is drawn with
    // this one instead of waking the pill on its own; the ticker stands in should the
    // breath stop.
    if (m_ticker->isActive() && m_ticker->remainingTime() <= kBreathCarriesTickMs) {
        const QDateTime now = context().clock.nowUtc();
        for (const QRect& r : progressMoved(now))
            breathMovedIn(r);
        // Starting again replaces the due time, so the step just carried along does not wake the
        // pill a second time.
        m_ticker->start(nextTickMs(now));
    }
}

// Tries to show the mark at its present level as a ready picture on a layer over the window.
// Returns false when that is not possible, and the caller then repaints the mark. Frames are made
// once per level and dropped when the area or what lies in it changes.
bool RunningFace::showBreathOnLayer()
{
    QWidget* top = window();
    // Only over what the window has shown: a layer asked for as it first appears would hold
    // up its first frame.
    if (!isVisible() || presentationOpacity() < 1 || presentationScale() != 1.0 || pointHoverAmount() > 0 ||
        m_showsRing || !top->windowHandle() || !top->windowHandle()->isExposed()) {
        if (!m_layerFrames.isEmpty())
            dropLayerFrames();
        return false;
    }
    // A layer belongs to one window, so a face that has moved to another starts again with a new
    // layer and no frames.
    if (!m_layer || !m_layer->belongsTo(top)) {
        m_layer.reset();
        m_layerFrames.clear();
        // The window is remembered before the attempt, so one that gave no layer is not asked
        // again at each breath.
        if (m_layerAskedOf == top->internalWinId())
            return false;
        m_layerAskedOf = top->internalWinId();
        m_layer = WindowLayer::create(top);
        if (!m_layer)
            return false;
        // An empty area differs from the mark's, so the test below prepares the new layer.
        m_layerArea = QRect();
    }
    const QRect mark = repaintRect(markRectIn(dotRect()), 1);
    // The mark is known in the face's coordinates, and the layer is placed in the window's.
    const QRect area(mapTo(top, mark.topLeft()), mark.size());
    if (area != m_layerArea) {
        // Frames hold the pixels of one place and cannot serve another.
        m_layerFrames.clear();
        m_layerArea = area;
        m_layer->reset(area);
    }
    auto frame = m_layerFrames.constFind(m_markLevel);
    if (frame == m_layerFrames.cend()) {
        // The window's pixels there at this level, as its own painting gives them.
        const double ratio = top->devicePixelRatioF();
        QImage pixels((QSizeF(area.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        pixels.setDevicePixelRatio(ratio);
        pixels.fill(Qt::transparent);
        // Rendering comes back through this face's paintEvent, which would otherwise take it for a
        // change in the window and drop the frames being gathered.
        m_drawingFrame = true;
        // The region's corner lands at the image's corner. The window's own background is not
        // drawn, so places no child paints stay transparent.
        top->render(&pixels, QPoint(), QRegion(area), QWidget::DrawChildren);
        m_drawingFrame = false;
        const int index = m_layer->addFrame(pixels);
        // A frame the layer does not take ends its use. m_layerAskedOf keeps this window, so the
        // face goes back to repainting here.
        if (index < 0) {
            dropLayerFrames();
            m_layer.reset();
            return false;
        }
        frame = m_layerFrames.insert(m_markLevel, index);
    }
    m_layer->show(*frame);
    return true;
}

void RunningFace::dropLayerFrames()
{
    // The stored indexes refer to frames of the layer before its reset, so map and layer are
    // emptied together.
    m_layerFrames.clear();
    if (m_layer)
        m_layer->reset(m_layerArea);
}

void RunningFace::paintEvent(QPaintEvent* event)
{
    // What the window paints there may differ from the frames: its own pixels take over,
    // and the frames are drawn afresh at the next breath.
    if (!m_drawingFrame && !m_layerFrames.isEmpty() &&
        event->region().intersects(QRect(mapFrom(window(), m_layerArea.topLeft()), m_layerArea.size())))
        dropLayerFrames();
    PillFace::paintEvent(event);
}

// --- FramedFace ----------------------------------------------------------------------

namespace {

struct SuggestionColours {
    QColor text;
    QColor accent;
    Symbol glyph;
};

SuggestionColours suggestionColours(PillFaceKind kind)
{
    // The resume suggestion is the only kind told apart; another kind gets the colours and symbol
    // of the pause suggestion.
    if (kind == PillFaceKind::resumeSuggestion)
        return {rgb(0.14, 0.28, 0.18), rgb(0.36, 0.56, 0.36), Symbol::playFill};
    return {rgb(0.22, 0.20, 0.45), rgb(0.52, 0.46, 0.78), Symbol::pauseFill};
}

const QColor& pingDotColour()
{
    static const QColor c = rgb(1.0, 0.55, 0.2);
    return c;
}

const QColor& pingTextColour()
{
    static const QColor c = rgb(0.45, 0.2, 0.05);
    return c;
}

constexpr double kBadgeSize = 18;

} // namespace

FramedFace::FramedFace(PillFaceKind kind, const std::optional<Folvin>& folvin, PillFaceContext context,
                       QWidget* parent)
    : PillFace(kind, context, parent), m_folvin(folvin)
{
}

void FramedFace::setFolvin(const std::optional<Folvin>& folvin)
{
    if (folvin == m_folvin)
        return;
    // The shown text is compared rather than the name, because the day's closing text does not
    // depend on the Folvin and then needs no new measuring.
    const QString before = text();
    m_folvin = folvin;
    if (text() != before)
        invalidateLayout();
    invalidateBackdrop();
}

// One look per kind. Size, dot position and painting all read it from here, so a changed padding
// or spacing moves them together.
FramedFace::Style FramedFace::styleOf(PillFaceKind kind)
{
    const QColor warmBorder = rgb(0.85, 0.62, 0.36, 0.3);
    const QColor warmShadow = rgb(0.86, 0.62, 0.36, 0.3);
    switch (kind) {
    case PillFaceKind::dayClosing:
        return {8, 12, amberSoft(), warmBorder, warmShadow, 12};
    case PillFaceKind::done:
        return {7, 10, amberSoft(), warmBorder, warmShadow, 12};
    case PillFaceKind::ping:
        return {7, 10, rgb(1.0, 0.85, 0.65), rgb(0.85, 0.5, 0.2, 0.3), rgb(1.0, 0.55, 0.2, 0.32), 14};
    case PillFaceKind::resumeSuggestion:
        return {7, 10, rgb(0.92, 0.94, 0.84), Palette::withOpacity(suggestionColours(kind).accent, 0.3),
                Palette::withOpacity(suggestionColours(kind).accent, 0.32), 14};
    case PillFaceKind::pauseSuggestion:
    default:
        return {7, 10, rgb(0.91, 0.88, 0.97), Palette::withOpacity(suggestionColours(kind).accent, 0.3),
                Palette::withOpacity(suggestionColours(kind).accent, 0.32), 14};
    }
}

QString FramedFace::text() const
{
    const QString name = m_folvin ? m_folvin->name : QString();
    switch (kind()) {
    case PillFaceKind::dayClosing: return QCoreApplication::translate("PillView", "That's your day.");
    case PillFaceKind::done: return name;
    case PillFaceKind::ping: return pingLabel(name);
    case PillFaceKind::resumeSuggestion: return resumeSuggestionLabel(name);
    case PillFaceKind::pauseSuggestion: return pauseSuggestionLabel(name);
    default: return {};
    }
}

bool FramedFace::takesTap() const
{
    // The same kinds that pulse take a tap and have a breathing dot. The closing day and a
    // finished Folvin do neither.
    return pulsesOnPing(kind());
}

bool FramedFace::readsDotBreath() const
{
    return pulsesOnPing(kind());
}

double FramedFace::leadingWidth() const
{
    // These widths have to match what is painted in front of the text: the moon at 11, the still
    // dot of 8 and the breathing dot of 7.
    switch (kind()) {
    case PillFaceKind::dayClosing: return pillpaint::symbolSize(Symbol::moonStarsFill, 11).width();
    case PillFaceKind::done: return 8;
    default: return 7;
    }
}

double FramedFace::trailingWidth() const
{
    switch (kind()) {
    // 0 means that nothing follows the text, and naturalSize then leaves out the spacing before it
    // as well.
    case PillFaceKind::dayClosing: return 0;
    case PillFaceKind::done:
    case PillFaceKind::ping: return textWidthOf(checkGlyph(), checkFont());
    default: return kBadgeSize;
    }
}

double FramedFace::textWidth() const
{
    return textWidthOf(text(), mediumFont());
}

QSizeF FramedFace::naturalSize() const
{
    const Style s = styleOf(kind());
    const double trailing = trailingWidth();
    const double width = 2 * s.padding + leadingWidth() + s.spacing + textWidth() + (trailing > 0 ? s.spacing + trailing : 0);
    return {width, kFaceHeight};
}

double FramedFace::shownTextWidth() const
{
    // What the width cap cuts off is taken from the text alone, so the marks beside it keep their
    // size. A natural width 40 over the cap turns a text of 200 into 160, and never below 0.
    const double overflow = naturalSize().width() - contentSize().width();
    return std::max(0.0, textWidth() - overflow);
}

QString FramedFace::shownText() const
{
    return elided(text(), mediumFont(), shownTextWidth());
}

QList<PillFace::HitPart> FramedFace::hitParts(const QRectF& content) const
{
    // The capsule is one part. As body it takes no tap but can still be dragged.
    return {{pillpaint::capsule(content), takesTap() ? Element::tap : Element::body}};
}

void FramedFace::paintBackdrop(QPainter& p, const QRectF& content)
{
    const Appearance a = appearance();
    const Style s = styleOf(kind());
    const double radius = content.height() / 2;
    pillpaint::shadow(p, content, radius, s.shadow, s.shadowRadius, {0, 4});
    pillpaint::shadow(p, content, radius, QColor::fromRgbF(0, 0, 0, 0.1f), 4, {0, 2});
    pillpaint::fillCapsuleSurface(p, pillpaint::capsule(content), s.tint, a);
    pillpaint::strokeInside(p, content, radius, s.border, 0.5);

    const double cy = content.center().y();
    double x = content.left() + s.padding;
    // The shortened width also places the trailing mark, which therefore follows the end of the
    // room left for the text.
    const double textW = shownTextWidth();
    const QRectF textRect(x + leadingWidth() + s.spacing, content.top(), textW, content.height());
    const double trailingX = textRect.right() + s.spacing;
    // The face's own inks on its own tint: through the floor all the same.
    const auto ink = [&](const QColor& color) { return textOnTint(color, s.tint); };

    switch (kind()) {
    case PillFaceKind::dayClosing: {
        const QSizeF moon = pillpaint::symbolSize(Symbol::moonStarsFill, 11);
        pillpaint::drawSymbol(p, Symbol::moonStarsFill, QRectF(QPointF(x, cy - moon.height() / 2), moon),
                              Palette::withOpacity(amberDark(), 0.75), SymbolWeight::medium);
        drawText(p, textRect, shownText(), mediumFont(), ink(amberDark()));
        break;
    }
    case PillFaceKind::done:
        // This dot does not breathe, so it can stay in the cached picture.
        glowingDot(p, QRectF(x, cy - 4, 8, 8), amberGold(), 1.0);
        drawText(p, textRect, shownText(), mediumFont(), ink(amberDark()));
        // Two points beyond the measured width, because drawText clips to its rectangle.
        drawText(p, QRectF(trailingX, content.top(), trailingWidth() + 2, content.height()), checkGlyph(), checkFont(),
                 ink(Palette::withOpacity(amberDark(), 0.75)));
        break;
    case PillFaceKind::ping:
        drawText(p, textRect, shownText(), mediumFont(), ink(pingTextColour()));
        drawText(p, QRectF(trailingX, content.top(), trailingWidth() + 2, content.height()), checkGlyph(), checkFont(),
                 ink(Palette::withOpacity(pingTextColour(), 0.55)));
        break;
    case PillFaceKind::resumeSuggestion:
    case PillFaceKind::pauseSuggestion: {
        const SuggestionColours c = suggestionColours(kind());
        drawText(p, textRect, shownText(), mediumFont(), ink(c.text));
        const QRectF badge(trailingX, cy - kBadgeSize / 2, kBadgeSize, kBadgeSize);
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::withOpacity(c.accent, 0.22));
        p.drawEllipse(badge);
        pillpaint::drawSymbolAt(p, c.glyph, badge.center(), 9, c.accent, SymbolWeight::semibold);
        break;
    }
    default:
        break;
    }
}

QRectF FramedFace::breathingDotRect() const
{
    const QRectF content = contentRect();
    // As wide as leadingWidth reserves for these kinds, and centred by half its height of 7.
    return {content.left() + styleOf(kind()).padding, content.center().y() - 3.5, 7, 7};
}

void FramedFace::paintLive(QPainter& p, const QRectF&)
{
    if (!readsDotBreath())
        return;
    const QColor colour = kind() == PillFaceKind::ping ? pingDotColour() : suggestionColours(kind()).accent;
    glowingDot(p, breathingDotRect(), colour, dotBreath());
}

void FramedFace::breathChanged(double, double oldDot)
{
    if (!readsDotBreath() || !breathMoved(m_dotLevel, dotBreath()))
        return;
    // The margin of 7 takes in the glow, which is drawn with a radius of 4 around the dot.
    breathMovedIn(repaintRect(breathingDotRect(), 7));
}

// --- OnboardingFace ----------------------------------------------------------------

namespace {

constexpr QSizeF kOnboardingSize{116, 24};

QFont onboardingFont()
{
    QFont f = Fonts::system(11.5);
    f.setItalic(true);
    return f;
}

} // namespace

OnboardingFace::OnboardingFace(PillFaceContext context, QWidget* parent)
    : PillFace(PillFaceKind::onboarding, context, parent)
{
}

QSizeF OnboardingFace::naturalSize() const
{
    return kOnboardingSize;
}

QList<PillFace::HitPart> OnboardingFace::hitParts(const QRectF& content) const
{
    return {{pillpaint::capsule(content), Element::tap}};
}

double OnboardingFace::backdropOpacity() const
{
    // The hint breathes as a whole through this opacity, so its pixmap is painted once. A breath
    // of 0.92 gives 0.964, and 1 gives 1.
    return 0.55 + 0.45 * idleBreath();
}

void OnboardingFace::paintBackdrop(QPainter& p, const QRectF& content)
{
    // Nothing of ours lies under the hint: it stands on the desktop's ground.
    const QColor tertiary = Palette::tertiaryText(palette());
    const QString text = QCoreApplication::translate("PillView", "no vell yet");
    QPen dashed(rgb(28 / 255.0, 28 / 255.0, 30 / 255.0, 0.32), 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths, so dividing by 1.2 gives dashes of 3 points and gaps of
    // 2.5.
    dashed.setDashPattern({3 / 1.2, 2.5 / 1.2});
    dashed.setMiterLimit(10);
    // Half the pen's width, which keeps the stroke within the content.
    const QRectF inner = content.adjusted(0.6, 0.6, -0.6, -0.6);
    p.setBrush(Qt::NoBrush);
    p.setPen(dashed);
    p.drawPath(pillpaint::capsule(inner));

    // Ring and text as one row, centred in the capsule.
    const double textW = textWidthOf(text, onboardingFont());
    // Ring 8, gap 7, then the text, hence the offset of 15 below. A text of 60 makes a row of 75,
    // which starts 20.5 into the capsule of 116.
    const double rowW = 8 + 7 + textW;
    const double x = content.center().x() - rowW / 2;
    const QRectF ring(x, content.center().y() - 4, 8, 8);
    pillpaint::strokeInside(p, ring, 4, tertiary, 1.2);
    drawText(p, QRectF(x + 15, content.top(), textW + 2, content.height()), text, onboardingFont(), tertiary);
}

void OnboardingFace::breathChanged(double oldIdle, double)
{
    // The same formula as backdropOpacity, so the level compared is the one painted. The whole
    // content is redrawn because all of it breathes.
    if (breathMoved(m_level, 0.55 + 0.45 * idleBreath()))
        breathMovedIn(repaintRect(contentRect()));
}

// --- factory -------------------------------------------------------------------------

PillFace* makePillFace(const PillFaceChoice& choice, PillFaceContext context, QWidget* parent)
{
    switch (choice.kind) {
    case PillFaceKind::idlePrompt:
    case PillFaceKind::idleBreak:
        return new PromptFace(choice.kind, context, parent);
    case PillFaceKind::running:
        // A running choice without a Folvin gets a default one, as this face has to hold a value.
        return new RunningFace(choice.folvin.value_or(Folvin{}), context, parent);
    case PillFaceKind::onboarding:
        return new OnboardingFace(context, parent);
    case PillFaceKind::dayClosing:
    case PillFaceKind::done:
    case PillFaceKind::ping:
    case PillFaceKind::resumeSuggestion:
    case PillFaceKind::pauseSuggestion:
        return new FramedFace(choice.kind, choice.folvin, context, parent);
    }
    // Reached by a value outside the enumeration, so the caller gets a face in that case too. The
    // parent, when given, owns the face returned.
    return new PromptFace(PillFaceKind::idlePrompt, context, parent);
}

} // namespace velled
