#pragma once

#include "core/SessionColor.h"

#include <QObject>

namespace velled {

class Defaults;

// The colour scheme the user picked, kept in the user defaults under
// "Velled.SessionColorScheme" (absent until the first pick) and read from them at every
// use.
class SessionColorSchemeConfig final : public QObject {
    Q_OBJECT

public:
    using Scheme = SessionColorScheme;

    static inline const QString defaultsKey = QStringLiteral("Velled.SessionColorScheme");

    // Loading writes nothing and announces nothing.
    explicit SessionColorSchemeConfig(Defaults& defaults, QObject* parent = nullptr);

    // Anything but an exact stored string means calm.
    Scheme scheme() const;
    // Stores the scheme unless the settings hold its text already (or hold none and it is
    // calm); schemeChanged follows when the scheme read from them changes.
    void setScheme(Scheme scheme);

signals:
    // After the settings' scheme changed, whoever changed it. Views redraw and the day-line
    // recolours on it.
    void schemeChanged();

private:
    void refresh();

    Defaults& m_defaults;
    // What observers were last told.
    Scheme m_announced = Scheme::calm;
};

} // namespace velled
