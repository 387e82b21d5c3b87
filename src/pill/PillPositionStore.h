#pragma once

#include "platform/ScreenGeometry.h"

#include <QObject>

namespace velled {

class Defaults;

// Whether the pill stays where the user dropped it, and where that was: an offset from
// the pill's rest frame (width rightwards, height downwards), as clamped for the screen
// it was dropped on. Kept in the user defaults and read from them at every use.
class PillPositionStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kRememberPositionKey = QStringLiteral("Velled.Pill.RememberPosition");
    static inline const QString kCustomOffsetXKey = QStringLiteral("Velled.Pill.CustomOffsetX");
    static inline const QString kCustomOffsetYKey = QStringLiteral("Velled.Pill.CustomOffsetY");

    explicit PillPositionStore(Defaults& defaults, QObject* parent = nullptr);

    bool rememberPosition() const;
    // A value whose text the settings hold already (off where they hold none) changes
    // nothing.
    void setRememberPosition(bool remember);

    ScreenSize customOffset() const;
    void setCustomOffset(ScreenSize offset);
    void resetCustomOffset();

signals:
    // Whenever the settings' values change, whoever changed them.
    void rememberPositionChanged(bool remember);
    void customOffsetChanged();

private:
    void refresh();

    Defaults& m_defaults;
    // What observers were last told.
    bool m_rememberPosition = false;
    ScreenSize m_customOffset;
    // Both halves of an offset are written before anyone hears of it.
    bool m_writingOffset = false;
};

} // namespace velled
