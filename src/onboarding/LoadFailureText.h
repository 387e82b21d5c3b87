#pragma once

#include <QString>

#include <exception>

namespace velled {

// What a step shows of a failed load: the service's own message (the "message" of an
// error answer), a plain sentence where the answer has none, or the failure's reason.
// The whole failure, answer body included, goes to the log, named by `what`.
QString loadFailureText(const std::exception_ptr& error, const QString& what);

} // namespace velled
