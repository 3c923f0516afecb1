// The pipeline every wrapped route passes: sign-in, permission, the handler's value or error, and
// the body reader. Runs a router with test handlers on the real HTTP stack.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "api_fixture.h"
#include "log.h"

namespace vs {
namespace {

using test::TempDir;

struct Probe {
  int64_t id = 0;
  std::string name;
  std::optional<bool> active;
  std::vector<int64_t> ids;
};
void read(JsonIn& in, Probe& p) {
  in("id", p.id);
  in("name", p.name);
  in("active", p.active);
  in("ids", p.ids);
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startLog(dir.path());
    app = std::move(newApp(dir.path(), dir.path() + "/out").value());
    Router r(*app, svr);
    // The route needs only a signed-in user. Its null result is sent as {"ok":true}. With nobody
    // signed in, the same route answers 401 before any handler runs.
    r.get("/t/none", "", [](const Req&, const User&) -> Result<json> { return json(); });
    r.get("/t/empty", "", [](const Req&, const User&) -> Result<json> { return json::array(); });
    // The second argument names the permission the route needs. Here it is "stock", so a cashier
    // without that flag gets 403.
    r.get("/t/stock", "stock", [](const Req&, const User& u) -> Result<json> { return json{{"who", u.name}}; });
    r.get("/t/wrapped", "", [](const Req&, const User&) -> Result<json> {
      // The user error keeps its 409 and its own text even after wrap adds a context prefix. The
      // answer shows only the original message, and nothing is logged for it.
      return fail(userErr(409, "البيع ملغى").wrap("saving sale: "));
    });
    r.get("/t/norows", "", [this](const Req&, const User&) -> Result<json> {
      // The query returns no rows. row() turns that into a 404 answer with the fixed not-found
      // message.
      return row(app->db.q(), "SELECT 1 WHERE 0");
    });
    // A plain failure is answered 500 with a generic message. The real text goes to the log with
    // the method and path.
    r.get("/t/broken", "", [](const Req&, const User&) -> Result<json> { return fail("disk on fire"); });
    // The {id} path segment is read with q.id(). A request to "/t/items/42/x" answers {"id":42}.
    r.get("/t/items/{id}/x", "", [](const Req& q, const User&) -> Result<json> { return json{{"id", q.id()}}; });
    r.post("/t/echo", "", [](const Req& q, const User&) -> Result<json> {
      // If decodeBody fails, TRY returns its error from the handler, and the pipeline answers that
      // error with 400.
      Probe p = TRY(decodeBody<Probe>(q));
      // active is optional, so an absent or null flag echoes back as JSON null rather than false.
      return json{{"id", p.id}, {"name", p.name}, {"active", p.active ? json(*p.active) : json()}, {"ids", p.ids}};
    });
    // The OS picks a free port. listen_after_bind then blocks, so it runs on its own thread until
    // TearDown calls stop. The wait loop keeps the first client request from racing the server
    // start.
    port = svr.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { svr.listen_after_bind(); });
    while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
  }
  // stop must come first so listen_after_bind returns and join can finish. The log is closed last,
  // once no handler can still write to it.
  void TearDown() override {
    svr.stop();
    thread.join();
    stopLog();
  }
  // Replaces the app's current user with user 7. A user whose role is "owner" passes every
  // permission check, whatever perms holds.
  void signInAs(const std::string& role, std::map<std::string, bool> perms = {}) {
    app->setUser(std::make_shared<const User>(User{7, "سارة", role, std::move(perms)}));
  }
  // Parsing runs with exceptions off, so a non-JSON body yields a discarded value instead of
  // throwing.
  std::pair<int, json> get(const std::string& path) {
    auto r = client->Get(path);
    return {r->status, json::parse(r->body, nullptr, false)};
  }
  std::pair<int, json> post(const std::string& path, const std::string& body) {
    auto r = client->Post(path, body, "application/json");
    // A request that gets no response yields status 0 and a null body instead of a dereference.
    return {r ? r->status : 0, r ? json::parse(r->body, nullptr, false) : json()};
  }

  TempDir dir;
  std::unique_ptr<App> app;
  httplib::Server svr;
  int port = 0;
  std::thread thread;
  std::unique_ptr<httplib::Client> client;
};

TEST_F(PipelineTest, NobodySignedInAnswers401EvenWithoutPermission) {
  auto [status, body] = get("/t/none");
  EXPECT_EQ(status, 401);
  EXPECT_EQ(body, (json{{"error", "سجّل الدخول أولًا"}}));
}

TEST_F(PipelineTest, PermissionIsCheckedAndTheOwnerPassesEveryCheck) {
  signInAs("cashier", {{"sell", true}, {"stock", false}});
  EXPECT_EQ(get("/t/stock"), std::make_pair(403, json{{"error", "ليست لديك صلاحية لهذا. اطلب من صاحب المتجر."}}));
  signInAs("cashier", {{"stock", true}});
  EXPECT_EQ(get("/t/stock").first, 200);
  signInAs("owner", {{"stock", false}});
  EXPECT_EQ(get("/t/stock"), std::make_pair(200, json{{"who", "سارة"}}));
}

TEST_F(PipelineTest, HandlerResultsAndErrorsBecomeAnswers) {
  signInAs("owner");
  // These two lines compare raw text. A null result becomes {"ok":true}, while an empty array is
  // sent unchanged. Both bodies end with a newline.
  EXPECT_EQ(client->Get("/t/none")->body, "{\"ok\":true}\n");
  EXPECT_EQ(client->Get("/t/empty")->body, "[]\n");
  EXPECT_EQ(get("/t/wrapped"), std::make_pair(409, json{{"error", "البيع ملغى"}}));
  EXPECT_EQ(get("/t/norows"), std::make_pair(404, json{{"error", "غير موجود"}}));
  EXPECT_EQ(get("/t/broken"), std::make_pair(500, json{{"error", "حدث خطأ غير متوقع. أعد المحاولة."}}));
  EXPECT_EQ(get("/t/items/42/x").second, (json{{"id", 42}}));

  // Only the unexpected failure reaches the log, written as " GET <path>: <message>". The user
  // error on /t/wrapped must not appear at all.
  std::ifstream log(logPath());
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find(" GET /t/broken: disk on fire\n"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("/t/wrapped"), std::string::npos) << "user errors are not logged";
}

TEST_F(PipelineTest, BodyReaderMatchesNamesLooselyAndTypesStrictly) {
  signInAs("owner");
  // Keys match regardless of letter case ("ID" fills id). Unknown keys, even nested objects, are
  // ignored. Null is accepted for the optional flag, and text after the closing brace is ignored.
  EXPECT_EQ(post("/t/echo", R"({"ID": 5, "Name": "x", "extra": {"a": 1}, "active": null, "ids": [1, 2]} trailing)")
                .second,
            (json{{"id", 5}, {"name", "x"}, {"active", nullptr}, {"ids", {1, 2}}}));
  const char* refused[] = {
      "",                       // no body
      "{",                      // malformed
      R"({"id": "5"})",         // text for a number
      R"({"id": 1.5})",         // fraction for an integer
      R"({"name": 3})",         // number for text
      R"({"active": 1})",       // number for a flag
      R"({"ids": [1, "2"]})",   // wrong element
      R"([1, 2])",              // not an object
  };
  // Every refused body gets the same 400 and the same generic message. Types are checked strictly,
  // down to integer against fraction and each list element.
  for (const char* body : refused)
    EXPECT_EQ(post("/t/echo", body), std::make_pair(400, json{{"error", "طلب غير صالح"}})) << body;
}

TEST_F(PipelineTest, BodyLimitIsEightMebibytes) {
  signInAs("owner");
  // padded builds a valid object followed by spaces, so the body is exactly size bytes long. size
  // must be at least the 13 bytes of the object itself.
  auto padded = [](size_t size) {
    std::string body = R"({"name": "x"})";
    return body + std::string(size - body.size(), ' ');
  };
  EXPECT_EQ(post("/t/echo", padded(kBodyLimit)).first, 200);
  // One byte past kBodyLimit is refused with 400, while exactly kBodyLimit bytes are still decoded
  // and answered 200.
  EXPECT_EQ(post("/t/echo", padded(kBodyLimit + 1)), std::make_pair(400, json{{"error", "طلب غير صالح"}}));
  EXPECT_EQ(get("/t/none").first, 200) << "the server still answers after an oversized body";
}

TEST_F(PipelineTest, BusyWhileLongOperationsRun) {
  EXPECT_FALSE(app->busy());
  // Each work() call adds one outstanding token and returns the function that releases it. busy
  // holds while any token is outstanding. Calling the same release twice frees only that token, so
  // done2's token keeps the app busy.
  auto done1 = app->work();
  auto done2 = app->work();
  EXPECT_TRUE(app->busy());
  done1();
  done1();  // a second call changes nothing
  EXPECT_TRUE(app->busy());
  done2();
  EXPECT_FALSE(app->busy());
}

}  // namespace
}  // namespace vs
