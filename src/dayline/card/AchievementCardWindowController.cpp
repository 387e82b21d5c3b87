/*
 * Runs the floating window of the weekly card: opening, fading, resizing, saving, and the decision
 * to open by itself. show stores the week, builds the panel once and puts a new view in it; the
 * view then calls back into close, formatChanged and saveCard. autoTriggerIfDue ends in the same
 * show when its checks pass. The opening and closing fades share m_fade, and each stops the one
 * before it so that only one drives the opacity. Closing merely hides the panel, so the stored
 * week and the view last until the next show.
 */
#include "dayline/card/AchievementCardWindowController.h"

#include "core/SessionColorSchemeConfig.h"
#include "day/DayStartStore.h"
#include "dayline/card/CardExport.h"
#include "files/Defaults.h"
#include "files/Log.h"
#include "platform/Clock.h"
#include "platform/FloatingPanel.h"
#include "platform/FloatingWindow.h"
#include "platform/WindowRecall.h"
#include "ui/Animations.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>

#include <cmath>

namespace velled {

// The other initialisers read m_deps, not the moved-from argument, and so depend on m_deps being
// declared before them. Until the first show, the week start is that of the clock's current week
// in the configured zone.
AchievementCardWindowController::AchievementCardWindowController(Dependencies deps, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_scheme(m_deps.scheme)
    , m_weekStart(WeekAggregator::weekStartDay(WeekAggregator::dayOf(m_deps.clock.now(), m_deps.zone)))
{
    if (m_scheme)
        connect(m_scheme, &SessionColorSchemeConfig::schemeChanged, this, &AchievementCardWindowController::followScheme);
}

// The animations are children of this object and are deleted by the QObject base, after the panel
// member is gone. Stopping them first means none is still running while the members are torn down.
AchievementCardWindowController::~AchievementCardWindowController()
{
    if (m_fade)
        m_fade->stop();
    if (m_resize)
        m_resize->stop();
}

bool AchievementCardWindowController::isPanelVisible() const { return m_panel && m_panel->isVisible(); }

// Goes through the guarded pointer and not m_deps.scheme, so a scheme object that was destroyed
// meanwhile counts as none and gives calm.
SessionColorScheme AchievementCardWindowController::currentScheme() const
{
    return m_scheme ? m_scheme->scheme() : SessionColorScheme::calm;
}

void AchievementCardWindowController::followScheme()
{
    if (m_view)
        m_view->setScheme(currentScheme());
}

// Reads the scheme and the clock at the time of the call, so an export may carry a later moment
// than the preview it was started from. Style and format are not set here; exportCard fills them
// in afterwards.
WeeklyCardContent AchievementCardWindowController::contentFor(const WeekMap& map, QDate weekStart) const
{
    WeeklyCardContent content;
    content.folvinsByWeekday = map;
    content.weekStart = weekStart;
    content.scheme = currentScheme();
    content.now = m_deps.clock.now();
    content.zone = m_deps.zone;
    return content;
}

// Takes the week from its arguments and touches no window state, so it works before any show.
std::optional<QString> AchievementCardWindowController::exportCard(const WeekMap& map, QDate weekStart,
                                                                   AchievementCardStyle style,
                                                                   AchievementCardFormat format) const
{
    WeeklyCardContent content = contentFor(map, weekStart);
    content.style = style;
    content.format = format;
    return CardExport::exportPng(content, m_deps.downloadsFolder);
}

void AchievementCardWindowController::show(const WeekMap& folvinsByWeekday, QDate weekStart, bool activate)
{
    m_folvinsByWeekday = folvinsByWeekday;
    m_weekStart = weekStart;
    if (!m_panel) {
        m_panel = std::make_unique<FloatingPanel>(QStringLiteral("Weekly card"), floating::Options{.acceptsFocus = true});
        // The outline is given as a function of the size because the panel's height changes with
        // the format.
        floating::setOutlineShape(m_panel.get(), [](QSizeF size) {
            QPainterPath card;
            const double r = AchievementCardWindowView::kCornerRadius;
            card.addRoundedRect(QRectF(QPointF(), size), r, r);
            return card;
        });
        m_panel->resize(int(AchievementCardWindowView::kWidth),
                        int(AchievementCardWindowView::contentHeight(AchievementCardFormat::sticker)));
    }
    // A closing fade stopped midway does not emit finished, so its handler cannot hide the panel
    // that is being reopened here.
    if (m_fade)
        m_fade->stop();
    if (m_resize)
        m_resize->stop();
    // A fresh view on every show: classic and sticker again.
    delete m_view.data();
    // The callbacks hold a guarded pointer, so a call made after the controller is gone does
    // nothing, and a download then reports failure.
    QPointer<AchievementCardWindowController> self(this);
    AchievementCardWindowView::Actions actions{
        .onClose = [self] { if (self) self->close(); },
        .onDownload = [self](AchievementCardStyle s, AchievementCardFormat f) {
            return self && self->saveCard(s, f).has_value();
        },
        .onFormatChanged = [self](AchievementCardFormat f) { if (self) self->formatChanged(f); },
    };
    // The panel is the view's parent and so owns it; m_view only follows it and turns null when it
    // is deleted.
    m_view = new AchievementCardWindowView(contentFor(m_folvinsByWeekday, m_weekStart), std::move(actions),
                                           m_deps.clock, m_panel.get());
    const QSize size(int(AchievementCardWindowView::kWidth),
                     int(AchievementCardWindowView::contentHeight(AchievementCardFormat::sticker)));
    // The last show may have left the panel at story height, while the new view starts as a
    // sticker.
    m_panel->resize(size);
    m_view->setGeometry(QRect(QPoint(0, 0), size));
    m_view->show();

    // Without a target screen the panel keeps the position it has.
    const std::optional<ScreenInfo> screen = m_deps.targetScreen ? m_deps.targetScreen() : std::nullopt;
    if (screen) {
        const ScreenRect& visible = screen->visibleFrame;
        const ScreenPoint origin{std::round(visible.midX() - size.width() / 2.0),
                                 std::round(visible.midY() - size.height() / 2.0)};
        m_panel->move(QtScreens::qtTopLeftFor(origin, size.height()));
    }

    // Set before the panel is brought back, so it does not flash at full opacity ahead of the
    // fade.
    m_panel->setWindowOpacity(0.0);
    window_recall::bringBack(m_panel.get(), {.activate = activate, .show = floating::show});
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(260);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QPointer<FloatingPanel> panel(m_panel.get());
    connect(fade, &QVariantAnimation::valueChanged, this, [panel](const QVariant& v) {
        if (panel)
            panel->setWindowOpacity(v.toDouble());
    });
    connect(fade, &QVariantAnimation::finished, fade, &QObject::deleteLater);
    m_fade = fade;
    Animations::start(fade);
    // Sent once the fade has been started; nothing here waits for it to finish.
    emit shown();
}

void AchievementCardWindowController::close()
{
    if (!m_panel)
        return;
    if (m_fade)
        m_fade->stop();
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(180);
    fade->setEasingCurve(QEasingCurve::InCubic);
    // Starts from the present opacity, so closing during the opening fade goes down from, say, 0.4
    // without a jump to 1.
    fade->setStartValue(m_panel->windowOpacity());
    fade->setEndValue(0.0);
    QPointer<FloatingPanel> panel(m_panel.get());
    connect(fade, &QVariantAnimation::valueChanged, this, [panel](const QVariant& v) {
        if (panel)
            panel->setWindowOpacity(v.toDouble());
    });
    connect(fade, &QVariantAnimation::finished, this, [panel] {
        if (!panel)
            return;
        // Hidden first, then made opaque again; the other order would show the card for a moment
        // after it had faded out.
        panel->hide();
        panel->setWindowOpacity(1.0);
    });
    connect(fade, &QVariantAnimation::finished, fade, &QObject::deleteLater);
    m_fade = fade;
    Animations::start(fade);
}

void AchievementCardWindowController::formatChanged(AchievementCardFormat format)
{
    if (!m_panel)
        return;
    const int target = int(AchievementCardWindowView::contentHeight(format));
    // Taken from the panel as it stands, so a change during a running resize continues from the
    // height reached. Growing from height 400 at y 300 to 600 moves the top to 300 - 200 / 2 =
    // 200, and the centre stays at 500.
    const QRect from = m_panel->geometry();
    if (std::abs(from.height() - target) <= 0.5)
        return;
    // Grows and shrinks about its vertical centre.
    const QRect to(from.x(), from.y() - (target - from.height()) / 2, from.width(), target);
    // Two running resizes would both set the geometry and pull the panel between their targets.
    if (m_resize)
        m_resize->stop();
    auto* resize = new QVariantAnimation(this);
    resize->setDuration(280);
    resize->setEasingCurve(Animations::easeInEaseOut());
    resize->setStartValue(from);
    resize->setEndValue(to);
    QPointer<FloatingPanel> panel(m_panel.get());
    connect(resize, &QVariantAnimation::valueChanged, this, [panel](const QVariant& v) {
        if (panel)
            panel->setGeometry(v.toRect());
    });
    connect(resize, &QVariantAnimation::finished, resize, &QObject::deleteLater);
    m_resize = resize;
    Animations::start(resize);
}

// Exports the week stored by the last show, not the one current at the time of saving. A failed
// export is logged and returns nothing, which the view's download callback receives as false.
std::optional<QString> AchievementCardWindowController::saveCard(AchievementCardStyle style,
                                                                AchievementCardFormat format)
{
    const std::optional<QString> path = exportCard(m_folvinsByWeekday, m_weekStart, style, format);
    if (!path) {
        log::error(logLifecycle(), QStringLiteral("achievement card save failed"));
        return std::nullopt;
    }
    log::notice(logLifecycle(), QStringLiteral("achievement card saved: %1").arg(*path));
    if (m_deps.reveal)
        m_deps.reveal(*path);
    return path;
}

bool AchievementCardWindowController::isCardDueNow(const QDateTime& moment) const
{
    if (m_deps.forceDue)
        return true;
    // The weekday and time are judged in the configured zone: late Thursday evening in UTC can
    // already be Friday there.
    const QDateTime local = moment.toTimeZone(m_deps.zone);
    switch (local.date().dayOfWeek()) {
    // Counts whole minutes of the day: 16:44 is 16 * 60 + 44 = 1004 and not yet due, 16:45 is 1005
    // and due. Seconds are ignored.
    case Qt::Friday:
        // From 16:45 on.
        return local.time().hour() * 60 + local.time().minute() > 1004;
    case Qt::Saturday:
    case Qt::Sunday:
        return true;
    default:
        return false;
    }
}

QString AchievementCardWindowController::weekKey(const QDateTime& moment) const
{
    return WeekAggregator::weekKey(moment, m_deps.zone);
}

// Compares for equality only, so a missing key or that of any other week, earlier or later, counts
// as not shown.
bool AchievementCardWindowController::alreadyShownThisWeek(const QDateTime& moment) const
{
    const std::optional<QString> stored = m_deps.defaults.stringValue(lastShownWeekKey);
    return stored && *stored == weekKey(moment);
}

void AchievementCardWindowController::autoTriggerIfDue(const QString& trigger)
{
    // Read once, so the due check, the stored key and the week shown all refer to the same moment
    // even if midnight passes meanwhile.
    const QDateTime now = m_deps.clock.now();
    switch (m_deps.days.dayState()) {
    case DayState::off:
        return;
    // A day not started can still bring up the card, unless it is a vacation day or an inactive
    // weekday. An active day skips both of these checks.
    case DayState::unanswered:
    case DayState::dismissed:
        if (m_deps.days.isOnVacation() || m_deps.days.isInactiveWeekday())
            return;
        break;
    case DayState::active:
        break;
    }
    // Both tests come before the week is loaded, so calls at other times stay cheap. forceDue
    // lifts only the day and time condition; a week already recorded is still skipped.
    if (!isCardDueNow(now) || alreadyShownThisWeek(now))
        return;
    const WeekMap map = m_deps.loadCurrentWeek ? m_deps.loadCurrentWeek(now) : WeekMap{};
    // Decided for this week either way: a week not active enough at its first due
    // moment is not looked at again.
    m_deps.defaults.setValue(lastShownWeekKey, weekKey(now));
    if (!WeekAggregator::hasActiveWeek(map, WeekAggregator::kActiveWeekMinDays)) {
        log::notice(logLifecycle(),
                    QStringLiteral("achievement card auto-trigger SKIPPED — week-activity threshold not met"));
        return;
    }
    log::notice(logLifecycle(), QStringLiteral("achievement card auto-triggered by: %1").arg(trigger));
    // Leaves activate at false, so a card that opens by itself does not ask for the focus.
    show(map, WeekAggregator::weekStartDay(WeekAggregator::dayOf(now, m_deps.zone)));
}

} // namespace velled
