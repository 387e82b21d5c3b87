#pragma once

#include "day/RhythmMode.h"

#include <QObject>

namespace velled {

class Defaults;

// The chosen work/break rhythm, kept under "Velled.RhythmMode". The work phase reacts
// to modeChanged (see RhythmStateStore), which is emitted after the save and the log line.
class RhythmModeStore : public QObject {
    Q_OBJECT
public:
    using Mode = RhythmMode;

    static inline const QString modeKey = QStringLiteral("Velled.RhythmMode");

    // Loads the stored mode; a missing or unknown value is off. Loading writes nothing.
    explicit RhythmModeStore(Defaults& defaults, QObject* parent = nullptr);

    Mode mode() const { return m_mode; }
    // An equal value does nothing at all; a new one is saved, logged and announced.
    void setMode(Mode mode);

signals:
    void modeChanged(velled::RhythmMode mode);

private:
    Defaults& m_defaults;
    Mode m_mode = Mode::off;
};

} // namespace velled
