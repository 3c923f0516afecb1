// Writing JSON answers. Only the pipeline (and the few routes outside it) write to the response.
#pragma once

#include <string>

#include "app.h"

namespace vs {

// 200 with the JSON text of the value.
void writeOK(httplib::Response& res, const json& value);
// The status with {"error": msg}.
void writeErr(httplib::Response& res, int status, const std::string& msg);
// A handler's result as the answer: the value (null meaning {"ok":true}), or its error mapped to a
// status and an Arabic message; unexpected errors are logged as "METHOD PATH: error".
void answer(const Req& req, httplib::Response& res, const Result<json>& result);

}  // namespace vs
