#pragma once

#include "platform/Clock.h"
#include "platform/ScreenInfo.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <chrono>
#include <memory>
#include <optional>

class QWidget;

namespace velled {

class Defaults;
class FolvinStore;
class SubtasksFloatingView;

// The floating panel of the current Folvin's subtasks, in the lower right corner of the
// screen the user works on. It sizes itself to what the list reports (after a 60 ms
// pause in the reports), and hides while the list has nothing to show. It is on screen only
// when it has something to show and the panels are ordered front (the rule the pill
// follows): an empty panel never floats anywhere, and content arriving while the panels
// are out does not bring it back.
class SubtasksPanelController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{60};
    // Transparent room around the list on every side.
    static constexpr double kMargin = 20;
    // The list's distance from the visible frame's right and bottom edges.
    static constexpr double kCornerInset = 64;

    SubtasksPanelController(FolvinStore& store, Defaults& defaults, Clock& clock, Screens& screens,
                            QObject* parent = nullptr);
    ~SubtasksPanelController() override;

    QWidget* panel() const;
    SubtasksFloatingView* hostingView() const;

    ScreenSize lastAppliedSize() const { return m_lastAppliedSize; }
    std::optional<QSizeF> pendingSize() const { return m_pendingSize; }
    bool isApplyPending() const { return m_applyTask.isActive(); }

    // The list's size report.
    void handleContentSize(QSizeF size);
    // Places and sizes the panel; without a size, for the last one applied.
    void layoutPanel(std::optional<ScreenSize> size = std::nullopt);

    void orderFront();
    void orderOut();
    bool hasContent() const { return m_lastAppliedSize.width > 5 && m_lastAppliedSize.height > 5; }

    ScreenRect panelFrame() const;

public slots:
    void screenParametersChanged();

private:
    void applyPending();
    void updateInputShape();

    FolvinStore& m_store;
    Clock& m_clock;
    Screens& m_screens;
    std::unique_ptr<QWidget> m_panel;
    QPointer<SubtasksFloatingView> m_view;
    ScreenSize m_lastAppliedSize;
    std::optional<QSizeF> m_pendingSize;
    Timeout m_applyTask;
    bool m_orderedFront = true;
};

} // namespace velled
