// SPDX-License-Identifier: MIT
// Every text morvanectl prints of what it saw (watch's lines and JSON, check-host's reports,
// compare's) shows a direction mark, a control or a stray byte as an escape: a path is drawn on
// the terminal as its bytes say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvane/exchange_json.h"
#include "morvane/exchange_text.h"
#include "morvane/host_check.h"
#include "morvane/session_compare.h"
#include "morvane/visible_text.h"

namespace {

const std::string kBackwards = "C:\\\xE2\x80\xAEtsl.daol\xE2\x81\xA6\x1B[2J\xE9";

morvane::ObservedExchange Backwards() {
    morvane::ObservedExchange e;
    e.command = "FileLoad,004," + kBackwards;
    e.busyMs = 1;
    e.statusMs = 2;
    e.busyGoneMs = 3;
    e.statusLine = "x" + kBackwards;  // no number: the sentence on what went wrong quotes it
    e.seenUntilMs = 600;
    morvane::ConcludeMade(e);
    return e;
}

void ExpectInert(const std::string& text) {
    EXPECT_EQ(morvane::VisibleText(text, morvane::LineEnds::Kept), text);
}

TEST(TextOutputs, ShowWhatActsOnTextAsEscapes) {
    const morvane::ObservedExchange e = Backwards();
    const std::string lines = morvane::ExchangeLines(e, "12:00:00.000");
    ExpectInert(lines);
    EXPECT_NE(lines.find("C:\\<U+202E>tsl.daol<U+2066><U+001B>[2J<0xE9>"), std::string::npos)
        << lines;
    ExpectInert(morvane::ExchangeJson(e, kBackwards));

    const std::vector<morvane::Verdict> verdicts = {{"status-format", true, false, kBackwards, {}}};
    ExpectInert(morvane::TextReport(verdicts, false, {kBackwards}));
    ExpectInert(morvane::JsonReport(verdicts, false, {kBackwards}));

    morvane::Session sessions[2];
    const char* logs[2] = {
        "{\"command\":\"Open,001\\u202e\",\"result\":0,\"why\":\"\\u2066\\u001b[2J\"}\n",
        "{\"command\":\"Open,001\\u202e\",\"result\":1}\n{\"command\":\"\\udce9\"}\n"};
    for (int k = 0; k < 2; ++k) {
        const morvane::SessionRead read = morvane::ReadSession(kBackwards, logs[k]);
        ASSERT_EQ(read.error, "");
        sessions[k] = read.session;
    }
    const morvane::Session& a = sessions[0];
    const morvane::Session& b = sessions[1];
    const auto pairs = morvane::Compare(a, b, {});
    ExpectInert(morvane::CompareText(a, b, pairs));
    ExpectInert(morvane::CompareJson(a, b, pairs));
}

}  // namespace
