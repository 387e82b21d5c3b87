#pragma once

#include "dayline/card/AchievementCardWindowView.h"
#include "platform/ScreenInfo.h"

#include <QObject>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace velled {

class Clock;
class DayStartStore;
class Defaults;
class FloatingPanel;
class SessionColorSchemeConfig;

// Owns the small floating card window and decides, once per ISO week, whether to offer
// the weekly card by itself: at the first qualifying moment of an active week's end
// (Friday from 16:45, Saturday, Sunday) when three weekdays or more had Folvins.
class AchievementCardWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString lastShownWeekKey = QStringLiteral("Velled.AchievementCard.lastShownWeek");

    struct Dependencies {
        Defaults& defaults;
        Clock& clock;
        DayStartStore& days;
        // This week's map with the running Folvin added to today.
        std::function<WeekMap(const QDateTime& now)> loadCurrentWeek;
        // The scheme the user picked; the open card follows its changes. Calm without one.
        SessionColorSchemeConfig* scheme = nullptr;
        std::function<std::optional<ScreenInfo>()> targetScreen;
        // Shows a saved file in the file manager.
        std::function<void(const QString& path)> reveal;
        QTimeZone zone = QTimeZone::systemTimeZone();
        // Where the PNG goes; the user's Downloads folder when empty.
        QString downloadsFolder;
        // VELLED_FORCE_CARD_TRIGGER: the card counts as due at any time.
        bool forceDue = false;
    };

    explicit AchievementCardWindowController(Dependencies deps, QObject* parent = nullptr);
    ~AchievementCardWindowController() override;

    // Shows the card window for the week, centred on the screen the user works on, with
    // a fresh view (classic, sticker), whatever the desktop did to it meanwhile. Given the
    // focus only when the user asked for it (`activate`), not when offered by itself.
    void show(const WeekMap& folvinsByWeekday, QDate weekStart, bool activate = false);
    // The weekly decision; `trigger` names the caller in the log.
    void autoTriggerIfDue(const QString& trigger);

    bool isCardDueNow(const QDateTime& moment) const;
    QString weekKey(const QDateTime& moment) const;
    bool alreadyShownThisWeek(const QDateTime& moment) const;

    // Exports the shown week and reveals the file; the path when it was written.
    std::optional<QString> saveCard(AchievementCardStyle style, AchievementCardFormat format);
    void close();
    void formatChanged(AchievementCardFormat format);

    // The export of the week in one style and format, as the dump hook and the save do.
    std::optional<QString> exportCard(const WeekMap& map, QDate weekStart, AchievementCardStyle style,
                                      AchievementCardFormat format) const;

    FloatingPanel* panel() const { return m_panel.get(); }
    AchievementCardWindowView* view() const { return m_view; }
    bool isPanelVisible() const;
    const WeekMap& currentFolvinsByWeekday() const { return m_folvinsByWeekday; }
    QDate currentWeekStart() const { return m_weekStart; }

signals:
    void shown();

private:
    WeeklyCardContent contentFor(const WeekMap& map, QDate weekStart) const;
    SessionColorScheme currentScheme() const;
    // The open preview takes the scheme the settings hold now, as the export reads it.
    void followScheme();

    Dependencies m_deps;
    QPointer<SessionColorSchemeConfig> m_scheme;
    std::unique_ptr<FloatingPanel> m_panel;
    QPointer<AchievementCardWindowView> m_view;
    QPointer<QVariantAnimation> m_fade;
    QPointer<QVariantAnimation> m_resize;
    WeekMap m_folvinsByWeekday;
    QDate m_weekStart;
};

} // namespace velled
