// The real program started as a separate process with --no-window in a given APPDATA folder, its
// standard output and error read through pipes. Used by the process tests and the benchmarks.
#pragma once

#include <sys/types.h>

#include <string>

namespace vs::test {

class Program {
 public:
  // Starts $VELKORASTOCK_BIN (or "velkorastock" on the PATH) with APPDATA and HOME set to appdata.
  explicit Program(const std::string& appdata);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  // The first line of standard output ("" when the program ended without one).
  std::string firstLine();
  // All of standard error, once the program has ended.
  std::string errorText();
  // Sends the signal (if any) and waits: the exit code, or 128 + the signal that ended it.
  int wait(int signal = 0);

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

// The parts of the first address "http://127.0.0.1:PORT/?t=TOKEN"; port 0 when it is not one.
struct Address {
  int port = 0;
  std::string token;
};
Address parseAddress(const std::string& line);

}  // namespace vs::test
