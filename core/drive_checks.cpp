// The sector check (`--verify-sectors`): the 25 core quarter files are looked over, every core
// quarter and then the start quarter are streamed, and the low-memory reaction is tried. It runs
// one streaming pass a frame while the game stands suspended and ends the process with its code.
// Every failing check says in one line what failed: the quarter and the record, or the count.
#include "core/drive.h"

#include "engine/data/number_text.h"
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

  void fail(int code, const std::string& line) {
    game_.report_error(line);
    finish(code);
  }

  static std::string quarter_name(int i) { return "Quarter " + std::to_string(i); }

  // One line for each record array of `holder` with records that hold a NaN or an infinity;
  // false when there were any.
  bool all_finite(const std::string& holder, const std::vector<city::town::Unsound>& unsound) {
    for (const city::town::Unsound& u : unsound) {
      game_.report_error(holder + ": " + std::to_string(u.bad) + " of " + std::to_string(u.records) + " " +
                         std::string(u.field) + " records hold a value that is not finite");
    }
    return unsound.empty();
  }

  // Looks over one core quarter file; false when the check has ended.
  bool survey(int i) {
    const engine::ResourceResult loaded =
        engine::load_resource(game_.services().data + "/" + city::town::quarter_file(i));
    if (!loaded.ok()) {
      // Start-up's streaming may have said so already: the lines come once.
      if (game_.reported_missing.insert(i).second) {
        game_.report_error("Missing quarter " + std::to_string(i));
        game_.report_error(engine::looked_in(game_.services().data, loaded.error));
      }
      finish(RAGGED_RECORDS);
      return false;
    }
    const city::town::QuarterSurvey seen = city::town(loaded.resource).survey();
    if (!seen.whole) {
      fail(RAGGED_RECORDS, quarter_name(i) + ": " + std::string(seen.ragged) + " holds " +
                               std::to_string(seen.ragged_length) + " floats, not whole records of 16");
      return false;
    }
    trim_ += seen.trim_boxes;
    const bool finite = all_finite(quarter_name(i), seen.unsound);
    if (!seen.shops_ok) {
      const ShopWindow w = city::town(loaded.resource).shops()[seen.bad_window];
      const std::string window = quarter_name(i) + ": shop window " + std::to_string(seen.bad_window);
      if (w.theme() < 0) {
        fail(BAD_WINDOW, window + " has no theme 0..2 (custom value " + engine::format_shortest(w.custom().x) + ")");
      } else {
        fail(BAD_WINDOW, window + ": its x and z axes span " + engine::format_shortest(w.ground_cross()) +
                             ", not " + engine::format_shortest(ShopWindow::CROSS));
      }
      return false;
    }
    if (!finite) {
      finish(RAGGED_RECORDS);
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
        // The district's own records first: a bad one ends the check before anything streams.
        if (quarter_ == 0 && !streaming_ && !all_finite("District", game_.town.unsound())) {
          finish(RAGGED_RECORDS);
          return;
        }
        if (!streaming_) {
          if (!survey(quarter_)) return;
          streaming_ = true;
        }
        const bool more = game_.stream_city(core_centre(quarter_), engine::vec3(0.0f));
        peak_ = std::max(peak_, resident());
        if (more) return;
        if (game_.quarters.count(quarter_) == 0) {
          fail(NOT_RESIDENT, quarter_name(quarter_) + " is not resident after streaming at its centre");
          return;
        }
        if (resident() >= drive::RESIDENT_LIMIT) {
          fail(NOT_RESIDENT, std::to_string(resident()) + " quarters are resident after streaming at quarter " +
                                 std::to_string(quarter_) + ", not fewer than " + std::to_string(drive::RESIDENT_LIMIT));
          return;
        }
        streaming_ = false;
        if (++quarter_ < city::town::CORE_QUARTERS) return;
        game_.print("STORES [" + std::to_string(themes_[0]) + ", " + std::to_string(themes_[1]) + ", " +
                    std::to_string(themes_[2]) + "]");
        if (trim_ < city::town::MIN_CORE_TRIM) {
          fail(THIN_DISTRICT, "The core quarters hold " + std::to_string(trim_) + " trim boxes, fewer than " +
                                  std::to_string(city::town::MIN_CORE_TRIM));
          return;
        }
        for (size_t t = 0; t < themes_.size(); ++t) {
          if (themes_[t] == 0) {
            fail(THIN_DISTRICT, "No core quarter has a shop window of theme " + std::to_string(t));
            return;
          }
        }
        if (!atlas_fits()) {
          fail(THIN_DISTRICT, "The district's shop_atlas is not 1024 x 1024");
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
        if (game_.quarters.count(START_QUARTER) == 0) {
          fail(NO_PRESSURE_REACTION, "Quarter 12 is not resident after the memory warning");
          return;
        }
        if (after >= before_) {
          fail(NO_PRESSURE_REACTION, std::to_string(after) + " quarters are resident after the memory warning, " +
                                         std::to_string(before_) + " before it: not fewer");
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
