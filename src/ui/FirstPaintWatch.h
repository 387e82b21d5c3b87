#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace velled {

// Says once that a widget has drawn its first frame: on the turn after its first paint,
// when the frame has gone to the screen. Should no paint come (a hidden widget, or none),
// it says so after the patience runs out.
class FirstPaintWatch : public QObject {
    Q_OBJECT
public:
    explicit FirstPaintWatch(QWidget* widget, QObject* parent = nullptr,
                             std::chrono::milliseconds patience = std::chrono::milliseconds(500));

signals:
    void painted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire();

    QPointer<QWidget> m_widget;
    QTimer m_patience;
    bool m_fired = false;
};

} // namespace velled
