/*
 * Looks up and stores account secrets by host and player in a tab-separated text file. Both `find`
 * and `keep` work from the whole file as `read_entries` loads it, and hand the loaded entries to
 * `forget` before they return. `keep` also makes the folder, holds a lock on it from before the
 * read until after the rename, and swaps in a complete new file. `find` takes no lock, since the
 * rename shows it either the old file or the new one.
 */
#include "host/player_secrets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/account_gate.h"
#include "host/host_text.h"

namespace city_host {

namespace {

struct Entry {
  std::string host, player, secret;
};

// What a field may hold: it must not break the file's lines.
bool plain_field(std::string_view text) {
  // A tab would shift the columns and a line break would split the entry; "Ann Lee" passes, an
  // empty text does not.
  return !text.empty() && text.find_first_of("\t\r\n") == std::string_view::npos;
}

// The file's entries; false with `error` set when it exists but cannot be used.
bool read_entries(const std::string& path, std::vector<Entry>& out, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No file yet counts as no entries, so the first `keep` can go on to create it.
    if (errno == ENOENT) return true;
    error = "the secrets file " + path + " cannot be read: " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The limit is inclusive: 1048576 bytes pass, one more is refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > player_secrets::FILE_MAX_BYTES) {
    ::close(fd);
    error = "the secrets file " + path + " is not a plain file of at most 1 MiB; it is left as it is";
    return false;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    const size_t a = line.find('\t'), b = a == std::string_view::npos ? a : line.find('\t', a + 1);
    if (b != std::string_view::npos) {
      Entry e{std::string(line.substr(0, a)), std::string(line.substr(a + 1, b - a - 1)), std::string(line.substr(b + 1))};
      // A line that is not one of ours is dropped at the next rewrite.
      if (plain_field(e.host) && plain_field(e.player) && account_gate::well_formed(e.secret)) out.push_back(std::move(e));
    }
    at = end + 1;
  }
  scrub(text);
  return true;
}

// The secrets go through `scrub` first because clear() by itself just releases the strings.
void forget(std::vector<Entry>& entries) {
  for (Entry& e : entries) scrub(e.secret);
  entries.clear();
}

}  // namespace

// XDG_DATA_HOME=/data gives /data/city-host; a relative value is ignored. Without HOME the result
// is relative to the working directory.
std::string user_data_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/city-host";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/city-host";
}

bool make_folders(const std::string& path) {
  // "/a/b" makes "/a" when `at` is 2 and "/a/b" when `at` is 4, the end of the path. Starting at 1
  // skips the root's own slash.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  // EEXIST above also comes from a plain file of that name, so the end result is checked here.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string player_secrets::find(std::string_view host, std::string_view player) const {
  std::vector<Entry> entries;
  std::string error;
  std::string out;
  if (read_entries(path(), entries, error)) {
    for (const Entry& e : entries) {
      // If a pair is listed twice the last line wins; `keep` overwrites each such line, so they
      // agree afterwards.
      if (e.host == host && e.player == player) out = e.secret;
    }
  }
  forget(entries);
  return out;
}

bool player_secrets::keep(std::string_view host, std::string_view player, std::string_view secret,
                          std::string& error) const {
  if (!plain_field(host) || !plain_field(player) || !account_gate::well_formed(secret)) {
    error = "a secret for that host and player cannot be kept in " + path();
    return false;
  }
  if (!make_folders(folder_)) {
    error = "the folder " + folder_ + " could not be made";
    return false;
  }
  // One client at a time reads and replaces the file: the lock is on the folder.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A lock on the file itself would stay with the old file after the rename; the folder remains
  // the same for all clients.
  if (dir < 0 || ::flock(dir, LOCK_EX) != 0) {
    error = "the folder " + folder_ + " cannot be locked: " + std::strerror(errno);
    if (dir >= 0) ::close(dir);
    return false;
  }
  std::vector<Entry> entries;
  // Read under the lock, or an entry another client adds in between would be lost in the rewrite.
  bool ok = read_entries(path(), entries, error);
  if (ok) {
    bool replaced = false;
    for (Entry& e : entries) {
      if (e.host == host && e.player == player) {
        scrub(e.secret);
        e.secret = std::string(secret);
        replaced = true;
      }
    }
    if (!replaced) entries.push_back(Entry{std::string(host), std::string(player), std::string(secret)});
    std::string text;
    for (const Entry& e : entries) text += e.host + "\t" + e.player + "\t" + e.secret + "\n";
    const std::string fresh = path() + ".new";
    ::unlink(fresh.c_str());
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The umask can narrow the mode given to open; fchmod sets exactly 0600.
    ok = fd >= 0 && ::fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<size_t>(n);
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Saved now because close may change errno.
    int why = ok ? 0 : errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      why = errno;
    }
    if (ok && ::rename(fresh.c_str(), path().c_str()) != 0) {
      ok = false;
      why = errno;
    }
    if (!ok) {
      error = "the secrets file " + path() + " could not be written: " + std::strerror(why);
      ::unlink(fresh.c_str());
    } else {
      ::fsync(dir);
    }
    scrub(text);
  }
  forget(entries);
  ::close(dir);  // and the lock with it
  return ok;
}

}  // namespace city_host
