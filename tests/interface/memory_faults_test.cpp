// SPDX-License-Identifier: MIT
// The exchange directory in a bad way, in memory: faults that a real directory shows only to
// root or on a file system of its own, each with its exact looks and what it leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>

#include "QorSLIMbusMorvane_IF.h"
#include "exchange.h"
#include "memory_exchange.h"
#include "morvane/constants.h"
#include "param_name.h"

namespace {

using morvane::kBusyFileName;
using morvane::kCommandFileName;
using morvane::kReplyFileName;
using morvane::kStatusFileName;
using morvane::test::MemoryExchange;
using morvane::test::MemoryFiles;

struct MemoryFault {
    const char* name;
    friend void PrintTo(const MemoryFault& c, std::ostream* out) { *out << c.name; }
    std::function<void(MemoryFiles&)> arrange;
    int result;
    int looks;
    std::set<std::string> left;
};

class MemoryFaults : public ::testing::TestWithParam<MemoryFault> {};

TEST_P(MemoryFaults, CallerSeesAClearResult) {
    const MemoryFault& c = GetParam();
    MemoryFiles dir;
    MemoryExchange library(dir);
    c.arrange(dir);
    EXPECT_EQ(morvane::ExchangeCommand(library.Context(), "FileLoad,004,x.lst"), c.result);
    EXPECT_EQ(library.sleeps(), c.looks);
    EXPECT_EQ(dir.Names(), c.left);
}

const MemoryFault kFaults[] = {
    {"FullDisk", [](MemoryFiles& d) { d.writeFails = true; }, QOR_MORVANE_FILE_WRITE_ERROR, 0, {}},
    // An earlier exchange's status that the caller may not remove would be read as this
    // command's answer: nothing is sent.
    {"LeftoverStatusOfAnotherUser",
     [](MemoryFiles& d) {
         d.Put(kStatusFileName, "0\n");
         d.Fix(kStatusFileName);
     },
     QOR_MORVANE_FILE_WRITE_ERROR,
     0,
     {kStatusFileName}},
    {"CommandFileOfAnotherUser",
     [](MemoryFiles& d) {
         d.Put(kCommandFileName, "Close,002");
         d.Fix(kCommandFileName);
     },
     QOR_MORVANE_FILE_WRITE_ERROR,
     0,
     {kCommandFileName}},
    // A reply another user left is passed over: it is never read.
    {"ReplyOfAnotherUser",
     [](MemoryFiles& d) {
         d.Put(kReplyFileName, "old");
         d.Fix(kReplyFileName);
     },
     QOR_MORVANE_FILE_READ_ERROR,
     10,
     {kCommandFileName, kReplyFileName}},
    {"SpecialFileAtTheBusyPath",
     [](MemoryFiles& d) { d.PutSpecial(kBusyFileName); },
     QOR_MORVANE_COMMAND_BUSY,
     0,
     {kBusyFileName}},
    {"SpecialFileAnswersTheCommand",
     [](MemoryFiles& d) { d.At(100, [](MemoryFiles& m) { m.PutSpecial(kStatusFileName); }); },
     QOR_MORVANE_FILE_READ_ERROR,
     10,
     {kCommandFileName, kStatusFileName}},
    // The busy file of another user stays after the status: the library gives up with -6 and
    // leaves it.
    {"BusyFileThatCannotBeRemoved",
     [](MemoryFiles& d) {
         d.At(100, [](MemoryFiles& m) {
             m.Put(kBusyFileName, "");
             m.Put(kStatusFileName, "0\n");
         });
         d.Fix(kBusyFileName);
     },
     QOR_MORVANE_COMMAND_BUSY,
     11,
     {kBusyFileName, kCommandFileName, kStatusFileName}},
    {"StatusOfAnotherUserIsReadAndLeft",
     [](MemoryFiles& d) {
         d.At(100, [](MemoryFiles& m) { m.Put(kStatusFileName, "7\n"); });
         d.Fix(kStatusFileName);
     },
     7,
     2,
     {kStatusFileName}},
};

INSTANTIATE_TEST_SUITE_P(Exchange, MemoryFaults, ::testing::ValuesIn(kFaults),
                         morvane::test::ByName());

}  // namespace
