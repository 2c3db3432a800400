// Counts the bytes a test program holds through operator new, and the most it held since a mark,
// so that a test can bound the memory a decoder asks for on hostile bytes (a count read from a
// file must not turn into gigabytes before the decoder finds out the file is short).
//
// Header-only: exactly one test file of a program defines CITY_ALLOCATION_METER_HERE before
// including it, which replaces the global operator new and delete for the whole program (arrays
// included; the aligned forms are left to the library and not counted).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace city::testing {

class allocation_meter {
 public:
  // Starts a measurement: the peak is brought down to what is held now.
  static void mark() { peak_.store(live_.load()); marked_ = live_.load(); }
  // The most held at once since the mark, above what was held at the mark.
  static int64_t peak_since_mark() { return peak_.load() - marked_; }

  static void add(int64_t bytes) {
    const int64_t now = live_.fetch_add(bytes) + bytes;
    int64_t seen = peak_.load();
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
  }
  static void sub(int64_t bytes) { live_.fetch_sub(bytes); }

 private:
  static inline std::atomic<int64_t> live_{0};
  static inline std::atomic<int64_t> peak_{0};
  static inline int64_t marked_ = 0;
};

}  // namespace city::testing

#ifdef CITY_ALLOCATION_METER_HERE
namespace city::testing::meter_detail {
// Each block carries its size in front, in a header that keeps the block's alignment.
constexpr std::size_t HEADER = alignof(std::max_align_t);

// Out of line, so the compiler never sees through the header to the underlying malloc and free.
[[gnu::noinline]] inline void* take(std::size_t n) {
  void* p = std::malloc(n + HEADER);
  if (p == nullptr) return nullptr;
  *static_cast<std::size_t*>(p) = n;
  allocation_meter::add(static_cast<int64_t>(n));
  return static_cast<char*>(p) + HEADER;
}

[[gnu::noinline]] inline void give(void* block) {
  if (block == nullptr) return;
  void* p = static_cast<char*>(block) - HEADER;
  allocation_meter::sub(static_cast<int64_t>(*static_cast<std::size_t*>(p)));
  std::free(p);
}
}  // namespace city::testing::meter_detail

void* operator new(std::size_t n) {
  if (void* p = city::testing::meter_detail::take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = city::testing::meter_detail::take(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return city::testing::meter_detail::take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return city::testing::meter_detail::take(n); }
void operator delete(void* p) noexcept { city::testing::meter_detail::give(p); }
void operator delete[](void* p) noexcept { city::testing::meter_detail::give(p); }
void operator delete(void* p, std::size_t) noexcept { city::testing::meter_detail::give(p); }
void operator delete[](void* p, std::size_t) noexcept { city::testing::meter_detail::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { city::testing::meter_detail::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { city::testing::meter_detail::give(p); }
#endif
