// Product photos: stored under random names in the data folder's "photos" folder and served back
// to the interface. Only names of the form that upload gives ever reach the file system, so no
// request path can name another file.
#include <fcntl.h>
#include <fmt/format.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>

#include "api_products.h"
#include "catalog_routes.h"
#include "crypto.h"

namespace vs {

bool isPhotoName(std::string_view name) {
  constexpr size_t kHex = 20;
  if (name.size() < kHex + 4) return false;
  for (size_t i = 0; i < kHex; ++i)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  std::string_view ext = name.substr(kHex);
  return ext == ".jpg" || ext == ".png" || ext == ".webp";
}

namespace {

constexpr size_t kPhotoLimit = 4 * 1024 * 1024;
constexpr const char* kNotFound = "404 page not found\n";

// Standard Base64 with padding (RFC 4648, section 4), read strictly: only the 64 letters, the
// length a multiple of four, "=" only as the last one or two characters, and unused bits zero.
std::optional<std::string> decodeBase64(std::string_view s) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (s.size() % 4 != 0) return std::nullopt;
  size_t pad = s.ends_with("==") ? 2 : s.ends_with("=") ? 1 : 0;
  std::string out;
  out.reserve(s.size() / 4 * 3);
  for (size_t i = 0; i < s.size(); i += 4) {
    bool last = i + 4 == s.size();
    size_t letters = last ? 4 - pad : 4;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      int v = k < letters ? value(s[i + k]) : 0;
      if (v < 0) return std::nullopt;
      group = group << 6 | static_cast<uint32_t>(v);
    }
    if (letters == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    if (letters == 3 && (group & 0xFF) != 0) return std::nullopt;
    out += static_cast<char>(group >> 16 & 0xFF);
    if (letters > 2) out += static_cast<char>(group >> 8 & 0xFF);
    if (letters > 3) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

// Bytes that a Base64 text of this length and padding decodes to.
size_t decodedSize(std::string_view s) {
  size_t pad = s.ends_with("==") ? 2 : s.ends_with("=") ? 1 : 0;
  return s.size() / 4 * 3 - std::min(pad, s.size() / 4 * 3);
}

struct PhotoIn {
  std::string data;
};
void read(JsonIn& in, PhotoIn& p) { in("data", p.data); }

// The file extension for the image type named in a data URL's head, and the Base64 text after it.
std::optional<std::pair<std::string, std::string_view>> splitDataUrl(std::string_view data) {
  for (auto [type, ext] : {std::pair{"jpeg", "jpg"}, std::pair{"png", "png"}, std::pair{"webp", "webp"}}) {
    std::string head = fmt::format("data:image/{};base64,", type);
    if (data.starts_with(head)) return std::pair{std::string(ext), data.substr(head.size())};
  }
  return std::nullopt;
}

// Writes a new file readable by the owner only; a partly written file does not stay behind.
Result<> writeNewFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(fmt::format("create {}: {}", path, std::strerror(errno)));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(path.c_str());
      return fail(fmt::format("write {}: {}", path, why));
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    ::unlink(path.c_str());
    return fail(fmt::format("close {}: {}", path, std::strerror(errno)));
  }
  return {};
}

Result<json> storePhoto(App& app, const Req& req) {
  PhotoIn in = TRY(decodeBody<PhotoIn>(req));
  auto parts = splitDataUrl(in.data);
  if (!parts) return fail(userErr(400, "الصورة يجب أن تكون JPG أو PNG أو WEBP"));
  auto [ext, base64] = *parts;
  // The size is known from the text's length, before anything is decoded.
  if (decodedSize(base64) > kPhotoLimit) return fail(userErr(400, "الصورة كبيرة جدًا"));
  auto bytes = decodeBase64(base64);
  if (!bytes) return fail(userErr(400, "الصورة كبيرة جدًا"));
  std::string name = TRY(newSecret(10)) + "." + ext;
  TRY(writeNewFile(app.dir + "/photos/" + name, *bytes));
  return json{{"name", name}};
}

// HTTP dates in the one form browsers send back (IMF-fixdate), independent of the process locale.
constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string httpDate(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} GMT", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::optional<std::time_t> parseHttpDate(const std::string& s) {
  char day[4] = {}, month[4] = {};
  std::tm tm{};
  if (std::sscanf(s.c_str(), "%3s, %d %3s %d %d:%d:%d GMT", day, &tm.tm_mday, month, &tm.tm_year, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 7)
    return std::nullopt;
  tm.tm_mon = -1;
  for (int m = 0; m < 12; ++m)
    if (std::string_view(month) == kMonths[m]) tm.tm_mon = m;
  if (tm.tm_mon < 0) return std::nullopt;
  tm.tm_year -= 1900;
  return timegm(&tm);
}

// True when one of the listed entity tags (or "*") names this one; weak tags compare too.
bool etagListed(const std::string& header, const std::string& etag) {
  std::istringstream list(header);
  std::string tag;
  while (std::getline(list, tag, ',')) {
    size_t a = tag.find_first_not_of(" \t"), b = tag.find_last_not_of(" \t");
    if (a == std::string::npos) continue;
    tag = tag.substr(a, b - a + 1);
    if (tag.starts_with("W/")) tag.erase(0, 2);
    if (tag == "*" || tag == etag) return true;
  }
  return false;
}

const char* photoType(std::string_view name) {
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".webp")) return "image/webp";
  return "image/jpeg";
}

// A stored photo, with caching headers; conditional requests answer 304. A photo's bytes never
// change under its name, so any validator the browser holds is current as long as it matches.
// Range requests are cut by the HTTP library from the content set here.
void servePhoto(const App& app, const httplib::Request& req, httplib::Response& res) {
  std::string name = req.matches[1].str();
  auto notFound = [&] {
    res.status = 404;
    res.set_content(kNotFound, "text/plain; charset=utf-8");
  };
  if (!isPhotoName(name)) return notFound();  // before anything touches the disk
  std::string path = app.dir + "/photos/" + name;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return notFound();

  std::string etag = fmt::format("\"{:x}-{:x}\"", st.st_mtim.tv_sec, st.st_size);
  res.set_header("Cache-Control", "max-age=86400");
  res.set_header("ETag", etag);
  res.set_header("Last-Modified", httpDate(st.st_mtim.tv_sec));
  bool fresh = false;
  if (req.has_header("If-None-Match")) {
    fresh = etagListed(req.get_header_value("If-None-Match"), etag);
  } else if (req.has_header("If-Modified-Since")) {
    auto since = parseHttpDate(req.get_header_value("If-Modified-Since"));
    fresh = since && st.st_mtim.tv_sec <= *since;
  }
  if (fresh) {
    res.status = 304;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file.good() && !file.eof()) return notFound();
  res.set_header("Accept-Ranges", "bytes");
  res.set_content(std::move(bytes), photoType(name));
}

}  // namespace

void routesPhotos(App& app, Router& r) {
  r.server().Get("/photos/(.*)", [&app](const httplib::Request& req, httplib::Response& res) {
    servePhoto(app, req, res);
  });
  r.post("/api/photos", "products", [&app](const Req& req, const User&) { return storePhoto(app, req); });
}

}  // namespace vs
