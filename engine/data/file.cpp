/*
 * Reads plain files through a C stream, with the size measured once in open and the position
 * counted alongside. open fills the members only after its checks pass, so a failed open leaves
 * the object closed. read_at builds on seek and read and so moves the same position they use;
 * read_whole_file is one read_at over a temporary File.
 */
#include "engine/data/file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace engine {

namespace {

bool seek_to(std::FILE* f, uint64_t offset) {
  // fseeko takes a 64-bit off_t on every target we build for (glibc with LFS, emscripten).
  return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0;
}

}  // namespace

File::~File() { close(); }

File::File(File&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      position_(std::exchange(other.position_, 0)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // The stream held so far would leak if it were overwritten; the self test keeps an object from
    // closing the one it is to keep.
    close();
    file_ = std::exchange(other.file_, nullptr);
    size_ = std::exchange(other.size_, 0);
    position_ = std::exchange(other.position_, 0);
  }
  return *this;
}

bool File::open(const std::string& path, std::string* why) {
  close();
  auto refuse = [why](const std::string& reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return refuse(std::strerror(errno));
  // A folder opens for reading too, with a size near 2^63: only plain files are files.
  struct stat st {};
  if (::fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    std::fclose(f);
    return refuse(folder ? "a folder, not a file" : "not a plain file");
  }
  if (fseeko(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return refuse("cannot find its size");
  }
  const off_t end = ftello(f);
  // Measuring left the stream at the end, so it goes back to the start to match a position_ of 0.
  if (end < 0 || !seek_to(f, 0)) {
    std::fclose(f);
    return refuse("cannot find its size");
  }
  file_ = f;
  size_ = static_cast<uint64_t>(end);
  position_ = 0;
  return true;
}

void File::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
  position_ = 0;
}

bool File::seek(uint64_t offset) {
  if (!file_ || offset > size_) return false;
  if (!seek_to(file_, offset)) return false;
  position_ = offset;
  return true;
}

size_t File::read(std::span<uint8_t> out) {
  if (!file_ || out.empty()) return 0;
  const size_t n = std::fread(out.data(), 1, out.size(), file_);
  position_ += n;
  return n;
}

std::optional<std::vector<uint8_t>> File::read_at(uint64_t offset, size_t count) {
  // Compares by subtraction because offset + count could wrap. With size 100 and offset 90, count
  // 20 exceeds the 10 left and is refused before a buffer is allocated.
  if (!file_ || offset > size_ || count > size_ - offset) return std::nullopt;
  if (!seek(offset)) return std::nullopt;
  std::vector<uint8_t> bytes(count);
  if (read(bytes) != count) return std::nullopt;
  return bytes;
}

// An empty file gives an empty vector, not nullopt.
std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path, uint64_t max_size) {
  File f;
  if (!f.open(path) || f.size() > max_size) return std::nullopt;
  return f.read_at(0, static_cast<size_t>(f.size()));
}

std::string absolute_path(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return path;
  std::string at(buffer.data());
  // Only leading "./" pieces are dropped; from /srv, "./a/../b" becomes "/srv/a/../b".
  std::string rest = path;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  if (rest.empty() || rest == ".") return at;
  // In the root folder the working directory already ends in a slash, so none is added.
  return at.back() == '/' ? at + rest : at + "/" + rest;
}

std::string looked_in(const std::string& folder, const std::string& reason) {
  return "Looked in " + absolute_path(folder) + ": " + reason;
}

}  // namespace engine
