#pragma once

#include "dayline/history/HistoryLoader.h"
#include "dayline/history/HistoryRows.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace velled {

class Clock;
class SessionColorSchemeConfig;

// Which stripe the pointer is over: a week, a day of it and a Folvin of that day.
struct HistoryHover {
    int week = -1;
    int day = -1;
    int folvin = -1;
    friend bool operator==(const HistoryHover&, const HistoryHover&) = default;
};

// Every listed week as a header line and seven day rows, painted: only the weeks in
// view are drawn, and no widget is made per week or row. Pointing at a stripe shows the
// Folvin's name and times above it.
class HistoryWeekList : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        Clock& clock;
        QTimeZone zone;
        QLocale locale;
        SessionColorSchemeConfig* scheme = nullptr;
        // The card button of an active week.
        std::function<void(const WeekMap&, QDate weekStart)> openCard;
    };

    static constexpr double kWeekSpacing = 32;
    static constexpr double kHeaderHeight = 20;
    static constexpr double kHeaderToRows = 14;
    static constexpr double kRowSpacing = 8;
    static constexpr double kLabelToTrack = 14;
    static constexpr double kCardButtonSize = 20;

    explicit HistoryWeekList(Dependencies deps, QWidget* parent = nullptr);

    void setWeeks(QList<WeekBucket> weeks);
    const QList<WeekBucket>& weeks() const { return m_weeks; }

    // Geometry, in the list's coordinates.
    double rowHeight() const;
    double weekHeight() const;
    double weekTop(int week) const;
    QRectF headerRect(int week) const;
    QRectF cardButtonRect(int week) const;
    QRectF trackRect(int week, int day) const;
    bool cardEnabled(int week) const;
    // Where a stripe sits on its track (track coordinates), as it is drawn now.
    std::optional<StripePlacement> placement(int week, int day, int folvin) const;
    QRectF stripeRect(int week, int day, int folvin) const;

    std::optional<HistoryHover> hovered() const { return m_hover; }
    // The hovered stripe's tooltip, in the list's coordinates; empty without one.
    QRectF tooltipRect() const;
    QString tooltipText() const;
    // The weeks last painted; for tests of painting only what is in view.
    const std::vector<int>& lastPaintedWeeks() const { return m_painted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct WeekInfo {
        QString title;
        QString count;
        WeekMap workWeek;
        bool enabled = false;
    };

    std::optional<HistoryHover> hitStripe(QPointF pos) const;
    int weekAt(double y) const;
    int cardButtonAt(QPointF pos) const;
    void setHover(std::optional<HistoryHover> hover);
    QSizeF tooltipSize(const Folvin& folvin) const;
    void paintWeek(QPainter& p, int week) const;
    void paintTooltip(QPainter& p) const;
    SessionColorScheme scheme() const;

    Dependencies m_deps;
    QList<WeekBucket> m_weeks;
    std::vector<WeekInfo> m_info;
    std::optional<HistoryHover> m_hover;
    std::vector<int> m_painted;
};

// The History section of the settings window: every week with day files, newest first.
// It reads the day files once, when it is first shown, and never writes.
class HistorySettingsView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        // The "sessions" folder and the zone its days are named in.
        DayFileReader files;
        Clock& clock;
        SessionColorSchemeConfig* scheme = nullptr;
        std::function<void(const WeekMap&, QDate weekStart)> openCard;
        QLocale locale = QLocale::system();
    };

    static inline const QString kTitle = QStringLiteral("History");
    static inline const QString kSubtitle =
        QStringLiteral("Every day you've used Velled. Hover a stripe to see the folvin name.");
    static inline const QString kEmptyTitle = QStringLiteral("No history yet.");
    static inline const QString kEmptyLine =
        QStringLiteral("Keep velling — your day-lines will collect here automatically.");

    explicit HistorySettingsView(Dependencies deps, QWidget* parent = nullptr);

    bool hasLoaded() const { return m_hasLoaded; }
    const QList<WeekBucket>& weeks() const { return m_list->weeks(); }
    // Reads the folder and the day files; the first show does it.
    void load();

    HistoryWeekList* list() const { return m_list; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* emptyState() const { return m_empty; }
    QWidget* progress() const { return m_progress; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    Dependencies m_deps;
    bool m_hasLoaded = false;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_progress = nullptr;
    QWidget* m_empty = nullptr;
    HistoryWeekList* m_list = nullptr;
};

} // namespace velled
