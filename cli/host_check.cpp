/*
 * Chooses which exchanges to send to a host, judges what came back, and renders the verdicts as
 * plain text, JSON or JUnit XML. ExchangesToSend gives the list, and once those exchanges have
 * been run, Judge walks the rule table and checks each wanted rule against all of them, giving one
 * Verdict per rule. SeenOnlyInPart and NoHostAnswered separate a poor observation or an absent
 * host from a broken rule. The functions share no state; the reports depend only on the verdicts
 * and, for two of them, on whether changes were allowed.
 */
#include "host_check.h"

#include <cstdio>

#include "QorSLIMbusMorvane_IF_results.h"
#include "morvane/json_text.h"
#include "morvane/leading_decimal.h"

namespace morvane::cli {

namespace {

// The lower bound comes from the results header, while the failure text in Judge spells the range
// out as -1 to -7. The two have to agree.
bool IsNamedError(int code) {
    return code >= QOR_MORVANE_INVALID_VALUE && code <= -1;
}

std::string Ms(long long ms) {
    return std::to_string(ms) + " ms";
}

// Defined by exclusion, so a new SentKind counts as a file command unless it is added here.
// MissingLoad counts as one too.
bool IsFileCommand(SentKind kind) {
    return kind != SentKind::Open && kind != SentKind::Close && kind != SentKind::SwVersion;
}

// A rule judged over the exchanges: the first failure, or the evidence of a pass.
struct Judging {
    Verdict verdict;
    // Only the first failure is kept; later ones leave the evidence as it is. Judge can therefore
    // go on through the exchanges after a failure.
    void Fail(const std::string& evidence) {
        if (verdict.pass) {
            verdict.pass = false;
            verdict.evidence = evidence;
        }
    }
};

// Serves both element text and attribute values. Apostrophes can stay as they are because
// JunitReport puts its attributes in double quotes.
std::string XmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // XML 1.0 has no place for control characters other than tab and line ends.
                out += (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') ? '?' : c;
        }
    }
    return out;
}

}  // namespace

// Open comes first and Close last in both lists. Without allowChanges the list holds nothing that
// IsFileCommand accepts, which is why Judge then marks file-command-results as not checked.
std::vector<SentKind> ExchangesToSend(bool allowChanges) {
    if (!allowChanges) {
        return {SentKind::Open, SentKind::SwVersion, SentKind::Close};
    }
    return {SentKind::Open,      SentKind::SwVersion,   SentKind::FileSave,
            SentKind::FileLoad,  SentKind::FileAppend,  SentKind::CsvImport,
            SentKind::XmlExport, SentKind::MissingLoad, SentKind::Close};
}

// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new kind. The question mark is reached only by a value outside the enum.
std::string LabelOf(SentKind kind) {
    switch (kind) {
        case SentKind::Open: return "Open";
        case SentKind::SwVersion: return "GetSWVersion";
        case SentKind::FileSave: return "FileSave";
        case SentKind::FileLoad: return "FileLoad";
        case SentKind::FileAppend: return "FileAppend";
        case SentKind::CsvImport: return "CSV import";
        case SentKind::XmlExport: return "FileXMLExport";
        case SentKind::MissingLoad: return "FileLoad of a missing file";
        case SentKind::Close: return "Close";
    }
    return "?";
}

// An exchange that was seen but has no result is not counted as partial, as there is nothing to
// compare the watched files with.
bool SeenOnlyInPart(const SentExchange& exchange) {
    if (!exchange.seen) {
        return true;  // the call wrote a command file, yet the watch saw none
    }
    // A host that drops its status at once looks like a blind watch to the events alone; the
    // library's own result tells them apart: it read a status that the watch missed.
    return exchange.seen->incomplete && exchange.result &&
           *exchange.result != exchange.seen->Result();
}

// One busy or status file in one exchange is enough for false. Exchanges the watch did not see
// count as unanswered, and an empty list gives true.
bool NoHostAnswered(const std::vector<SentExchange>& sent) {
    for (const SentExchange& s : sent) {
        if (s.seen && s.seen->FirstAnswerMs()) {
            return false;
        }
    }
    return true;
}

std::vector<Verdict> Judge(const std::vector<SentExchange>& sent, bool allowChanges,
                           const std::vector<std::string>& rules, long long timeoutMs) {
    std::vector<Verdict> verdicts;
    const std::string neverEnded = "no result within " + Ms(timeoutMs) + " (--timeout)";
    for (const HostRule& rule : kHostRules) {
        // The outer loop follows kHostRules, so verdicts come in table order whatever the order of
        // the names asked for. A name given twice yields one verdict, and a name not in the table
        // yields none.
        bool wanted = rules.empty();
        for (const std::string& name : rules) {
            wanted = wanted || name == rule.name;
        }
        if (!wanted) {
            continue;
        }
        const std::string name = rule.name;
        Judging j{Verdict{name, true, true, {}}};
        // Starts below zero so that a time of 0 ms still registers as the slowest so far and
        // leaves evidence.
        long long worst = -1;
        // Becomes the evidence of a pass. The timing rules overwrite it with the slowest case,
        // while the result rules append to it, as in "Open = 0, Close = 0".
        std::string worstOf;
        int judged = 0;
        for (const SentExchange& s : sent) {
            const std::string& label = s.label;
            // This comes before any test of the kind, so an exchange that did not return fails
            // each wanted rule, even one that would not have judged it.
            if (!s.result) {
                j.Fail(label + ": " + neverEnded);
                continue;
            }
            const int result = *s.result;
            // Without an observation the exchange is passed over by all rules, including those
            // that look only at the result.
            if (!s.seen) {
                continue;
            }
            const ObservedExchange& e = *s.seen;
            const auto at = [&](long long ms) { return "+" + Ms(ms - e.commandMs); };
            if (name == "answers-in-time") {
                ++judged;
                // Compared with the limit as it stands, as a wait and not a moment. With a limit
                // of 2000 ms, an answer after 2000 ms holds and one after 2001 ms fails.
                const auto first = e.FirstAnswerMs();
                const std::string what =
                    e.busyMs && (!e.statusMs || *e.busyMs <= *e.statusMs) ? "busy" : "status";
                if (!first) {
                    j.Fail(label + ": no busy or status file within " + Ms(kLibraryWaitMs));
                } else if (*first > kLibraryWaitMs) {
                    j.Fail(label + ": " + what + " after " + Ms(*first) + ", limit " +
                           Ms(kLibraryWaitMs));
                } else if (*first > worst) {
                    worst = *first;
                    worstOf = "slowest: " + what + " after " + Ms(*first) + " (" + label +
                              "), limit " + Ms(kLibraryWaitMs);
                }
            } else if (name == "busy-while-working") {
                if (!e.busyMs) {
                    continue;
                }
                ++judged;
                // Equal times pass. Busy gone at 140 ms with the status at 150 ms fails, both at
                // 150 ms holds, and a busy file that goes with no status at all fails.
                if (e.busyGoneMs && (!e.statusMs || *e.busyGoneMs < *e.statusMs)) {
                    j.Fail(label + ": busy file gone at " + at(*e.busyGoneMs) + ", status " +
                           (e.statusMs ? "readable at " + at(*e.statusMs) : "never written"));
                }
            } else if (name == "busy-dropped-in-time") {
                // A busy file that went before the status belongs to busy-while-working. Only one
                // that outlived the status is timed here.
                if (!e.statusMs || !e.busyMs || (e.busyGoneMs && *e.busyGoneMs <= *e.statusMs)) {
                    continue;
                }
                ++judged;
                if (!e.busyGoneMs) {
                    j.Fail(label + ": busy file still there " + Ms(kLibraryWaitMs) +
                           " after the status, limit " + Ms(kLibraryWaitMs));
                    continue;
                }
                // A status at 300 ms and busy gone at 2300 ms give a gap of 2000 ms, which a limit
                // of 2000 ms still allows.
                const long long gap = *e.busyGoneMs - *e.statusMs;
                if (gap > kLibraryWaitMs) {
                    j.Fail(label + ": busy gone " + Ms(gap) + " after the status, limit " +
                           Ms(kLibraryWaitMs));
                } else if (gap > worst) {
                    worst = gap;
                    worstOf = "busy gone at most " + Ms(gap) + " after the status, limit " +
                              Ms(kLibraryWaitMs);
                }
            } else if (name == "status-format") {
                if (!e.statusMs) {
                    continue;
                }
                ++judged;
                if (!HasLeadingDecimal(e.statusLine)) {
                    j.Fail(label + ": first line \"" + e.statusLine + "\" has no number");
                }
            } else if (name == "leaves-removal") {
                ++judged;
                // The watch cannot see who removed a file, so the rule infers it. A command file
                // that goes before any status counts against the host. A vanished status file does
                // so only when its number differs from the library's result: with status "0" and
                // result -4, the library did not get to read it. When the two agree, the removal
                // proves nothing.
                if (e.commandGoneMs && (!e.statusMs || *e.commandGoneMs < *e.statusMs)) {
                    j.Fail(label + ": the command file went at " + at(*e.commandGoneMs) +
                           ", before any status");
                } else if (e.statusGoneMs && HasLeadingDecimal(e.statusLine) &&
                           result != LeadingDecimal(e.statusLine)) {
                    j.Fail(label + ": the status file went at " + at(*e.statusGoneMs) +
                           ", before the library read it (it got " + std::to_string(result) + ")");
                }
            } else if (name == "open-close-results") {
                if (s.kind != SentKind::Open && s.kind != SentKind::Close) {
                    continue;
                }
                ++judged;
                if (result != 0 && !IsNamedError(result)) {
                    j.Fail(label + " answered " + std::to_string(result) +
                           ", not 0 or a code from -1 to -7");
                } else {
                    worstOf +=
                        (worstOf.empty() ? "" : ", ") + label + " = " + std::to_string(result);
                }
            } else if (name == "version-packing") {
                if (s.kind != SentKind::SwVersion) {
                    continue;
                }
                ++judged;
                // The sign is tested first, so the mask decides only for values of 0 or more.
                // 16777216 is 0x01000000 and fails for its set bit 24.
                if (result < 0 || (static_cast<unsigned>(result) & 0xFF000000u) != 0) {
                    j.Fail("GetSWVersion answered " + std::to_string(result) +
                           (result < 0 ? "" : ": bits 24 to 31 are not clear"));
                } else {
                    // Each of the three low bytes is printed as two hex digits: 66058 is 0x01020A
                    // and gives "version 01.02.0A (66058)".
                    char version[32];
                    std::snprintf(version, sizeof version, "%02X.%02X.%02X", (result >> 16) & 0xFF,
                                  (result >> 8) & 0xFF, result & 0xFF);
                    worstOf =
                        "version " + std::string(version) + " (" + std::to_string(result) + ")";
                }
            } else if (name == "file-command-results") {
                if (!IsFileCommand(s.kind)) {
                    continue;
                }
                ++judged;
                // The missing file turns the expectation round: an answer of 0 or more is a
                // failure there, and so is a negative code outside the named range.
                const bool ok =
                    s.kind == SentKind::MissingLoad ? IsNamedError(result) : result >= 0;
                if (!ok) {
                    j.Fail(label + " answered " + std::to_string(result));
                } else {
                    worstOf +=
                        (worstOf.empty() ? "" : ", ") + label + " = " + std::to_string(result);
                }
            }
        }
        // This has to come before the test for nothing judged, which leaves checked true and would
        // show the rule as passed. A failure recorded above does not matter here, since the
        // reports look at checked before pass.
        if (name == "file-command-results" && !allowChanges) {
            j.verdict.checked = false;
            // A rule with nothing to judge keeps pass and checked true, so it is reported as a
            // pass, and only this evidence tells it from one that was put to the test.
            j.verdict.evidence = "not checked: it changes the host's script; needs --allow-changes";
        } else if (j.verdict.pass && judged == 0) {
            j.verdict.evidence = name == "busy-while-working" || name == "busy-dropped-in-time"
                                     ? "no busy file was shown: nothing to judge"
                                     : "nothing to judge";
        } else if (j.verdict.pass) {
            // Rules that collect no evidence of their own, such as status-format, get a count
            // instead: "held in 3 exchanges".
            j.verdict.evidence = worstOf.empty() ? "held in " + std::to_string(judged) +
                                                       " exchange" + (judged == 1 ? "" : "s")
                                                 : worstOf;
        }
        verdicts.push_back(j.verdict);
    }
    return verdicts;
}

std::string TextReport(const std::vector<Verdict>& verdicts, bool allowChanges) {
    std::string text;
    if (!allowChanges) {
        text +=
            "check-host: sent only Open, GetSWVersion and Close; nothing changed the host's "
            "script\n";
    }
    for (const Verdict& v : verdicts) {
        char name[32];
        // Pads the name to a column of 22. The longest names in the table have 20 characters,
        // which leaves two spaces before the result.
        std::snprintf(name, sizeof name, "%-22s", v.rule.c_str());
        text += std::string(name) + (v.checked ? (v.pass ? "PASS" : "FAIL") : "SKIP") + "  " +
                v.evidence + "\n";
    }
    return text;
}

std::string JsonReport(const std::vector<Verdict>& verdicts, bool allowChanges) {
    std::string json =
        "{\"changes_allowed\":" + std::string(allowChanges ? "true" : "false") + ",\"rules\":[";
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const Verdict& v = verdicts[i];
        // checked is tested before pass, so a skipped rule reads "skipped" whatever its pass flag
        // holds.
        json += std::string(i == 0 ? "" : ",") + "{\"rule\":" + JsonString(v.rule) +
                ",\"result\":" + JsonString(v.checked ? (v.pass ? "pass" : "fail") : "skipped") +
                ",\"evidence\":" + JsonString(v.evidence) + "}";
    }
    return json + "]}\n";
}

// The counts need a pass of their own, because they stand in the opening tag ahead of the cases. A
// skipped rule is not counted as a failure but is part of the total in tests.
std::string JunitReport(const std::vector<Verdict>& verdicts) {
    int failures = 0;
    int skipped = 0;
    for (const Verdict& v : verdicts) {
        failures += v.checked && !v.pass ? 1 : 0;
        skipped += v.checked ? 0 : 1;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuite name=\"morvanectl check-host\" tests=\"" + std::to_string(verdicts.size()) +
           "\" failures=\"" + std::to_string(failures) + "\" skipped=\"" + std::to_string(skipped) +
           "\">\n";
    for (const Verdict& v : verdicts) {
        xml += "  <testcase classname=\"check-host\" name=\"" + XmlEscaped(v.rule) + "\"";
        if (!v.checked) {
            xml += ">\n    <skipped message=\"" + XmlEscaped(v.evidence) + "\"/>\n  </testcase>\n";
        } else if (!v.pass) {
            xml += ">\n    <failure message=\"" + XmlEscaped(v.evidence) + "\">" +
                   XmlEscaped(v.evidence) + "</failure>\n  </testcase>\n";
        } else {
            xml +=
                ">\n    <system-out>" + XmlEscaped(v.evidence) + "</system-out>\n  </testcase>\n";
        }
    }
    return xml + "</testsuite>\n";
}

}  // namespace morvane::cli
