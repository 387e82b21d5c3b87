#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace velled {

class SpringAnimation;

// The bar under the pill's popover: a gear that opens the settings and a metronome that
// opens the focus-rhythm menu, tinted while a rhythm runs. It springs in when shown.
class PillToolsBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kButtonSize = 31.5;
    static constexpr double kSpacing = 10;
    static constexpr double kPadding = 8;

    explicit PillToolsBarView(bool rhythmActive, QWidget* parent = nullptr);

    bool isRhythmActive() const { return m_rhythmActive; }
    // The bar's own size: the two buttons, their gap and the padding.
    QSizeF contentSize() const;
    QSize sizeHint() const override;
    QRectF settingsButtonRect() const;
    QRectF rhythmButtonRect() const;
    // How far the spring-in has run: 0 hidden, 1 in place.
    double appearance() const { return m_appear; }
    // The two round buttons as they are drawn now, grown in with the spring.
    QPainterPath buttonsShape() const;

signals:
    void openSettings();
    void openRhythmMenu();
    // The bar's size, reported once it is laid out.
    void sizeChanged(QSizeF size);
    // The spring moved the buttons.
    void buttonsShapeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Button { none, settings, rhythm };
    Button buttonAt(QPointF pos) const;
    QTransform springTransform() const;
    void paintButton(QPainter& p, const QRectF& r, int symbol, bool active);

    bool m_rhythmActive = false;
    double m_appear = 0;
    bool m_appeared = false;
    Button m_pressed = Button::none;
    QPointer<SpringAnimation> m_spring;
};

} // namespace velled
