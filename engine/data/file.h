// Read-only files that stay open: the city archive is opened once and read block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  // Opens a plain file for reading; false (and closed) when it cannot be opened or is a folder or
  // another kind of file, with the reason in `why` when given.
  bool open(const std::string& path, std::string* why = nullptr);
  void close();
  bool is_open() const { return file_ != nullptr; }
  uint64_t size() const { return size_; }
  uint64_t position() const { return position_; }
  // Moves to `offset`; false past the end of the file (the position is unchanged).
  bool seek(uint64_t offset);
  // Reads up to out.size() bytes at the position; answers how many were read.
  size_t read(std::span<uint8_t> out);
  // Reads exactly `count` bytes at `offset`; nullopt when the file is shorter.
  std::optional<std::vector<uint8_t>> read_at(uint64_t offset, size_t count);

 private:
  std::FILE* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// The whole file, refusing files above `max_size` bytes; nullopt on any failure.
std::optional<std::vector<uint8_t>> read_whole_file(const std::string& path,
                                                    uint64_t max_size = uint64_t(1) << 32);

// `path` from the working directory's root (for messages that say where a file was looked for);
// unchanged when it is absolute already or the working directory is unknown.
std::string absolute_path(const std::string& path);

// The line that follows a fixed "missing" message: "Looked in <folder from the root>: <reason>".
std::string looked_in(const std::string& folder, const std::string& reason);

}  // namespace engine
