// An aerial tile's block (archive entry 4945 + t) built by the aerial model as the map screen has it
// built: its parts split, the house rows of part 0 meshed in the aerial form with their roofs, tree
// points grown and scattered from the cover, lane rows made into road strips, labels parsed, the
// cover checked and uploaded; then the footprints asked and the tile evicted again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/vlad.h"
#include "engine/scene/camera.h"
#include "fuzz/fuzz_support.h"
#include "maps/skyline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int TILE = 762;
  // A relief of 12 m everywhere, so that the scatter plants what the cover asks for.
  static const engine::ImageRef relief = [] {
    auto image = std::make_shared<engine::Image>();
    image->width = city::vlad::RELIEF_W;
    image->height = city::vlad::RELIEF_H;
    image->format = engine::ImageFormat::l8;
    image->pixels.assign(static_cast<size_t>(image->width) * static_cast<size_t>(image->height), 10);
    return image;
  }();
  city::fixture::ArchiveBuilder archive;
  archive.put(city::skyline::FIRST_ENTRY + TILE, city::fuzzing::Bytes(data, data + size));
  city::vlad atlas(city::fuzzing::write_archive(archive));
  atlas.relief = relief;

  city::skyline sky;
  sky.atlas = &atlas;
  sky.collect_outlines = true;
  sky.keep_lanes = true;
  sky.report_error = [](const std::string&) {};
  sky.prepare_pages();
  engine::Camera eye;
  const engine::vec2 middle = city::skyline::middle(TILE);
  sky.locate(eye, middle, 2757.0f, 16.0f / 9.0f);
  while (sky.tick(0)) {
  }
  volatile bool open = sky.open_footway(middle);
  (void)open;
  sky.locate(eye, middle + engine::vec2(8000.0f, 0.0f), 2757.0f, 16.0f / 9.0f);
  if (!sky.tiles.empty() || !sky.slots.empty()) __builtin_trap();
  return 0;
}
