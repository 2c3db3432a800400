// The player's settings file `city_controls.cfg` in the per-user data folder: controls, graphics
// choice, outfits and car extras, kept from one game to the next. The phone reads it once when it is
// set up and rewrites it whole when it closes with changed settings. It is the only file the game
// writes in normal play.
//
// Each component that keeps settings owns its sections: it reads them from the loaded object and
// writes them into the fresh object the phone saves (`read_config` / `write_config`, `restore` /
// `save`), so a new section touches only its owner and the phone's list of owners. Every owner reads
// with the helpers below, which never fail: a flag counts as true only when the stored value is the
// boolean true (a missing key reads as its default), and a number is taken as a real, clamped as a
// real and only then made whole, so any stored number lands inside its range.
//
// Loading accepts only plain typed values (the engine's settings text). A broken or truncated file
// is reported in one line and the game keeps every default; the file itself is left alone until a
// setting changes and the phone writes a new one. Saving writes `city_controls.cfg.tmp` beside the
// file, syncs it and renames it over the old one, so a failed save leaves the old file whole.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/data/settings.h"

namespace city {

class settings_file {
 public:
  static constexpr std::string_view NAME = "city_controls.cfg";

  // Where the file lives; empty when the game keeps no settings file (nothing read or written).
  std::string path;
  engine::SettingsStorage* storage = &engine::disk_storage();
  // Where the one-line messages go (a broken file, a failed save).
  std::function<void(const std::string& line)> report;

  // The file in the per-user data folder `dir`; an empty `dir` means no settings file.
  void place(const std::string& dir);
  // The whole file, or nullopt when there is none or it is broken (a broken one is reported).
  std::optional<engine::Settings> load() const;
  // Replaces the file whole; false (reported, the old file kept) when it cannot be written.
  bool save(const engine::Settings& settings) const;

  // ---- reading rules ----
  // True only when the stored value is the boolean true; `missing` when there is no such key.
  static bool flag(const engine::Settings& cfg, std::string_view section, std::string_view key, bool missing);
  // A stored number clamped to low..high as a real, then made whole (toward zero); `missing` when
  // the key is absent or holds no number.
  static int whole(const engine::Settings& cfg, std::string_view section, std::string_view key, int missing,
                   int low, int high);
  // A stored number made whole and saturated to the integer range, for values the owner wraps.
  static int whole(const engine::Settings& cfg, std::string_view section, std::string_view key, int missing);

 private:
  void tell(const std::string& line) const;
};

}  // namespace city
