// The desktop backend in a hidden window of a given size under SDL's offscreen driver, for the
// picture tests. Null, with the reason, where no GLES 3 window with a working renderer opens.
#pragma once

#include "engine/platform/sdl_backend.h"
#include "engine/render/renderer.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace test {

inline std::unique_ptr<engine::SdlBackend> offscreen_window(int width, int height, std::string* why) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  engine::WindowOptions options;
  options.width = width;
  options.height = height;
  options.vsync = false;
  options.shader_root = CITY_SOURCE_DIR "/shaders";
  std::string error;
  std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::create(options, &error);
  if (backend && backend->renderer() == nullptr) {
    error = "the 3D renderer does not run";
    backend.reset();
  }
  if (!backend && why != nullptr) *why = "no GLES 3 window here: " + error;
  return backend;
}

}  // namespace test
