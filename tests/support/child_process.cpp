// SPDX-License-Identifier: MIT
#include "child_process.h"
#include "wait_for.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace morvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Folds both ways of ending into one number, as a shell does: an exit code stays as it is, and a
// signal gives 128 plus its number, so SIGKILL (9) becomes 137 and SIGTERM (15) becomes 143.
int StatusOf(int raw) {
    if (WIFEXITED(raw)) {
        return WEXITSTATUS(raw);
    }
    return 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
}

}  // namespace

// Takes the peak from the VmHWM line that Linux keeps for a running process, in kB: the six
// characters of the label are skipped, and stol passes over the blanks and stops at the unit. Ask
// before the child ends, as without that line the result is -1.
long PeakResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// Names are compared up to the first '='. An entry without one is all name, so a bare "A" in extra
// drops an inherited "A=1".
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    // An entry the child is given replaces the caller's of the same name: with both, the first
    // would win, and that is the caller's.
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string inherited = *entry;
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
            return nameOf(e) == nameOf(inherited);
        });
        if (!replaced) {
            merged.push_back(inherited);
        }
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

namespace {

// The pointers lead into the given strings, which must outlive the result and stay unchanged while
// it is used. The null at the end is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Starts a child whose stdin is /dev/null and whose stdout and stderr go to the given pipes.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int out, int err) {
    // These actions run in the child in the order they are added. The copies dup2 makes on 1 and 2
    // stay open across the exec, while the pipe ends themselves close there, as the callers open
    // them with O_CLOEXEC.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = MergedEnvironment(environment);
    auto argPointers = Pointers(args);
    auto envPointers = Pointers(env);
    pid_t pid = -1;
    // The first argument is used as a path, with no search through PATH. A failure comes back as
    // the return value and not in errno, hence the strerror of it.
    const int failed = posix_spawn(&pid, argv.at(0).c_str(), &actions, nullptr, argPointers.data(),
                                   envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(failed));
    }
    return pid;
}

}  // namespace

// Both output streams share one pipe, so readLine sees them as a single stream.
ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    pid_ = Spawn(argv, environment, pipeFds[1], pipeFds[1]);
    // The parent must give up its copy of the write end, or reading would never come to an end
    // after the child has gone.
    close(pipeFds[1]);
    output_ = pipeFds[0];
}

// The signal is sent only while no exit status is known: once the child has been waited for, its
// pid may belong to another process. The wait afterwards keeps it from staying a zombie.
ChildProcess::~ChildProcess() {
    if (!status_) {
        kill(pid_, SIGKILL);
        waitExit(std::chrono::seconds(5));
    }
    close(output_);
}

// Text is gathered in pending_ until it holds a line end, so a line may arrive in several reads
// and one read may bring several lines. The line is returned without its '\n' and also kept in
// lines_.
std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            lines_.push_back(line);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Checked after pending_, so a line already read is returned even with a timeout of 0.
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd fd{output_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        // At the end of the output, a last piece without a line end is not returned.
        if (got <= 0) {
            return std::nullopt;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

// Lines that do not match are consumed on the way, so a later call looks only at what follows.
bool ChildProcess::waitForLine(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        const auto line = readLine(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
        if (!line) {
            return false;
        }
        if (line->find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A child can be waited for successfully once, so its status is kept and later calls return it at
// once. The result is empty while the child still runs.
std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    WaitFor(
        [this] {
            int raw = 0;
            if (!status_ && waitpid(pid_, &raw, WNOHANG) == pid_) {
                status_ = StatusOf(raw);
            }
            return status_.has_value();
        },
        timeout);
    return status_;
}

// A child that SIGTERM ends gives 143; one still running after ten seconds gives -1.
int ChildProcess::terminate() {
    if (!status_) {
        kill(pid_, SIGTERM);
    }
    const auto status = waitExit(std::chrono::seconds(10));
    return status ? *status : -1;
}

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = Spawn(argv, environment, out[1], err[1]);
    close(out[1]);
    close(err[1]);
    CommandResult result;
    // Both pipes are watched together: reading one to its end first could leave the child stuck on
    // the other once that is full. No time limit applies here.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got <= 0) {
                close(fds[i].fd);
                // poll passes over a negative descriptor, so the closed pipe is no longer watched.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    result.status = StatusOf(raw);
    return result;
}

}  // namespace morvane::test
