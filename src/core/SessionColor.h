#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace velled {

// Stub: replaced by the full colour module.
enum class SessionColor { petrol, sage, amber, mauve, sand, slate, bordeaux, indigo };

std::optional<SessionColor> sessionColorFromString(QStringView text);
QString toString(SessionColor color);

} // namespace velled
