#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace velled::test {

// Names parameterised cases after their `name` field, with anything but letters and
// digits turned into underscores, as test names must be.
struct CaseName {
    template <typename P>
    std::string operator()(const testing::TestParamInfo<P>& info) const
    {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        }
        return name;
    }
};

} // namespace velled::test
