// SPDX-License-Identifier: MIT
#include "fake_library.h"

namespace morvane::test {

// Stands in for the real library behind the client's function table. Each entry of the table hands
// a fixed name and its arguments to Record, which appends a FakeCall to the shared list and
// returns the shared answer. The three statics outlive a single test, so Reset has to run between
// tests that use them.
std::vector<FakeCall> FakeLibrary::calls;
int FakeLibrary::answer = 0;
std::string (*FakeLibrary::currentlyShown)() = nullptr;

namespace {

int Record(const char* function, const char* path = nullptr, int address = 0) {
    FakeCall call{function, path != nullptr ? path : "", address, ""};
    // Sampled before the answer is returned, so the text is what stood there while the call was
    // still running.
    if (FakeLibrary::currentlyShown != nullptr) {
        call.shownDuringCall = FakeLibrary::currentlyShown();
    }
    FakeLibrary::calls.push_back(call);
    return FakeLibrary::answer;
}

int QOR_MORVANE_CALL Open() {
    return Record("Open");
}
int QOR_MORVANE_CALL Close() {
    return Record("Close");
}
int QOR_MORVANE_CALL SwVersion() {
    return Record("GetSWVersion");
}
int QOR_MORVANE_CALL DllVersion() {
    return Record("GetDLLVersion");
}
int QOR_MORVANE_CALL Load(const char* path) {
    return Record("FileLoad", path);
}
int QOR_MORVANE_CALL Save(const char* path) {
    return Record("FileSave", path);
}
int QOR_MORVANE_CALL Append(const char* path) {
    return Record("FileAppend", path);
}
int QOR_MORVANE_CALL Csv(const char* path, int address) {
    return Record("FileCSVImport", path, address);
}
int QOR_MORVANE_CALL Xml(const char* path) {
    return Record("FileXMLExport", path);
}
int QOR_MORVANE_CALL ClearAll() {
    return Record("FileClearAll");
}

}  // namespace

const LibraryFunctions& FakeLibrary::Table() {
    // Filled by position, and several entries share a signature, so two swapped names would still
    // compile.
    static const LibraryFunctions table{Open, Close,  SwVersion, DllVersion, Load,
                                        Save, Append, Csv,       Xml,        ClearAll};
    return table;
}

}  // namespace morvane::test
