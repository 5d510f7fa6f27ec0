// SPDX-License-Identifier: MIT
#include "scripted_host.h"

namespace morvane::test {

ScriptedHost::ScriptedHost() : exchange_(files_) {
    exchange_.afterSleep = [this] {
        // The count rises before the lookup, so the first sleep runs what is scripted for look 1;
        // a look without a script passes with nothing done.
        ++looks_;
        auto step = script_.find(looks_);
        if (step != script_.end()) {
            for (auto& action : step->second) {
                action();
            }
        }
    };
}

void ScriptedHost::createAt(int look, const char* name, std::string text) {
    at(look, [this, name, text] { files_.Put(name, text); });
}

void ScriptedHost::removeAt(int look, const char* name) {
    at(look, [this, name] { files_.Drop(name); });
}

void ScriptedHost::holdBetween(int from, int to, const char* name) {
    createAt(from, name);
    // Look `to` still sees the file, so it goes one look later: holdBetween(2, 4, name) drops it
    // at look 5.
    removeAt(to + 1, name);
}

}  // namespace morvane::test
