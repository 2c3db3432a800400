/*
 * Turns sectioned key=value text into typed values and back, and moves that text to and from disk
 * through a replaceable storage object. Loading reads the file whole, checks its size and last
 * byte, then hands it to the parser, which fills the section map or empties it at the first bad
 * line. Saving renders the map, writes it to a temporary neighbour, renames that over the target
 * and syncs the folder, in that order. The parser and the setter apply the same name and
 * finiteness rules, so the map holds only entries that meet them.
 */
#include "engine/data/settings.h"

#include "engine/data/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr size_t MAX_NAME = 64;

// The permitted characters have no role in the text form, so a stored name cannot contain a
// bracket, equals sign, blank or line feed that would change how its line is read back.
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > MAX_NAME) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Dropping '\r' lets files with CRLF line ends parse like the rest. The result is a view into the
// caller's text, not a copy.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The order of the attempts decides the type: integers are tried before reals, so 100 is held as
// int64_t and 0.5 as double.
std::optional<SettingsValue> parse_value(std::string_view text) {
  if (text == "true") return SettingsValue(true);
  if (text == "false") return SettingsValue(false);
  if (std::optional<int64_t> i = parse_int(text)) return SettingsValue(*i);
  if (std::optional<double> d = parse_number(text); d && std::isfinite(*d)) return SettingsValue(*d);
  // The length test also keeps front() and back() off empty text, which a line such as "key="
  // passes in.
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    const std::string_view inner = text.substr(1, text.size() - 2);
    const size_t comma = inner.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // For (0.25, 0.5) the comma is at index 4 of the inner text, and trimming removes the blank
    // before 0.5.
    const std::optional<double> x = parse_number(trim(inner.substr(0, comma)));
    const std::optional<double> y = parse_number(trim(inner.substr(comma + 1)));
    if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return std::nullopt;
    return SettingsValue(SettingsVec2{*x, *y});
  }
  return std::nullopt;
}

std::string value_text(const SettingsValue& v) {
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "true" : "false";
  if (const int64_t* i = std::get_if<int64_t>(&v)) return format_int(*i);
  if (const double* d = std::get_if<double>(&v)) {
    // A real keeps a point or an exponent so that it reads back as a real.
    std::string s = format_shortest(*d);
    // A real rendered as 3 becomes 3.0; a bare 3 would come back as an integer after the next
    // load.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
  }
  const auto& p = std::get<SettingsVec2>(v);
  // From a named string: GCC 12 at -O3 falsely warns (-Wrestrict) on a literal put before a temporary.
  const std::string x = format_shortest(p.x);
  return "(" + x + ", " + format_shortest(p.y) + ")";
}

// The system's reason for the last failure, as the storage reports it.
bool failed(std::string& why, int error = errno) {
  // The default argument takes errno at the moment of the call, so nothing that may change errno
  // can run between the failing operation and this. The constant false lets callers return it
  // directly or chain it with ||.
  why = std::strerror(error);
  return false;
}

class DiskStorage final : public SettingsStorage {
 public:
  std::optional<std::string> read(const std::string& path) override {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string text;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) {
      text.append(buf, n);
      // Stopping just past the limit bounds the memory used, yet leaves the text longer than the
      // limit, so load() can still report it as too large.
      if (text.size() > Settings::MAX_FILE_SIZE) break;
    }
    // fread answers 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before the stream is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return text;
  }

  bool write_synced(const std::string& path, std::string_view text, std::string& why) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return failed(why);
    bool ok = true;
    // A write may take only part of the text, so the loop goes on from `done`. A signal just
    // repeats the call, and a write of 0 bytes sets no errno, so it is reported as a full disk.
    for (size_t done = 0; ok && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = failed(why, n == 0 ? ENOSPC : errno);
      } else {
        done += static_cast<size_t>(n);
      }
    }
    if (ok && ::fsync(fd) != 0) ok = failed(why);
    // The close runs even after an earlier failure so the descriptor is not leaked, but its own
    // error is kept only when there is no earlier reason to preserve.
    if (::close(fd) != 0 && ok) ok = failed(why);
    return ok;
  }

  bool rename(const std::string& from, const std::string& to, std::string& why) override {
    return std::rename(from.c_str(), to.c_str()) == 0 || failed(why);
  }

  bool sync_folder(const std::string& dir, std::string& why) override {
#ifdef __EMSCRIPTEN__
    // The page's file system lives in memory: there is no disk to reach.
    (void)dir;
    (void)why;
    return true;
#else
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return failed(why);
    // A file system that cannot sync folders (EINVAL) keeps its entries as it can.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || failed(why);
    ::close(fd);
    return ok;
#endif
  }

  bool remove(const std::string& path) override { return std::remove(path.c_str()) == 0; }
};

}  // namespace

// This default asks the real file system, so a storage that keeps its files elsewhere has to
// override it for load() to tell missing from unreadable.
bool SettingsStorage::exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

SettingsStorage& disk_storage() {
  static DiskStorage storage;
  return storage;
}

std::string Settings::path_in(const std::string& dir, const std::string& file_name) {
  // Without this case an empty folder would give "/name", a path in the root folder.
  if (dir.empty()) return file_name;
  return dir.back() == '/' ? dir + file_name : dir + "/" + file_name;
}

SettingsStatus Settings::load(const std::string& path, SettingsStorage& storage) {
  // Clearing before the read means that each early return below leaves the contents empty.
  sections_.clear();
  const std::optional<std::string> text = storage.read(path);
  if (!text) {
    if (!storage.exists(path)) return {false, "no file " + path, true};
    return {false, "cannot read " + path};
  }
  // Tested before the line end, because a read that stopped at the limit may break off mid-line
  // and would then be reported as cut short.
  if (text->size() > MAX_FILE_SIZE) return {false, path + ": file too large"};
  // Every line the writer puts down ends in a line feed, so a file whose last line has none was cut
  // short while being written or copied: its last value may be only the front of a number.
  if (!text->empty() && text->back() != '\n') return {false, path + ": cut short (the last line has no end)"};
  SettingsStatus status = parse(*text);
  if (!status.ok) status.error = path + ": " + status.error;
  return status;
}

SettingsStatus Settings::parse(std::string_view text) {
  sections_.clear();
  std::string section;
  size_t line_no = 0;
  while (!text.empty()) {
    ++line_no;
    const size_t end = text.find('\n');
    const std::string_view line = trim(text.substr(0, end));
    // The last line may have no line feed; npos + 1 would wrap to 0, remove nothing and keep the
    // loop running forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Comments are recognised only as whole lines and are not stored, so a later save writes the
    // file without them.
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    auto bad = [&](const char* what) {
      sections_.clear();
      return SettingsStatus{false, "line " + std::to_string(line_no) + ": " + what};
    };
    if (line.front() == '[') {
      // A lone "[" fails the first test, so size() - 2 is not computed on a length of 1.
      if (line.back() != ']' || !valid_name(line.substr(1, line.size() - 2))) return bad("bad section name");
      section = std::string(line.substr(1, line.size() - 2));
      // Creates the section even when no key follows, so has_section() sees it. A repeated heading
      // adds to the existing section.
      sections_[section];
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return bad("expected key=value");
    if (section.empty()) return bad("key outside a section");
    const std::string_view key = trim(line.substr(0, eq));
    if (!valid_name(key)) return bad("bad key name");
    const std::optional<SettingsValue> value = parse_value(trim(line.substr(eq + 1)));
    if (!value) return bad("not a boolean, number or 2D vector");
    // A key given twice in a section keeps its last value.
    sections_[section].insert_or_assign(std::string(key), *value);
  }
  return {true, ""};
}

// The maps are sorted by name, so equal contents give equal text whatever the order of insertion.
std::string Settings::text() const {
  std::string out;
  for (const auto& [name, keys] : sections_) {
    if (!out.empty()) out += '\n';
    out += "[" + name + "]\n";
    for (const auto& [key, value] : keys) out += key + "=" + value_text(value) + "\n";
  }
  return out;
}

SettingsStatus Settings::save(const std::string& path, SettingsStorage& storage) const {
  const std::string temp = path + ".tmp";
  std::string why;
  if (!storage.write_synced(temp, text(), why)) {
    storage.remove(temp);
    return {false, "cannot write " + temp + ": " + why};
  }
  if (!storage.rename(temp, path, why)) {
    storage.remove(temp);
    return {false, "cannot replace " + path + ": " + why};
  }
  // The rename is a change of the folder: until the folder reaches the disk, a power cut can
  // take the new entry away. Failing here leaves the save to be tried again.
  const size_t slash = path.rfind('/');
  // The folder part of the path: "a.cfg" gives ".", "/a.cfg" gives "/" and "/data/a.cfg" gives
  // "/data".
  const std::string dir = slash == std::string::npos ? std::string(1, '.') : slash == 0 ? std::string(1, '/') : path.substr(0, slash);
  if (!storage.sync_folder(dir, why)) return {false, "cannot sync the folder " + dir + ": " + why};
  return {true, ""};
}

// All checks come before the map is touched, so a refused call neither creates the section nor
// alters the old value.
bool Settings::set(const std::string& section, const std::string& key, SettingsValue value) {
  if (!valid_name(section) || !valid_name(key)) return false;
  if (const double* d = std::get_if<double>(&value); d && !std::isfinite(*d)) return false;
  if (const auto* p = std::get_if<SettingsVec2>(&value); p && !(std::isfinite(p->x) && std::isfinite(p->y))) {
    return false;
  }
  sections_[section].insert_or_assign(key, value);
  return true;
}

bool Settings::has_section(std::string_view section) const { return sections_.find(section) != sections_.end(); }

bool Settings::has_key(std::string_view section, std::string_view key) const { return find(section, key) != nullptr; }

// The pointer goes into the map: adding other entries leaves it valid, while clear(), load() and
// parse() invalidate it.
const SettingsValue* Settings::find(std::string_view section, std::string_view key) const {
  const auto s = sections_.find(section);
  if (s == sections_.end()) return nullptr;
  const auto k = s->second.find(key);
  return k == s->second.end() ? nullptr : &k->second;
}

std::optional<bool> Settings::get_bool(std::string_view section, std::string_view key) const {
  const SettingsValue* v = find(section, key);
  const bool* b = v ? std::get_if<bool>(v) : nullptr;
  return b ? std::optional<bool>(*b) : std::nullopt;
}

std::optional<int64_t> Settings::get_int(std::string_view section, std::string_view key) const {
  const SettingsValue* v = find(section, key);
  if (!v) return std::nullopt;
  if (const int64_t* i = std::get_if<int64_t>(v)) return *i;
  if (const double* d = std::get_if<double>(v)) {
    const double t = std::trunc(*d);  // finite: set() and parse() refuse the rest
    // The literal rounds to 2^63, one above INT64_MAX, hence >=. Casting a double outside the
    // range is undefined, so 1e300 is answered as INT64_MAX, while -2.7 goes on to the cast as -2.
    if (t >= 9223372036854775807.0) return INT64_MAX;
    if (t <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(t);
  }
  return std::nullopt;
}

std::optional<double> Settings::get_real(std::string_view section, std::string_view key) const {
  const SettingsValue* v = find(section, key);
  if (!v) return std::nullopt;
  if (const double* d = std::get_if<double>(v)) return *d;
  // Integers beyond 2^53 in magnitude may be rounded here.
  if (const int64_t* i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
  return std::nullopt;
}

std::optional<SettingsVec2> Settings::get_vec2(std::string_view section, std::string_view key) const {
  const SettingsValue* v = find(section, key);
  const SettingsVec2* p = v ? std::get_if<SettingsVec2>(v) : nullptr;
  return p ? std::optional<SettingsVec2>(*p) : std::nullopt;
}

}  // namespace engine
