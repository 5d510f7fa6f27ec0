// SPDX-License-Identifier: MIT
#include "exchange_server.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "QorSLIMbusMorvane_IF.h"
#include "morvane/constants.h"
#include "morvane/json_text.h"
#include "morvane/leading_decimal.h"
#include "morvane/path_rules.h"
#include "morvane/text_fields.h"
#include "morvane/visible_text.h"

namespace morvane::hostsim {

namespace {

// Log lines show at most this much of a command text.
constexpr std::size_t kLoggedCommandChars = 200;
constexpr std::chrono::milliseconds kNoLinger{0};
// A control line longer than this is no rule; it is dropped.
constexpr std::size_t kControlLineChars = 1024;

std::string Shortened(const std::string& text) {
    std::string shown = text.substr(0, kLoggedCommandChars);
    if (text.size() > kLoggedCommandChars) {
        shown += "... (" + std::to_string(text.size()) + " characters)";
    }
    return shown;
}

}  // namespace

ExchangeServer::ExchangeServer(std::string exchangeDir, ServeOptions options, HostModel& model,
                               HostPlatform& platform, std::ostream& log)
    : dir_(std::move(exchangeDir)),
      options_(std::move(options)),
      model_(model),
      platform_(platform),
      log_(log) {
    if (!dir_.empty() && NameOf(dir_, platform_.Files().Paths()).size() != 0) {
        dir_ += platform_.Files().Paths().separator;
    }
}

int ExchangeServer::Run() {
    std::string error;
    switch (platform_.ClaimDirectory(dir_, error)) {
        case ClaimResult::Claimed: break;
        case ClaimResult::AlreadyServed:
            Event("another stand-in host already serves " + dir_);
            return kExitAlreadyServed;
        case ClaimResult::Failed: Event(error); return kExitFailure;
    }

    const std::string busy = dir_ + kBusyFileName;
    if (!platform_.InstallStopRequests(busy)) {
        Event("cannot set up " + dir_);
        return kExitFailure;
    }
    // This host holds the directory: a busy file there is left by a host that was killed, and
    // would make every client wait for an answer that never comes.
    if (platform_.Exists(busy)) {
        Event(std::string(platform_.Remove(busy) ? "removed" : "cannot remove") +
              " a stale busy file left by an earlier host");
    }
    // Only now, with the directory held: a host that serves it already keeps its files.
    if (options_.clearExchangeFiles) {
        for (const char* name : {kCommandFileName, kStatusFileName, kReplyFileName}) {
            if (platform_.Exists(dir_ + name) && !platform_.Remove(dir_ + name)) {
                Event(std::string("cannot remove ") + name + " left by an earlier session");
            }
        }
    }

    if (!platform_.StartWatch(dir_, options_.controlPath, error)) {
        Event(error);
        return kExitFailure;
    }
    Event("serving " + dir_);
    if (options_.strict) {
        Event(kStrictReplayWords + std::to_string(options_.scenario.size()) +
              " rules; a command that no rule takes is answered " + std::to_string(kStrictRefusal));
    }
    if (options_.readyFd >= 0) {
        platform_.SignalReady(options_.readyFd);
        options_.readyFd = -1;
    }

    int status = kExitStopped;
    bool running = true;
    // A command written within the library's wait, with no answer yet, has a caller still
    // waiting for it (a host killed and started again): it is answered. An older one's caller
    // has given up, and is left alone.
    const auto age = platform_.Age(dir_ + kCommandFileName);
    if (age && *age >= std::chrono::milliseconds(0) && *age < kPollInterval * kLookLimit &&
        !platform_.Exists(dir_ + kStatusFileName)) {
        Event("answering the command written " + std::to_string(age->count()) +
              " ms before the host began");
        running = ServeCommandFile();
    }
    for (; running;) {
        std::string text;
        switch (platform_.NextEvent(text)) {
            case WatchEvent::Stop: running = false; break;
            case WatchEvent::Failed:
                Event(text);
                status = kExitFailure;
                running = false;
                break;
            case WatchEvent::DirectoryLost:
                Event("the exchange directory " + dir_ + " was removed or moved; stopping");
                status = kExitDirectoryLost;
                running = false;
                break;
            case WatchEvent::Control: ReadControl(text); break;
            case WatchEvent::ControlRenewed: Event("control: " + text); break;
            case WatchEvent::CommandWritten: running = ServeCommandFile(); break;
        }
    }

    if (holdingBusy_) {
        platform_.DropBusyFile(busy);
        holdingBusy_ = false;
    }
    platform_.StopHandled();
    TellStrictReplay();
    Event("stopped");
    return status == kExitStopped && refused_ > 0 ? kExitStrictMisses : status;
}

bool ExchangeServer::ServeCommandFile() {
    // Every completed write of the command file is one new command; the stand-in never reads
    // the same write twice.
    const ReadResult command =
        platform_.Files().Read(dir_ + kCommandFileName, kCommandBufferSize - 1);
    // Watch events may queue while a command is served: two writes then leave two events but
    // only the second text. That text runs once; the write it overwrote is lost, and said so.
    if (command.status == ReadStatus::Ok && !command.write.empty()) {
        if (command.write == lastServedWrite_) {
            Event(
                "a command written while the host was busy was overwritten before it could be "
                "read: it is lost");
            return true;
        }
        lastServedWrite_ = command.write;
    }
    switch (command.status) {
        case ReadStatus::Ok: return Serve(command.text) && !options_.once;
        case ReadStatus::TooLarge:
            // Longer than any command the library can send: refused unread.
            return Serve(std::nullopt) && !options_.once;
        case ReadStatus::Missing: return true;  // already removed by the library
        default:
            Event(std::string("ignored a command file that is ") + Describe(command.status));
            return true;
    }
}

void ExchangeServer::ReadControl(const std::string& input) {
    // A line counts once its newline has come; an over-long one is dropped whole, up to its
    // newline, so that no tail of it can pass for a rule.
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t end = input.find('\n', at);
        const std::size_t stop = end == std::string::npos ? input.size() : end;
        if (!droppingControlLine_) {
            controlPending_.append(input, at, stop - at);
            if (controlPending_.size() > kControlLineChars) {
                Event("control: a line longer than " + std::to_string(kControlLineChars) +
                      " characters was dropped");
                controlPending_.clear();
                droppingControlLine_ = true;
            }
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
        if (droppingControlLine_) {
            droppingControlLine_ = false;
            continue;
        }
        const std::string line = std::move(controlPending_);
        controlPending_.clear();
        RuleParse parsed = ParseRule(line);
        if (!parsed.error.empty()) {
            // Escaped, as the scenario file's refusals are: the input may hold terminal escapes.
            Event("control: " + parsed.error + " in \"" + Printable(Shortened(line)) + "\"");
        } else if (parsed.rule) {
            Event("control: rule added first: " + Printable(parsed.rule->text));
            options_.scenario.AddFirst(std::move(*parsed.rule));
        }
    }
}

bool ExchangeServer::Serve(const std::optional<std::string>& commandText) {
    const auto started = platform_.Now();
    const std::string shown =
        commandText ? *commandText : std::string("(a command longer than 511 characters)");
    std::optional<Rule> rule;
    std::optional<Answer> refusal;
    {
        const std::string text = commandText ? *commandText : std::string();
        const auto fields = SplitAtCommas(text);
        const std::string_view word = fields.size() > 0 ? fields[0] : std::string_view();
        const std::string_view number = fields.size() > 1 ? fields[1] : std::string_view();
        const std::string_view path = fields.size() > 2 ? fields[2] : std::string_view();
        rule = options_.scenario.Apply(word, number, path, text);
        if (!rule && options_.strict) {
            refusal = Refusal(text, word, number, path);
        }
    }
    const std::string busy = dir_ + kBusyFileName;
    if (refusal) {
        // Answered at once, executing nothing: the caller's test fails on it, and the log says
        // why.
        holdingBusy_ = platform_.TakeBusyFile(busy);
        const bool written = WriteStatus(*refusal);
        LogCommand(shown, rule, refusal->code,
                   written ? refusal->message : refusal->message + " (status not written)",
                   platform_.Now() - started);
        if (holdingBusy_) {
            platform_.DropBusyFile(busy);
        }
        holdingBusy_ = false;
        return true;
    }
    if (rule && !rule->busyPeriods.empty()) {
        return ServeOverBusyPeriods(commandText, rule, shown, started);
    }
    if (rule && rule->neverAnswer) {
        // With a delay, the busy file is held that long and dropped with no answer.
        if (rule->delay.count() > 0) {
            holdingBusy_ = platform_.TakeBusyFile(busy);
            const bool keepServing = Wait(rule->delay);
            if (holdingBusy_) {
                platform_.DropBusyFile(busy);
            }
            holdingBusy_ = false;
            LogCommand(shown, rule, std::nullopt, "busy file dropped, never answered", {});
            return keepServing;
        }
        LogCommand(shown, rule, std::nullopt, "not answered", {});
        return true;
    }
    holdingBusy_ = platform_.TakeBusyFile(busy);
    if (rule && rule->busyForever) {
        LogCommand(shown, rule, std::nullopt, "busy file held, never answered", {});
        return true;
    }
    if (!Wait(rule ? rule->delay : std::chrono::milliseconds(0))) {
        return false;
    }

    const Answer answer = Work(commandText, rule);
    const bool written = WriteStatus(answer);
    LogCommand(shown, rule, answer.code,
               written ? answer.message : answer.message + " (status not written)",
               platform_.Now() - started);

    if (rule && rule->removeStatusAfter) {
        if (!Wait(*rule->removeStatusAfter)) {
            return false;  // Run drops the busy file
        }
        platform_.Remove(dir_ + kStatusFileName);
    }
    const bool keepServing =
        Wait(kPollInterval * (rule ? rule->lingerLooks : 0) + (rule ? rule->linger : kNoLinger));
    if (holdingBusy_) {
        platform_.DropBusyFile(busy);
    }
    holdingBusy_ = false;
    return keepServing;
}

bool ExchangeServer::ServeOverBusyPeriods(const std::optional<std::string>& commandText,
                                          const std::optional<Rule>& rule, const std::string& shown,
                                          std::chrono::steady_clock::time_point started) {
    // What the host does, in time order; at one time the busy file is taken before the status
    // is written and dropped after it, as a host that holds it while it works does.
    enum class Act { TakeBusy, WriteAnswer, RemoveStatus, DropBusy };
    std::vector<std::pair<std::chrono::milliseconds, Act>> acts;
    for (const BusyPeriod& period : rule->busyPeriods) {
        acts.emplace_back(period.from, Act::TakeBusy);
        acts.emplace_back(period.until, Act::DropBusy);
    }
    if (!rule->neverAnswer) {
        acts.emplace_back(rule->delay, Act::WriteAnswer);
        if (rule->removeStatusAfter) {
            acts.emplace_back(rule->delay + *rule->removeStatusAfter, Act::RemoveStatus);
        }
    }
    std::sort(acts.begin(), acts.end());
    const std::string busy = dir_ + kBusyFileName;
    for (const auto& [at, act] : acts) {
        // Each time from the command's reading, so that a slow step delays no later one.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(started + at - platform_.Now());
        if (!Wait(left)) {
            return false;  // Run drops the busy file
        }
        switch (act) {
            case Act::TakeBusy: holdingBusy_ = platform_.TakeBusyFile(busy); break;
            case Act::DropBusy:
                if (holdingBusy_) {
                    platform_.DropBusyFile(busy);
                }
                holdingBusy_ = false;
                break;
            case Act::WriteAnswer: {
                const Answer answer = Work(commandText, rule);
                const bool written = WriteStatus(answer);
                LogCommand(shown, rule, answer.code,
                           written ? answer.message : answer.message + " (status not written)",
                           platform_.Now() - started);
                break;
            }
            case Act::RemoveStatus: platform_.Remove(dir_ + kStatusFileName); break;
        }
    }
    if (rule->neverAnswer) {
        LogCommand(shown, rule, std::nullopt,
                   "busy file held over " + std::to_string(rule->busyPeriods.size()) +
                       (rule->busyPeriods.size() == 1 ? " period" : " periods") +
                       ", never answered",
                   {});
    }
    return true;
}

ExchangeServer::Answer ExchangeServer::Work(const std::optional<std::string>& commandText,
                                            const std::optional<Rule>& rule) {
    if (rule && rule->rawStatus) {
        // One line: what the library reads of it is its start.
        const std::string read = rule->rawStatus->substr(0, kStatusLineChars);
        if (commandText && HasLeadingDecimal(read)) {
            model_.Follow(*commandText, LeadingDecimal(read.c_str()));
        }
        return {*rule->rawStatus, {}, std::nullopt, "raw status written"};
    }
    if (rule && rule->result) {
        if (commandText) {
            model_.Follow(*commandText, *rule->result);
        }
        const std::string code = std::to_string(*rule->result);
        return {code + "\nforced result\n", {}, *rule->result, "forced"};
    }
    const Outcome outcome = commandText ? model_.Execute(*commandText)
                                        : Outcome{QOR_MORVANE_INVALID_VALUE,
                                                  "invalid command: longer than 511 characters"};
    // The reply file carries the message for clients that want more than the number.
    return {std::to_string(outcome.code) + "\n" + outcome.message + "\n", outcome.message + "\n",
            outcome.code, outcome.message};
}

ExchangeServer::Answer ExchangeServer::Refusal(const std::string& commandText,
                                               std::string_view word, std::string_view number,
                                               std::string_view path) {
    ++refused_;
    const ScenarioMiss miss = options_.scenario.Missed(word, number, path, commandText);
    std::string why = kStrictReplayWords;
    const auto named = [](const Rule& rule) {
        return (rule.line > 0 ? "line " + std::to_string(rule.line) : std::string("the rule")) +
               " (" + Printable(Shortened(rule.text)) + ")";
    };
    if (!miss.nearest) {
        why += "no rule takes this command, and none is left";
    } else if (miss.usedUp) {
        why += "its rule, " + named(*miss.nearest) + ", is used up";
    } else {
        why += "no rule takes this command; the nearest is " + named(*miss.nearest);
    }
    const std::string code = std::to_string(kStrictRefusal);
    return {code + "\n" + why + "\n", why + "\n", kStrictRefusal, why};
}

void ExchangeServer::TellStrictReplay() {
    if (!options_.strict) {
        return;
    }
    if (refused_ > 0) {
        Event(kStrictReplayWords + ("refused " + std::to_string(refused_)) +
              (refused_ == 1 ? " command" : " commands") + " that no rule took");
    }
    const std::vector<Rule> unused = options_.scenario.NeverUsed();
    for (std::size_t i = 0; i < unused.size() && i < kUnusedRulesTold; ++i) {
        Event(
            kStrictReplayWords + std::string("never used: ") +
            (unused[i].line > 0 ? "line " + std::to_string(unused[i].line) + " " : std::string()) +
            "(" + Printable(Shortened(unused[i].text)) + ")");
    }
    if (unused.size() > kUnusedRulesTold) {
        Event(kStrictReplayWords + ("and " + std::to_string(unused.size() - kUnusedRulesTold)) +
              " more rules never used");
    }
}

bool ExchangeServer::WriteStatus(const Answer& answer) {
    const std::string reply = dir_ + kReplyFileName;
    const std::string status = dir_ + kStatusFileName;
    if (!answer.reply.empty()) {
        platform_.Files().WriteAtomically(reply, answer.reply, false);
    }
    // The status appears whole, so the library never reads half of it. It matters more than the
    // reply: when there is room for only one, the reply goes.
    if (platform_.Files().WriteAtomically(status, answer.status, false)) {
        return true;
    }
    platform_.Remove(reply);
    return platform_.Files().WriteAtomically(status, answer.status, false);
}

bool ExchangeServer::Wait(std::chrono::milliseconds delay) {
    return delay.count() <= 0 || !platform_.StopRequested(delay);
}

void ExchangeServer::LogCommand(const std::string& commandText, const std::optional<Rule>& rule,
                                const std::optional<int>& code, const std::string& message,
                                std::chrono::steady_clock::duration took) {
    const std::string shownMessage = message.substr(0, kLoggedCommandChars * 2);
    if (options_.jsonLog) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        log_ << "{\"time\":" << JsonString(platform_.LocalClock())
             << ",\"command\":" << JsonString(Shortened(commandText))
             << ",\"rule\":" << (rule ? JsonString(rule->text) : std::string("null"))
             << ",\"result\":" << (code ? std::to_string(*code) : std::string("null"))
             << ",\"message\":" << JsonString(shownMessage) << ",\"duration_ms\":" << ms << "}"
             << std::endl;
        CheckLog();
        return;
    }
    std::string summary = code ? std::to_string(*code) + "  " + shownMessage : shownMessage;
    if (rule) {
        summary += "  (rule: " + rule->text + ")";
    }
    log_ << platform_.LocalClock() << "  " << VisibleText(Shortened(commandText)) << "  => "
         << VisibleText(summary) << std::endl;
    CheckLog();
}

void ExchangeServer::CheckLog() {
    if (log_.good()) {
        return;
    }
    const int error = errno;
    if (!logLossTold_ && options_.lossReport != nullptr) {
        // Once: a log that cannot be written stays so, and serving goes on without it.
        *options_.lossReport << "morvane-hostsim: the log could not be written ("
                             << (error != 0 ? std::strerror(error) : "an unknown error")
                             << "); serving goes on without it" << std::endl;
    }
    logLossTold_ = true;
    log_.clear();
}

void ExchangeServer::Event(const std::string& text) {
    if (options_.jsonLog) {
        log_ << "{\"time\":" << JsonString(platform_.LocalClock())
             << ",\"event\":" << JsonString(text) << "}" << std::endl;
    } else {
        log_ << "morvane-hostsim: " << VisibleText(text) << std::endl;
    }
    CheckLog();
}

}  // namespace morvane::hostsim
