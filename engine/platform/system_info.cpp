#include "engine/platform/system_info.h"

#include <SDL.h>

namespace engine {

std::string user_data_dir(const std::string& app, std::string* why) {
  if (app.empty()) return {};
  // No organisation folder: the game's folder sits directly in the user's data folder.
  char* path = SDL_GetPrefPath("", app.c_str());
  if (!path) {
    if (why != nullptr) *why = SDL_GetError();
    return {};
  }
  std::string result(path);
  SDL_free(path);
  return result;
}

int physical_memory_mb() {
  const int mb = SDL_GetSystemRAM();
  return mb > 0 ? mb : 0;
}

std::string os_name() {
  const char* name = SDL_GetPlatform();
  return name ? name : "";
}

}  // namespace engine
