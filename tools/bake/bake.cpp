// Bakes every file of the sample district into one folder, then the stamp.
#include "engine/data/gzip.h"
#include "tools/bake/writers.h"
#include "vehicles/dashboard.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace bake {

namespace {

// Lays out one CityPlan from the seed and writes everything derived from it into a folder, with
// the stamp last. The first failure is kept in the report and turns each later write into a no-op,
// so a stamp is written only when all files before it succeeded. The builders still run after a
// failure; only their output is dropped. A failed close counts as a failed write, because buffered
// bytes may reach the disk only then.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Returns true only if no error was recorded. The report may be null; a local one then carries the
// error state.
bool bake_city(const std::string& dir, uint64_t seed, BakeReport* report,
               const std::function<void(const std::string&)>& progress) {
  const auto t0 = std::chrono::steady_clock::now();
  BakeReport local;
  // A caller's report should arrive fresh: an error left in it would block each write, and files
  // and total_bytes are added to, not reset.
  BakeReport& rep = report ? *report : local;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    rep.error = "cannot create " + dir;
    return false;
  }
  // A stale stamp must not survive a bake that stops half-way.
  std::filesystem::remove(dir + "/stamp", ec);
  auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    // Keeps the first error as the reported one.
    if (!rep.error.empty()) return;
    if (!write_file(dir + "/" + name, bytes)) {
      rep.error = "cannot write " + dir + "/" + name;
      return;
    }
    rep.files.push_back({name, bytes.size()});
    rep.total_bytes += bytes.size();
  };
  auto put_resource = [&](const std::string& name, const engine::Resource& r) { put(name, engine::write_resource(r)); };

  progress("plan: laying out the district (seed " + std::to_string(seed) + ")");
  const CityPlan plan(seed);
  progress("plan: " + std::to_string(plan.houses.size()) + " houses, " + std::to_string(plan.trim.size()) +
           " trim boxes, " + std::to_string(plan.shops.size()) + " shops, " + std::to_string(plan.forest.size()) +
           " trees, " + std::to_string(plan.streets.size()) + " streets, " +
           std::to_string(plan.terrace_sites.size()) + " terraces with stairs");
  put_resource("district", district_resource(plan));
  progress("district written");
  for (int q = 0; q < 25; ++q) {
    char name[32];
    // Two digits with a leading zero: quarter 7 gives "quarter_07", and its second layer
    // "quarter_07_2".
    std::snprintf(name, sizeof name, "quarter_%02d", q);
    put_resource(name, quarter_resource(plan, q));
    for (int k = 1; k <= 3; ++k) {
      char layer[40];
      std::snprintf(layer, sizeof layer, "quarter_%02d_%d", q, k);
      put_resource(layer, layer_resource(plan, q, k));
    }
  }
  progress("25 core quarters and their layers written");
  for (int p = 0; p < 3; ++p) put_resource("coast_" + std::to_string(p) + ".res", coast_resource(plan, p));
  put_resource(std::string(city::dashboard::FILE), dashboard_resource());
  put("vlad.bin", archive_bytes(plan, progress));
  progress("vlad.bin written");
  put("coast_distance.bin", engine::gzip_deflate(coast_distance_raster(plan), 6));
  put("district_relief.bin", engine::gzip_deflate(district_relief_raster(plan), 6));
  // The street raster is built again here from the same plan; archive_bytes keeps its own copy.
  put("overview.bin", webp_of(photo_rgb(plan, street_raster(plan)), PHOTO_W, PHOTO_H));
  put("sky_clouds.bin", cloud_raster(seed));
  progress("rasters written");
  put("paths.bin", paths_bytes(plan));
  progress("paths.bin written");
  const std::string stamp = stamp_line(seed) + "\n";
  // Must stay the last write, since its presence marks a complete folder.
  put("stamp", std::vector<uint8_t>(stamp.begin(), stamp.end()));
  rep.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rep.error.empty();
}

}  // namespace bake
