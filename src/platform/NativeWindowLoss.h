#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace velled {

// Tells when another program destroys a top-level window's native window (on X11 a
// client calling XDestroyWindow on it, as `xdotool windowclose` does, instead of asking
// it to close). Qt does not report that: the widget stays "visible" on a window that is
// gone. `lost` comes once, queued. Does nothing off X11.
class NativeWindowLoss final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit NativeWindowLoss(QWidget* window);
    ~NativeWindowLoss() override;

    bool isLost() const { return m_lost; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

signals:
    void lost();

private:
    QPointer<QWidget> m_window;
    bool m_lost = false;
};

} // namespace velled
