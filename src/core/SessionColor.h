#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <array>
#include <optional>

class QRandomGenerator;

namespace velled {

// The colour a Folvin carries. Only the name is stored; the RGB value comes from the
// user's colour scheme, so a scheme change recolours every stored session at once.
enum class SessionColor { petrol, sage, amber, mauve, sand, slate, bordeaux, indigo };

inline constexpr std::array<SessionColor, 8> allSessionColors{
    SessionColor::petrol, SessionColor::sage,  SessionColor::amber,    SessionColor::mauve,
    SessionColor::sand,   SessionColor::slate, SessionColor::bordeaux, SessionColor::indigo,
};

// The stored string ("petrol", …).
QString toString(SessionColor color);
// Exact, case-sensitive match of a stored string; nothing for any other text.
std::optional<SessionColor> sessionColorFromString(QStringView text);

// A colour drawn uniformly from the eight, leaving out `excluding` when given, so a new
// Folvin never repeats the colour of the one before it.
SessionColor randomSessionColor(std::optional<SessionColor> excluding, QRandomGenerator& random);

// The user's choice of palette for the eight colours.
enum class SessionColorScheme {
    calm,
    vivid,
    pastel,
    botanical,
    twilight,
    ocean,
    sunset,
    solarized,
    editorial,
    nordic,
    highContrast,
};

inline constexpr std::array<SessionColorScheme, 11> allSessionColorSchemes{
    SessionColorScheme::calm,      SessionColorScheme::vivid,     SessionColorScheme::pastel,
    SessionColorScheme::botanical, SessionColorScheme::twilight,  SessionColorScheme::ocean,
    SessionColorScheme::sunset,    SessionColorScheme::solarized, SessionColorScheme::editorial,
    SessionColorScheme::nordic,    SessionColorScheme::highContrast,
};

// The stored string ("calm", …, "highContrast").
QString toString(SessionColorScheme scheme);
// Exact, case-sensitive match of a stored string; nothing for any other text.
std::optional<SessionColorScheme> sessionColorSchemeFromString(QStringView text);
// The name and one-line description shown in the scheme picker.
QString displayName(SessionColorScheme scheme);
QString summary(SessionColorScheme scheme);

// The palette entry of `color` in `scheme` as 0x00RRGGBB (sRGB, opaque when drawn).
quint32 rgbHex(SessionColor color, SessionColorScheme scheme);

} // namespace velled
