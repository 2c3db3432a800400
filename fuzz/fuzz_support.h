// What the fuzz targets share: a scratch folder of the process's own for the decoders that read
// files, bytes as floats the way the baked files hold them, and an archive with one entry made of
// the input (through the tests' archive builder, so the layouts are the tests' own).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/fixtures/city_archive.h"

namespace city::fuzzing {

using Bytes = std::vector<uint8_t>;

inline std::span<const uint8_t> bytes_of(const uint8_t* data, size_t size) {
  return size == 0 ? std::span<const uint8_t>() : std::span<const uint8_t>(data, size);
}

// floor(size / 4) little-endian floats.
inline std::vector<float> floats_of(std::span<const uint8_t> bytes) {
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

inline const std::string& scratch_folder() {
  static const std::string dir = [] {
    const std::filesystem::path p = std::filesystem::temp_directory_path() / ("city-fuzz." + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return p.string();
  }();
  return dir;
}

inline void write_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();  // the scratch folder must be writable
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// Writes vlad.bin into the scratch folder and answers the folder.
inline const std::string& write_archive(fixture::ArchiveBuilder& archive) {
  const Bytes file = archive.finish();
  write_file(scratch_folder() + "/vlad.bin", file);
  return scratch_folder();
}

}  // namespace city::fuzzing
