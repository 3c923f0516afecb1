#include "http_answer.h"

#include <httplib.h>

#include "log.h"

namespace vs {

void writeOK(httplib::Response& res, const json& value) {
  res.status = 200;
  // Text read back from the file may hold bytes that are not UTF-8; they are replaced, not fatal.
  res.set_content(value.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

void writeErr(httplib::Response& res, int status, const std::string& msg) {
  res.status = status;
  json body = {{"error", msg}};
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", "application/json");
}

void answer(const Req& req, httplib::Response& res, const Result<json>& result) {
  if (result) return writeOK(res, result->is_null() ? json{{"ok", true}} : *result);
  const Error& e = result.error();
  if (e.isUser()) return writeErr(res, e.status(), e.msg());
  if (e.isNoRows()) return writeErr(res, 404, "غير موجود");
  logf("{} {}: {}", req.method, req.path, e.text());
  writeErr(res, 500, "حدث خطأ غير متوقع. أعد المحاولة.");
}

}  // namespace vs
