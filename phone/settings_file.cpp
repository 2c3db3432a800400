/*
 * Turns settings-file access into plain results: a missing file is silent, other failures become
 * one reported line, and callers get an empty optional or false. The static readers then bring
 * single values into range for the owners of the sections.
 */
#include "phone/settings_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace city {

void settings_file::place(const std::string& dir) {
  path = dir.empty() ? std::string() : engine::Settings::path_in(dir, std::string(NAME));
}

std::optional<engine::Settings> settings_file::load() const {
  if (path.empty() || storage == nullptr) return std::nullopt;
  engine::Settings cfg;
  const engine::SettingsStatus status = cfg.load(path, *storage);
  if (status.ok) return cfg;
  // The first game has no file yet: nothing to say.
  if (!status.missing) tell("Settings file not used, keeping the defaults: " + status.error);
  return std::nullopt;
}

bool settings_file::save(const engine::Settings& cfg) const {
  if (path.empty() || storage == nullptr) return false;
  const engine::SettingsStatus status = cfg.save(path, *storage);
  if (!status.ok) tell("Settings not saved: " + status.error);
  return status.ok;
}

bool settings_file::flag(const engine::Settings& cfg, std::string_view section, std::string_view key,
                         bool missing) {
  // Absence is tested apart from the type, so a key stored as the number 1 reads false even when
  // `missing` is true.
  if (!cfg.has_key(section, key)) return missing;
  return cfg.get_bool(section, key).value_or(false);
}

int settings_file::whole(const engine::Settings& cfg, std::string_view section, std::string_view key,
                         int missing, int low, int high) {
  const std::optional<double> v = cfg.get_real(section, key);
  if (!v || !std::isfinite(*v)) return missing;
  // Clamping before the cast matters because converting a real outside the int range is undefined.
  // For 0..5, 7.9 gives 5 and 2.9 gives 2. Swapped bounds are put in order, as std::clamp
  // requires.
  const double clamped =
      std::clamp(*v, static_cast<double>(std::min(low, high)), static_cast<double>(std::max(low, high)));
  return static_cast<int>(std::trunc(clamped));
}

int settings_file::whole(const engine::Settings& cfg, std::string_view section, std::string_view key,
                         int missing) {
  return whole(cfg, section, key, missing, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

void settings_file::tell(const std::string& line) const {
  if (report) report(line);
}

}  // namespace city
