// The sectioned settings file: named sections of named keys with plain typed values (boolean,
// integer, real, 2D vector of reals). Text form:
//
//   [hud]
//   zoom=100
//   swap=false
//   [wide]
//   gas=(0.25, 0.5)
//
// Reading accepts only these value forms; anything else makes the load fail with the line number,
// so file text never turns into anything but plain values. Writing replaces the file whole and
// atomically: a temporary file in the same folder, flushed and synced, then renamed over the old one,
// and the folder synced after the rename so the new entry is on disk too.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

// The file operations the settings file needs; tests put in one that fails. A failing write,
// rename or folder sync answers false with the system's reason in `why` ("No space left on
// device", "Read-only file system", "Permission denied").
class SettingsStorage {
 public:
  virtual ~SettingsStorage() = default;
  // The whole file; nullopt when missing or unreadable.
  virtual std::optional<std::string> read(const std::string& path) = 0;
  // Creates or truncates `path` and writes `text` to disk (written, flushed, synced, closed).
  virtual bool write_synced(const std::string& path, std::string_view text, std::string& why) = 0;
  virtual bool rename(const std::string& from, const std::string& to, std::string& why) = 0;
  // Makes the folder's own entries durable, so that a rename into it survives a power cut.
  virtual bool sync_folder(const std::string& dir, std::string& why) = 0;
  virtual bool remove(const std::string& path) = 0;
  // Whether anything exists at `path` (a missing settings file is no fault; an unreadable one is).
  virtual bool exists(const std::string& path);
};

// The real files. On the web it writes to the in-memory file system.
SettingsStorage& disk_storage();

struct SettingsVec2 {
  double x = 0;
  double y = 0;
  bool operator==(const SettingsVec2&) const = default;
};

using SettingsValue = std::variant<bool, int64_t, double, SettingsVec2>;

struct SettingsStatus {
  bool ok = false;
  std::string error;     // one line when not ok
  bool missing = false;  // load: there is no file at all
};

class Settings {
 public:
  static constexpr size_t MAX_FILE_SIZE = 1u << 20;

  // `dir` is the per-user data folder; an empty `dir` means the working directory.
  static std::string path_in(const std::string& dir, const std::string& file_name);

  // Replaces the contents with the file's; on failure the contents are left empty.
  SettingsStatus load(const std::string& path, SettingsStorage& storage = disk_storage());
  SettingsStatus save(const std::string& path, SettingsStorage& storage = disk_storage()) const;
  SettingsStatus parse(std::string_view text);
  std::string text() const;

  void clear() { sections_.clear(); }
  // Names are 1 to 64 of [A-Za-z0-9_.-]; others are refused (false). Non-finite reals too.
  bool set(const std::string& section, const std::string& key, SettingsValue value);
  bool set_bool(const std::string& s, const std::string& k, bool v) { return set(s, k, v); }
  bool set_int(const std::string& s, const std::string& k, int64_t v) { return set(s, k, v); }
  bool set_vec2(const std::string& s, const std::string& k, double x, double y) { return set(s, k, SettingsVec2{x, y}); }

  bool has_section(std::string_view section) const;
  bool has_key(std::string_view section, std::string_view key) const;
  const SettingsValue* find(std::string_view section, std::string_view key) const;
  // Typed reads: nullopt when missing or of another type. An integer also reads a real, truncated
  // toward zero and saturated; a real also reads an integer.
  std::optional<bool> get_bool(std::string_view section, std::string_view key) const;
  std::optional<int64_t> get_int(std::string_view section, std::string_view key) const;
  std::optional<double> get_real(std::string_view section, std::string_view key) const;
  std::optional<SettingsVec2> get_vec2(std::string_view section, std::string_view key) const;

  using Section = std::map<std::string, SettingsValue, std::less<>>;
  const std::map<std::string, Section, std::less<>>& sections() const { return sections_; }

 private:
  std::map<std::string, Section, std::less<>> sections_;
};

}  // namespace engine
