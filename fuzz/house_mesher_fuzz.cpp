// The building mesher on any house rows, in the street or the aerial form: meshed whole and in
// slices on a clock that moves at every look, the two give the same surface, every index names a
// vertex, and the collision pieces hold at most 768 triangles each.
#include <cstddef>
#include <cstdint>

#include "core/house_mesher.h"
#include "core/vlad_sector.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/ticking_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool flight = (data[0] & 1) != 0;
  const std::vector<float> rows = city::fuzzing::floats_of(city::fuzzing::bytes_of(data + 1, size - 1));
  city::HouseBatch whole(rows, flight, flight);
  if (!whole.advance() || !whole.finished()) __builtin_trap();
  const size_t n = whole.positions.size();
  if (whole.normals.size() != n || whole.uv.size() != n || whole.uv2.size() != n) __builtin_trap();
  if (whole.indices.size() % 3 != 0) __builtin_trap();
  for (uint32_t i : whole.indices) {
    if (i >= n) __builtin_trap();
  }
  {
    city_test::ticking_clock ticking(100 + (data[0] >> 1));
    city_test::clock_scope scope(&ticking);
    city::HouseBatch sliced(rows, flight, flight);
    for (int calls = 0; !sliced.advance(ticking.now_usec() + 950);) {
      if (++calls > 10000000) __builtin_trap();
    }
    if (sliced.positions != whole.positions || sliced.indices != whole.indices) __builtin_trap();
  }
  city::HullBatch hull;
  (void)city::SectorSurfaces::house_mesh(whole, &hull);
  hull.advance();
  for (const auto& piece : hull.pieces) {
    if (piece->face_count() > city::HullBatch::MAX_TRIANGLES) __builtin_trap();
  }
  return 0;
}
