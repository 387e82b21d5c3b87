/*
 * Keeps a floating panel in a corner of the target screen, sized to the subtasks view inside it.
 * Sizes reported by the view are held for a short delay, then applyPending() lays out the panel
 * and shows it if orderFront() asked for it. A size of 5 or less in either direction hides the
 * panel at once. Screen changes repeat the layout with the last applied size, and shape changes in
 * the view update the panel's outline.
 */
#include "pill/SubtasksPanelController.h"

#include "pill/SubtasksFloatingView.h"
#include "platform/FloatingPanel.h"
#include "ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace velled {

namespace {

// Whole pixels make near-equal sizes compare equal: 180.2 and 180.4 both become 180, and
// applyPending() skips the second.
ScreenSize rounded(QSizeF s)
{
    return {std::round(s.width()), std::round(s.height())};
}

} // namespace

SubtasksPanelController::SubtasksPanelController(FolvinStore& store, Defaults& defaults, Clock& clock,
                                                 Screens& screens, QObject* parent)
    : QObject(parent), m_store(store), m_clock(clock), m_screens(screens),
      m_panel(std::make_unique<FloatingPanel>(QStringLiteral("Velled Subtasks"), floating::Options{.acceptsFocus = true},
                                            int(SubtasksPanelController::kMargin)))
{
    m_panel->resize(300, 200);
    // The callbacks hold a guarded pointer, which turns null once the controller is destroyed.
    QPointer<SubtasksPanelController> self(this);
    auto* view = new SubtasksFloatingView(
        store, defaults,
        [self](QSizeF size) {
            if (self)
                self->handleContentSize(size);
        },
        m_panel.get());
    view->setGeometry(m_panel->rect().adjusted(20, 20, -20, -20));
    connect(view, &SubtasksFloatingView::shapeChanged, this, &SubtasksPanelController::updateInputShape);
    m_view = view;
    layoutPanel();

    auto* app = qGuiApp;
    const auto watch = [this](QScreen* s) {
        connect(s, &QScreen::geometryChanged, this, &SubtasksPanelController::screenParametersChanged);
        // The available area can change alone, for example when a task bar moves, so both signals
        // are followed.
        connect(s, &QScreen::availableGeometryChanged, this, &SubtasksPanelController::screenParametersChanged);
    };
    connect(app, &QGuiApplication::screenAdded, this, [this, watch](QScreen* s) {
        // A screen that appears later needs its own connections; the loop below covers those
        // present now.
        watch(s);
        screenParametersChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &SubtasksPanelController::screenParametersChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &SubtasksPanelController::screenParametersChanged);
    for (QScreen* s : QGuiApplication::screens())
        watch(s);
}

SubtasksPanelController::~SubtasksPanelController() = default;

SubtasksFloatingView* SubtasksPanelController::hostingView() const
{
    return m_view;
}

QWidget* SubtasksPanelController::panel() const
{
    return m_panel.get();
}

ScreenRect SubtasksPanelController::panelFrame() const
{
    return QtScreens::fromQt(QRectF(m_panel->geometry()));
}

// Takes each size the view reports. Only the newest is kept, so a burst of changes ends in one
// layout with the last size.
void SubtasksPanelController::handleContentSize(QSizeF size)
{
    if (size.width() > 5 && size.height() > 5) {
        m_pendingSize = size;
        m_applyTask = m_clock.after(kDebounce, this, [this] { applyPending(); });
        return;
    }
    // Nothing to show: hidden at once, and no stale size may bring it back.
    m_applyTask.cancel();
    m_pendingSize.reset();
    m_panel->hide();
    // Without this, the same size coming back after a hide would equal the last one in
    // applyPending(), which would return before showing the panel.
    m_lastAppliedSize = {};
}

void SubtasksPanelController::applyPending()
{
    if (!m_pendingSize)
        return;
    const ScreenSize r = rounded(*m_pendingSize);
    if (r == m_lastAppliedSize)
        return;
    m_lastAppliedSize = r;
    layoutPanel(r);
    // The panel is laid out before it is shown, so it does not appear at its old place.
    if (m_orderedFront)
        floating::show(m_panel.get());
}

// Without a size, the last applied one is used, as on a screen change. Does nothing if there is no
// target screen or the size is too small to show.
void SubtasksPanelController::layoutPanel(std::optional<ScreenSize> size)
{
    const std::optional<ScreenInfo> screen = ScreenPlacement::targetScreen(m_screens);
    if (!screen)
        return;
    const ScreenSize s = size.value_or(m_lastAppliedSize);
    if (!(s.width > 5 && s.height > 5))
        return;
    const double w = s.width + 2 * kMargin;
    const double h = s.height + 2 * kMargin;
    const ScreenRect& vf = screen->visibleFrame;
    // The margin surrounds the content and may hang over the screen's edge, so that the content
    // itself ends kCornerInset from it. With a right edge at 1440, a content width of 200 and,
    // say, a margin of 20 and an inset of 16, x is 1204: the panel ends at 1444 and the content at
    // 1424.
    const ScreenRect frame{vf.maxX() - w - kCornerInset + kMargin, vf.minY() + kCornerInset - kMargin, w, h};
    const QRect qt = QtScreens::toQt(frame);
    if (qt != m_panel->geometry()) {
        m_panel->setGeometry(qt);
        if (m_view)
            m_view->setGeometry(m_panel->rect().adjusted(int(kMargin), int(kMargin), -int(kMargin), -int(kMargin)));
    }
    // Also needed when the frame is unchanged, as the capsules inside may differ.
    updateInputShape();
}

void SubtasksPanelController::orderFront()
{
    // Remembered even without content, so applyPending() can show the panel once a size arrives.
    m_orderedFront = true;
    if (hasContent())
        floating::show(m_panel.get());
}

void SubtasksPanelController::orderOut()
{
    m_orderedFront = false;
    m_panel->hide();
}

void SubtasksPanelController::screenParametersChanged()
{
    QPointer<SubtasksPanelController> self(this);
    // Queued, so the layout reads the screens after the other handlers of the current signal have
    // run.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->layoutPanel();
        },
        Qt::QueuedConnection);
}

void SubtasksPanelController::updateInputShape()
{
    // The shape comes in the view's coordinates and the outline is the panel's, so it is moved by
    // the view's position.
    if (m_view)
        floating::setOutline(m_panel.get(), m_view->visibleShape().translated(m_view->pos()));
}

} // namespace velled
