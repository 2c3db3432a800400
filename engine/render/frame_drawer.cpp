/*
 * Composes a frame by letting the 3D renderer, or a plain clear, fill the default framebuffer and
 * then drawing the canvas layers gathered from the same tree on top.
 */
#include "engine/render/frame_drawer.h"

#include "engine/render/canvas_renderer.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"

#include <GLES3/gl3.h>

namespace engine {

void draw_frame(Renderer* renderer, CanvasRenderer* canvas, SceneTree& tree, int width, int height,
                float render_scale, int multisample, bool edge_filter) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  if (renderer) {
    renderer->set_render_scale(render_scale);
    renderer->set_multisample(multisample);
    renderer->set_edge_filter(edge_filter);
    renderer->set_shader_globals(&tree.shader_globals);
    renderer->draw(tree, width, height);  // clears too, camera or not
  } else {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }
  if (!canvas) return;
  CanvasLayers layers = CanvasLayers::gather(tree.root());
  // Leaving here skips the rebinding below, so the GL state stays as the 3D pass left it.
  if (layers.layers.empty()) return;
  // The 3D pass may have left a render target or a smaller viewport bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  canvas->draw(layers, width, height);
}

void link_scene_textures(CanvasRenderer& canvas, Renderer& renderer) {
  // The resolver keeps a bare pointer and asks for the handle at each lookup, so it stores no GL
  // name that could go stale.
  Renderer* source = &renderer;
  canvas.set_texture_resolver([source](const TextureRef& texture) { return source->texture_handle(texture); });
}

}  // namespace engine
