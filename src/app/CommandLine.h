#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace velled {

// The URL a desktop handler passed on the command line ("velled %u"): the first
// argument that is neither an option nor the value of a Qt option such as
// "-platform offscreen". Raw bytes, checked later like any callback.
std::optional<QByteArray> callbackArgument(const QList<QByteArray>& arguments);
std::optional<QByteArray> callbackArgument(int argc, char** argv);

} // namespace velled
