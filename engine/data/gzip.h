// gzip (RFC 1952) blocks: the archive's parts are stored as gzip members of a known inflated size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine {

// No single inflated block may exceed this (every block of the baked data fits well inside it).
inline constexpr size_t MAX_INFLATED_BLOCK = 16u * 1024u * 1024u;

// Inflates one gzip member that must come to exactly `expected_size` bytes; nullopt otherwise
// (corrupt data, wrong size, or a size above `MAX_INFLATED_BLOCK`).
std::optional<std::vector<uint8_t>> gzip_inflate(std::span<const uint8_t> block, size_t expected_size);
// Inflates a whole gzip file of unknown inflated size, refusing to produce more than `max_size` bytes.
std::optional<std::vector<uint8_t>> gzip_inflate_file(std::span<const uint8_t> data, size_t max_size);
// Compresses into one gzip member (the baker writes the archive's blocks with it).
std::vector<uint8_t> gzip_deflate(std::span<const uint8_t> data, int level = 6);

}  // namespace engine
