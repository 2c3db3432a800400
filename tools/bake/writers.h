// One writer per baked output; each reads the plan only.
#pragma once

#include "engine/data/resource.h"
#include "tools/bake/city_plan.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bake {

inline constexpr int BAKER_VERSION = 10;
std::string stamp_line(uint64_t seed);

// Resources (district_writer.cpp).
engine::Resource district_resource(const CityPlan& plan);
engine::Resource quarter_resource(const CityPlan& plan, int quarter);
engine::Resource layer_resource(const CityPlan& plan, int quarter, int layer);  // 1 houses, 2 roads, 3 paths
engine::Resource coast_resource(const CityPlan& plan, int place);
engine::SurfaceArrays core_terrain(const CityPlan& plan);
engine::SurfaceArrays deck_surface(const CityPlan& plan, int bridge);
// Street segments (pairs, a.y = kind) of one cell, split at 50 m; cell -1 = every core cell.
std::vector<P3> street_segments(const CityPlan& plan, int cell);

// The cockpit's dashboard model, built by the game's own code (dashboard_writer.cpp).
engine::Resource dashboard_resource();

// The city archive and the aerial traffic table (archive_writer.cpp).
std::vector<uint8_t> sector_block(const CityPlan& plan, int cell);
std::vector<uint8_t> graph_block(const CityPlan& plan);
std::vector<float> detail_page(const CityPlan& plan, int cell);
std::vector<int> aerial_tiles(const CityPlan& plan);  // tile ids that the archive holds
std::vector<uint8_t> aerial_tile(const CityPlan& plan, int tile);
std::vector<uint8_t> archive_bytes(const CityPlan& plan, const std::function<void(const std::string&)>& progress);
std::vector<uint8_t> paths_bytes(const CityPlan& plan);

// Rasters (raster_writer.cpp). One byte per pixel unless said otherwise.
std::vector<uint8_t> relief_raster(const CityPlan& plan);           // 961 x 1281
std::vector<uint8_t> street_raster(const CityPlan& plan);           // 2400 x 3200
std::vector<uint8_t> district_relief_raster(const CityPlan& plan);  // 2400 x 3200
std::vector<uint8_t> coast_distance_raster(const CityPlan& plan);   // 1536 x 2048
std::vector<uint8_t> horizon_raster(const CityPlan& plan);          // 961 x 1281 x 2
std::vector<uint8_t> approach_raster(const CityPlan& plan);         // 750 x 1000 x 4
std::vector<uint8_t> cloud_raster(uint64_t seed);                   // 512 x 512
std::vector<uint8_t> cover_pixels(const CityPlan& plan, int tile);  // 208 x 208 x 4
// The aerial photo as RGB (1200 x 1600, 20 m a pixel over the relief's extent) and as WebP.
std::vector<uint8_t> photo_rgb(const CityPlan& plan, const std::vector<uint8_t>& streets);
std::vector<uint8_t> webp_of(const std::vector<uint8_t>& rgb, int width, int height);
inline constexpr int PHOTO_W = 1200;
inline constexpr int PHOTO_H = 1600;

// Everything into one folder (bake.cpp). Progress lines go to `progress`.
struct BakeReport {
  std::vector<std::pair<std::string, size_t>> files;
  size_t total_bytes = 0;
  double seconds = 0;
  std::string error;
};
bool bake_city(const std::string& dir, uint64_t seed, BakeReport* report,
               const std::function<void(const std::string&)>& progress);
// The map picture composed from the rasters: a PNG of the city and, when `detail` is set, of the
// centre at 2 m a pixel.
bool write_map(const CityPlan& plan, const std::string& path, bool detail);

}  // namespace bake
