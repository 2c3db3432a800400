#include "engine/data/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace engine {

namespace {

// zlib counts in uInt; feed it in pieces no larger than that.
constexpr size_t MAX_CHUNK = UINT_MAX;

// 16 + window bits: gzip wrapper only (RFC 1952), no raw deflate, no zlib wrapper.
constexpr int GZIP_WINDOW = 16 + MAX_WBITS;

class Inflater {
 public:
  Inflater() { ok_ = inflateInit2(&z_, GZIP_WINDOW) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& z() { return z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

void set_input(z_stream& z, const uint8_t* data, size_t size) {
  z.next_in = const_cast<Bytef*>(data);  // zlib's API is not const-correct; it never writes input
  z.avail_in = static_cast<uInt>(std::min(size, MAX_CHUNK));
}

}  // namespace

std::optional<std::vector<uint8_t>> gzip_inflate(std::span<const uint8_t> block, size_t expected_size) {
  if (expected_size > MAX_INFLATED_BLOCK || block.empty()) return std::nullopt;
  Inflater inf;
  if (!inf.ok()) return std::nullopt;
  z_stream& z = inf.z();
  std::vector<uint8_t> out(expected_size);
  set_input(z, block.data(), block.size());
  uint8_t none = 0;  // zlib refuses a null output pointer even for zero bytes
  z.next_out = expected_size ? out.data() : &none;
  z.avail_out = static_cast<uInt>(expected_size);
  int rc = inflate(&z, Z_FINISH);
  if (rc == Z_BUF_ERROR && z.avail_out == 0) {
    // The output is full: the member must end here without a single further byte.
    uint8_t probe = 0;
    z.next_out = &probe;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
    if (z.avail_out == 0) return std::nullopt;  // more data than announced
  }
  if (rc != Z_STREAM_END || z.total_out != expected_size) return std::nullopt;
  return out;
}

std::optional<std::vector<uint8_t>> gzip_inflate_file(std::span<const uint8_t> data, size_t max_size) {
  if (data.empty()) return std::nullopt;
  Inflater inf;
  if (!inf.ok()) return std::nullopt;
  z_stream& z = inf.z();
  std::vector<uint8_t> out;
  size_t consumed = 0;
  uint8_t chunk[64 * 1024];
  for (;;) {
    set_input(z, data.data() + consumed, data.size() - consumed);
    const uInt before_in = z.avail_in;
    z.next_out = chunk;
    z.avail_out = sizeof(chunk);
    const int rc = inflate(&z, Z_NO_FLUSH);
    consumed += before_in - z.avail_in;
    const size_t produced = sizeof(chunk) - z.avail_out;
    // Refuse before growing: a small file may claim gigabytes.
    if (produced > max_size - out.size()) return std::nullopt;
    out.insert(out.end(), chunk, chunk + produced);
    if (rc == Z_STREAM_END) {
      // Concatenated members are one file (as gunzip reads them); anything else after the end is ignored.
      const size_t left = data.size() - consumed;
      if (left >= 2 && data[consumed] == 0x1f && data[consumed + 1] == 0x8b) {
        if (inflateReset(&z) != Z_OK) return std::nullopt;
        continue;
      }
      return out;
    }
    if (rc != Z_OK) return std::nullopt;                    // corrupt data
    if (produced == 0 && consumed == data.size()) return std::nullopt;  // truncated
  }
}

std::vector<uint8_t> gzip_deflate(std::span<const uint8_t> data, int level) {
  z_stream z{};
  if (deflateInit2(&z, std::clamp(level, 0, 9), Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return {};
  }
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  size_t consumed = 0;
  size_t written = 0;
  int rc = Z_OK;
  do {
    if (written == out.size()) out.resize(out.size() * 2);
    set_input(z, data.data() + consumed, data.size() - consumed);
    const uInt before_in = z.avail_in;
    z.next_out = out.data() + written;
    z.avail_out = static_cast<uInt>(std::min(out.size() - written, MAX_CHUNK));
    const uInt before_out = z.avail_out;
    const bool last = data.size() - consumed == before_in;
    rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
    consumed += before_in - z.avail_in;
    written += before_out - z.avail_out;
  } while (rc == Z_OK || rc == Z_BUF_ERROR);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) return {};
  out.resize(written);
  return out;
}

}  // namespace engine
