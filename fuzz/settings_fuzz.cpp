// The settings file: any text either fails to load with a line number or loads plain values that the
// writer puts back as text reading to the same settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/data/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Settings settings;
  const engine::SettingsStatus status = settings.parse(text);
  if (!status.ok) {
    if (status.error.empty() || !settings.sections().empty()) __builtin_trap();
    return 0;
  }
  for (const auto& [section, keys] : settings.sections()) {
    for (const auto& [key, value] : keys) {
      (void)settings.get_bool(section, key);
      (void)settings.get_int(section, key);
      (void)settings.get_real(section, key);
      (void)settings.get_vec2(section, key);
      (void)value;
    }
  }
  const std::string written = settings.text();
  engine::Settings again;
  if (!again.parse(written).ok || again.text() != written) __builtin_trap();
  return 0;
}
