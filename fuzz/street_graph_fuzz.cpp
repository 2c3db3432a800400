// The street graph block (archive entry 4942): node bytes, nodes, a count, link pairs. Built at once
// and in slices, it routes between any two points; links to nodes that are not there join nothing.
#include <cstddef>
#include <cstdint>

#include "core/vlad.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/ticking_clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  city::fixture::ArchiveBuilder archive;
  archive.put(city::vlad::GRAPH_ENTRY, city::fuzzing::Bytes(data, data + size));
  const std::string& folder = city::fuzzing::write_archive(archive);
  city::vlad atlas(folder);
  if (!atlas.prepare_graph()) __builtin_trap();
  {
    city_test::ticking_clock ticking(500);
    city_test::clock_scope scope(&ticking);
    city::vlad sliced(folder);
    int calls = 0;
    while (!sliced.prepare_graph(1600)) {
      if (++calls > 1000000) __builtin_trap();
    }
    const engine::AStar2D* a = atlas.graph();
    const engine::AStar2D* b = sliced.graph();
    if (!a || !b || a->point_count() != b->point_count()) __builtin_trap();
  }
  // Routes between a few points of the graph and of the input.
  const std::vector<float> f = city::fuzzing::floats_of(city::fuzzing::bytes_of(data, size));
  for (size_t k = 0; k + 3 < f.size() && k < 64; k += 4) {
    const engine::vec2 from(f[k], f[k + 1]), to(f[k + 2], f[k + 3]);
    (void)atlas.nearest(from, (k / 4) % 2 == 1);
    const std::vector<engine::vec2> route = atlas.directions(from, to, (k / 4) % 2 == 1);
    if (route.size() > atlas.graph()->point_count()) __builtin_trap();
  }
  return 0;
}
