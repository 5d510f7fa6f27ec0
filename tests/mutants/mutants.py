#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Planted faults: each row changes one line of the code in a scratch copy of the tree, and the
tests named beside it must fail. A fault that the suite lets through is printed: either a test
is missing, or the change is harmless and the row says why.

    python3 tests/mutants/mutants.py [NAME...]     (make mutants)

The scratch copy is built once with the dev preset; each fault is applied alone, built, and
tried first against the tests expected to catch it, then, if those pass, against the whole dev
suite (stopping at its first failure).
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# The project's version, as the build reads it.
VERSION = re.search(r'^__version__ = "(.+)"$', (pathlib.Path(__file__).resolve().parents[2] / "python" /
                    "morvane" / "_version.py").read_text(), re.M).group(1)

# The Debian packages built from the scratch copy and checked: the faults of the packaging.
DEBIAN_PACKAGES = "sh: scripts/build-debian-packages.sh && tests/install/package_test.sh build/debian ."

# make release of the scratch copy with the fault committed, which must find two compilations
# that differ (the commit is taken back after).
RELEASE_TWICE = ("sh: git -c user.name=mutants -c user.email=mutants@localhost commit -qam fault &&"
                 " { scripts/make-release.sh >release.log 2>&1; git reset -q HEAD~;"
                 " ! grep -q 'differ between two compilations' release.log; }")
# A row of make test's release stage (tests/release_test.sh), which takes the scratch copy's work
# tree for its commit.
def release_row(row):
    return f"sh: tests/release_test.sh . {row}"

# name, file, the text as it is, the text with the fault, ctest regex of the tests that catch it
# (or "sh: " and a command run in the scratch copy, which must fail)
FAULTS = [
    # The library's looks are taken only at their due times, never late: a status that came just
    # before a late look is told as missed, with a single wrong result.
    ("watch-reads-only-at-due-times", "observed_exchange/src/library_run.cpp",
     "        if (node.nominal) {\n            return node.triedMs ? kNever : due;",
     "        if (true) {\n            return node.triedMs ? kNever : due;",
     "SameRun.*(LateTenthLook|LoadedTenthLook)"),
    # The library removes the status and the command one right after the other: a command gone
    # long after the status, or still seen after it, went by another hand.
    ("watch-takes-a-late-command-removal-for-the-librarys", "observed_exchange/src/library_run.cpp",
     "command->ms - status->ms <= watchLateMs &&", "command->ms - status->ms <= 1000 * watchLateMs &&",
     "Observer.TellsTheExchangeAndItsResult/TheLibrarysRemovalLong"),
    ("watch-overlooks-a-look-between-two-removals", "observed_exchange/src/library_run.cpp",
     "(!command->lastSeenMs || *command->lastSeenMs <= status->ms);", "true;",
     "Observer.TellsTheExchangeAndItsResult/ALookBetweenTheHosts"),
    # A look at the very time the watch saw the library's removal finds it already done.
    ("watch-sees-the-librarys-removal-at-its-read", "observed_exchange/src/library_run.cpp",
     "    return removal ? m.ms + 1 : m.ms;", "    return removal ? m.ms : m.ms;", "SameRun|Observer"),
    # A host that touches or adds to the command file makes a second exchange, or its text.
    ("observer-takes-the-hosts-touch-for-a-new-command", "observed_exchange/src/exchange_observer.cpp",
     "            (now.creationsTold || now.command.head.size() > current_->command.size());",
     "            false;", "SameRun.*(TouchesTheCommandFile|AddsToTheCommandFile)"),
    ("observer-keeps-what-the-host-added-to-the-command", "observed_exchange/src/exchange_observer.cpp",
     "            current_->commandChangedTo = now.command.head;",
     "            current_->command = now.command.head;", "SameRun.*AddsToTheCommandFile"),
    # A command file made before its last write: the library's looks taken from the last write
    # alone, which a host's addition moves past them.
    ("observer-takes-the-commands-last-write-for-its-making",
     "observed_exchange/src/exchange_observer.cpp",
     "    return std::min(WrittenAtMs(ms, previousMs, before, now, madeNs), writtenMs);",
     "    return writtenMs;", "SameRun.*CommandFile_WatchStarved"),
    ("readings-begin-no-earlier-than-the-last-write", "observed_exchange/src/library_run.cpp",
     "nominal ? commandMs : s.writtenSinceMs", "nominal ? commandMs : commandMs",
     "SameRun.*CommandFile_WatchStarved"),
    ("platform-tells-no-files-making", "platform/linux/regular_file.cpp",
     "        createdNs_ =\n", "        createdNs_ = 0 * \n",
     "RegularFileRead.TellsItsMakingApartFromItsLastWrite"),
    # A command a host added to before the watch read it taken from no call, or from the first
    # call whose text begins it.
    ("trace-takes-no-call-for-a-command-a-host-added-to", "observed_exchange/src/caller_truth.cpp",
     "           exchange.command.compare(0, call.command->size(), *call.command) == 0 &&",
     "           exchange.command == *call.command &&",
     "CallerTruth.TellsACommandAHostAddedToFromTheCallThatWroteIt"),
    ("trace-takes-the-first-call-whose-text-begins-the-command",
     "observed_exchange/src/caller_truth.cpp",
     "        if (best == calls.size() || calls[k].command->size() > calls[best].command->size()) {",
     "        if (best == calls.size()) {",
     "CallerTruth.TellsACommandAHostAddedToFromTheCallThatWroteIt"),
    # The events' order of the busy file and the status is not kept.
    ("watch-forgets-the-busy-files-order", "exchange_watch/src/directory_watch.cpp",
     "busyBeforeStatus_ |= busyMade_;", "busyBeforeStatus_ |= false;",
     "Watched.ASnapshotHoldsWhatCameBetweenTheWaitAndItsLooks"),
    ("watch-puts-every-busy-file-before-the-status", "exchange_watch/src/directory_watch.cpp",
     "busyBeforeStatus_ |= busyMade_;", "busyBeforeStatus_ = true;",
     "Watched.TheEventsTellABusyFileMadeAfterTheStatus"),
    # A busy file the events put before the status is told as made after it, or every unseen
    # busy file as made before the status.
    ("observer-puts-an-unseen-busy-file-after-the-status",
     "observed_exchange/src/exchange_observer.cpp",
     "e.busyMs = now.busyBeforeStatus && e.statusMs", "e.busyMs = false && e.statusMs",
     "Observer.ABusyFileTheEventsPutBeforeTheStatusStoodAtIt"),
    ("observer-puts-every-unseen-busy-file-before-the-status",
     "observed_exchange/src/exchange_observer.cpp",
     "e.busyMs = now.busyBeforeStatus && e.statusMs", "e.busyMs = e.statusMs",
     "Observer.ABusyFileTheEventsPutBeforeTheStatusStoodAtIt"),
    # A snapshot's looks count only the events the wait read, long before them on a busy machine.
    ("watch-looks-without-the-latest-events", "exchange_watch/src/directory_watch.cpp",
     "lost_ = changes_.Read([this](const DirectoryChange& change) { Note(change); }) || lost_;",
     "(void)lost_;",
     "Watched.ASnapshotHoldsWhatCame"),
    # The directory's going, read for a snapshot, is forgotten by the next wait.
    ("watch-forgets-a-lost-directory", "exchange_watch/src/directory_watch.cpp",
     "if (std::exchange(lost_, false)) {", "if (false) {", "Watched.ADirectoryGone"),
    # A parameter type no binding knows is let through, to fail later without a word of why.
    ("binding-type-unchecked", "scripts/binding_tables.py",
     "if not match or c_type not in C_TYPES:", "if not match:", "scripts.binding_tables"),
    # The stand-in on Windows takes '/' for part of a name.
    ("windows-slash-not-a-separator", "platform/include/morvane/path_rules.h",
     'inline constexpr PathRules kWindowsPaths{"/\\\\", \'\\\\\', true, true, true};',
     'inline constexpr PathRules kWindowsPaths{"\\\\", \'\\\\\', true, true, true};', "PathStyle"),
    # The Windows stand-in takes its own exchange files for save targets in another case, or
    # with a trailing dot or space, and morvanectl writes a report over them.
    ("windows-names-keep-their-case", "platform/include/morvane/path_rules.h",
     'kWindowsPaths{"/\\\\", \'\\\\\', true, true, true};',
     'kWindowsPaths{"/\\\\", \'\\\\\', true, false, true};', "PathStyle"),
    ("windows-names-keep-their-trailing-dots", "platform/include/morvane/path_rules.h",
     'kWindowsPaths{"/\\\\", \'\\\\\', true, true, true};',
     'kWindowsPaths{"/\\\\", \'\\\\\', true, true, false};', "PathStyle"),
    ("exchange-file-check-by-spelling-alone", "platform/src/path_rules.cpp",
     "        if (taken == Taken(file, rules)) {", "        if (name == file) {", "PathStyle"),
    # morvanectl.exe takes POSIX rules for its own names, and writes a recording over the busy
    # file spelled in capitals.
    ("windows-tools-take-posix-path-rules", "platform/windows/path_rules.cpp",
     "    return kWindowsPaths;", "    return kPosixPaths;",
     "sh: scripts/fetch-pugixml-source.sh $PWD/build/deps >/dev/null || exit 0; cmake --preset mingw-i686"
     " && cmake --build --preset mingw-i686 || exit 0;"
     " scripts/wine32-run.sh $PWD/build/mingw-i686/wineprefix cmd /c exit;"
     " ctest --preset mingw-i686 -R windows.hostsim_and_morvanectl; s=$?;"
     " WINEPREFIX=$PWD/build/mingw-i686/wineprefix wineserver -k; exit $s"),
    # A stop request waits out the wait it comes in, and the stand-in's overdue exit ends it.
    ("stop-request-wakes-no-wait", "platform/linux/directory_changes.cpp",
     "const int ready = poll(fds, input >= 0 ? 3 : 2, ms);",
     "const int ready = poll(fds + 1, input >= 0 ? 2 : 1, ms);", "EveryStopSignal"),
    # The source package's generated files keep the packer's umask.
    ("debian-files-with-the-umask", "scripts/debian-source-files.sh",
     'chmod 644 "$out/control" "$out/changelog"', 'true',
     "sh: umask 077 && scripts/debian-source-files.sh d && [ \"$(stat -c %a d/control)\" = 644 ]"),
    # The resource script gives a row of the layout another meaning than the table does.
    ("resource-script-edit-box-turned", "testprogram/win32/TestMorvaneDll.rc",
     "#define MORVANE_EDIT(id, x, y, w, h) EDITTEXT id, x, y, w, h, ES_AUTOHSCROLL",
     "#define MORVANE_EDIT(id, x, y, w, h) EDITTEXT id, x, y, h, w, ES_AUTOHSCROLL",
     "sh: scripts/fetch-pugixml-source.sh $PWD/build/deps >/dev/null || exit 0; cmake --preset mingw-i686"
     " && cmake --build --preset mingw-i686 --target win32_dialog_tests || exit 0;"
     " scripts/wine32-run.sh $PWD/build/mingw-i686/wineprefix cmd /c exit;"
     " ctest --preset mingw-i686 -R windows.win32_dialog; s=$?;"
     " WINEPREFIX=$PWD/build/mingw-i686/wineprefix wineserver -k; exit $s"),
    # A command written while the last snapshot looked is put at that snapshot's end.
    ("command-anchored-at-the-last-snapshots-end", "observed_exchange/src/exchange_observer.cpp",
     "        writtenNs = std::max(writtenNs, before.startedNs);",
     "        writtenNs = std::max(writtenNs, before.takenNs);", "Observer"),
    # The zips as the packing file system listed them, with the packer's umask and zone.
    ("zip-entries-as-listed", "cmake/MorvaneWindowsPackage.cmake",
     'set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/MorvaneNormalizeZip.cmake")', "",
     "sh: scripts/fetch-pugixml-source.sh $PWD/build/deps >/dev/null || exit 0; cmake --preset mingw-i686"
     " -DMORVANE_BUILD_TESTS=OFF && cmake --build --preset mingw-i686 || exit 0;"
     f" tests/windows/package_zip_test.sh build/mingw-i686 {VERSION} 32"),
    # The upstream tarball's modes from git's default umask.
    ("source-tarball-umask", "scripts/make-release.sh", "git -c tar.umask=022 archive", "git archive",
     "sh: scripts/make-release.sh --source-tarball t.tgz && ! tar tzvf t.tgz | grep -q rw-rw"),
    # A line that .clang-format would write otherwise, and a script shellcheck warns of.
    ("format-difference", "exchange_dir/src/exchange_dir.cpp",
     "std::string FixedExchangeDir() {", "std::string FixedExchangeDir()  {", "project.format"),
    ("script-warning", "scripts/run-suite.sh", 'cd "$(dirname "$0")/.." || exit 2', 'cd "$(dirname "$0")/.."',
     "project.format"),
    # The test build ignores the directory a test names: every test's host serves elsewhere.
    ("test-build-ignores-the-named-directory", "exchange_dir/src/exchange_dir.cpp",
     "    if (!IsAbsolute(dir, rules)) {", "    if (true || !IsAbsolute(dir, rules)) {",
     "Exports|EndToEnd"),
    ("dotnet-decorated-names-lose-their-bytes", "scripts/binding_tables.py",
     'entry = f"_{name}@{stack_bytes(parameters)}" if decorated else name',
     'entry = f"_{name}@0" if decorated else name',
     "dotnet"),
    ("dotnet-message-swaps-name-and-text", "dotnet/Morvane/MorvaneException.cs",
     '(name != null ? " " + name : "") +\n                   " (" + ResultCodes.Text(code) + ")"',
     '(name != null ? " " + ResultCodes.Text(code) : "") +\n                   " (" + name + ")"',
     "dotnet"),
    ("dotnet-path-best-fitted", "dotnet/Morvane/HostPath.cs",
     "new UTF8Encoding(false, true)", "new UTF8Encoding(false, false)", "dotnet"),
    ("python-archive-dll-not-looked-for", "python/morvane/__init__.py",
     'os.path.join(os.path.dirname(os.path.dirname(package_dir)), "bin", _DLL_NAME)',
     'os.path.join(os.path.dirname(package_dir), "bin", _DLL_NAME)', "python"),
    ("timeline-bar-one-look-late", "timeline/src/timeline_layout.cpp",
     "        bar.x = axis.X(bar.fromMs);", "        bar.x = axis.X(bar.fromMs + kLookMs);",
     "timeline|Layout"),
    # A long wait drawn to scale: one held hours shrinks its row to a pixel a minute.
    ("timeline-long-wait-not-cut", "timeline/src/timeline_layout.cpp",
     "        if (moments[k + 1] - moments[k] > kCutAfterMs) {", "        if (false) {",
     "Layout|timeline"),
    # A grid line each second on any scale, and every look drawn, however close: a row's cost
    # grows with its length.
    ("timeline-grid-each-second-on-any-scale", "timeline/src/timeline_layout.cpp",
     "        if (static_cast<double>(seconds * 1000) * axis.pxPerMs >= g.gridSpacing) {",
     "        if (true) {", "Layout"),
    ("timeline-every-look-drawn", "timeline/src/timeline_layout.cpp",
     "        if (last && placed.x - *last < 1.0) {", "        if (false) {", "Layout"),
    # A plain row leaves out a wait that ran long.
    ("page-plain-row-drops-every-wait", "timeline/src/timeline_page.cpp",
     "        if (plain && !w.Long()) {", "        if (plain) {", "RowShows"),
    # compare's page: one line of context fewer after a change, a run of the same pairs left
    # uncounted, a pair only in one side left out of the index, each side on an axis of its own,
    # a side's files drawn as still there though the library removed them.
    ("compare-page-context-short-after", "timeline/src/timeline_page.cpp",
     "std::min(changed.size(), i + 1 + kContextPairs);", "std::min(changed.size(), i + kContextPairs);",
     "Drawn"),
    ("compare-page-run-uncounted", "timeline/src/timeline_page.cpp",
     "        html += UndrawnRun(next, row.number - 1, true);\n", "", "Page"),
    ("compare-page-index-of-differences-only", "timeline/src/timeline_page.cpp",
     "        if (!row.Changed()) {", "        if (row.differences.empty()) {", "timeline.compare_page"),
    ("compare-page-sides-on-two-axes", "timeline/src/timeline_page.cpp",
     "Drawing(kPairGeometry, LayOutRow(p->exchange, axis), p->exchange,",
     "Drawing(kPairGeometry, LayOutRow(p->exchange, FitAxis({&p->exchange}, kPairGeometry)), p->exchange,",
     "timeline.compare_page"),
    ("compare-page-forgets-the-librarys-removals", "cli/compare_outputs.cpp",
     "            seen.commandGoneMs = seen.commandGoneMs.value_or(end);", "", "timeline.compare_page"),
    # The page drawn and written on the thread that makes the looks.
    ("page-written-between-looks", "cli/background_page.cpp",
     "        handed_.push_back(std::move(exchange));",
     "        file_.Add(exchange); if (std::chrono::steady_clock::now() >= file_.DueAt()) "
     "{ std::string e; file_.Write(true, e); }",
     "BackgroundPage"),
    ("story-too-late-unsaid", "observed_exchange/src/exchange_story.cpp",
     "    if (e.StatusAfterGivingUp()) {", "    if (false && e.StatusAfterGivingUp()) {", "Outcomes"),
    ("status-guard-dropped", "interface/src/exchange.cpp",
     "    if (!Remove(context, context.paths.status)) {\n        return Finished(QOR_MORVANE_FILE_WRITE_ERROR);\n    }",
     "    Remove(context, context.paths.status);",
     "ExchangeGuard|MemoryFaults"),
    # The one engine, one look fewer: the library's tests and the observer's must both see it.
    ("engine-one-look-fewer-for-the-library", "interface/src/exchange.cpp",
     "            if (++run.looks >= context.lookLimit) {\n                run = Finished(QOR_MORVANE_FILE_READ_ERROR);",
     "            if (++run.looks >= context.lookLimit - 1) {\n                run = Finished(QOR_MORVANE_FILE_READ_ERROR);",
     "ExchangeScenario|MemoryFaults|ShippedContext"),
    ("engine-one-look-fewer-for-the-observer", "interface/src/exchange.cpp",
     "            if (++run.looks >= context.lookLimit) {\n                run = Finished(QOR_MORVANE_FILE_READ_ERROR);",
     "            if (++run.looks >= context.lookLimit - 1) {\n                run = Finished(QOR_MORVANE_FILE_READ_ERROR);",
     "Observer|Outcomes|SameRun"),
    ("watch-does-not-follow-links", "exchange_watch/src/file_look.cpp",
     "RegularFile file(path, RegularFile::Links::Follow);",
     "RegularFile file(path, RegularFile::Links::DoNotFollow);", "OutsideHosts"),
    ("record-replays-a-status-after-the-library-gave-up", "observed_exchange/src/recording.cpp",
     "    if (run.ending == LibraryEnding::NoStatus) {", "    if (run.ending == LibraryEnding::NoStatus && !e.statusMs) {",
     "OutsideHosts"),
    ("page-slowest-by-its-drawing", "timeline/src/timeline_page.cpp",
     "    row.tookMs = e.library.endMs - e.commandMs;",
     "    row.tookMs = LayOutRow(e, FitAxis({&e}, kRowGeometry)).spanMs;", "Page"),
    ("outputs-written-into-the-exchange-directory", "cli/report_file.cpp",
     "    if (InExchangeDir(path, exchangeDir)) {", "    if (InExchangeDir(path, exchangeDir) && false) {",
     "OutputOnto"),
    ("two-outputs-on-one-file", "cli/watch_subcommands.cpp",
     "                SameFile(watching_.recordFile, watching_.htmlFile)) {",
     "                false) {", "TwoOutputs"),
    # The platform's word of a directory's changes: a file moved in is not told as whole.
    ("changes-miss-a-file-moved-in", "platform/linux/directory_changes.cpp",
     "(mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) != 0,", "(mask & IN_CLOSE_WRITE) != 0,",
     "ANameIn"),
    # The busy file is made through a link planted at its path.
    ("busy-file-made-through-a-link", "platform/linux/file_facts.cpp",
     "O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC", "O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC",
     "WhatStands"),
    # A control FIFO replaced by another is taken for the one opened.
    ("control-fifo-replaced-unseen", "platform/linux/control_channel.cpp",
     "return !now || now->device != device_ || now->inode != index_;", "return !now;",
     "ControlChannelOf"),
    ("hang-up-kills-the-watch", "platform/linux/stop_request.cpp",
     "sigaction(SIGTERM, &action, nullptr) == 0 &&\n           sigaction(SIGHUP, &action, nullptr) == 0;",
     "sigaction(SIGTERM, &action, nullptr) == 0;", "HangUp|EveryStopSignal"),
    # make release: a folder it did not make replaced, a changed work tree released, a second run
    # beside the first, the sums of the signed files left as they were before signing, a signed
    # release's marker without its signature, the work tree's files built, the caller's jobs
    # overridden, its scratch tree left, the build requirements of the sdist unnamed.
    ("release-replaces-a-folder-it-did-not-make", "scripts/make-release.sh",
     'fail "$release holds $name, which is not of a release', 'true "$release holds $name, which is not of a release',
     release_row("folder-of-the-users")),
    ("release-of-a-changed-work-tree", "scripts/make-release.sh",
     '    [ -z "$changed" ] ||', '    true ||', release_row("changed-work-tree")),
    ("release-beside-another", "scripts/make-release.sh",
     'flock -n 9 || fail "another make release', 'true || fail "another make release',
     release_row("second-at-once")),
    ("debian-beside-another", "scripts/build-debian-packages.sh",
     'flock -n 9 || fail "another make debian', 'true || fail "another make debian',
     release_row("second-at-once")),
    ("release-signs-with-the-sums-of-before", "scripts/make-release.sh",
     '    python3 scripts/debian-checksums.py "${buildinfo[0]}" "morvane_$version.dsc"\n', "",
     release_row("signed-right")),
    ("release-marker-without-the-signature", "scripts/make-release.sh",
     '(cd "$staging" && LC_ALL=C ls); } >', '(cd "$staging" && LC_ALL=C ls -I SHA256SUMS.asc); } >',
     release_row("signed-twice")),
    ("release-sdist-from-the-work-tree", "scripts/make-release.sh",
     'unlocked "$tree/scripts/make-sdist.sh"', "unlocked scripts/make-sdist.sh", release_row("untracked-files")),
    ("debian-jobs-of-its-own", "scripts/build-debian-packages.sh",
     '[[ "$options" == *" parallel="* ]] ||', "false ||", release_row("parallel-kept")),
    ("release-leaves-its-scratch-tree", "scripts/make-release.sh",
     """trap 'rm -rf "$work" ${staging:+"$staging"}' EXIT""", "trap '' EXIT",
     release_row("nothing-left")),
    ("release-stopped-leaves-its-staging-folder", "scripts/make-release.sh",
     """trap 'rm -rf "$work" ${staging:+"$staging"}' EXIT""", """trap 'rm -rf "$work"' EXIT""",
     release_row("interrupted")),
    ("release-dated-tomorrow", "scripts/make-release.sh",
     '[ "$SOURCE_DATE_EPOCH" -gt "$(date +%s)" ]', "false", release_row("dated-tomorrow")),
    ("sdist-without-wheel", "python/pyproject.toml",
     'requires = ["setuptools>=61", "wheel"]', 'requires = ["setuptools>=61"]',
     release_row("sdist-requirements")),
    ("a-test-states-the-version", "tests/install/consumer_test.sh",
     '"morvanectl $("$source/scripts/version.sh")"', f'"morvanectl {VERSION}"',
     release_row("version-stated-once")),
    ("debian-packages-into-the-callers-folder", "scripts/build-debian-packages.sh",
     '    . | .. | /) fail "$out: name a folder', '    /) fail "$out: name a folder', "release_folders"),
    ("fixture-clears-before-the-host-holds-the-directory", "python/morvane/pytest_plugin.py",
     "    host.start()  # refused, with nothing touched, where another host serves",
     "    clear_exchange_files(directory)\n    host.start()", "python"),
    ("dotnet-start-clears-before-the-host-holds-the-directory", "dotnet/Morvane/Testing/StandInHost.cs",
     "                CheckExchangeDir(ExchangeDir);", "                PrepareExchangeDir(ExchangeDir);",
     "dotnet"),
    ("dotnet-arguments-split-as-by-a-shell", "dotnet/Morvane/Testing/StandInHost.cs",
     'if (Type.GetType("Mono.Runtime") != null)', 'if (Type.GetType("Mono.Runtime") == null)',
     "dotnet"),
    ("trace-tells-an-empty-command", "observed_exchange/src/exchange_text.cpp",
     "    if (now.present && !told && !now.head.empty()) {",
     "    if (now.present && !told) {", "Trace|Verbose"),
    ("look-limit-12", "common/include/morvane/constants.h",
     "inline constexpr int kLookLimit = 10;", "inline constexpr int kLookLimit = 12;",
     "ShippedContext"),
    ("poll-interval-100", "common/include/morvane/constants.h",
     "inline constexpr std::chrono::milliseconds kPollInterval{200};",
     "inline constexpr std::chrono::milliseconds kPollInterval{100};", "ShippedContext"),
    ("busy-does-not-restart-the-count", "interface/src/exchange.cpp",
     "            if (HostBusy(context)) {\n                run.looks = 0;\n            }", "",
     "ExchangeScenario"),
    # An answered command leaves its command file behind, which the exported functions' test
    # sees wherever the platform lets a file held open be removed.
    ("answer-leaves-the-command-file", "interface/src/exchange.cpp",
     "            Remove(context, context.paths.command);\n            return;",
     "            return;", "Exports.EveryCommand"),
    ("open-does-not-wait-for-busy", "interface/src/exchange.cpp",
     "HostBusy(context) && looks < context.lookLimit", "HostBusy(context) && looks < 0",
     "OpenClearing|Abandoned"),
    ("fork-child-keeps-turns", "interface/src/exports.cpp",
     "[] { threadTurns.afterForkInChild(); }", "[] { threadTurns.afterForkInParent(); }",
     "AFork"),
    # The turns at the directory: two processes at once each get their own answer, and a child
    # forked during a call leaves its parent's turn free.
    ("directory-lock-takes-no-turn", "platform/linux/directory_lock.cpp",
     "    while (flock(fd, LOCK_EX) != 0) {", "    while (false) {", "TwoProcessesAtOnce"),
    ("fork-child-keeps-the-directory-lock", "platform/linux/directory_lock.cpp",
     "        close(heldLockFd);\n", "", "AFork"),
    # The library's file view: a FIFO at the busy path is something there, a command cut short
    # is never left, and a status that stands after its removal is not taken for gone.
    ("probe-takes-a-fifo-for-nothing", "interface/src/platform_files.cpp",
     "    return file.special() ? FileState::Special : FileState::Absent;",
     "    return FileState::Absent;", "Faults.*Fifo"),
    ("write-whole-leaves-a-cut-command", "platform/linux/small_file.cpp",
     "        unlink(path.c_str());  // a cut text must never be taken for the whole\n", "",
     "Faults.*FullDisk"),
    ("remove-takes-what-stands-for-gone", "platform/linux/small_file.cpp",
     "    return lstat(path.c_str(), &info) != 0 && errno == ENOENT;",
     "    return lstat(path.c_str(), &info) == 0 || errno == ENOENT;",
     "RemoveFile|Faults|ExchangeGuard"),
    # The library on Windows reads the host's status as bytes, not as Windows text.
    ("windows-status-read-as-bytes", "platform/windows/small_file.cpp",
     "        line[used - 2] = '\\n';\n        --used;\n", "",
     "sh: scripts/fetch-pugixml-source.sh $PWD/build/deps >/dev/null || exit 0; cmake --preset mingw-i686"
     " && cmake --build --preset mingw-i686 --target platform_tests || exit 0;"
     " scripts/wine32-run.sh $PWD/build/mingw-i686/wineprefix cmd /c exit;"
     " ctest --preset mingw-i686 -R platform_tests; s=$?;"
     " WINEPREFIX=$PWD/build/mingw-i686/wineprefix wineserver -k; exit $s"),
    # A drive letter alone is no root: the test build would take a relative directory.
    ("a-drive-alone-is-a-root", "platform/src/path_rules.cpp",
     "    return drive ? separates(2) : separates(0) && separates(1);",
     "    return drive || (separates(0) && separates(1));", "IsAbsolute"),
    ("command-number-unpadded", "common/src/command_text.cpp",
     '"%s,%03d", info.word', '"%s,%d", info.word',
     "CommandText|Exports"),
    ("command-word-misspelt", "common/include/morvane/command_table.h",
     '"FileXMLExport", CommandFields::Path', '"FileXmlExport", CommandFields::Path',
     "CommandText|Exports"),
    ("zero-shown-as-error", "client/result_lines.cpp",
     "    if (code < 0) {\n        const char* name", "    if (code <= 0) {\n        const char* name",
     "ResultLine"),
    ("version-digits-unpadded", "client/result_lines.cpp",
     '"Qor Morvane software version = %02x.%02x.%02x"',
     '"Qor Morvane software version = %x.%x.%x"',
     "ResultLine"),
    ("cli-zero-is-failure", "cli/call_subcommands.cpp",
     "return code >= 0 ? kExitSuccess", "return code > 0 ? kExitSuccess",
     "Morvanectl"),
    ("cli-lost-output-ignored", "cli/standard_streams.cpp",
     "    return kExitWriteError;", "    return status;",
     "LostOutput"),
    # morvanectl -v shows the library's own looks: a status it found told as a busy file.
    ("cli-trace-swaps-status-and-busy", "observed_exchange/src/library_trace.cpp",
     'saw = *look.status ? "status present" : "status absent";',
     'saw = *look.status ? "busy present" : "busy absent";',
     "Verbose"),
    ("python-minus-one-is-success", "python/morvane/__init__.py",
     "        if code < 0:\n            raise MorvaneError", "        if code < -1:\n            raise MorvaneError",
     "python"),
    ("python-texts-swapped", "scripts/binding_tables.py",
     '{texts[name]!r}," for name, value in codes if value < 0)',
     '{texts[name]!r}," for name, value in codes if value < -1)',
     "python"),
    ("line-break-sent", "common/src/command_text.cpp",
     'return std::strpbrk(path, "\\r\\n") == nullptr;', 'return std::strpbrk(path, "") == nullptr;',
     "LineBreak"),
    ("status-without-number-is-success", "interface/src/exchange.cpp",
     "        !HasLeadingDecimal(std::string_view(line, static_cast<std::size_t>(length)))) {",
     "        false) {",
     "StatusLine"),
    # The platform's own view of a real directory: a status read past its first line, a command
    # cut short.
    ("exchange-view-reads-past-the-first-line", "platform/linux/small_file.cpp",
     "file.ReadUpTo(line, size - 1, true)", "file.ReadUpTo(line, size - 1, false)", "StatusLine"),
    ("exchange-view-cuts-the-command", "platform/linux/small_file.cpp",
     "WriteAll(fd, text, std::strlen(text));", "WriteAll(fd, text, std::strlen(text) - 1);",
     "ShippedContextReadsAnInstantAnswerAtOnce"),
    ("shortened-path-splits-characters", "client/result_lines.cpp",
     "head + std::max<std::size_t>(1, characterLength(path, head))", "head + 1",
     "LongLine"),
    ("qt-unencodable-box-sent", "testprogram/qt/test_dialog.cpp",
     "    if (encoder.hasError()) {", "    if (false) {",
     "qt_dialog"),
    ("host-serves-a-write-twice", "hostsim/exchange_server.cpp",
     "        if (command.write == lastServedWrite_) {", "        if (false) {",
     "AtMostOnce"),
    ("control-tail-of-a-long-line-taken", "hostsim/exchange_server.cpp",
     "                droppingControlLine_ = true;", "                droppingControlLine_ = false;",
     "ControlChannel"),
    ("control-fifo-never-checked", "hostsim/disk_platform.cpp",
     "hasControl ? kControlCheckMs : -1", "-1",
     "ControlChannel"),
    ("host-takes-no-busy-file", "hostsim/exchange_server.cpp",
     "    holdingBusy_ = platform_.TakeBusyFile(busy);\n    if (rule && rule->busyForever) {",
     "    holdingBusy_ = false;\n    if (rule && rule->busyForever) {",
     "ServerReaction"),
    ("host-keeps-a-stale-busy-file", "hostsim/exchange_server.cpp",
     "    if (platform_.Exists(busy)) {\n        Event(", "    if (false) {\n        Event(",
     "Stale"),
    ("host-ignores-linger", "hostsim/exchange_server.cpp",
     "Wait(kPollInterval * (rule ? rule->lingerLooks : 0) + ", "Wait(kPollInterval * 0 + ",
     "ServerReaction"),
    ("host-keeps-busy-when-stopped", "hostsim/exchange_server.cpp",
     "    if (holdingBusy_) {\n        platform_.DropBusyFile(busy);\n        holdingBusy_ = false;\n    }",
     "", "ServerReaction|Server\\."),
    # A file replaced whole takes the creator's mode, or owner, in place of the one it had (the
    # owner's case is seen as root alone).
    ("replaced-file-loses-its-mode", "platform/linux/replace_whole.cpp",
     "        mode = target.st_mode & 07777;\n", "", "SaveKeepsModeAndOwner|RecordOnto"),
    ("replaced-file-loses-its-owner", "platform/linux/replace_whole.cpp",
     "        ok = fchown(fd, target.st_uid, target.st_gid) == 0;", "        ok = true;",
     "SaveKeepsModeAndOwner"),
    ("watch-stamps-the-change-time", "platform/linux/regular_file.cpp",
     "* 1000000000LL + info.st_mtim.tv_nsec;",
     "* 1000000000LL + info.st_mtim.tv_nsec + info.st_ctim.tv_nsec;",
     "Watched"),
    ("watch-misses-an-unseen-status", "exchange_watch/src/directory_watch.cpp",
     "((now.status.appeared || statusWritten) && !now.status.present)",
     "(statusWritten && false)", "Watched"),
    ("observer-ignores-a-blind-watch", "observed_exchange/src/exchange_observer.cpp",
     "e.incomplete = e.incomplete || now.blind;", "e.incomplete = e.incomplete;", "Observer"),
    ("check-host-trusts-a-blind-watch", "observed_exchange/src/host_check.cpp",
     "exchange.seen->incomplete && exchange.result", "exchange.seen->sawSpecialFile && exchange.result",
     "SeenOnlyInPart"),
    ("background-returns-without-serving", "platform/linux/background.cpp",
     'if (got == 6 && std::memcmp(answer, "ready\\n", 6) == 0) {', "if (got == 0 || true) {",
     "InTheBackground"),
    ("check-host-ignores-high-version-bits", "observed_exchange/src/host_check.cpp",
     "(static_cast<unsigned>(result) & 0xFF000000u) != 0", "false", "CheckHost"),
    ("replayed-open-opens-no-session", "hostsim/exchange_server.cpp",
     "            model_.Follow(*commandText, *rule->result);", "", "AReplayedAnswer"),
    ("cut-recording-replayed", "scenario/src/scenario.cpp",
     "    if (parsed.recording && text.back() != '\\n') {", "    if (false) {", "CutShort"),
    ("scenario-last-repeated-key-wins", "scenario/src/scenario.cpp",
     "        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {", "        if (false) {",
     "ScenarioRuleRefused"),
    ("check-host-waits-for-the-abandoned-call", "cli/check_host_run.cpp",
     "    std::thread(std::move(task)).detach();\n    return result;",
     "    return std::async(std::launch::async, [call] { return call.Run(); });",
     "EndsAtItsTimeout"),
    ("check-host-sends-at-once-after-no-answer", "cli/check_host_run.cpp",
     "        if (!run.sent.empty() && UnansweredInTime(run.sent.back()) &&", "        if (false &&",
     "LetsNoLateAnswer"),
    ("check-host-ignores-another-client", "cli/check_host_run.cpp",
     "        if (const auto other = s.watcher.Foreign(call.Text())) {",
     "        if (const auto other = std::optional<std::string>()) {", "AnotherClient"),
    ("check-host-leaves-its-scratch-on-ctrl-c", "cli/check_host_run.cpp",
     "        scratch.Remove();\n        trace.Remove();", "        trace.Remove();", "ScratchFolder"),
    ("junit-write-error-unreported", "cli/check_host_run.cpp",
     "        status = kExitWriteError;\n    }\n    if (run.stuck || run.stopped) {", "    }\n    if (run.stuck || run.stopped) {",
     "Unwritable"),
    ("check-host-forgets-a-page-it-could-not-write", "cli/check_host_run.cpp",
     "    if (!reports.End() || reports.failed()) {", "    if (!reports.End()) {",
     "CheckHostTellsAPage"),
    ("watch-runs-on-with-its-output-lost", "cli/exchange_outputs.cpp",
     "failed_ = failed_ || !out_.good();", "failed_ = false;", "Unwritable"),
    ("record-goes-on-after-its-lines-were-lost", "cli/outputs.h",
     "(!(gapped || failed()) || output.TakesAfterAFailure())", "(!(gapped || failed()) || true)",
     "Unwritable"),
    ("record-replaces-an-existing-file", "cli/report_file.cpp",
     "        if (!overwrite) {", "        if (!overwrite && false) {", "RecordOnto|OutputOnto"),
    # A host's busy file that came twice: the stand-in holds it from the start until the answer,
    # the scenario takes periods that overlap, record keeps only the first period or one the
    # host took after the library's end, and says a changed command file kept its text.
    ("stand-in-ignores-busy-periods", "hostsim/exchange_server.cpp",
     "    if (rule && !rule->busyPeriods.empty()) {\n        return ServeOverBusyPeriods",
     "    if (false) {\n        return ServeOverBusyPeriods", "ServerReaction"),
    ("scenario-takes-overlapping-busy-periods", "scenario/src/scenario.cpp",
     "if (!periods.empty() && read.from <= periods.back().until) {", "if (false) {",
     "ScenarioRuleRefused"),
    ("record-keeps-only-the-first-busy-period", "observed_exchange/src/recording.cpp",
     "periods.empty() || (periods.size() == 1 &&", "true || (periods.size() == 1 &&",
     "RecordedRule|OutsideHosts.*BusyTwice"),
    ("record-keeps-busy-periods-after-the-librarys-end", "observed_exchange/src/recording.cpp",
     "if (seen.fromMs > e.library.endMs) {", "if (false) {", "RecordedRule"),
    ("record-says-a-changed-command-stayed", "observed_exchange/src/recording.cpp",
     "(*to == exchange.command ? std::string(", "(true ? std::string(", "Record.AHostsChange"),
    ("record-keeps-an-exchange-under-way-as-a-rule", "cli/exchange_outputs.cpp",
     "                                           : UnfinishedComment(e, nowMs)) +",
     "                                           : RecordedRule(e, nowMs)) +", "RecordWritesOnly"),
    ("record-takes-any-fallback", "cli/watch_run.cpp",
     "        if (const std::string why = FallbackError(options.fallback); !why.empty()) {",
     "        if (const std::string why; !why.empty()) {", "RecordWritesOnly"),
    ("observer-forgets-exchanges-it-never-saw", "observed_exchange/src/exchange_observer.cpp",
     "    const int unseen = std::max(0, madeOwing_);", "    const int unseen = 0;", "Observer"),
    ("background-child-keeps-inherited-descriptors", "platform/linux/background.cpp",
     "        DropInherited(ready[1], backgroundLog);", "        (void)DropInherited;", "InTheBackground"),
    ("log-open-waits-on-a-fifo", "platform/linux/background.cpp",
     "O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC",
     "O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC", "ALogFile"),
    ("lost-log-lines-untold", "hostsim/exchange_server.cpp",
     "    if (log_.good()) {\n        return;", "    if (true) {\n        return;", "FullLog"),
    ("background-host-left-without-its-id", "platform/linux/background.cpp",
     "        if (told < 0 || error != 0) {", "        if (false) {", "CannotTell"),
    ("control-refusal-logged-raw", "hostsim/exchange_server.cpp",
     "Printable(Shortened(line))", "Shortened(line)", "ControlChannel"),
    ("scenario-takes-a-shadowed-rule", "scenario/src/scenario.cpp",
     "        if (shadow) {", "        if (shadow && false) {", "NeverBeReached|ShadowedRule"),
    # A word's rule that takes every command is not seen to take those of its numbers.
    ("scenario-number-not-covered-by-its-word", "scenario/src/scenario.cpp",
     "            covering.emplace_back(kCommandTable[number - 1].word);", "", "NeverBeReached"),
    ("scenario-takes-any-number", "scenario/src/scenario.cpp",
     "        if (number >= 1 && number <= static_cast<int>(std::size(kCommandTable))) {",
     "        if (number >= 0) {", "ScenarioRuleRefused"),
    ("restarted-host-ignores-a-waiting-command", "hostsim/exchange_server.cpp",
     "*age < kPollInterval * kLookLimit &&", "*age < std::chrono::milliseconds(0) &&",
     "AnsweredOnStart"),
    ("open-borrows-silently", "cli/call_subcommands.cpp",
     "        if (busyBeforeOpen) {", "        if (busyBeforeOpen && false) {", "OpenWarns"),
    ("minus-four-blames-no-host", "cli/call_subcommands.cpp",
     "    } else if (code == QOR_MORVANE_FILE_READ_ERROR && busySeen) {",
     "    } else if (code == QOR_MORVANE_FILE_READ_ERROR && busySeen && false) {", "MinusFour"),
    ("python-interrupt-waits-for-the-call", "python/morvane/__init__.py",
     "        except KeyboardInterrupt:\n            raise MorvaneInterrupted(name) from None",
     "        except KeyboardInterrupt:\n            done.wait()\n            raise MorvaneInterrupted(name) from None",
     "python"),
    ("python-bool-is-an-address", "python/morvane/__init__.py",
     "    if isinstance(address, bool) or not isinstance(address, numbers.Integral):",
     "    if not isinstance(address, numbers.Integral):", "python"),
    ("python-relative-path-sent-as-typed", "python/morvane/__init__.py",
     "    if not raw_path and path and _host_path(", "    if False and _host_path(", "python"),
    ("python-open-never-warns", "python/morvane/__init__.py",
     "            if busy:\n                warnings.warn(", "            if False:\n                warnings.warn(",
     "python"),
    ("python-fixture-checks-only-before", "python/morvane/pytest_plugin.py",
     "    if left:", "    if False:", "python"),
    ("python-rule-with-a-line-break-taken", "python/morvane/testing.py",
     '        if "\\n" in rule or "\\r" in rule:', "        if False:", "python"),
    ("zip-without-third-party-notices", "cmake/MorvaneWindowsPackage.cmake",
     'install(FILES "${CMAKE_BINARY_DIR}/LICENSE.txt" "${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt"',
     'install(FILES "${CMAKE_BINARY_DIR}/LICENSE.txt"', "release_archive"),
    ("deb-copyright-without-cli11", "debian/morvane-tools.copyright",
     "Files: usr/bin/morvane-hostsim\n", "Files: usr/bin/morvane-hostsimX\n",
     DEBIAN_PACKAGES),
    ("deb-lintian-tag", "testprogram/qt/TestMorvaneDll.desktop",
     "Keywords=SLIMbus;Morvane;remote;test;\n", "", DEBIAN_PACKAGES),
    ("deb-programs-keep-their-runpath", "debian/rules",
     "-DCMAKE_SKIP_INSTALL_RPATH=ON", "-DCMAKE_SKIP_INSTALL_RPATH=OFF", DEBIAN_PACKAGES),
    ("deb-times-of-the-clock", "scripts/build-debian-packages.sh",
     "SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(python3 scripts/news.py epoch NEWS.md)}",
     "SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date +%s)}", RELEASE_TWICE),
    ("windows-link-time-in-the-headers", "cmake/toolchains/mingw-common.cmake",
     'set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")',
     'set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")', RELEASE_TWICE),
    ("deb-not-hardened", "debian/rules",
     "export DEB_BUILD_MAINT_OPTIONS = hardening=+all", "export DEB_BUILD_MAINT_OPTIONS = hardening=-all",
     DEBIAN_PACKAGES),
    # Each check-host rule at its limit.
    ("answers-in-time-limit-2001", "observed_exchange/src/host_check.cpp",
     "    if (*first > kLibraryWaitMs) {", "    if (*first > kLibraryWaitMs + 1) {", "EachRule"),
    ("busy-while-working-allows-an-early-drop", "observed_exchange/src/host_check.cpp",
     "(!e.statusMs || *e.busyGoneMs < *e.statusMs)", "(!e.statusMs || *e.busyGoneMs + 1 < *e.statusMs)",
     "EachRule"),
    ("busy-dropped-limit-2001", "observed_exchange/src/host_check.cpp",
     "    if (gap > kLibraryWaitMs) {", "    if (gap > kLibraryWaitMs + 1) {", "EachRule"),
    ("status-format-reads-the-whole-line", "observed_exchange/src/host_check.cpp",
     "    const std::string line = StatusLineRead(text);\n    if (!HasLeadingDecimal(line)) {",
     "    const std::string line = text;\n    if (!HasLeadingDecimal(line)) {", "EachRule"),
    ("status-format-takes-a-byte-order-mark", "observed_exchange/src/host_check.cpp",
     'if (first.rfind("\\xEF\\xBB\\xBF", 0) == 0) {', "if (false) {", "EachRule|ReadOtherwise"),
    ("status-format-takes-a-nul", "observed_exchange/src/host_check.cpp",
     "if (first.find('\\0') != std::string::npos) {", "if (false) {", "EachRule|ReadOtherwise"),
    ("status-format-takes-words-after-the-number", "observed_exchange/src/host_check.cpp",
     'if (first.find_first_not_of(" \\t", end) != std::string::npos) {', "if (end == 0) {",
     "EachRule"),
    ("busy-while-working-takes-a-busy-file-after-the-status", "observed_exchange/src/host_check.cpp",
     "    if (e.statusMs && *e.busyMs > *e.statusMs) {", "    if (false) {", "EachRule"),
    ("answers-own-command-misses-late-by-one", "observed_exchange/src/host_check.cpp",
     "    if (*s.answerBefore <= 0 && *answer > 0) {", "    if (false) {", "LateByOne"),
    ("nothing-to-judge-passes", "observed_exchange/src/host_check.cpp",
     "        return NotChecked(rule, rule.nothingToJudge);",
     "        return {rule.name, true, true, rule.nothingToJudge, {}};", "NothingToJudge"),
    # The rule that finds a late-by-one host is named by the table, and judged all the same.
    ("late-by-one-rule-skips-itself", "observed_exchange/src/host_check.cpp",
     "} else if (lateByOne && rule.onAnswers && !rule.findsLateByOne) {",
     "} else if (lateByOne && rule.onAnswers) {", "LateByOne"),
    # A rule's text says the library's wait as its constants make it.
    ("rule-text-drops-the-librarys-wait", "observed_exchange/src/host_check.cpp",
     '{"{looks}", LookLimitText() + " (" + LibraryWaitText() + ")"},', '{"{looks}", LookLimitText()},',
     "CheckHost.RuleTexts"),
    # The help's exit statuses and the bindings' wait come from their one statement.
    ("help-leaves-out-the-exit-statuses", "cli/main.cpp",
     "morvane::cli::ExitStatusText(morvane::cli::kExitMeanings)", 'std::string("0 for a result of 0 or more")',
     "MorvanectlHelp"),
    ("python-wait-text-restated", "scripts/binding_tables.py",
     'f"LIBRARY_WAIT_TEXT = {library_wait_text()!r}"', '"LIBRARY_WAIT_TEXT = \'about 2 s\'"',
     "scripts.binding_tables"),
    ("answers-in-time-forgets-a-late-status", "cli/check_host_run.cpp",
     "constexpr std::chrono::milliseconds kSettle{kLibraryWaitMs + kWatchMarginMs};",
     "constexpr std::chrono::milliseconds kSettle{500};", "LetsNoLateAnswer"),
    ("leaves-removal-allows-an-early-command-removal", "observed_exchange/src/host_check.cpp",
     "(!e.statusMs || *e.commandGoneMs < *e.statusMs)", "(!e.statusMs || *e.commandGoneMs + 1 < *e.statusMs)",
     "EachRule"),
    ("leaves-removal-blames-the-librarys-removal", "observed_exchange/src/exchange_observer.cpp",
     "    return e.statusGoneMs &&\n           ((run.ending == LibraryEnding::Read && !run.lineRead) ||",
     "    return e.statusGoneMs &&\n           (true ||", "EachRule"),
    # With the file commands, GetSWVersion followed by one whose answer looks like a version.
    ("check-host-loads-the-missing-file-last", "observed_exchange/src/host_check.cpp",
     "            kMissingLoad,\n            SentCommand{CommandId::FileSave},",
     "            SentCommand{CommandId::FileSave},\n            kMissingLoad,",
     "CheckHost.*AnswersLateByOneWithChanges"),
    # check-host judges its calls by the readings of what it saw, not the library's account.
    ("check-host-ignores-the-librarys-looks", "observed_exchange/src/host_check.cpp",
     "    if (e.library.traced) {\n        // The caller's own truth", "    if (false) {\n        // The caller's own truth",
     "CheckHost.JudgesByTheLibrarysOwnLooks"),
    ("check-host-ignores-its-calls-trace", "cli/check_host_run.cpp",
     "        if (exchange.traced && exchange.seen) {", "        if (false && exchange.seen) {",
     "OutsideHostCheck"),
    ("leaves-removal-takes-the-librarys-removal-for-the-hosts", "observed_exchange/src/host_check.cpp",
     "*e.commandGoneMs + kClocksApartMs < run.looks.back().atMs", "*e.commandGoneMs < run.looks.back().atMs",
     "Faults/CheckHost.ReportsTheRuleTheHostBreaks/Plain"),
    ("open-close-takes-minus-8", "observed_exchange/src/host_check.cpp",
     "    if (*answer != 0 && !IsNamedError(*answer)) {", "    if (*answer != 0 && *answer < -8) {",
     "EachRule"),
    ("version-packing-takes-bit-24", "observed_exchange/src/host_check.cpp",
     "0xFF000000u) != 0", "0xFE000000u) != 0", "EachRule"),
    ("answer-rules-take-the-librarys-own-result", "observed_exchange/src/host_check.cpp",
     "    if (run.ending != LibraryEnding::Read || !run.lineRead || run.result != *s.result) {\n        return std::nullopt;\n    }",
     "    if (!run.lineRead) {\n        return s.result;\n    }",
     "EachRule|MadeUp"),
    ("file-results-believe-an-unwritten-save", "observed_exchange/src/host_check.cpp",
     "    if (s.fileWritten && !*s.fileWritten) {", "    if (false) {", "EachRule"),
    ("observer-merges-a-rewritten-command", "observed_exchange/src/exchange_observer.cpp",
     "extends && (current_->command.empty() ||\n                                                before.command.size < before.command.head.size());",
     "extends;", "Observer|SameRun.*AddsToTheCommandFile"),
    ("observer-reads-the-whole-status-line", "observed_exchange/src/exchange_observer.cpp",
     "    return FirstLineOf(text.substr(0, kStatusLineChars));", "    return FirstLineOf(text);",
     "Observer"),
    ("record-drops-a-raw-status", "observed_exchange/src/recording.cpp",
     "    if (const auto plain = StrictDecimal(line)) {",
     "    if (const std::optional<int> plain = LeadingDecimal(line)) {", "ARecorded"),
    ("python-loads-a-dll-of-the-wrong-bitness", "python/morvane/__init__.py",
     "            if _pe_machine(path) != _PE_MACHINES.get(pointer_size):", "            if False:",
     "python"),
    # The library's trace: a link, a FIFO or a size limit at MORVANE_TRACE, a second process.
    ("trace-follows-a-link", "platform/linux/append_line.cpp",
     "O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW,", "O_WRONLY | O_APPEND | O_CREAT,",
     "HostileTrace.LeavesEveryResultUnchanged/.*Link"),
    ("trace-writes-what-is-no-regular-file", "platform/linux/file_io.cpp",
     "    if (!S_ISREG(opened.info.st_mode)) {", "    if (false) {",
     "HostileTrace.LeavesEveryResultUnchanged/Fifo"),
    ("trace-lets-the-size-limit-end-the-caller", "platform/linux/append_line.cpp",
     "if (pthread_sigmask(SIG_BLOCK, &fileSize, &before) != 0) {", "if (false) {",
     "TraceFile.AFileAtTheSizeLimit"),
    ("trace-truncates-the-file", "platform/linux/append_line.cpp",
     "O_WRONLY | O_APPEND |", "O_WRONLY | O_TRUNC |", "TraceFile.TwoProcesses"),
    ("trace-writes-a-line-in-two", "platform/linux/append_line.cpp",
     "        wrote = write(fd, line.data(), line.size());",
     "        wrote = write(fd, line.data(), line.size() / 2);\n"
     "        if (wrote > 0) {\n"
     "            wrote = write(fd, line.data() + line.size() / 2, line.size() - line.size() / 2);\n"
     "        }", "TraceFile.TwoProcesses"),
    ("shipped-library-keeps-a-trace", "interface/CMakeLists.txt",
     'morvane_add_interface_library(QorSLIMbusMorvane_IF morvane_exchange_dir "${CMAKE_BINARY_DIR}/bin")',
     'morvane_add_interface_library(QorSLIMbusMorvane_IF morvane_exchange_dir "${CMAKE_BINARY_DIR}/bin" TRACED)',
     "interface.shipped_untraced|NoPasswordEntry"),
    # The trace changes what the engine decides, or tells a look other than it was.
    ("trace-changes-the-write", "interface/src/call_trace.cpp",
     "    return written;\n}", "    return true;\n}", "CallTraceCase.TheEngineDecidesAsWithoutIt"),
    ("trace-tells-every-look-busy", "interface/src/call_trace.cpp",
     "t.look_.busy = state != FileState::Absent;", "t.look_.busy = true;",
     "CallTraceCase.TheLineTellsEachLook"),
    ("trace-keeps-every-look-apart", "common/src/trace_line.cpp",
     "if (!looks.empty() && looks.back().SawSameAs(look)) {", "if (false) {", "TracedLooks"),
    ("trace-reader-takes-a-mark-for-a-byte", "observed_exchange/src/library_trace.cpp",
     "            } else if (code == 0xFDD0) {\n                out += kMark;\n                out += kMark;",
     "            } else if (code == 0xFDD0) {\n                out += kMark;", "TraceLine"),
    ("trace-reader-splits-a-surrogate-pair", "observed_exchange/src/library_trace.cpp",
     "code <= 0xDCFF && !afterHighSurrogate) {", "code <= 0xDCFF && (!afterHighSurrogate || true)) {",
     "TraceLine"),
    ("trace-reader-drops-the-line-after-a-cut-one", "observed_exchange/src/library_trace.cpp",
     "        if (last != std::string_view::npos && last > 0) {", "        if (false) {",
     "LibraryTrace"),
    ("morvanectl-v-forgets-the-librarys-looks", "cli/call_subcommands.cpp",
     "                trace->Library(*traced);\n", "", "Morvanectl.Verbose"),
    ("python-trace-sets-no-variable", "python/morvane/__init__.py",
     "            os.environ[_TRACE_VARIABLE] = trace\n", "            pass\n", "python"),
    # What keeps the stand-in from serving is told before it serves, with its status.
    ("hostsim-serves-beside-a-scenario-it-cannot-read", "hostsim/main.cpp",
     "        if (read.status != morvane::hostsim::ReadStatus::Ok) {", "        if (false) {",
     "EndToEnd.AStartThatCannotServe"),
    ("hostsim-names-no-line-of-a-bad-rule", "hostsim/main.cpp",
     "<< \" line \" << scenario.errorLine", "<< \" line \" << 0", "EndToEnd.AStartThatCannotServe"),
    ("hostsim-takes-a-control-channel-inside-its-directory", "hostsim/main.cpp",
     "    if (!host.controlPath.empty() &&", "    if (false &&", "EndToEnd.AStartThatCannotServe"),
    ("scenario-ignores-exact", "scenario/src/scenario.cpp",
     "(!rule.exact || *rule.exact == text)", "(!rule.exact || !text.empty())", "Exact"),
    # A strict replay lets the host model answer what its recording does not hold.
    ("strict-replay-executes-a-miss", "hostsim/exchange_server.cpp",
     "        if (!rule && options_.strict) {", "        if (false) {", "StrictReplay"),
    ("strict-replay-ends-as-if-all-held", "hostsim/exchange_server.cpp",
     "return status == kExitStopped && refused_ > 0 ? kExitStrictMisses : status;", "return status;",
     "StrictReplay"),
    ("recording-replayed-leniently", "scenario/src/scenario.cpp",
     "    parsed.strict = parsed.recording && text.substr(0, header.size()) == header;",
     "    parsed.strict = false;", "Strict"),
    ("used-up-rule-never-repeated", "scenario/src/scenario.cpp",
     "    if (taken == nullptr && allowRepeats_) {", "    if (false) {", "Repeats"),
    # record writes on over what another program wrote into its file meanwhile.
    ("record-writes-on-a-changed-file", "cli/report_file.cpp",
     " || fs::file_size(path_, failure) != size()) {", ") {", "InPlace"),
    ("record-drops-its-fallback-when-adding", "cli/report_file.cpp",
     "    if (!WriteAt(end_, text + tail_, error)) {", "    if (!WriteAt(end_, text, error)) {",
     "InPlace"),
    # The pytest fixture: a failing test without its exchanges, a refused call that passes, a
    # replay the host model answers, new episodes recorded over the old.
    ("fixture-shows-no-exchanges", "python/morvane/pytest_plugin.py",
     "        _show_exchanges(item, report, session)", "        pass", "python"),
    ("fixture-passes-a-refused-call", "python/morvane/pytest_plugin.py",
     "            report.outcome = \"failed\"", "            pass", "python"),
    ("fixture-replays-leniently", "python/morvane/pytest_plugin.py",
     "                       strict=True if recording else None,",
     "                       strict=False if recording else None,", "python"),
    ("fixture-records-new-episodes-anew", "python/morvane/pytest_plugin.py",
     "                             new_episodes=recording.new_episodes,",
     "                             new_episodes=False, overwrite=True,", "python"),
    # The C# StandInHost: a replay the host model answers, new episodes recorded over the old, a
    # refused call that stops cleanly.
    ("dotnet-replays-leniently", "dotnet/Morvane/Testing/StandInHost.cs",
     "                arguments.Add(\"--strict\");", "                arguments.Add(\"--lenient\");",
     "dotnet.nunit"),
    ("dotnet-records-new-episodes-anew", "dotnet/Morvane/Testing/StandInHost.cs",
     "                arguments.Add(\"--new-episodes\");", "                arguments.Add(\"--overwrite\");",
     "dotnet.nunit"),
    ("dotnet-stop-hides-refusals", "dotnet/Morvane/Testing/StandInHost.cs",
     "            if (refused.Count > 0)", "            if (refused.Count > 1000)", "dotnet.nunit"),
    # A refusal echoes a huge line whole: a 64 MiB scenario gives a 256 MiB message.
    ("scenario-refusal-echoes-a-huge-line", "scenario/src/scenario.cpp",
     "    if (text.size() <= kShownChars) {", "    if (true) {", "Huge"),
    # record --new-episodes records every exchange anew, keeping no rule of the recording.
    ("new-episodes-keeps-no-rule", "observed_exchange/src/recording.cpp",
     "    return parsed_.notes[i] + parsed_.rules[i].text;",
     "    static_cast<void>(i);\n    return std::nullopt;",
     "NewEpisodes"),
    # dpkg's syncs skipped on a user's machine that says CI=0.
    ("apt-unsafe-io-outside-ci", "scripts/apt-install.sh", '    "" | false | 0) ;;',
     '    "" | false) ;;', "scripts.apt_install"),
    # The launcher takes no token, or never gives one back: builds side by side overrun the
    # budget, or stop.
    ("job-slot-takes-no-token", "scripts/job-slot.sh",
     "    IFS= read -r -N 1 -u 9 token", "    token=+", "scripts.job_pool"),
    ("job-slot-keeps-its-token", "scripts/job-slot.sh",
     "give_back() { [ -z \"$token\" ] || printf '%s' \"$token\" >&9; token=; }",
     "give_back() { token=; }",
     "scripts.job_pool"),
    # The shell tests' one wait that does not wait: a priority looked at before it is taken.
    ("shell-wait-looks-once", "tests/support/wait_for.sh", '    until "$@"; do', "    until true; do",
     "scripts.job_pool"),
    # A prefix install's package loads whatever library the loader finds, not its own.
    ("python-ignores-the-library-beside-it", "python/morvane/__init__.py",
     "        if os.path.isfile(beside):", "        if False:", "python"),
    # The .pc file names no RUNPATH: a client of a prefix install cannot find the library.
    ("pkgconfig-without-rpath", "interface/QorSLIMbusMorvane_IF.pc.in",
     "Libs: -L${libdir} @pc_rpath@-lQorSLIMbusMorvane_IF", "Libs: -L${libdir} -lQorSLIMbusMorvane_IF",
     "install.consumer"),
    # A command that got a token while a build before its own waits keeps it.
    ("job-slot-ignores-priority", "scripts/job-slot.sh", "    others_wait || break", "    break",
     "scripts.job_pool"),
    # The guides' examples: one that uses a name it never defines, and the README's Python call
    # on a prefix install whose package does not find its library.
    ("doc-example-undefined-name", "docs/using.md", "with StandInHost(scenario=",
     "with StandInHost(exchange_dir=d, scenario=", "install.doc_examples"),
    # compare pairs the middle by position past a bound, as its old table did past 16 M cells.
    ("compare-pairs-the-middle-by-position", "observed_exchange/src/sequence_diff.cpp",
     "y = SplitOfB(a0, a0 + x, a1, b0, b1);", "y = (b1 - b0) * x / (a1 - a0);",
     "LongestCommonSubsequence|AsDiff"),
    ("compare-stops-the-search-at-a-bound", "observed_exchange/src/sequence_diff.cpp",
     "            if (found != Found::NothingInCommon) {", "            if (found == Found::Split) {",
     "LongestCommonSubsequence|AsDiff"),
    ("compare-takes-any-time-a-log-gives", "observed_exchange/src/exchange_json.cpp",
     "constexpr long long kLatestMs = hostsim::kMaxDelayMs;",
     "constexpr long long kLatestMs = std::numeric_limits<long long>::max();",
     "RefusedLine|SessionFile"),
    ("compare-takes-a-negative-time", "observed_exchange/src/exchange_json.cpp",
     "            value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= kLatestMs) {",
     "            value->get<std::int64_t>() <= kLatestMs) {", "RefusedLine"),
    ("compare-runs-the-library-as-far-as-a-log-says", "observed_exchange/src/session_compare.cpp",
     "RunAsFar(seen, seen.commandMs + std::min(wanted, leftMs_));",
     "RunAsFar(seen, seen.commandMs + wanted);", "SoManyLooks"),
    ("watch-log-reader-refuses-its-stray-bytes", "observed_exchange/src/exchange_json.cpp",
     "} else if (value >= 0xDC80 && value <= 0xDCFF && !afterHigh) {",
     "} else if (value >= 0xDC80 && value <= 0xDCFF && !afterHigh && false) {", "WatchLine"),
    ("compare-reads-a-byte-order-mark-as-text", "observed_exchange/src/session_compare.cpp",
     "        text.remove_prefix(kUtf8Mark.size());", "", "SessionFile"),
    ("compare-takes-a-scenario-for-a-recording", "observed_exchange/src/session_compare.cpp",
     "        if (!exchange && !(k + 1 == rules.size() && k > 0 && !rules[k].exact)) {",
     "        if (!exchange && false) {", "SessionFile"),
    ("compare-takes-only-the-nominal-result", "observed_exchange/src/session_compare.cpp",
     "return std::any_of(as.begin(), as.end(), [&bs](int result) {",
     "return std::any_of(as.begin(), as.begin() + 1, [&bs](int result) {", "MayHaveBeen"),
    ("compare-writes-its-page-onto-a-session", "cli/compare_outputs.cpp",
     "if (SameFile(options.htmlFile, file)) {", "if (false) {", "PageOnto"),
    ("compare-leaves-a-half-written-page", "cli/report_file.cpp",
     "        [](const std::string& temporary) { WritingFile(temporary); });",
     "        [](const std::string&) {});", "CompareStopped"),
    ("compare-turns-an-unwritten-page-into-a-read-error", "cli/compare_subcommand.cpp",
     "!outputs.failed() ? answer : kExitCompareNotWritten;", "!outputs.failed() ? answer : kExitNotRead;",
     "CompareStatus"),
    # A direction mark or a control reaches a page, a terminal or a JSON line as it is.
    ("pages-draw-a-direction-mark", "common/src/markup_text.cpp",
     "    for (const char c : VisibleText(text, LineEnds::Kept)) {", "    for (const char c : text) {",
     "Pages|ShownText"),
    ("text-outputs-pass-a-direction-mark", "common/src/visible_text.cpp",
     "        if (ActsOnText(character) && !kept) {", "        if (character < 0x20 && !kept) {",
     "ShownText|TextOutputs"),
    ("stand-in-logs-a-rule-with-its-own-escapes", "hostsim/exchange_server.cpp",
     "<< VisibleText(summary) << std::endl;", "<< Printable(summary) << std::endl;",
     "TheControlChannel"),
    ("json-passes-a-direction-mark", "common/src/json_text.cpp",
     "                    if (ActsOnText(character)) {", "                    if (false) {",
     "ShownText|TextOutputs"),
    # A software version whose top byte is 0x80 or more is a failure, never shown as a version.
    ("sw-version-shows-a-negative-as-a-version", "client/result_lines.cpp",
     "    if (code < 0) {\n        const char* name = ResultCodeName(code);",
     "    if (code < 0 && (lines.shape != LineShape::SwVersion || code >= -8)) {\n        const char* name = ResultCodeName(code);",
     "ResultLineRange"),
    # What stands at a path and is no regular file is told as there, never as nothing.
    ("regular-file-takes-a-fifo-for-nothing", "platform/linux/regular_file.cpp",
     "    present_ = true;\n    plain_ = S_ISREG(info.st_mode);",
     "    plain_ = S_ISREG(info.st_mode);\n    present_ = plain_;", "AtThePath"),
    ("regular-file-reads-past-the-first-line", "platform/src/regular_file.cpp",
     "            return static_cast<const char*>(lineEnd) - buffer + 1;",
     "            return static_cast<long long>(used);", "RegularFileRead"),
    # The shared text rules, each by its own tests.
    ("utf8-takes-a-surrogate", "common/src/utf8.cpp",
     "const unsigned high = lead == 0xED ? 0x9F : 0xBF;", "const unsigned high = 0xBF;", "Utf8Length"),
    ("utf8-takes-an-overlong-three", "common/src/utf8.cpp",
     "const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;", "const unsigned low = 0x80;", "Utf8Length"),
    ("utf8-takes-above-the-last-code-point", "common/src/utf8.cpp",
     "const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;", "const unsigned high = 0xBF;", "Utf8Length"),
    ("json-passes-a-stray-byte", "common/src/json_text.cpp",
     'std::snprintf(escaped, sizeof escaped, "\\\\udc%02x", c);',
     'std::snprintf(escaped, sizeof escaped, "%c", c);', "JsonText"),
    ("json-pair-off-by-one", "common/src/json_text.cpp",
     "0xDC00 + (offset & 0x3FF));", "0xDC00 + (offset & 0x1FF));", "JsonText"),
    ("percent-passes-a-blank", "common/src/percent_text.cpp",
     "if (byte <= 0x20 || byte == 0x7F || c == '%') {", "if (byte < 0x20 || byte == 0x7F || c == '%') {",
     "PercentText"),
    ("percent-takes-half-an-escape", "common/src/percent_text.cpp",
     "        if (high < 0 || low < 0) {", "        if (high < 0) {", "PercentText"),
    ("markup-leaves-a-quote", "common/src/markup_text.cpp",
     """            case '"': out += "&quot;"; break;\n""", "", "MarkupText"),
    # The guides' figures follow the constants they state.
    ("guide-states-another-wait", "docs/using.md",
     "| no host answers | -4 | about 2 s |", "| no host answers | -4 | about 3 s |", "GuideFigures"),
    ("guide-figure-of-a-changed-margin", "observed_exchange/include/morvane/exchange_observer.h",
     "inline constexpr long long kWatchMarginMs = 300;", "inline constexpr long long kWatchMarginMs = 400;",
     "GuideFigures"),
    # Waits that must not be waited out, told apart with room for a loaded machine.
    ("host-waits-out-its-delay-when-stopped", "platform/linux/stop_request.cpp",
     "    while (requested == 0) {\n        const auto left", "    while (true) {\n        const auto left",
     "AStopSignalEndsTheHost"),
    ("host-leaves-a-refused-load-unanswered", "hostsim/exchange_server.cpp",
     "    const bool written = WriteStatus(answer);\n    LogCommand(shown, rule, answer.code,",
     "    const bool written = answer.code == -1 ? false : WriteStatus(answer);\n"
     "    LogCommand(shown, rule, answer.code,", "HostileInput"),
    ("morvanectl-timeout-in-minutes", "cli/call_subcommands.cpp",
     "call.wait_for(std::chrono::duration<double>(common.timeoutSeconds)) ==",
     "call.wait_for(std::chrono::duration<double>(common.timeoutSeconds * 60)) ==", "TimeoutGivesUp"),
    ("binding-timeout-in-the-wrong-unit", "python/morvane/__init__.py",
     "deadline = None if limit is None else time.monotonic() + limit",
     "deadline = None if limit is None else time.monotonic() + limit * 100", "python"),
    ("binding-ctrl-c-waits-for-the-call", "python/morvane/__init__.py",
     "        except KeyboardInterrupt:\n",
     "        except KeyboardInterrupt:\n            done.wait()\n", "python"),
    ("helper-refuses-a-blank-rule-after-the-hosts-wait", "python/morvane/testing.py",
     '        if not rule.strip() or rule.strip().startswith("#"):\n',
     '        if not rule.strip() or rule.strip().startswith("#"):\n            time.sleep(self.timeout)\n',
     "python"),
    ("dotnet-dll-version-makes-a-call", "dotnet/Morvane/MorvaneHost.cs",
     '            return Checked("QorSLIMbusMVGetDLLVersion", NativeMethods.QorSLIMbusMVGetDLLVersion());',
     '            NativeMethods.QorSLIMbusMVGetSWVersion();\n'
     '            return Checked("QorSLIMbusMVGetDLLVersion", NativeMethods.QorSLIMbusMVGetDLLVersion());',
     "dotnet.nunit"),
    ("dotnet-path-refused-after-a-call", "dotnet/Morvane/HostPath.cs",
     "            if (path.IndexOf('\\0') >= 0)",
     "            if (path.IndexOf('\\0') >= 0 && NativeMethods.QorSLIMbusMVGetSWVersion() != 0)",
     "dotnet.nunit"),
]


def run(command, cwd, quiet=True):
    return subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL if quiet else None,
                          stderr=subprocess.STDOUT if quiet else None, stdin=subprocess.DEVNULL,
                          check=False).returncode


def scratch_copy(source, scratch):
    files = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           cwd=source, capture_output=True, check=True).stdout.split(b"\0")
    for name in filter(None, files):
        target = scratch / name.decode()
        target.parent.mkdir(parents=True, exist_ok=True)
        if (source / name.decode()).is_symlink():
            target.symlink_to(((source / name.decode()).readlink()))
        elif (source / name.decode()).is_file():
            shutil.copy2(source / name.decode(), target)
    # A repository of its own, for the scripts that take the tracked files and the last commit.
    git = ["git", "-c", "user.name=mutants", "-c", "user.email=mutants@localhost"]
    for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "scratch copy"]):
        subprocess.run(git + command, cwd=scratch, check=True, stdout=subprocess.DEVNULL)


def main():
    source = pathlib.Path(__file__).resolve().parents[2]
    chosen = set(sys.argv[1:])
    faults = [f for f in FAULTS if not chosen or f[0] in chosen]
    unknown = chosen - {f[0] for f in FAULTS}
    if unknown:
        print(f"mutants: no such fault: {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="morvane-mutants-") as scratch_name:
        scratch = pathlib.Path(scratch_name)
        scratch_copy(source, scratch)
        print("mutants: building the scratch copy once", flush=True)
        if run(["cmake", "--preset", "dev"], scratch) or run(["cmake", "--build", "--preset", "dev"], scratch):
            print("mutants: the unchanged copy does not build", file=sys.stderr)
            return 1
        survived = []
        for name, path, old, new, tests in faults:
            file = scratch / path
            original = file.read_text()
            if original.count(old) != 1:
                print(f"{name:36} STALE: the text to change is not in {path} exactly once")
                survived.append(name)
                continue
            file.write_text(original.replace(old, new))
            try:
                if run(["cmake", "--build", "--preset", "dev"], scratch):
                    verdict = "caught by the build"
                elif tests.startswith("sh: "):
                    if run(["bash", "-c", tests[4:]], scratch):
                        verdict = "caught by " + tests[4:]
                    else:
                        verdict = "SURVIVED"
                        survived.append(name)
                elif run(["ctest", "--preset", "dev", "-R", tests, "--stop-on-failure"], scratch):
                    verdict = f"caught by {tests}"
                elif run(["ctest", "--preset", "dev", "--stop-on-failure"], scratch):
                    verdict = f"caught, though not by {tests}"
                else:
                    verdict = "SURVIVED"
                    survived.append(name)
            finally:
                file.write_text(original)
            print(f"{name:36} {verdict}", flush=True)
        run(["cmake", "--build", "--preset", "dev"], scratch)
    print(f"mutants: {len(faults) - len(survived)} of {len(faults)} faults caught")
    for name in survived:
        print(f"mutants: survived: {name}")
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit(main())
