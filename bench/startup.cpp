// Start-up and idle footprint of the real program: the time from process start to the first
// answer of GET /api/state, and the resident memory of an idle --no-window process.
//   bench_startup [runs]        (VELKORASTOCK_BIN names the program)
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace {

// Scans the Linux /proc status file of the process for the VmRSS key and returns the number after
// it, in kB as the file reports it; -1 when the file cannot be read or has no such key.
long residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    // Skips the rest of a non-matching line (up to 4096 characters) so the next read lands on the
    // next key.
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  // A zero, negative or non-numeric argument still gives one run; without an argument, ten.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  std::vector<double> ms;
  long rss = 0;
  for (int i = 0; i < runs; ++i) {
    // One folder named by this process id, wiped and recreated before each run so every start
    // opens a fresh data folder.
    std::string dir = (std::filesystem::temp_directory_path() / ("vs-bench-startup-" + std::to_string(getpid()))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The clock starts before the program is launched and stops after the first answer, so the
    // figure covers process start, reading its address line and the first request.
    auto start = Clock::now();
    vs::test::Program p(dir);
    auto address = vs::test::parseAddress(p.firstLine());
    if (address.port == 0) {
      std::fprintf(stderr, "the program did not start: %s\n", p.errorText().c_str());
      return 1;
    }
    httplib::Client c("127.0.0.1", address.port);
    auto r = c.Get("/api/state", {{"Cookie", "velkorastock_session=" + address.token}});
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (!r || r->status != 200) return 1;
    // Memory is sampled only on the last run, after two idle seconds.
    if (i == runs - 1) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      rss = residentKiB(p.pid());
    }
    p.wait(SIGTERM);
    std::filesystem::remove_all(dir);
  }
  // After sorting, the middle element is the p50; with ten runs that is ms[5].
  std::sort(ms.begin(), ms.end());
  std::printf("start to first GET /api/state over %d runs: p50 %.1f ms, max %.1f ms (fresh data folder)\n", runs,
              ms[ms.size() / 2], ms.back());
  std::printf("idle --no-window resident memory: %.1f MiB\n", rss / 1024.0);
  return 0;
}
