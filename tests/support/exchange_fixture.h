// SPDX-License-Identifier: MIT
// Fixtures for tests on the test library build's fixed exchange directory: it starts empty and
// is removed afterwards, and a stand-in host can be started on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"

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

#ifndef _WIN32
class StandInHost;

// Also maps the host's Windows paths into a temporary drive root, with the samples installed.
class StandInHostTest : public ExchangeDirTest {
protected:
    StandInHostTest(std::filesystem::path dir, std::string hostsim)
        : ExchangeDirTest(std::move(dir)), hostsim_(std::move(hostsim)) {}
    std::unique_ptr<StandInHost> Start(const std::vector<std::string>& faults = {});

    TempDir drives;

private:
    std::string hostsim_;
};
#endif

}  // namespace morvane::test
