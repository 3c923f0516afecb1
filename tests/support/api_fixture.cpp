/*
 * Runs the real App and HttpServer inside each test. SetUp builds them in a fresh temporary
 * folder, gives the App a random token and opens a client whose default headers carry that token
 * as the session cookie plus an Origin for the real port. get, post and postRaw send requests
 * through that client and turn every answer into a Reply. The account and product helpers drive
 * setup, users, sign-in and products through the same routes. TearDown destroys client, server,
 * App and folder in that order.
 */
#include "api_fixture.h"

#include <unistd.h>

#include <filesystem>

#include "crypto.h"

namespace vs::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velkorastock-test-XXXXXX").string();
  // mkdtemp rewrites the X's in tmpl in place, so on success tmpl holds the path it created.
  path_ = mkdtemp(tmpl.data()) ? tmpl : "";
  if (path_.empty()) throw std::runtime_error("mkdtemp failed");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Uses the error_code overload so a failed removal never throws from the destructor.
  std::filesystem::remove_all(path_, ec);
}

void ApiTest::SetUp() {
  dir = std::make_unique<TempDir>();
  auto made = newApp(dir->path() + "/data", dir->path() + "/out");
  ASSERT_TRUE(made) << made.error().text();
  app = std::move(*made);
  // The cookie in headers carries this same token.
  app->token = newSecret(32).value();
  server = std::make_unique<HttpServer>(*app);
  // listen supplies the port before start, so the client and Origin below can use it.
  auto p = server->listen();
  ASSERT_TRUE(p) << p.error().text();
  port = *p;
  server->start();
  client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_read_timeout(30, 0);
  headers = {{"Cookie", "velkorastock_session=" + app->token}, {"Origin", "http://127.0.0.1:" + std::to_string(port)}};
}

void ApiTest::TearDown() {
  // Reverse order of creation: the client closes before the server, and the server is destroyed
  // before the App it was built on, which goes before its folder is removed.
  client.reset();
  server.reset();
  app.reset();
  dir.reset();
}

namespace {
Reply toReply(const httplib::Result& r) {
  Reply out;
  // With no response at all, status stays 0 and body stays null.
  if (!r) return out;
  out.status = r->status;
  out.text = r->body;
  out.headers = r->headers;
  // Parses without throwing; an answer that is not JSON becomes null.
  out.body = json::parse(r->body, nullptr, false);
  if (out.body.is_discarded()) out.body = nullptr;
  return out;
}
}  // namespace

Reply ApiTest::get(const std::string& path) { return toReply(client->Get(path, headers)); }

Reply ApiTest::post(const std::string& path, const json& body) {
  return toReply(client->Post(path, headers, body.dump(), "application/json"));
}

Reply ApiTest::postRaw(const std::string& path, const std::string& body, const httplib::Headers& extra,
                       const std::string& contentType) {
  httplib::Headers h = headers;
  for (const auto& kv : extra) {
    // httplib::Headers is a multimap, so each extra header first removes the default of the same
    // name and then replaces it instead of adding a second value.
    h.erase(kv.first);
    h.insert(kv);
  }
  return toReply(client->Post(path, h, body, contentType));
}

int64_t ApiTest::setupOwner(const std::string& pin) {
  Reply r = post("/api/setup", {{"store", "متجر الأمل"}, {"owner", "كريم"}, {"pin", pin}, {"phone", "0555123456"},
                                {"wilaya", "الجزائر"}});
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body["user"]["id"].get<int64_t>();
}

int64_t ApiTest::addWorker(const std::string& name, const std::string& pin, const std::map<std::string, bool>& perms) {
  // id 0 creates an account. The new id is found by name in the list, so the first account with a
  // matching name is returned.
  Reply r = post("/api/users", {{"id", 0}, {"name", name}, {"pin", pin}, {"perms", perms}});
  EXPECT_EQ(r.status, 200) << r.text;
  Reply list = get("/api/users");
  for (const auto& u : list.body)
    if (u["name"] == name) return u["id"].get<int64_t>();
  ADD_FAILURE() << "worker " << name << " not listed";
  return 0;
}

void ApiTest::signIn(int64_t id, const std::string& pin) {
  Reply r = post("/api/login", {{"id", id}, {"pin", pin}});
  ASSERT_EQ(r.status, 200) << r.text;
}

int64_t ApiTest::signInAsWorker(const std::map<std::string, bool>& perms) {
  // Setup runs only when the state says the shop is not set up yet.
  if (get("/api/state").body["setup"] != true) setupOwner();
  // The worker's name includes the permission count, so two calls with equally sized maps in one
  // test produce the same name.
  int64_t id = addWorker("عامل " + std::to_string(perms.size()), "4321", perms);
  signIn(id, "4321");
  return id;
}

json ApiTest::createProduct(const json& product) {
  Reply r = post("/api/products", product);
  EXPECT_EQ(r.status, 200) << r.text;
  return r.body;
}

}  // namespace vs::test
