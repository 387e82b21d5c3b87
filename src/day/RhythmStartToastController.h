#pragma once

#include "day/DayPanelPlacement.h"
#include "day/RhythmStartToastView.h"
#include "platform/Clock.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QVariantAnimation;

namespace velled {

class DayPanelWindow;

// Shows the rhythm toast: a card 70 below the menu bar for three seconds, then a
// half-second fade. It never takes clicks or the keyboard. Every show starts over.
class RhythmStartToastController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kVisibleFor{3000};
    static constexpr int kFadeMs = 500;

    RhythmStartToastController(Clock& clock, PanelScreens screens, QObject* parent = nullptr);
    ~RhythmStartToastController() override;

    void show(const RhythmToastKind& kind);
    void fadeOut();

    DayPanelWindow* panel() const { return m_panel.get(); }
    RhythmStartToastView* view() const { return m_view; }
    bool fadePending() const { return m_dismiss.isActive(); }
    // The running fade, if any.
    QVariantAnimation* fade() const;

private:
    Clock& m_clock;
    PanelScreens m_screens;
    std::unique_ptr<DayPanelWindow> m_panel;
    RhythmStartToastView* m_view = nullptr;
    Timeout m_dismiss;
    QPointer<QVariantAnimation> m_fade;
};

} // namespace velled
