// The one application object shared by every handler and background task, the signed-in user,
// and the shapes of the request pipeline: Req (what a handler reads), Handler (what it returns)
// and Router (where each area registers its routes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"
#include "errors.h"
#include "json_in.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace vs {

// The twelve permission names, in the order the interface lists them.
inline const std::vector<std::string> kPermissions = {"sell",     "returns", "discount",  "orders",
                                                      "customers", "products", "stock",    "purchases",
                                                      "expenses",  "reports",  "costs",    "settings"};

struct User {
  int64_t id = 0;
  std::string name;
  std::string role;  // "owner" or "cashier"
  std::map<std::string, bool> perms;

  // The owner may do everything; a worker what their map grants.
  bool can(std::string_view perm) const;
  json toJson() const;
};
using UserPtr = std::shared_ptr<const User>;

// What a handler reads of its request.
struct Req {
  std::string method;
  std::string path;
  std::vector<std::string> params;  // the path's one-segment wildcards, in order
  std::string body;
  bool bodyTooLarge = false;
  const httplib::Request* http = nullptr;  // headers and query, for the few routes that need them

  // The first value of a query parameter, "" when absent.
  std::string query(std::string_view name) const;
  // The wildcard at position i read as a row id; 0 when it is not a number.
  int64_t id(size_t i = 0) const;
};

// The body as a request record, or 400 "طلب غير صالح" (also for a body over its limit).
template <class T>
Result<T> decodeBody(const Req& req) {
  if (req.bodyTooLarge) return fail(userErr(400, kBadRequest));
  return decodeJson<T>(req.body);
}

// A wrapped handler returns a JSON value, or null for "no value" (answered {"ok":true}).
using Handler = std::function<Result<json>(const Req&, const User&)>;
// A route answered without anybody signed in (sign-in, state, updates).
using OpenHandler = std::function<Result<json>(const Req&)>;

class App {
 public:
  std::string dir;
  std::string outDir;
  std::string token;
  std::string updateBase;
  std::string pagesBase;
  Db db;

  UserPtr currentUser() const;
  void setUser(UserPtr user);
  // Marks a long operation (backup, restore, import); call the returned function when it ends.
  std::function<void()> work();
  bool busy() const;

  template <class F>
  auto tx(F&& fn) {
    return db.tx(std::forward<F>(fn));
  }

 private:
  mutable std::mutex mu_;
  UserPtr user_;
  int working_ = 0;
};

// Opens the data folder's database and fills the App (the program's NewApp).
Result<std::unique_ptr<App>> newApp(const std::string& dir, const std::string& outDir);

// Where each area registers its routes. Patterns use "{name}" for a one-segment wildcard.
class Router {
 public:
  Router(App& app, httplib::Server& server) : app_(app), server_(server) {}

  // Wrapped by the pipeline: signed-in user, permission (empty: any signed-in user), error mapping.
  void get(const std::string& pattern, const std::string& perm, Handler h);
  void post(const std::string& pattern, const std::string& perm, Handler h, size_t bodyLimit = kBodyLimit);
  // Guard only: answered through writeOK / writeErr without the pipeline.
  void openGet(const std::string& pattern, OpenHandler h);
  void openPost(const std::string& pattern, OpenHandler h, size_t bodyLimit = kBodyLimit);

  httplib::Server& server() { return server_; }
  App& app() { return app_; }

 private:
  App& app_;
  httplib::Server& server_;
};

// Every area's routes, registered in the order of the route table.
void routesAuth(App& app, Router& r);
void routesProducts(App& app, Router& r);
void routesAdmin(App& app, Router& r);

}  // namespace vs
