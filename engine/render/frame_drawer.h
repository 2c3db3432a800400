// One frame on the default framebuffer, the same on every backend: the 3D scene, then the canvas
// layers over it in layer order.
#pragma once

namespace engine {

class CanvasRenderer;
class Renderer;
class SceneTree;

// Draws `tree` into the default framebuffer at width x height pixels, the 3D scene at the render
// scale, with `multisample` samples per pixel (0: none) and through the edge filter when
// `edge_filter` (Renderer::set_edge_filter). The caller has made its GL context
// current. Without a 3D renderer the frame is cleared to black; without a canvas renderer the 2D
// layers are left out.
void draw_frame(Renderer* renderer, CanvasRenderer* canvas, SceneTree& tree, int width, int height,
                float render_scale, int multisample, bool edge_filter);

// Lets the canvas draw scene textures (render target outputs among them) straight from the 3D
// renderer's GL objects, so no texture is uploaded twice. The renderer must outlive the canvas's use
// of it.
void link_scene_textures(CanvasRenderer& canvas, Renderer& renderer);

}  // namespace engine
