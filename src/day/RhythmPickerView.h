#pragma once

#include "day/RhythmMode.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace velled {

class Defaults;
class PopoverHost;
class RhythmModeList;
class RhythmModeStore;

// The small list the user picks the work/break rhythm from, the current one marked.
// Until the first pick ever it shows a short introduction; the stored flag is followed
// while the view lives.
class RhythmPickerView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString firstUseSeenKey = QStringLiteral("Velled.Rhythm.firstUseSeen");
    static constexpr int kWidth = 280;
    static constexpr int kMargin = 14;

    RhythmPickerView(RhythmModeStore& modes, Defaults& defaults, std::function<void()> onClose,
                     std::function<void(RhythmMode)> onDidPickMode, QWidget* parent = nullptr);

    // The stored first-use flag; missing or unreadable counts as not seen.
    static bool hasSeenFirstUse(const Defaults& defaults);

    bool showsIntroduction() const { return !m_intro->isHidden(); }
    RhythmModeList* modeList() const { return m_list; }

    // Sets the mode, records the first use, then reports the pick and closes. Picking
    // the current mode still reports and closes.
    void pick(RhythmMode mode);

private:
    RhythmModeStore& m_modes;
    Defaults& m_defaults;
    std::function<void()> m_onClose;
    std::function<void(RhythmMode)> m_onDidPickMode;
    QWidget* m_intro = nullptr;
    RhythmModeList* m_list = nullptr;
};

// Opens the rhythm picker in a popover under the pill and keeps at most one open.
class RhythmPickerPopover final : public QObject {
    Q_OBJECT
public:
    RhythmPickerPopover(RhythmModeStore& modes, Defaults& defaults, std::function<void(RhythmMode)> onDidPickMode,
                        QObject* parent = nullptr);
    ~RhythmPickerPopover() override;

    // Closes a popover still open, then opens a fresh picker hanging from the pill view
    // (at the tools bar's rhythm button unless the pill shows the onboarding face).
    void open(QWidget* pillView, bool onboardingMode);
    void close();

    PopoverHost* popover() const;
    RhythmPickerView* view() const;

private:
    RhythmModeStore& m_modes;
    Defaults& m_defaults;
    std::function<void(RhythmMode)> m_onDidPickMode;
    QPointer<PopoverHost> m_popover;
};

} // namespace velled
