// What the desktop tells about itself: the per-user data folder, the machine's memory and the
// operating system's name. Each works without a window.
#pragma once

#include <string>

namespace engine {

// The per-user folder SDL names for the game (created if missing), ending in a path separator,
// e.g. "~/.local/share/city/" on Linux. Empty when there is none (with SDL's reason in `why` when
// given); callers then use the working directory.
std::string user_data_dir(const std::string& app = "city", std::string* why = nullptr);

// Physical memory in MiB; 0 when unknown.
int physical_memory_mb();

// "Linux", "Windows", "Mac OS X", ...
std::string os_name();

}  // namespace engine
