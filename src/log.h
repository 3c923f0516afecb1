// The program's one log: velkorastock.log in the data folder, emptied at each start, every line
// "YYYY/MM/DD HH:MM:SS message". Users never read it; it is what they send us when something fails.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>

namespace vs {

inline constexpr const char* kVersion = "1.0.0";

// Creates the data folder (0700), opens the log (emptied, unless another instance is using the same
// folder and its log) and writes the first line. Without a writable file logging goes nowhere.
void startLog(const std::string& dataDir);
// Sends log lines nowhere and closes the file (uninstall removes the data folder after this).
void stopLog();
std::string logPath();
// Writes one whole line, with the local date and time in front.
void logLine(std::string_view message);

template <class... A>
void logf(fmt::format_string<A...> format, A&&... args) {
  logLine(fmt::format(format, std::forward<A>(args)...));
}

}  // namespace vs
