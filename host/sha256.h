// SHA-256 (FIPS 180-4), for the salted hashes of account secrets: no hashing library is among the
// host's packages, and one digest of a few dozen bytes per claim needs nothing faster than this.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace city_host {

std::array<uint8_t, 32> sha256(std::string_view bytes);
// The digest as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace city_host
