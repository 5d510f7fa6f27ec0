// SPDX-License-Identifier: MIT
#include "file_look.h"

#include <chrono>

#include "morvane/directory_watch.h"
#include "morvane/regular_file.h"

namespace morvane {

FileView Look(const std::string& path, bool readHead) {
    FileView view;
    // Links are followed, as the library follows them: a status reached through a link is read.
    RegularFile file(path, RegularFile::Links::Follow);
    view.present = file.present();
    if (!file.open()) {
        return view;
    }
    view.regular = true;
    view.size = file.size();
    view.stamp = file.Write();
    view.modifiedNs = file.modifiedNs();
    view.createdNs = file.createdNs();
    if (readHead) {
        view.head = file.Head(kWatchedHeadBytes);
    }
    return view;
}

long long SystemNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace morvane
