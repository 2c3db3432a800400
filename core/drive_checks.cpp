// The sector check (`--verify-sectors`): the 25 core quarter files are looked over, every core
// quarter and then the start quarter are streamed, and the low-memory reaction is tried. It runs
// one streaming pass a frame while the game stands suspended and ends the process with its code.
#include "core/drive.h"

#include "engine/data/resource.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace city {

namespace {

// Exit codes of the check.
constexpr int PASSED = 0;
constexpr int NOT_RESIDENT = 4;
constexpr int RAGGED_RECORDS = 5;  // also a core file that cannot be read at all
constexpr int THIN_DISTRICT = 6;
constexpr int NO_PRESSURE_REACTION = 7;
constexpr int BAD_WINDOW = 8;

constexpr int START_QUARTER = 12;

engine::vec3 core_centre(int i) {
  return {-1300.0f + 400.0f * static_cast<float>(i % 5), 0.0f, -1475.0f + 400.0f * static_cast<float>(i / 5)};
}

// Runs the check from the frame update of its own node, which keeps processing while the game is
// suspended.
class sector_sweep final : public engine::Node {
 public:
  explicit sector_sweep(drive& game) : engine::Node("sector_check"), game_(game) {
    set_process(true);
    process_mode = engine::ProcessMode::always;
  }

  void process(double /*dt*/) override {
    if (!done_) step();
  }

 private:
  enum class Phase { quarters, before_warning, after_warning };

  void finish(int code) {
    done_ = true;
    game_.services().loop.request_exit(code);
  }

  int resident() const { return static_cast<int>(game_.quarters.size()); }

  // Looks over one core quarter file; false when the check has ended.
  bool survey(int i) {
    const engine::ResourceResult loaded =
        engine::load_resource(game_.services().data + "/" + city::town::quarter_file(i));
    if (!loaded.ok()) {
      game_.report_error("Missing quarter " + std::to_string(i));
      game_.report_error(engine::looked_in(game_.services().data, loaded.error));
      finish(RAGGED_RECORDS);
      return false;
    }
    const city::town::QuarterSurvey seen = city::town(loaded.resource).survey();
    if (!seen.whole) {
      finish(RAGGED_RECORDS);
      return false;
    }
    trim_ += seen.trim_boxes;
    if (!seen.shops_ok) {
      finish(BAD_WINDOW);
      return false;
    }
    for (size_t t = 0; t < themes_.size(); ++t) themes_[t] += seen.themes[t];
    return true;
  }

  bool atlas_fits() const {
    const engine::TextureRef atlas = game_.town.shop_atlas();
    return atlas && atlas->image.width == city::town::SHOP_ATLAS_SIZE &&
           atlas->image.height == city::town::SHOP_ATLAS_SIZE;
  }

  void step() {
    switch (phase_) {
      case Phase::quarters: {
        if (!streaming_) {
          if (!survey(quarter_)) return;
          streaming_ = true;
        }
        const bool more = game_.stream_city(core_centre(quarter_), engine::vec3(0.0f));
        peak_ = std::max(peak_, resident());
        if (more) return;
        if (game_.quarters.count(quarter_) == 0 || resident() >= drive::RESIDENT_LIMIT) {
          finish(NOT_RESIDENT);
          return;
        }
        streaming_ = false;
        if (++quarter_ < city::town::CORE_QUARTERS) return;
        game_.print("STORES [" + std::to_string(themes_[0]) + ", " + std::to_string(themes_[1]) + ", " +
                    std::to_string(themes_[2]) + "]");
        const bool every_theme = std::all_of(themes_.begin(), themes_.end(), [](int n) { return n > 0; });
        if (trim_ < city::town::MIN_CORE_TRIM || !every_theme || !atlas_fits()) {
          finish(THIN_DISTRICT);
          return;
        }
        phase_ = Phase::before_warning;
        return;
      }
      case Phase::before_warning:
        if (game_.stream_city(drive::START, engine::vec3(0.0f))) return;
        before_ = resident();
        if (game_.sector_warning) {
          game_.sector_warning();
        } else {
          game_.memory_warning();
        }
        phase_ = Phase::after_warning;
        return;
      case Phase::after_warning: {
        if (game_.stream_city(drive::START, engine::vec3(0.0f))) return;
        const int after = resident();
        if (game_.quarters.count(START_QUARTER) == 0 || after >= before_) {
          finish(NO_PRESSURE_REACTION);
          return;
        }
        game_.print("QUARTERS 25 peak " + std::to_string(peak_) + " instances " + std::to_string(trim_) +
                    " memory pressure " + std::to_string(before_) + " -> " + std::to_string(after));
        finish(PASSED);
        return;
      }
    }
  }

  drive& game_;
  Phase phase_ = Phase::quarters;
  int quarter_ = 0;
  bool streaming_ = false;  // the quarter's file is looked over; its passes are running
  int peak_ = 0;
  int trim_ = 0;
  std::array<int, ShopWindow::THEMES> themes_{};
  int before_ = 0;
  bool done_ = false;
};

}  // namespace

void drive::check_sectors() {
  // Neither frame loop streams on its own while the check runs; it ends only by an exit.
  suspended = true;
  add_child(std::make_unique<sector_sweep>(*this));
}

}  // namespace city
