// A real program in a temporary data folder: the App, its database file and its HTTP server on an
// ephemeral port, with a client that carries the session cookie, the Origin and the JSON type.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <memory>
#include <string>

#include "app.h"
#include "server.h"

namespace vs::test {

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Reply {
  int status = 0;
  json body;         // the parsed answer (null when it is not JSON)
  std::string text;  // the raw answer
  httplib::Headers headers;
};

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Reply get(const std::string& path);
  Reply post(const std::string& path, const json& body = json::object());
  Reply postRaw(const std::string& path, const std::string& body, const httplib::Headers& headers = {},
                const std::string& contentType = "application/json");

  // Sets the shop up; the owner is signed in afterwards. Returns the owner's id.
  int64_t setupOwner(const std::string& pin = "1234");
  // Creates a worker (the caller must be signed in with `settings`) and returns its id.
  int64_t addWorker(const std::string& name, const std::string& pin, const std::map<std::string, bool>& perms);
  void signIn(int64_t id, const std::string& pin);
  // A worker with exactly these permissions, signed in; the owner is set up first when needed.
  int64_t signInAsWorker(const std::map<std::string, bool>& perms);
  // Saves a product through POST /api/products (the caller must hold `products`) and returns the
  // saved product as the route answers it: its variants and packs included.
  json createProduct(const json& product);

  std::unique_ptr<TempDir> dir;
  std::unique_ptr<App> app;
  std::unique_ptr<HttpServer> server;
  int port = 0;
  std::unique_ptr<httplib::Client> client;
  httplib::Headers headers;  // cookie and origin sent with every request
};

}  // namespace vs::test
