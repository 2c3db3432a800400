// A GLES 3.0 context for the renderer tests: an SDL window on the offscreen video driver when SDL
// gives one, else an EGL pbuffer on Mesa. Header-only test helper; the SDL backend may replace it.
#pragma once

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

namespace engine::test {

// Holds a current GLES 3 context for as long as the object lives. The constructor tries one route
// and then the other; the one that makes its context current sets ok_ and how_, so ok() has to be
// checked before any GL call. A route that fails returns early and leaves what it acquired in the
// members. The destructor goes by those members, so it also cleans up after a half-finished route,
// or after both.
class GlContext {
 public:
  GlContext(int width, int height) {
    // SDL reads this variable when its video subsystem starts, so it must be set before try_sdl. A
    // driver chosen in the environment is kept.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (try_sdl(width, height)) return;
    try_egl(width, height);
  }
  ~GlContext() {
    // The context goes before its window, and both before the video subsystem that owns them.
    if (sdl_context_ != nullptr) SDL_GL_DeleteContext(sdl_context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdl_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (display_ != EGL_NO_DISPLAY) {
      // EGL defers destroying a context or surface that is still current, so both are released
      // first.
      eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
      if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
      eglTerminate(display_);
    }
  }
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool ok() const { return ok_; }
  const char* how() const { return how_; }

 private:
  bool try_sdl(int width, int height) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // Set before the steps that can still fail, so the destructor balances the init even then.
    sdl_up_ = true;
    // Attributes apply only to windows and contexts created after them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) return false;
    sdl_context_ = SDL_GL_CreateContext(window_);
    if (sdl_context_ == nullptr || SDL_GL_MakeCurrent(window_, sdl_context_) != 0) return false;
    ok_ = true;
    how_ = "sdl-offscreen";
    return true;
  }
  bool try_egl(int width, int height) {
    display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display_ == EGL_NO_DISPLAY || eglInitialize(display_, nullptr, nullptr) == EGL_FALSE) return false;
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_RED_SIZE, 8,
                            EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed and match nothing, which leaves count at 0 and config null.
    if (eglChooseConfig(display_, attrs, &config, 1, &count) == EGL_FALSE || count == 0) return false;
    const EGLint pb[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, pb);
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint ctx[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, ctx);
    if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT) return false;
    if (eglMakeCurrent(display_, surface_, surface_, context_) == EGL_FALSE) return false;
    ok_ = true;
    how_ = "egl-pbuffer";
    return true;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext sdl_context_ = nullptr;
  bool sdl_up_ = false;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  bool ok_ = false;
  const char* how_ = "none";
};

}  // namespace engine::test
