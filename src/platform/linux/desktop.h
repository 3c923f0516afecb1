// The pieces of the Linux desktop host that its files share with each other and with the tests.
// Free of GTK and X11 headers, so the tests of its rules need no display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../../errors.h"

namespace vs::platform {

// --- Sizes and the splash ---------------------------------------------------------------------

// A size given at 96 dots per inch, scaled to a screen of `dpi`; unchanged when the screen's
// resolution is unknown (0 or less).
int scaleForDpi(int size, int dpi);

// The splash's moving bar on the track from `left` to `right`, `elapsedMs` after the splash
// appeared: it enters at the left, crosses at one pixel every 4 ms and leaves at the right.
// Empty (from == to) when the bar is outside the track.
struct Span {
  int from;
  int to;
};
Span splashBar(int left, int right, int64_t elapsedMs);

// The window is revealed by whichever comes first, the page's appReady() or the 20-second timer:
// `show` runs on the first call only, told why. Used on the window's thread.
class RevealOnce {
 public:
  explicit RevealOnce(std::function<void(std::string_view why)> show) : show_(std::move(show)) {}
  void operator()(std::string_view why) {
    if (done_) return;
    done_ = true;
    show_(why);
  }

 private:
  std::function<void(std::string_view)> show_;
  bool done_ = false;
};

// --- Folders and paths ------------------------------------------------------------------------

// A folder of ~/.config/user-dirs.dirs ("XDG_DESKTOP_DIR", ...), "" when it names none.
std::string xdgUserDir(const std::string& key);
// True when both paths name the same existing file, links followed. Letter case counts, as it does
// for Linux file names.
bool samePath(const std::string& a, const std::string& b);

// ~/.local/lib/VelkoraStock and the program in it; "" without a home folder.
std::string installedDir();
std::string installedExe();
// Where the launcher entries go: the applications menu, and the desktop when the user has one.
std::vector<std::string> launcherPaths();

// One argument of a launcher's Exec line: double-quoted, with the characters the Desktop Entry
// format reserves escaped, so that any path stays one argument and runs nothing else.
std::string execArg(const std::string& arg);
// The launcher entry (the menu item, the desktop icon and the "Uninstall" action) for the
// installed program and its icon.
std::string launcherEntry(const std::string& exe, const std::string& icon);

// --- Processes --------------------------------------------------------------------------------

// Starts a program with these arguments (argv[0] is the program's path), in a session of its own,
// with no descriptor of ours but the standard three, and without waiting for it. Never through a
// shell.
Result<int> spawnDetached(const std::vector<std::string>& argv);
// Ends every other process of this user that runs the program file `exe`: asked first (SIGTERM,
// so a window closes as usual), forced after 5 seconds.
void endInstancesOf(const std::string& exe);

// --- Uninstall steps --------------------------------------------------------------------------

// Removes the launcher entries.
void removeLaunchers();
// Removes `dir` and everything in it a few seconds from now, from a detached helper, so that the
// running program file is no longer in use by then.
Result<> removeFolderAfterExit(const std::string& dir);

}  // namespace vs::platform
