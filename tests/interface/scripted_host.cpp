// SPDX-License-Identifier: MIT
#include "scripted_host.h"

#include <system_error>

#include "platform_files.h"

namespace morvane::test {

void ScriptedHost::createAt(int look, const char* name, std::string text) {
    at(look, [this, name, text] { WriteAll(file(name), text); });
}

void ScriptedHost::removeAt(int look, const char* name) {
    at(look, [this, name] {
        std::error_code ignored;
        std::filesystem::remove(file(name), ignored);
    });
}

void ScriptedHost::holdBetween(int from, int to, const char* name) {
    createAt(from, name);
    removeAt(to + 1, name);
}

ExchangeContext ScriptedHost::context() {
    return {dir_.withSeparator(), os::PlatformFiles(), std::chrono::milliseconds(200), 10,
            [this](std::chrono::milliseconds) {
                ++looks_;
                auto step = script_.find(looks_);
                if (step != script_.end()) {
                    for (auto& action : step->second) {
                        action();
                    }
                }
            }};
}

}  // namespace morvane::test
