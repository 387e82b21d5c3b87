#pragma once

#include <QObject>

class QSocketNotifier;

namespace velled {

// Turns SIGTERM and SIGINT into a Qt signal on the GUI thread (self-pipe), so the
// program can save and quit through its normal path.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace velled
