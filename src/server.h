// The local HTTP server: loopback only, a port the system picks, the guard in front of every
// request, the route table, and the embedded interface for every GET no route claims.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "app.h"

namespace vs {

class HttpServer {
 public:
  explicit HttpServer(App& app);
  ~HttpServer();

  // Binds 127.0.0.1 on a port the system chooses and returns that port.
  Result<int> listen();
  // Serves on a thread of its own until stop(); when serving ends on its own, one log line.
  void start();
  void stop();
  // "http://127.0.0.1:PORT/?t=TOKEN": the address that hands the window its session.
  std::string firstAddress() const;

 private:
  App& app_;
  std::unique_ptr<httplib::Server> svr_;
  std::string serverPort_;
  std::thread thread_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> served_ = false;
};

}  // namespace vs
