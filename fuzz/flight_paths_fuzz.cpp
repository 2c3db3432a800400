// paths.bin as the aerial traffic reads it: the index opened with the model, every tile with an
// entry loaded into an ink layer with its route records, the routes selected around each loaded
// tile and a few ticks of traffic at two spans; every drawn transform must be finite.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "maps/flight_paths.h"
#include "maps/skyline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = city::fuzzing::scratch_folder() + "/paths.bin";
  city::fuzzing::write_file(path, city::fuzzing::bytes_of(data, size));
  static engine::ShaderMaterial ground("flight_ground");
  city::skyline sky;
  sky.map_layers = sky.add_child(std::make_unique<engine::Node>("map_layers"));
  city::flight_paths& paths = sky.paths;
  paths.setup(sky, ground);
  if (!paths.open(path)) return 0;
  int slot = 0;
  for (int id = 0; id < city::flight_paths::ENTRIES && slot < city::skyline::CAPACITY; ++id) {
    if (paths.index[static_cast<size_t>(id)].stored <= 0) continue;
    paths.load_cell(id, slot++);
  }
  for (const auto& [id, packet] : std::map<int, std::vector<uint8_t>>(paths.packets)) {
    for (const float span : {900.0f, 2000.0f}) {
      paths.tick(sky, city::skyline::middle(id), span, 0.2);
      for (engine::MultiMeshInstance* batch : {paths.cars, paths.people}) {
        for (size_t i = 0; i < batch->drawn_instance_count(); ++i) {
          if (!engine::finite(batch->instance_transform(i).origin)) __builtin_trap();
        }
      }
    }
  }
  return 0;
}
