#pragma once
// Crash reports: the last commands and errors the program noted, written to
// <project>/.halvern/crash/crash-<secs>.log when the program meets a fatal
// internal error, so a player can send it and a creator can see what led to it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace hv::play {

inline constexpr std::size_t kRecentLines = 64;
inline constexpr std::size_t kRecentLineBytes = 400;

// "2026-12-15 23:04:47" for seconds since the epoch (before it counts as 0).
std::string crash_time_text(std::int64_t unix_secs);

// One recent line: "<time> <kind>: <text>", cut to 400 bytes plus " ...".
std::string format_recent_line(std::int64_t unix_secs, std::string_view kind, std::string_view text);

// Appends one line to the process-wide list (at most 64, oldest dropped).
void note_recent_event(std::string_view kind, std::string_view text);
void set_crash_game_name(std::string title);
void set_crash_project_folder(std::filesystem::path folder);

// The report's text in its fixed layout.
std::string format_crash_report(std::string_view game, std::string_view what,
                                const std::optional<std::string>& backtrace,
                                const std::vector<std::string>& recent, std::int64_t unix_secs);

// Writes a report for the current context; the file's path, or nothing when
// no project folder is known or the file cannot be written.
std::optional<std::filesystem::path> write_crash_report(std::string_view what,
                                                        const std::optional<std::string>& backtrace);

// Installs the fatal-error hooks once per process: uncaught exceptions and
// the fatal signals. Later calls do nothing.
void install_panic_hook();

// A fatal internal error: reports it on stderr and in a crash report, then
// ends the process.
[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// Whether the panic hook has reported a fatal error in this process.
bool panic_was_reported();

// The calling thread's stack, one frame per line.
std::string capture_backtrace(int skip_frames = 0);

// For tests: forgets the recent lines, game and folder.
void reset_crash_context_for_tests();

}  // namespace hv::play
