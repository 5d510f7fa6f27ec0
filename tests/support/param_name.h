// SPDX-License-Identifier: MIT
// Names a parameterised test after its case's `name` field.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace morvane::test {

struct ByName {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& param) const {
        return param.param.name;
    }
};

}  // namespace morvane::test
