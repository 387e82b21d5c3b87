#pragma once

#include "day/RhythmMode.h"

#include <QObject>

namespace velled {

class Defaults;

// The chosen work/break rhythm, kept under "Velled.RhythmMode" and read from the settings
// at every use, so a hand edit of the file counts as at once. The work phase reacts to
// modeChanged (see RhythmStateStore): after the save and the log line of a mode set here,
// and whenever the settings' mode changes otherwise.
class RhythmModeStore : public QObject {
    Q_OBJECT
public:
    using Mode = RhythmMode;

    static inline const QString modeKey = QStringLiteral("Velled.RhythmMode");

    // A missing or unknown value is off. Loading writes nothing.
    explicit RhythmModeStore(Defaults& defaults, QObject* parent = nullptr);

    Mode mode() const;
    // The mode whose text the settings hold already (or off where they hold none) does
    // nothing at all; otherwise it is saved and logged, and announced when the mode read
    // from the settings changes (not when an unknown text, read as off, becomes "off").
    void setMode(Mode mode);

signals:
    void modeChanged(velled::RhythmMode mode);

private:
    void refresh();

    Defaults& m_defaults;
    // What observers were last told.
    Mode m_announced = Mode::off;
};

} // namespace velled
