#pragma once

#include "ui/PopoverHost.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSizeF>

#include <functional>
#include <memory>

class QWidget;

namespace velled {

class PillToolsBarView;
class RhythmModeStore;

// Floats the tools bar just below the lower left corner of the pill's open popover and
// follows the popover as it changes size. The bar springs in at every attach.
class PillToolsPanelController : public QObject {
    Q_OBJECT
public:
    static constexpr double kFallbackSide = 46;

    explicit PillToolsPanelController(RhythmModeStore& rhythmModes, QObject* parent = nullptr);
    ~PillToolsPanelController() override;

    QWidget* panel() const;
    PillToolsBarView* barView() const;
    PopoverHost* attachedPopover() const { return m_popover; }
    bool isFollowing() const { return bool(m_follow); }
    QSizeF contentSize() const { return m_contentSize; }

    // Installed by the app; read when a button is pressed.
    std::function<void()> onOpenSettings;
    std::function<void()> onOpenRhythmMenu;

    // Puts the bar under an open popover and shows it; a popover not on screen is
    // ignored. When that popover starts closing, the bar hides on the next turn unless
    // it was attached to another popover meanwhile.
    void attach(PopoverHost* popover);
    // Stops following the popover; the bar stays where it is.
    void detach();
    void hide();
    // Hides only while the bar belongs to that popover.
    void hideIfAttachedTo(const PopoverHost* popover);
    void reposition();

private:
    void installBar(bool rhythmActive, bool repositionOnSize);

    RhythmModeStore& m_rhythmModes;
    std::unique_ptr<QWidget> m_panel;
    QPointer<PillToolsBarView> m_bar;
    QSizeF m_contentSize;
    QPointer<PopoverHost> m_popover;
    QMetaObject::Connection m_follow;
    QMetaObject::Connection m_closing;
    quint64 m_attachment = 0;
};

} // namespace velled
