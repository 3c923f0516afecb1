// The real program started the way the desktop, the browser tests and the benchmarks start it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <regex>
#include <fstream>
#include <sstream>

#include "api_fixture.h"
#include "program.h"

namespace vs {
namespace {

using test::Program;
using test::TempDir;

// A file that cannot be opened gives an empty string, because the copy from its empty buffer
// writes nothing.
std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Process, ServesWithoutAWindowAndStopsCleanlyOnSignal) {
  TempDir home;
  Program p(home.path());
  // The program's first printed line carries its port and a session token. A port of 0 means no
  // address was printed.
  test::Address a = test::parseAddress(p.firstLine());
  ASSERT_GT(a.port, 0);

  httplib::Client c("127.0.0.1", a.port);
  auto first = c.Get("/?t=" + a.token);
  ASSERT_TRUE(first);
  // Visiting "/?t=<token>" answers with a redirect. The same token then works as the session
  // cookie on API calls.
  EXPECT_EQ(first->status, 302);
  auto state = c.Get("/api/state", {{"Cookie", "velkorastock_session=" + a.token}});
  ASSERT_TRUE(state);
  EXPECT_EQ(state->status, 200);
  // A fresh data folder reports setup as false.
  EXPECT_EQ(json::parse(state->body)["setup"], false);

  std::string dir = home.path() + "/VelkoraStock";
  std::string log = fileText(dir + "/velkorastock.log");
  std::smatch m;
  // The log must open with a timestamped start line that names the version and the absolute path
  // the program was started from.
  EXPECT_TRUE(std::regex_search(log, m, std::regex(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Velkora Stock 1\.0\.0 started from /.+\n)")))
      << log;
  EXPECT_TRUE(std::filesystem::exists(dir + "/stock.db"));
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/photos"));

  // A terminate signal must end the process with exit code 0.
  EXPECT_EQ(p.wait(SIGTERM), 0);
}

TEST(Process, OneInstancePerDataFolder) {
  TempDir home, other;
  Program first(home.path());
  ASSERT_GT(test::parseAddress(first.firstLine()).port, 0);

  Program second(home.path());
  // A second start on the same data folder prints no address. It exits nonzero and reports
  // "already running" on its error output.
  EXPECT_EQ(second.firstLine(), "");
  EXPECT_NE(second.wait(), 0);
  EXPECT_NE(second.errorText().find("already running"), std::string::npos);
  // The running instance keeps its log.
  EXPECT_NE(fileText(home.path() + "/VelkoraStock/velkorastock.log").find("started from"), std::string::npos);

  // A start on a different folder runs alongside the first one. Both then stop cleanly, one on an
  // interrupt and one on a terminate signal.
  Program elsewhere(other.path());
  EXPECT_GT(test::parseAddress(elsewhere.firstLine()).port, 0);
  EXPECT_EQ(elsewhere.wait(SIGINT), 0);
  EXPECT_EQ(first.wait(SIGTERM), 0);
}

TEST(Process, UnreadableDatabaseIsReportedAndStopsTheStart) {
  TempDir home;
  std::filesystem::create_directories(home.path() + "/VelkoraStock");
  // Four thousand 'x' bytes are not a readable database, so opening fails before any address is
  // printed.
  std::ofstream(home.path() + "/VelkoraStock/stock.db") << std::string(4096, 'x');
  Program p(home.path());
  EXPECT_EQ(p.firstLine(), "");
  EXPECT_NE(p.wait(), 0);
  std::string err = p.errorText();
  // The error output carries the open-failure message, then a line starting with "schema: ".
  EXPECT_NE(err.find("تعذّر فتح قاعدة بيانات المتجر:\nschema: "), std::string::npos) << err;
}

}  // namespace
}  // namespace vs
