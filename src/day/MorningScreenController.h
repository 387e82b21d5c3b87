#pragma once

#include "day/DayPanelPlacement.h"
#include "day/MorningScreenPick.h"

#include <QObject>

#include <functional>
#include <memory>

namespace velled {

class Clock;
class DayPanelWindow;
class DayStartStore;
class FolvinStore;
class MorningScreenView;

// Owns the morning screen's floating panel and turns each of its answers into calls on
// the session store and the day store, then hides the panel. The day-start scheduler
// shows it; nothing else does.
class MorningScreenController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        FolvinStore& store;
        DayStartStore& days;
        Clock& clock;
        PanelScreens screens;
        MorningPickerFactory makePicker;
        // Told true when the panel shows and false when it hides.
        std::function<void(bool)> onVisibilityChange;
        // Opens the settings window on its Schedule section.
        std::function<void()> openScheduleSettings;
    };

    static inline const QString kPlanMyDayName = QStringLiteral("Plan my day");

    // Shows nothing; the panel and its view are built when first needed, so the launch
    // does not pay for a screen most days never show.
    explicit MorningScreenController(Dependencies deps, QObject* parent = nullptr);
    ~MorningScreenController() override;

    // Places the panel 80 below the menu bar of the target screen and brings it up with
    // the keyboard. A second call while it is up does nothing.
    void show();
    bool isPanelVisible() const { return m_isPanelVisible; }

    DayPanelWindow* panel();
    MorningScreenView* view();

    // The view's five answers.
    void handleTaskPicked(const MorningScreenPick& pick);
    void handlePlanMyDay();
    void handleNotWorkingToday();
    void handleMore();
    void handleDismiss();

private:
    void buildPanel();
    void hide();
    void startFolvin(const QString& name, const std::optional<SourceReference>& sourceRef);

    FolvinStore& m_store;
    DayStartStore& m_days;
    Clock& m_clock;
    PanelScreens m_screens;
    MorningPickerFactory m_makePicker;
    std::function<void(bool)> m_onVisibilityChange;
    std::function<void()> m_openScheduleSettings;
    std::unique_ptr<DayPanelWindow> m_panel;
    MorningScreenView* m_view = nullptr;
    bool m_isPanelVisible = false;
};

} // namespace velled
