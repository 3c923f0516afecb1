// What the core asks of the desktop it runs on. The core never includes a system header for these;
// the Linux implementation lives in platform/linux/.
#pragma once

#include <functional>
#include <string>

#include "../errors.h"

namespace vs::platform {

// The data folder: "VelkoraStock" in $APPDATA when set, else in $XDG_DATA_HOME or ~/.local/share;
// "VelkoraStockData" in the working folder when none of these can be found.
std::string dataDir();
// The user's Documents folder (XDG documents folder, else $HOME/Documents).
std::string documentsDir();
// Full path of the running executable, "" when it cannot be read.
std::string executablePath();

// --- Stopping ---------------------------------------------------------------------------------

// Makes SIGINT and SIGTERM (Ctrl-C, the session ending, an installation ending this instance) a
// stop request instead of the end of the process. Called first thing in main.
void catchStopRequests();
// Blocks until a stop request arrives.
void waitForStopRequest();

// --- Single instance -------------------------------------------------------------------------

// At most one instance per data folder: an exclusive lock on a file in that folder, held for the
// life of the object (and so of the process).
class InstanceLock {
 public:
  // Takes the lock; fails with a user error when another instance holds it. With
  // `waitForPrevious` (a start handed over by an update) it retries for about 15 seconds first.
  static Result<InstanceLock> acquire(const std::string& dataDir, bool waitForPrevious = false);
  InstanceLock(InstanceLock&& o) noexcept : fd_(o.fd_), dataDir_(std::move(o.dataDir_)) { o.fd_ = -1; }
  InstanceLock& operator=(InstanceLock&&) = delete;
  ~InstanceLock();

  // Calls `present` (on a thread of its own) whenever a later start on the same data folder asks
  // this instance to show its window (showRunningInstance).
  void answerPresentRequests(std::function<void()> present);

 private:
  InstanceLock(int fd, std::string dataDir) : fd_(fd), dataDir_(std::move(dataDir)) {}
  int fd_;
  std::string dataDir_;
};
// True when another process holds the instance lock of this data folder.
bool instanceRunning(const std::string& dataDir);
// Asks the instance running on this data folder to bring its window to the front. False when no
// instance answered (none runs, or it has no window).
bool showRunningInstance(const std::string& dataDir);

// --- The desktop: window, splash, message boxes ----------------------------------------------

// Connects to the graphical display for the window, the splash and the message boxes. False when
// there is none: the program then runs without a window, and talks through standard error and the
// log.
bool openDesktop();

enum class Ask {
  Warning,        // a warning with one OK button
  RiskyQuestion,  // Yes and No with a warning icon, No being the default
};
// A message box titled "Velkora Stock", right to left; the splash is closed first so that it
// cannot hide the box. True when the answer is Yes (OK for a warning). Without a desktop the text
// goes to standard error and a question is answered No.
bool ask(const std::string& text, Ask kind);

// Shows the splash with this text, or only replaces its text when it already shows. Returns once
// the splash is on screen (or could not be made, which is logged).
void startSplash(const std::string& text);
// Closes the splash, if any, waiting at most 2 seconds for it to go.
void closeSplash();

// Runs the program's window on the calling (main) thread until it is closed: hidden until the page
// calls appReady() (or 20 seconds pass), then maximised. `busy` makes a close ask first.
void runUI(const std::string& address, std::function<bool()> busy);
// From any thread: bring the window to the front (another start asked for it).
void presentWindow();
// From any thread: close the window without asking (the process was told to stop).
void closeWindow();

// --- Installation -----------------------------------------------------------------------------

// True when this process runs the installed program (~/.local/lib/VelkoraStock/velkorastock).
bool runningInstalled();
// Copies this program into its installed place when that copy is missing or different (ending any
// instance of it first), writes the launcher entries and starts the installed copy. True when the
// installed copy was started and this process must end.
bool installAndRelaunch();
// "--uninstall": after the user confirms, ends the running instances, removes the launcher entries,
// on a second confirmation the shop's data, and the program's folder once this process has ended.
void uninstall();

}  // namespace vs::platform
