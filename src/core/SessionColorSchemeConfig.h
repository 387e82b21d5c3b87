#pragma once

#include "core/SessionColor.h"

#include <QObject>

namespace velled {

class Defaults;

// The colour scheme the user picked, kept in the user defaults under
// "Velled.SessionColorScheme" (absent until the first pick).
class SessionColorSchemeConfig final : public QObject {
    Q_OBJECT

public:
    using Scheme = SessionColorScheme;

    static inline const QString defaultsKey = QStringLiteral("Velled.SessionColorScheme");

    // Reads the stored scheme; anything but an exact stored string means calm. Loading
    // writes nothing and announces nothing.
    explicit SessionColorSchemeConfig(Defaults& defaults, QObject* parent = nullptr);

    Scheme scheme() const { return m_scheme; }
    // Stores a different scheme and then emits schemeChanged; the active scheme is a no-op.
    void setScheme(Scheme scheme);

signals:
    // After a new scheme has been stored. Views redraw and the day-line recolours on it.
    void schemeChanged();

private:
    Defaults& m_defaults;
    Scheme m_scheme = Scheme::calm;
};

} // namespace velled
