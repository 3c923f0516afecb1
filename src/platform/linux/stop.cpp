// SIGINT and SIGTERM turn into a stop request that start-up waits for. A handler, not a blocked
// mask: the browser engine's libraries start threads of their own before main runs, and a signal
// delivered to one of those would otherwise end the process on the spot, skipping the closing step.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "../platform.h"

namespace vs::platform {
namespace {

int stopPipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe.
void onStopSignal(int) {
  const int saved = errno;
  const char byte = 1;
  (void)write(stopPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

void catchStopRequests() {
  if (pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  fcntl(stopPipe[0], F_SETFL, 0);  // the reading end blocks
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client gone mid-answer is the server's business, not a reason to end
}

void waitForStopRequest() {
  char byte;
  while (read(stopPipe[0], &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace vs::platform
