#pragma once

#include "pill/PillFaceRules.h"
#include "platform/Clock.h"
#include "platform/WindowLayer.h"
#include "ui/Palette.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace velled {

class RhythmModeStore;
class RhythmStateStore;

// What the faces read besides the Folvin they show.
struct PillFaceContext {
    Clock& clock;
    RhythmModeStore& rhythmModes;
    RhythmStateStore& rhythmState;
};

// One face of the pill: a painted row of capsules and dots, 28 high (the onboarding
// hint 24), with room around it for its shadows and the ping pulse. The face turns
// presses into taps, taps on the dot, double taps on the name and drags, and reports
// them; it changes nothing itself.
class PillFace : public QWidget {
    Q_OBJECT
public:
    // Room on every side for shadows and for the pulse's growth.
    static constexpr int kMargin = 24;
    // The widest a face gets: the running face's dot, gap and longest name capsule.
    static constexpr double kMaxContentWidth = 311;
    static constexpr double kDragThreshold = 12;

    PillFace(PillFaceKind kind, PillFaceContext context, QWidget* parent = nullptr);

    PillFaceKind kind() const { return m_kind; }
    // A new copy of the Folvin the face shows (same kind of face).
    virtual void setFolvin(const std::optional<Folvin>& folvin);

    // The content's laid-out size, without the margin: its natural size, at most
    // kMaxContentWidth wide (a long text is cut at its end).
    QSizeF contentSize() const;
    QSize sizeHint() const override;
    QRectF contentRect() const;
    // Where the face takes the pointer, in its own coordinates.
    QPainterPath hitShape() const;

    // Opacity and scale (about the centre) while the face comes in or pulses.
    void setPresentation(double opacity, double scale);
    double presentationOpacity() const { return m_opacity; }
    double presentationScale() const { return m_scale; }

    // The breathing phases of the pill: idle 0.92 to 1.0, dots 1.0 to 0.78.
    void setBreath(double idleBreath, double dotBreath);
    virtual bool readsIdleBreath() const { return false; }
    virtual bool readsDotBreath() const { return false; }

    // The pointer over the dot control; the tint fades in over 0.15 s.
    void setPointHovered(bool hovered);
    bool isPointHovered() const { return m_pointHovered; }

    // Rhythm mode or work phase changed.
    virtual void rhythmChanged() {}

signals:
    void tapped();
    void pointTapped();
    void doubleTapped();
    // Translation since the press: width rightwards, height downwards.
    void dragChanged(QSizeF translation);
    void dragEnded(QSizeF translation);
    void pointHoverChanged(bool hovered);

protected:
    enum class Element { none, body, tap, point, name };
    struct HitPart {
        QPainterPath shape;
        Element element = Element::none;
    };

    virtual QSizeF naturalSize() const = 0;
    // Shapes that take the pointer, for content laid out in `content`.
    virtual QList<HitPart> hitParts(const QRectF& content) const = 0;
    // What stays put until the face's state changes; painted once into a cache.
    virtual void paintBackdrop(QPainter& p, const QRectF& content) = 0;
    // What moves with the breath, the hover and the timelines, painted over it.
    virtual void paintLive(QPainter& p, const QRectF& content) {}
    // The part of the face being painted: live drawings outside it need not be drawn.
    const QRect& paintArea() const { return m_paintArea; }
    // The opacity the cached backdrop is drawn with.
    virtual double backdropOpacity() const { return 1.0; }
    // The breath moved; marks what shows it (breathMovedIn) when its drawn value changed.
    virtual void breathChanged(double oldIdle, double oldDot) {}
    void breathMovedIn(const QRect& area);
    // Paints the region now when the face is at rest on screen, else with the next frame.
    void redrawNow(const QRegion& region);
    // The state changed: the backdrop is painted afresh.
    void invalidateBackdrop();
    // The content changed its size: measured again.
    void invalidateLayout();

    double idleBreath() const { return m_idleBreath; }
    double dotBreath() const { return m_dotBreath; }
    double pointHoverAmount() const { return m_hoverAmount; }
    Appearance appearance() const;
    QColor primary() const;
    // A text colour through the palette's floor on the glass of a capsule, or on a capsule
    // surface of `tint`, as they lie over the desktop's window.
    QColor textOnGlass(const QColor& color) const;
    QColor textOnTint(const QColor& color, const QColor& tint) const;
    const PillFaceContext& context() const { return m_context; }
    // A widget rectangle for a rectangle of the content, grown for the pulse and glows.
    QRect repaintRect(const QRectF& contentPart, double margin = 8) const;
    // Whether a breathing opacity moved far enough from the one last drawn to be drawn
    // again; remembers it when it did.
    static bool breathMoved(int& drawnLevel, double opacity);
    // Breathing is drawn in steps of this many 8-bit alpha levels (about 2 %): each
    // repaint of the pill costs a round trip to the display, and a small dot changing
    // by 2 % is as smooth to the eye as one changing every frame.
    static constexpr int kBreathStep = 5;
    // Whether the painter draws on a raster surface (the screen, a grab), where pictures
    // of the face's parts may stand in for them; any other kind of painter (a printer, a
    // recording device) is given every part drawn in full, its texts as texts.
    static bool drawsPictures(const QPainter& p);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Element elementAt(QPointF pos) const;
    void press(QMouseEvent* event, bool secondClick);
    void hoverAt(QPointF pos);
    void tap(Element element, bool secondClick);

    PillFaceKind m_kind;
    PillFaceContext m_context;
    double m_opacity = 1;
    double m_scale = 1;
    double m_idleBreath = kIdleBreathFrom;
    double m_dotBreath = 1.0;
    bool m_pointHovered = false;
    double m_hoverAmount = 0;
    QPointer<QVariantAnimation> m_hoverAnimation;
    QPixmap m_backdrop;
    QRect m_paintArea;
    QRegion m_breathRegion;
    // Measuring text shapes it; done once per change, not once per tick.
    mutable std::optional<QSizeF> m_natural;

    struct Press {
        Element element = Element::none;
        QPointF globalStart;
        bool secondClick = false;
        bool dragging = false;
    };
    std::optional<Press> m_press;
    // A tap on the name waits to see whether a second one follows.
    Timeout m_pendingNameTap;
};

// Makes the face for a choice of the state selection.
PillFace* makePillFace(const PillFaceChoice& choice, PillFaceContext context, QWidget* parent = nullptr);

// The idle prompt ("What's the one thing?") and the idle break ("On break").
class PromptFace final : public PillFace {
    Q_OBJECT
public:
    PromptFace(PillFaceKind kind, PillFaceContext context, QWidget* parent = nullptr);
    QString text() const;
    bool readsIdleBreath() const override { return true; }

protected:
    QSizeF naturalSize() const override;
    QList<HitPart> hitParts(const QRectF& content) const override;
    void paintBackdrop(QPainter& p, const QRectF& content) override;
    void paintLive(QPainter& p, const QRectF& content) override;
    void breathChanged(double oldIdle, double oldDot) override;

private:
    // The prompt is the text colour at half, breathing below that.
    static constexpr double kPromptOpacity = 0.5;
    QColor promptColour() const;

    QPixmap m_text;
    int m_textLevel = -1;
    int m_markLevel = -1;
};

// The running Folvin: its dot control and its name, with the work-phase outline or the
// break ring that grow once a second.
class RunningFace final : public PillFace {
    Q_OBJECT
public:
    static constexpr double kMaxNameWidth = 260;

    RunningFace(const Folvin& folvin, PillFaceContext context, QWidget* parent = nullptr);
    void setFolvin(const std::optional<Folvin>& folvin) override;
    const Folvin& folvin() const { return m_folvin; }

    bool readsDotBreath() const override { return !m_folvin.isPaused(); }
    void rhythmChanged() override;

    bool showsOutline() const { return m_showsOutline; }
    bool showsRing() const { return m_showsRing; }
    double outlineProgress() const { return m_outlineProgress; }
    double ringProgress() const { return m_ringProgress; }
    bool isTicking() const;
    QRectF nameCapsuleRect() const;
    QRectF dotRect() const;
    // The name as drawn: cut at the end when wider than the capsule allows.
    QString shownName() const;
    // One tick of the timelines.
    void tick();
    // The longest a breath step waits for the next (at the ends of its easing).
    static constexpr int kBreathCarriesTickMs = 1400;
    // The outline grows in steps of this many points: a work phase's outline moves a
    // point every few seconds, and each step drawn costs the pill a repaint.
    static constexpr double kOutlineStepPoints = 2;
    // Brings the outline and the ring to `nowUtc`: the parts to draw again.
    QRegion progressMoved(const QDateTime& nowUtc);

protected:
    QSizeF naturalSize() const override;
    QList<HitPart> hitParts(const QRectF& content) const override;
    void paintBackdrop(QPainter& p, const QRectF& content) override;
    void paintLive(QPainter& p, const QRectF& content) override;
    void breathChanged(double oldIdle, double oldDot) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Shows the breathing mark at its current level on the window's layer, drawing the
    // level's frame the first time; false where the face is not at rest or the display
    // has no layers, and the mark is painted as usual.
    bool showBreathOnLayer();
    // The frames no longer show what the window holds there: the window's own pixels
    // show again.
    void dropLayerFrames();
    double nameTextWidth() const;
    // Reads the rhythm and the Folvin afresh, then advances to now.
    void recompute();
    void advanceTo(const QDateTime& nowUtc);
    // The outline's and the ring's progress at a moment.
    std::pair<double, double> progressAt(const QDateTime& nowUtc) const;
    void updateTicking(const QDateTime& nowUtc);
    // The ticks come when a drawn point would change, not at a fixed rate.
    int nextTickMs(const QDateTime& nowUtc) const;

    Folvin m_folvin;
    int m_markLevel = -1;
    double m_drawnOutline = 0;
    double m_drawnRing = 0;
    bool m_showsOutline = false;
    bool m_showsRing = false;
    double m_outlineProgress = 0;
    double m_ringProgress = 0;
    std::optional<QDateTime> m_phaseStartUtc;
    std::optional<QDateTime> m_pauseStartUtc;
    QTimer* m_ticker = nullptr;
    std::unique_ptr<WindowLayer> m_layer;
    // The native window a layer was last asked of, so a display without them is asked once.
    WId m_layerAskedOf = 0;
    QRect m_layerArea;
    // Frame indexes by the mark's alpha level.
    QHash<int, int> m_layerFrames;
    bool m_drawingFrame = false;
};

// The capsule faces: the end of the day, a finished task, the ping and the two
// suggestions.
class FramedFace final : public PillFace {
    Q_OBJECT
public:
    FramedFace(PillFaceKind kind, const std::optional<Folvin>& folvin, PillFaceContext context,
               QWidget* parent = nullptr);
    void setFolvin(const std::optional<Folvin>& folvin) override;

    // The text of the row, whole.
    QString text() const;
    // The text as drawn.
    QString shownText() const;
    bool takesTap() const;
    bool readsDotBreath() const override;

    struct Style {
        double spacing;
        double padding;
        QColor tint;
        QColor border;
        QColor shadow;
        double shadowRadius;
    };
    static Style styleOf(PillFaceKind kind);

protected:
    QSizeF naturalSize() const override;
    QList<HitPart> hitParts(const QRectF& content) const override;
    void paintBackdrop(QPainter& p, const QRectF& content) override;
    void paintLive(QPainter& p, const QRectF& content) override;
    void breathChanged(double oldIdle, double oldDot) override;

private:
    QRectF breathingDotRect() const;
    double leadingWidth() const;
    int m_dotLevel = -1;
    double trailingWidth() const;
    double textWidth() const;
    double shownTextWidth() const;

    std::optional<Folvin> m_folvin;
};

// The first-run hint: a dashed capsule with "no vell yet".
class OnboardingFace final : public PillFace {
    Q_OBJECT
public:
    explicit OnboardingFace(PillFaceContext context, QWidget* parent = nullptr);
    bool readsIdleBreath() const override { return true; }

protected:
    QSizeF naturalSize() const override;
    QList<HitPart> hitParts(const QRectF& content) const override;
    void paintBackdrop(QPainter& p, const QRectF& content) override;
    double backdropOpacity() const override;
    void breathChanged(double oldIdle, double oldDot) override;

private:
    int m_level = -1;
};

} // namespace velled
