#pragma once

#include <utility>

namespace velled {

// Assigns only when the value differs; returns whether it changed. Stores emit their
// field's signal only on true, so observers never hear about equal writes.
template <typename T, typename U>
bool setIfChanged(T& field, U&& value)
{
    if (field == value)
        return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace velled
