// SPDX-License-Identifier: MIT
// The fixture for tests on the test library build's fixed exchange directory: it starts empty and
// is removed afterwards. stand_in_host.h's StandInHostTest also starts a stand-in host on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace morvane::test {

class ExchangeDirTest : public ::testing::Test {
protected:
    explicit ExchangeDirTest(std::filesystem::path dir) : exchangeDir(std::move(dir)) {}
    void SetUp() override {
        std::filesystem::remove_all(exchangeDir);
        std::filesystem::create_directories(exchangeDir);
    }
    void TearDown() override { std::filesystem::remove_all(exchangeDir); }

    const std::filesystem::path exchangeDir;
};

}  // namespace morvane::test
