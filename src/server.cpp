#include "server.h"

#include <httplib.h>

#include <chrono>

#include "crypto.h"
#include "log.h"
#include "ui_files.h"

namespace vs {
namespace {

// Name of the cookie that carries the token; set by the guard's "/?t=" branch and read back on
// every later request.
constexpr const char* kCookie = "velkorastock_session";

void forbid(httplib::Response& res) {
  res.status = 403;
  res.set_content("forbidden\n", "text/plain; charset=utf-8");
}

// The value of one cookie from the Cookie header, "" when absent.
std::string cookieValue(const httplib::Request& req, std::string_view name) {
  // Splits the header on ';' and skips leading spaces. A part matches only when the name is
  // followed directly by '=', so "sessionx=1" does not match "session". An empty value counts as
  // absent.
  std::string header = req.get_header_value("Cookie");
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string_view part(header.data() + pos, end - pos);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > name.size() && part.substr(0, name.size()) == name && part[name.size()] == '=')
      return std::string(part.substr(name.size() + 1));
    pos = end + 1;
  }
  return "";
}

std::string contentType(std::string_view path) {
  // Extension from the last dot, so "app.min.js" gives ".js"; a name with no dot gives an empty
  // extension and falls through to text/plain.
  auto ext = path.substr(path.find_last_of('.') == std::string_view::npos ? path.size() : path.find_last_of('.'));
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".json") return "application/json";
  if (ext == ".png") return "image/png";
  if (ext == ".svg") return "image/svg+xml";
  if (ext == ".ico") return "image/x-icon";
  if (ext == ".woff2") return "font/woff2";
  return "text/plain; charset=utf-8";
}

}  // namespace

// Long write timeout so large bodies can still finish; the read timeout bounds an idle or slow
// client.
HttpServer::HttpServer(App& app) : app_(app), svr_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *svr_;
  s.set_read_timeout(10, 0);
  s.set_write_timeout(3600, 0);
  s.set_keep_alive_max_count(1000);
  // Answers go out as header and body writes; without this a kept-alive connection waits for the
  // peer's delayed acknowledgement (about 40 ms) before the body leaves, on every request.
  s.set_tcp_nodelay(true);
  // Bodies are read by each route through its own limit; the library's own cap must not come first.
  s.set_payload_max_length(std::numeric_limits<size_t>::max());

  // Runs before routing; answering Handled ends the request here with the guard's reply.
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    // serverPort_ is empty until listen() succeeds, so requests can only match after binding.
    if (host != "127.0.0.1:" + serverPort_ && host != "localhost:" + serverPort_) {
      forbid(res);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!app_.token.empty()) {
      if (req.method == "GET" && req.path == "/" && req.has_param("t") &&
          constantTimeEqual(req.get_param_value("t"), app_.token)) {
        res.set_header("Set-Cookie", std::string(kCookie) + "=" + app_.token + "; Path=/; HttpOnly; SameSite=Strict");
        res.set_redirect("/", 302);
        return httplib::Server::HandlerResponse::Handled;
      }
      // A missing cookie yields "" from cookieValue, which fails this comparison.
      if (!constantTimeEqual(cookieValue(req, kCookie), app_.token)) {
        forbid(res);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    if (req.method != "GET") {
      std::string origin = req.get_header_value("Origin");
      if (origin.rfind("http://", 0) == 0) origin.erase(0, 7);
      bool sameOrigin = origin == "127.0.0.1:" + serverPort_ || origin == "localhost:" + serverPort_;
      // rfind at position 0 is a prefix test, so "application/json; charset=utf-8" passes.
      if (!sameOrigin || req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        forbid(res);
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // Routes are registered after the guard and before the catch-all patterns below, so a specific
  // route wins over ".*".
  Router router(app_, s);
  routesAuth(app_, router);
  routesProducts(app_, router);
  routesAdmin(app_, router);

  // Every GET no route claims is a file of the embedded interface.
  s.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    // "/" serves index.html; any other path loses its leading slash to match the embedded names.
    std::string_view name = req.path == "/" ? "index.html" : std::string_view(req.path).substr(1);
    if (auto file = uiFile(name)) {
      res.set_content(file->data(), file->size(), contentType(name));
      return;
    }
    res.status = 404;
    res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  });
  auto notAllowed = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_content("Method Not Allowed\n", "text/plain; charset=utf-8");
  };
  // Any non-GET method that no route claimed, and that got past the guard, gets 405.
  s.Post(".*", notAllowed);
  s.Put(".*", notAllowed);
  s.Patch(".*", notAllowed);
  s.Delete(".*", notAllowed);
  s.Options(".*", notAllowed);
}

// stop() also covers a server that was never started, since join runs only when the thread is
// joinable.
HttpServer::~HttpServer() { stop(); }

Result<int> HttpServer::listen() {
  // Port 0 or a negative result means binding failed.
  int port = svr_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return fail("listen on 127.0.0.1: no port");
  serverPort_ = std::to_string(port);
  return port;
}

void HttpServer::start() {
  thread_ = std::thread([this] {
    // listen_after_bind returns when stop() is called or serving fails. stopping_ tells the two
    // cases apart, so only an unasked-for end is logged.
    bool ok = svr_->listen_after_bind();
    if (!ok && !stopping_) logf("serve: the server stopped");
    served_ = true;
  });
  // A stop() that came before the accept loop started would be missed and the loop never end.
  while (!svr_->is_running() && !served_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::stop() {
  stopping_ = true;
  // stopping_ is set first, so the serving thread sees it once listen_after_bind returns.
  svr_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string HttpServer::firstAddress() const {
  std::string url = "http://127.0.0.1:" + serverPort_ + "/";
  // Without a token the plain address is enough, because the guard then skips the cookie check.
  if (!app_.token.empty()) url += "?t=" + app_.token;
  return url;
}

}  // namespace vs
