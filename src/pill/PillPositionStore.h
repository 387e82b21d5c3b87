#pragma once

#include "platform/ScreenGeometry.h"

#include <QObject>

namespace velled {

class Defaults;

// Whether the pill stays where the user dropped it, and where that was: an offset from
// the pill's rest frame (width rightwards, height downwards), as clamped for the screen
// it was dropped on. Kept in the user defaults.
class PillPositionStore : public QObject {
    Q_OBJECT
public:
    static inline const QString kRememberPositionKey = QStringLiteral("Velled.Pill.RememberPosition");
    static inline const QString kCustomOffsetXKey = QStringLiteral("Velled.Pill.CustomOffsetX");
    static inline const QString kCustomOffsetYKey = QStringLiteral("Velled.Pill.CustomOffsetY");

    explicit PillPositionStore(Defaults& defaults, QObject* parent = nullptr);

    bool rememberPosition() const { return m_rememberPosition; }
    void setRememberPosition(bool remember);

    ScreenSize customOffset() const { return m_customOffset; }
    void setCustomOffset(ScreenSize offset);
    void resetCustomOffset();

signals:
    void rememberPositionChanged(bool remember);
    void customOffsetChanged();

private:
    Defaults& m_defaults;
    bool m_rememberPosition = false;
    ScreenSize m_customOffset;
};

} // namespace velled
