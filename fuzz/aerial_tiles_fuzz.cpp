// An aerial tile's block (archive entry 4945 + t): its parts, the house rows of part 0 in the aerial
// form through the roof builder, tree points, lane rows, the label text as JSON, the cover's size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/house_mesher.h"
#include "core/vlad.h"
#include "engine/data/json.h"
#include "fuzz/fuzz_support.h"
#include "maps/flight_roofs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  city::fixture::ArchiveBuilder archive;
  archive.put(city::vlad::FIRST_TILE + 7, city::fuzzing::Bytes(data, data + size));
  const std::string& folder = city::fuzzing::write_archive(archive);
  const city::vlad atlas(folder);
  const auto parts = atlas.tile_parts(7);
  size_t sum = 0;
  for (const auto& part : parts) sum += part.size();
  city::HouseBatch houses(city::fuzzing::floats_of(parts[0]), true, true,
                          [](const std::vector<engine::vec2>& outline, uint32_t first, float roof, float seed,
                             std::vector<engine::vec3>& positions, std::vector<engine::vec3>& normals,
                             std::vector<engine::vec2>& uv, std::vector<engine::vec2>& uv2,
                             std::vector<uint32_t>& indices, float profile) {
                            city::flight_roofs::append(outline, static_cast<int>(first), roof, seed, positions,
                                                       normals, uv, uv2, indices, profile);
                          });
  if (!houses.advance()) __builtin_trap();
  city::HullBatch hull;
  if (city::vlad::house_mesh(houses, &hull)) sum += houses.indices.size();
  hull.advance();
  for (size_t p : {size_t{1}, size_t{5}}) sum += city::fuzzing::floats_of(parts[p]).size() / 3;
  const std::vector<float> lanes = city::fuzzing::floats_of(parts[2]);
  for (size_t r = 0; r + 5 <= lanes.size(); r += 5) sum += static_cast<size_t>(city::record_kind(lanes[r + 4], 0, 3) + 1);
  const std::string_view labels(reinterpret_cast<const char*>(parts[3].data()), parts[3].size());
  if (const auto parsed = engine::json_parse(labels)) sum += parsed->size();
  sum += parts[4].size() == city::vlad::COVER_BYTES;
  volatile size_t keep = sum;
  (void)keep;
  return 0;
}
