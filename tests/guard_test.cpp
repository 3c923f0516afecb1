// The guard in front of every request, the cookie exchange, and what answers unclaimed paths.
#include <gtest/gtest.h>

#include "api_fixture.h"

namespace vs {
namespace {

using test::ApiTest;
using test::Reply;

// Sends requests without the fixture's default headers, so each guard step can be made to fail on
// its own.
class GuardTest : public ApiTest {
 protected:
  // The Host value the guard accepts: the loopback address with the port the test server listens
  // on.
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port); }
  // The session cookie carries the app's token as its value.
  std::string cookie() const { return "velkorastock_session=" + app->token; }

  // A raw request with exactly these headers (no fixture defaults).
  Reply send(const std::string& method, const std::string& path, const httplib::Headers& h,
             const std::string& body = "", const std::string& type = "") {
    // Each request uses a new client, so nothing from one case carries into the next.
    httplib::Client c("127.0.0.1", port);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = h;
    req.body = body;
    if (!type.empty()) req.set_header("Content-Type", type);
    auto r = c.send(req);
    Reply out;
    // When no response arrives, the Reply keeps its default fields.
    if (r) out.status = r->status, out.text = r->body, out.headers = r->headers;
    return out;
  }
};

// Each case breaks exactly one rule. The Host port or name must match. The session cookie must
// hold the whole token, so a token with its last character cut is refused. A POST needs an Origin
// naming this host and a JSON content type. The HEAD case is refused as well.
TEST_F(GuardTest, RefusesEveryRequestThatFailsAStep) {
  std::string origin = "http://" + hostPort();
  struct Case {
    const char* what;
    std::string method;
    httplib::Headers headers;
    std::string type;
  };
  const Case cases[] = {
      {"other port", "GET", {{"Host", "127.0.0.1:1"}, {"Cookie", cookie()}}, ""},
      {"other host", "GET", {{"Host", "evil.example:" + std::to_string(port)}, {"Cookie", cookie()}}, ""},
      {"no cookie", "GET", {{"Host", hostPort()}}, ""},
      {"wrong cookie", "GET", {{"Host", hostPort()}, {"Cookie", "velkorastock_session=" + std::string(64, 'a')}}, ""},
      {"token prefix", "GET", {{"Host", hostPort()}, {"Cookie", cookie().substr(0, cookie().size() - 1)}}, ""},
      {"post without origin", "POST", {{"Host", hostPort()}, {"Cookie", cookie()}}, "application/json"},
      {"post from other origin", "POST", {{"Host", hostPort()}, {"Cookie", cookie()}, {"Origin", "http://evil.example"}},
       "application/json"},
      {"post as text", "POST", {{"Host", hostPort()}, {"Cookie", cookie()}, {"Origin", origin}}, "text/plain"},
      {"head as text", "HEAD", {{"Host", hostPort()}, {"Cookie", cookie()}, {"Origin", origin}}, ""},
  };
  for (const auto& c : cases) {
    // Only POST sends a body, "{}", so the type check is reached on a request that has content.
    Reply r = send(c.method, "/api/state", c.headers, c.method == "POST" ? "{}" : "", c.type);
    EXPECT_EQ(r.status, 403) << c.what;
    // A HEAD reply has no body, so only its status is checked.
    if (c.method != "HEAD") {
      EXPECT_EQ(r.text, "forbidden\n") << c.what;
    }
  }
}

// The name localhost passes the Host and Origin checks. The session cookie is found among other
// cookies. A JSON type with a charset parameter still counts as JSON.
TEST_F(GuardTest, PassesWithCookieOriginAndJsonTypeWithParameters) {
  httplib::Headers h = {{"Host", "localhost:" + std::to_string(port)}, {"Cookie", "a=b; " + cookie() + "; c=d"},
                        {"Origin", "http://localhost:" + std::to_string(port)}};
  EXPECT_EQ(send("GET", "/api/state", h).status, 200);
  EXPECT_EQ(send("POST", "/api/logout", h, "{}", "application/json; charset=utf-8").status, 200);
}

TEST_F(GuardTest, TokenInTheFirstAddressBecomesTheSessionCookie) {
  // The token in the query of "/" is traded for a 302 to "/", which sets the cookie as HttpOnly
  // and SameSite=Strict, so the token drops out of the address.
  Reply r = send("GET", "/?t=" + app->token, {{"Host", hostPort()}});
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.headers.find("Location")->second, "/");
  std::string set = r.headers.find("Set-Cookie")->second;
  EXPECT_EQ(set, cookie() + "; Path=/; HttpOnly; SameSite=Strict");

  // Only "/" exchanges the token, and only the right one.
  EXPECT_EQ(send("GET", "/index.html?t=" + app->token, {{"Host", hostPort()}}).status, 403);
  // A token of the right length but the wrong value is refused.
  EXPECT_EQ(send("GET", "/?t=" + std::string(64, '0'), {{"Host", hostPort()}}).status, 403);
  // With a valid cookie, a wrong t is ignored: the page loads and no new cookie is set.
  Reply withCookie = send("GET", "/?t=wrong", {{"Host", hostPort()}, {"Cookie", cookie()}});
  EXPECT_EQ(withCookie.status, 200);
  EXPECT_EQ(withCookie.headers.count("Set-Cookie"), 0u);
}

TEST_F(GuardTest, UnclaimedPathsGetTheFileServiceOrMethodNotAllowed) {
  // A GET that no route claims is served by the file service, with the page's type stated.
  Reply index = get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.headers.find("Content-Type")->second, "text/html; charset=utf-8");
  Reply missing = get("/no/such/file.js");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.text, "404 page not found\n");
  // A path that climbs out with ".." gets 404 instead of a file from outside.
  EXPECT_EQ(get("/../../etc/passwd").status, 404);
  // A POST to an unknown API path, or to a path that only answers GET, gives 405.
  EXPECT_EQ(post("/api/no-such-route").status, 405);
  EXPECT_EQ(post("/api/state").status, 405);
}

}  // namespace
}  // namespace vs
