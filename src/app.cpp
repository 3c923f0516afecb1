/*
 * Implements the shared App state and the Router that wraps every handler for httplib. Each
 * "{name}" in a route pattern becomes a regex group; on a request makeReq copies the method, path
 * and captured groups into a Req, POST routes stream the body in under a size limit, and
 * runPipeline checks the signed-in user and the permission before calling the handler and passing
 * its result to answer. The current user and the count of long operations share one mutex, since
 * request threads and background work read them at the same time. newApp creates the data folder
 * and opens its database.
 */
#include "app.h"

#include <httplib.h>

#include <charconv>
#include <filesystem>
#include <regex>

#include "http_answer.h"

namespace vs {

bool User::can(std::string_view perm) const {
  // The owner passes every check; for anyone else a permission missing from the map counts as
  // denied.
  if (role == "owner") return true;
  auto it = perms.find(std::string(perm));
  return it != perms.end() && it->second;
}

json User::toJson() const {
  return {{"id", id}, {"name", name}, {"role", role}, {"perms", perms}};
}

std::string Req::query(std::string_view name) const {
  // A Req without an underlying request answers "" for any parameter.
  return http ? http->get_param_value(std::string(name).c_str()) : "";
}

int64_t Req::id(size_t i) const {
  if (i >= params.size()) return 0;
  const std::string& s = params[i];
  int64_t v = 0;
  // Anything that is not wholly an integer gives 0: "12a" leaves characters unread, and a value
  // too large for int64_t sets an error; "-3" parses to -3.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : 0;
}

UserPtr App::currentUser() const {
  std::lock_guard lock(mu_);
  // Hands out a copy of the shared pointer, so a handler keeps its user alive even if setUser
  // replaces it mid-request.
  return user_;
}

void App::setUser(UserPtr user) {
  std::lock_guard lock(mu_);
  user_ = std::move(user);
}

std::function<void()> App::work() {
  {
    std::lock_guard lock(mu_);
    ++working_;
  }
  // The returned function may be called once; a second call must not make the count negative.
  auto done = std::make_shared<std::once_flag>();
  return [this, done] {
    std::call_once(*done, [this] {
      std::lock_guard lock(mu_);
      --working_;
    });
  };
}

bool App::busy() const {
  std::lock_guard lock(mu_);
  return working_ > 0;
}

Result<std::unique_ptr<App>> newApp(const std::string& dir, const std::string& outDir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path photos = fs::path(dir) / "photos";
  fs::create_directories(photos, ec);
  if (ec) return fail("create " + photos.string() + ": " + ec.message());
  // Restricts both folders to the owner; a failure here is ignored because ec is not checked
  // again.
  for (const fs::path& p : {fs::path(dir), photos}) fs::permissions(p, fs::perms::owner_all, ec);

  auto app = std::make_unique<App>();
  TRY(app->db.open((fs::path(dir) / "stock.db").string()));
  app->dir = dir;
  app->outDir = outDir;
  app->updateBase = "https://updates.velkora.app";
  app->pagesBase = "https://api.cloudflare.com/client/v4";
  // A non-empty environment variable replaces the default base; an empty one is ignored.
  if (const char* v = std::getenv("VELKORASTOCK_UPDATES"); v && *v) app->updateBase = v;
  if (const char* v = std::getenv("VELKORASTOCK_CF"); v && *v) app->pagesBase = v;
  return app;
}

namespace {

// "/api/products/{id}/archive" -> "/api/products/([^/]+)/archive"
std::string patternRegex(const std::string& pattern) {
  static const std::regex wildcard(R"(\{[^}/]+\})");
  return std::regex_replace(pattern, wildcard, "([^/]+)");
}

Req makeReq(const httplib::Request& hr) {
  Req req;
  req.method = hr.method;
  req.path = hr.path;
  req.http = &hr;
  // Group 0 is the whole path and is skipped; groups from 1 on are the wildcards in pattern order.
  for (size_t i = 1; i < hr.matches.size(); ++i) req.params.push_back(hr.matches[i].str());
  return req;
}

// Reads the body through the route's own limit, so an oversized body is never held whole.
void readBody(Req& req, const httplib::ContentReader& reader, size_t limit) {
  reader([&](const char* data, size_t n) {
    // The check runs before appending, so the body never exceeds the limit: with a limit of 1000
    // and chunks of 600 and 600, reading stops at the second chunk with 600 bytes held and the
    // flag set.
    if (req.body.size() + n > limit) {
      req.bodyTooLarge = true;
      return false;
    }
    req.body.append(data, n);
    return true;
  });
}

void finish(const Req& req, httplib::Response& res) {
  // Whatever of an oversized body was left unread must not be taken for the next request.
  if (req.bodyTooLarge) res.set_header("Connection", "close");
}

// The pipeline: signed-in user, permission, handler, and its error mapped to an answer.
void runPipeline(App& app, const std::string& perm, const Handler& h, const Req& req, httplib::Response& res) {
  // The user is read on every request, so a sign-in or permission change applies from the next
  // request on.
  UserPtr user = app.currentUser();
  if (!user) return writeErr(res, 401, "سجّل الدخول أولًا");
  // An empty permission lets any signed-in user through.
  if (!perm.empty() && !user->can(perm))
    return writeErr(res, 403, "ليست لديك صلاحية لهذا. اطلب من صاحب المتجر.");
  answer(req, res, h(req, *user));
}

}  // namespace

void Router::get(const std::string& pattern, const std::string& perm, Handler h) {
  // Handlers outlive the Router (it only registers them), so they hold the App, never the Router.
  App& app = app_;
  // The permission and handler are copied into the route's closure; only the App is held by
  // reference.
  server_.Get(patternRegex(pattern), [&app, perm, h](const httplib::Request& hr, httplib::Response& res) {
    runPipeline(app, perm, h, makeReq(hr), res);
  });
}

void Router::post(const std::string& pattern, const std::string& perm, Handler h, size_t bodyLimit) {
  App& app = app_;
  server_.Post(patternRegex(pattern), [&app, perm, h, bodyLimit](const httplib::Request& hr, httplib::Response& res,
                                                                 const httplib::ContentReader& reader) {
    Req req = makeReq(hr);
    // The body is read before the pipeline, so decodeBody can answer 400 for an oversized one;
    // finish runs after the answer so its Connection header is kept.
    readBody(req, reader, bodyLimit);
    runPipeline(app, perm, h, req, res);
    finish(req, res);
  });
}

void Router::openGet(const std::string& pattern, OpenHandler h) {
  // Open routes skip the user and permission checks and go straight to the handler.
  server_.Get(patternRegex(pattern), [h](const httplib::Request& hr, httplib::Response& res) {
    Req req = makeReq(hr);
    answer(req, res, h(req));
  });
}

void Router::openPost(const std::string& pattern, OpenHandler h, size_t bodyLimit) {
  server_.Post(patternRegex(pattern), [h, bodyLimit](const httplib::Request& hr, httplib::Response& res,
                                                     const httplib::ContentReader& reader) {
    Req req = makeReq(hr);
    readBody(req, reader, bodyLimit);
    answer(req, res, h(req));
    finish(req, res);
  });
}

}  // namespace vs
