#pragma once

#include "onboarding/WizardStep.h"
#include "platform/Clock.h"

#include <QAbstractButton>
#include <QColor>
#include <QRectF>

class QVariantAnimation;

namespace velled {

struct OnboardingServices;

namespace dayline_step {

// The reserve card's content, from the guardian running (R), its switch (E) and the
// flow's "Not now" (D), in this priority.
enum class ReserveCard { offer, waitingForPermission, reserved, declined };
ReserveCard reserveCard(bool running, bool enabled, bool decided);
inline bool reserveSpaceSettled(bool running, bool enabled, bool decided) { return running || enabled || decided; }
QString offerDetail(int screenCount);

// One segment of the invented typical day.
struct DemoSegment {
    QString title;
    QString time;
    double startFraction = 0;
    double endFraction = 0;
    QColor color;
    bool isCurrent = false;
};
const QList<DemoSegment>& demoSegments();
inline const QStringList demoHourLabels{QStringLiteral("9 am"), QStringLiteral("11"), QStringLiteral("13"),
                                        QStringLiteral("15"), QStringLiteral("17")};
// Where a segment lies in a bar `width` wide (8 inset each side, never under 1 wide).
QRectF demoSegmentRect(const DemoSegment& segment, double width);
double demoNowX(double width);
QColor demoTrackColor(bool dark);

} // namespace dayline_step

// The small amber dot that breathes between 0.4 and 1.0 while it is on screen.
class PulsingDot final : public QWidget {
    Q_OBJECT

public:
    explicit PulsingDot(QWidget* parent = nullptr);
    double phase() const { return m_phase; }
    bool isPulsing() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* m_animation;
    double m_phase = 0.4;
};

// The quiet sibling of the ink pill: ink text on a faint fill, no shadow.
class InkPillSecondaryButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit InkPillSecondaryButton(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QColor currentTextColor() const;
    QColor currentFill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The demo card: "A TYPICAL DAY", the bar, the hours and the legend.
class DemoDayLineCard final : public QWidget {
    Q_OBJECT

public:
    explicit DemoDayLineCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The day-line explained on a demo, and the question whether its strip is reserved
// above maximised windows. Forward only once that is settled.
class DayLineStep final : public WizardStep {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds reserveCardDelay{5000};
    // The banner comes in this long after the step is shown.
    static constexpr std::chrono::milliseconds bannerDelay{400};

    DayLineStep(OnboardingFlow& flow, OnboardingServices& services, QWidget* parent = nullptr);

    dayline_step::ReserveCard reserveCard() const;
    bool reserveSpaceSettled() const;
    bool isReserveCardVisible() const { return m_reserveCardVisible; }
    bool hasBannerAppeared() const { return m_hasAppeared; }

    void enableReserveSpace();
    void declineReserveSpace();
    void openAccessibilitySettings();

protected:
    QWidget* build() override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildReserveCard(QWidget* parent);
    void revealReserveCard(bool animated);
    void bannerAppears();
    bool running() const;
    bool enabled() const;

    OnboardingServices& m_services;
    bool m_reserveCardVisible = false;
    bool m_appeared = false;
    bool m_hasAppeared = false;
    int m_scrollValue = 0;
    Timeout m_reveal;
    Timeout m_bannerIn;
};

void registerDayLineStep(StepRegistry& registry);

} // namespace velled
