// Product photos: upload of data URLs into private files under random names, and serving them back.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "api_fixture.h"

namespace vs {
namespace {

using test::ApiTest;
using test::Reply;
namespace fs = std::filesystem;

// EVP_EncodeBlock writes 4 characters for every 3 bytes plus a closing NUL. For the 23-byte kPng
// that is 32 characters and the NUL, and the resize to the returned length drops the NUL.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Gives an empty string for a missing header, so the asserts on empty catch an absent header.
std::string header(const Reply& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? "" : it->second;
}

// The explicit length of 8 keeps exactly the eight signature bytes before the text is appended.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "fake image body";

class PhotosTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    setupOwner();
  }
  fs::path photos() const { return fs::path(app->dir) / "photos"; }
  // Counts every entry in the photos folder.
  size_t storedFiles() const { return static_cast<size_t>(std::distance(fs::directory_iterator(photos()), {})); }
  Reply upload(const std::string& data) { return post("/api/photos", {{"data", data}}); }
  // Uploads the bytes as a base64 data URL and returns the name the server chose, after checking
  // for a 200.
  std::string stored(const std::string& type, const std::string& bytes) {
    Reply r = upload("data:image/" + type + ";base64," + base64(bytes));
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body["name"].get<std::string>();
  }
};

TEST_F(PhotosTest, UploadWritesAPrivateFileUnderARandomName) {
  const std::pair<std::string, std::string> types[] = {{"jpeg", "jpg"}, {"png", "png"}, {"webp", "webp"}};
  for (const auto& [type, ext] : types) {
    // The declared type names the file; the bytes are not inspected (a PNG sent as JPEG is a .jpg).
    std::string name = stored(type, kPng);
    // A name is 20 lowercase hex characters plus the extension for the declared type; jpeg maps to
    // jpg.
    EXPECT_TRUE(std::regex_match(name, std::regex("[a-f0-9]{20}\\." + ext))) << name;
    fs::path file = photos() / name;
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kPng);
    // Stored files are readable and writable by the owner only.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
  }
  // The same bytes uploaded twice get two different names.
  EXPECT_NE(stored("png", kPng), stored("png", kPng));
}

TEST_F(PhotosTest, RefusesWhatIsNotAnImageDataUrlOrIsTooLarge) {
  // The type error and the size error are the two messages the server returns for refused uploads.
  const std::string typeMsg = "الصورة يجب أن تكون JPG أو PNG أو WEBP", sizeMsg = "الصورة كبيرة جدًا";
  // The limit is 4 * 1024 * 1024 = 4,194,304 decoded bytes.
  const std::string limit(4 * 1024 * 1024, 'x');
  // A prefix that is not exactly data:image/ with jpeg, png or webp and ;base64, gets the type
  // message; upper-case DATA is refused. Base64 that fails strict decoding gets the size message,
  // as does one byte over the limit.
  const std::pair<std::string, std::string> cases[] = {
      {"data:image/gif;base64," + base64(kPng), typeMsg},
      {"data:image/png," + base64(kPng), typeMsg},
      {"DATA:image/png;base64," + base64(kPng), typeMsg},
      {"data:text/plain;base64," + base64(kPng), typeMsg},
      {"", typeMsg},
      {"data:image/png;base64,YWJj!", sizeMsg},       // outside the alphabet
      {"data:image/png;base64,YWI", sizeMsg},         // padding left out
      {"data:image/png;base64,YQ=a", sizeMsg},        // "=" before the end
      {"data:image/png;base64,YR==", sizeMsg},        // unused bits set
      {"data:image/png;base64,YWJj\nZGVm", sizeMsg},  // a line break
      {"data:image/png;base64,YW-j", sizeMsg},        // the URL alphabet
      {"data:image/png;base64," + base64(limit + "y"), sizeMsg},
  };
  for (const auto& [data, msg] : cases) {
    Reply r = upload(data);
    EXPECT_EQ(r.status, 400) << data.substr(0, 40);
    EXPECT_EQ(r.body["error"], msg) << data.substr(0, 40);
  }
  // No refused upload leaves a file behind.
  EXPECT_EQ(storedFiles(), 0u);
  // Exactly 4 MiB is accepted.
  std::string name = stored("jpeg", limit);  // exactly 4 MiB is accepted
  EXPECT_EQ(fs::file_size(photos() / name), limit.size());
}

TEST_F(PhotosTest, ServesAStoredPhotoWithCachingAndRanges) {
  std::string name = stored("png", kPng);
  Reply r = get("/photos/" + name);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.text, kPng);
  EXPECT_EQ(header(r, "Content-Type"), "image/png");
  // 86400 s lets the browser cache the photo for one day.
  EXPECT_EQ(header(r, "Cache-Control"), "max-age=86400");
  std::string etag = header(r, "ETag");
  std::string modified = header(r, "Last-Modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());

  auto status = [&](const httplib::Headers& extra) {
    // The extra header is added to a copy of the fixture's headers.
    httplib::Headers h = headers;
    h.insert(extra.begin(), extra.end());
    auto res = client->Get("/photos/" + name, h);
    return res ? res->status : 0;
  };
  EXPECT_EQ(status({{"If-None-Match", etag}}), 304);
  // A list of tags matches if any entry equals the stored ETag.
  EXPECT_EQ(status({{"If-None-Match", "\"other\", " + etag}}), 304);
  EXPECT_EQ(status({{"If-None-Match", "\"other\""}}), 200);
  EXPECT_EQ(status({{"If-Modified-Since", modified}}), 304);
  // A date older than the file gets the full photo again.
  EXPECT_EQ(status({{"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT"}}), 200);

  httplib::Headers range = headers;
  // The range 1-3 is inclusive, so it covers 3 bytes, matching substr(1, 3).
  range.emplace("Range", "bytes=1-3");
  auto part = client->Get("/photos/" + name, range);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, kPng.substr(1, 3));
}

TEST_F(PhotosTest, MalformedNamesAnswer404WithoutReachingTheDisk) {
  // Files that a careless lookup would find: outside the folder, and inside it under foreign names.
  std::ofstream(fs::path(app->dir) / "x.png") << "secret";
  std::ofstream(photos() / "ABCDEF0123456789ABCD.jpg") << "upper";
  std::ofstream(photos() / "0123456789abcdef0123.gif") << "gif";
  // Only 20 lowercase hex characters with an allowed extension reach the disk. Encoded or plain
  // "..", upper case, a .gif, an unused valid name and an empty name all give the same 404 as a
  // missing file.
  for (const char* path : {"/photos/..%2Fx.png", "/photos/../x.png", "/photos/%2E%2E/x.png",
                           "/photos/ABCDEF0123456789ABCD.jpg", "/photos/0123456789abcdef0123.gif",
                           "/photos/ffffffffffffffffffff.png", "/photos/"}) {
    Reply r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.text, "404 page not found\n") << path;
  }
  // Without the fixture's headers there is no session cookie, so the guard refuses the request
  // with 403 before the name is even looked up.
  auto noCookie = httplib::Client("127.0.0.1", port).Get("/photos/ffffffffffffffffffff.png");
  ASSERT_TRUE(noCookie);
  EXPECT_EQ(noCookie->status, 403);
}

}  // namespace
}  // namespace vs
