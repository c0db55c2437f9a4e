// Names the cases of a parameterised test after their `name` member, so that
// a failing row is reported by what it is about.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tarvex::test {

struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        return std::string(param.param.name);
    }
};

}  // namespace tarvex::test
