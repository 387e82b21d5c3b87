#pragma once

#include "dayline/card/WeeklyCard.h"
#include "platform/Clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QMenu;
class QToolButton;
class QVariantAnimation;

namespace velled {

// The weekly card at preview scale, its rows rising into place one after the other each
// time it comes on screen. With a clock, a running Folvin's mark ends at the moment the
// card is drawn, as in the saved file; without one, at the content's `now`.
class WeeklyAchievementCardView : public QWidget {
    Q_OBJECT
public:
    explicit WeeklyAchievementCardView(const Clock* clock = nullptr, QWidget* parent = nullptr);

    void setContent(const WeeklyCardContent& content);
    const WeeklyCardContent& content() const { return m_content; }
    void setScale(double scale);
    double scale() const { return m_scale; }

    // Each row from 0 to 1; the first row first, 0.08 s apart.
    void startRowAnimation();
    const std::vector<double>& rowProgress() const { return m_rowProgress; }
    bool rowAppeared(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    const Clock* m_clock = nullptr;
    WeeklyCardContent m_content;
    double m_scale = 1.0;
    std::vector<double> m_rowProgress = std::vector<double>(5, 0.0);
    std::vector<QPointer<QVariantAnimation>> m_rowAnimations;
};

// The content of the card window: a live preview, the format menu, the close button, a
// dot per style and the round download button. It keeps the user's choice of style and
// format and hands every action back to the controller.
class AchievementCardWindowView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onClose;
        // True when the PNG was written.
        std::function<bool(AchievementCardStyle, AchievementCardFormat)> onDownload;
        std::function<void(AchievementCardFormat)> onFormatChanged;
    };

    static constexpr double kWidth = 480;
    // The card fills the window with these corners.
    static constexpr double kCornerRadius = 16;
    static constexpr int kFeedbackMs = 1600;
    static inline const QString kSaveFailedText = QStringLiteral("Couldn't save to Downloads");

    // The clock times the check mark's 1.6 s.
    AchievementCardWindowView(WeeklyCardContent content, Actions actions, Clock& clock, QWidget* parent = nullptr);

    AchievementCardStyle style() const { return m_content.style; }
    AchievementCardFormat format() const { return m_content.format; }
    void setStyle(AchievementCardStyle style);
    void setFormat(AchievementCardFormat format);
    // Redraws the preview in another colour scheme.
    void setScheme(SessionColorScheme scheme);
    void download();

    bool savedFeedback() const { return m_savedFeedback; }
    bool saveFailedShown() const;

    static double contentHeight(AchievementCardFormat format);
    static double previewScale(AchievementCardFormat format);
    static QSizeF previewSize(AchievementCardFormat format);

    // For tests and the panel: the parts as laid out.
    WeeklyAchievementCardView* preview() const { return m_preview; }
    QToolButton* formatButton() const { return m_formatButton; }
    QMenu* formatMenu() const { return m_formatMenu; }
    QToolButton* closeButton() const { return m_closeButton; }
    QAbstractButton* downloadButton() const { return m_downloadButton; }
    QWidget* styleDots() const { return m_styleDots; }
    QRectF previewFrame() const;

    QSize sizeHint() const override;

    // Where a drag of the background puts the window: moved by the pointer's travel, kept
    // whole inside the free area of the screen under the pointer (or else the window's),
    // so its close button stays in reach.
    static QPoint draggedWindowPosition(QPoint startedAt, QSize window, QPointF travel, std::optional<QRect> freeArea);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuildFormatMenu();
    void placeChildren();
    void refreshDownloadIcon();

    WeeklyCardContent m_content;
    Actions m_actions;
    bool m_savedFeedback = false;
    Clock& m_clock;
    Timeout m_feedbackReset;
    QToolButton* m_formatButton = nullptr;
    QMenu* m_formatMenu = nullptr;
    QToolButton* m_closeButton = nullptr;
    WeeklyAchievementCardView* m_preview = nullptr;
    QWidget* m_styleDots = nullptr;
    QAbstractButton* m_downloadButton = nullptr;
    QLabel* m_failure = nullptr;
    // A drag of the background while the button is held: where it was pressed and where
    // the window stood then.
    struct BackgroundDrag {
        QPointF pressedAt;
        QPoint windowAt;
    };
    std::optional<BackgroundDrag> m_drag;
};

} // namespace velled
