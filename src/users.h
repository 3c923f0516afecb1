// Accounts, PINs and sign-in.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "app.h"

namespace vs {

// "salt$sha256hex(salt:pin)" with a fresh 16-character salt.
Result<std::string> hashPIN(std::string_view pin);
bool checkPIN(std::string_view stored, std::string_view pin);

// An active account and its stored PIN hash; "no rows" when missing or stopped.
Result<std::pair<User, std::string>> loadUser(Q q, int64_t id);

// The permission map from its stored JSON text; empty when the text cannot be read.
std::map<std::string, bool> parsePerms(const json& stored);

// The stored permission map: the listed names the request sets to true, as sorted JSON text.
std::string permsText(const std::map<std::string, bool>& requested);

// Failed sign-ins per account id, in memory only: five within five minutes lock that id out until
// the oldest of them ages out. Ids of missing accounts count too.
class LoginLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kWindow = std::chrono::minutes(5);
  static constexpr size_t kMaxFailures = 5;

  explicit LoginLimiter(std::function<Clock::time_point()> clock = Clock::now) : clock_(std::move(clock)) {}
  // Forgets failures older than the window; true when the id may try.
  bool allowed(int64_t id);
  void failed(int64_t id);

 private:
  std::function<Clock::time_point()> clock_;
  std::mutex mu_;
  std::unordered_map<int64_t, std::deque<Clock::time_point>> failures_;
};

}  // namespace vs
