// The recording canvas without a GPU: what a page draws is read back from its commands and from
// their tessellation.
#include "engine/render/canvas.h"

#include "engine/render/canvas_mesh.h"
#include "engine/render/font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace engine {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

void expect_near(vec2 got, vec2 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
}

// Screen bounds of everything a mesh holds.
Rect2 mesh_bounds(const CanvasMesh& m) {
  vec2 lo(1e30f), hi(-1e30f);
  for (const CanvasVertex& v : m.vertices) {
    lo = glm::min(lo, v.position);
    hi = glm::max(hi, v.position);
  }
  return {lo, hi - lo};
}

TEST(CanvasTransform, StackIsAppliedToRecordedPoints) {
  struct Case {
    const char* name;
    std::function<void(Canvas&)> apply;
    vec2 local, screen;
  };
  const Case cases[] = {
      {"identity", [](Canvas&) {}, {3, 4}, {3, 4}},
      {"translate", [](Canvas& c) { c.translate({10, 20}); }, {1, 1}, {11, 21}},
      {"translate then non-uniform scale", [](Canvas& c) { c.translate({10, 20}); c.scale({2, 3}); }, {1, 1}, {12, 23}},
      {"rotate a quarter turn (y down: x goes to y)", [](Canvas& c) { c.rotate(PI / 2); }, {1, 0}, {0, 1}},
      {"translate, rotate, scale", [](Canvas& c) { c.translate({100, 0}); c.rotate(PI / 2); c.scale({2, 1}); }, {1, 0}, {100, 2}},
      {"pushed and popped changes vanish", [](Canvas& c) { c.push(); c.translate({50, 50}); c.pop(); }, {1, 1}, {1, 1}},
      {"unmatched pop is ignored", [](Canvas& c) { c.translate({5, 0}); c.pop(); }, {1, 1}, {6, 1}},
      {"non-finite steps are ignored", [](Canvas& c) { c.translate({NaN, 1}); c.scale({2, INF}); c.rotate(NaN); }, {1, 1}, {1, 1}},
      {"set_transform is relative to the item", [](Canvas& c) { c.translate({9, 9}); c.set_transform(Transform2D::translation({1, 2})); }, {0, 0}, {1, 2}},
  };
  for (const Case& k : cases) {
    Canvas c;
    k.apply(c);
    c.line(k.local, k.local + vec2(1, 0), Color{});
    ASSERT_EQ(c.commands().size(), 1u) << k.name;
    expect_near(c.commands()[0].to_screen(k.local), k.screen, k.name);
  }
}

TEST(CanvasTransform, ItemsInheritLayerOffsetAndParentPlacement) {
  Node root;
  auto* layer = root.add<CanvasLayer>(1);
  layer->offset = {1000, 0};
  auto* parent = layer->add<CanvasItem>();
  parent->position2d = {100, 50};
  parent->scale2d = {2, 2};
  auto* child = parent->add<Node>()->add<CanvasItem>();  // a plain node in between is transparent
  child->position2d = {10, 10};
  child->on_draw = [](Canvas& c) { c.disc({1, 0}, 3, Color{}); };
  layer->update();
  ASSERT_EQ(child->commands().size(), 1u);
  expect_near(child->commands()[0].to_screen({1, 0}), {1000 + 100 + 2 * 11, 50 + 2 * 10}, "disc centre");
  // The tessellated disc has the screen radius: 3 local units at scale 2, plus the soft edge.
  CanvasMesh mesh;
  CanvasTessellator().add(child->commands(), mesh);
  const Rect2 b = mesh_bounds(mesh);
  EXPECT_NEAR(b.size.x, 12.0f + 2.0f, 0.2f);
}

TEST(CanvasClip, ClipRectanglesCullAndTagCommands) {
  Canvas c;
  c.translate({100, 100});
  c.scale({2, 2});
  c.push_clip({0, 0, 50, 20});  // screen (100, 100) to (200, 140)
  EXPECT_EQ(c.clip(), Rect2(100, 100, 100, 40));
  c.rect({10, 5, 5, 5}, Color{});   // inside
  c.rect({45, 15, 20, 20}, Color{});  // straddles the corner
  c.rect({60, 0, 5, 5}, Color{});   // wholly to the right: not recorded
  c.disc({25, 40}, 2, Color{});     // wholly below: not recorded
  c.push_clip({40, 10, 100, 100});  // nested: the intersection
  EXPECT_EQ(c.clip(), Rect2(180, 120, 20, 20));
  c.line({41, 11}, {42, 12}, Color{});
  c.pop_clip();
  c.pop_clip();
  c.rect({60, 0, 5, 5}, Color{});   // unclipped again
  ASSERT_EQ(c.commands().size(), 4u);
  EXPECT_TRUE(c.commands()[0].clipped);
  EXPECT_EQ(c.commands()[1].clip, Rect2(100, 100, 100, 40));
  EXPECT_EQ(c.commands()[2].clip, Rect2(180, 120, 20, 20));
  EXPECT_FALSE(c.commands()[3].clipped);
  // Batches keep the clip for the renderer's scissor.
  CanvasMesh mesh;
  CanvasTessellator().add(c.commands(), mesh);
  ASSERT_EQ(mesh.batches.size(), 3u);
  EXPECT_TRUE(mesh.batches[0].clipped);
  EXPECT_FALSE(mesh.batches[2].clipped);
}

TEST(CanvasText, RussianTextMeasuresWiderThanEmptyAndGrowsWithSize) {
  Font* font = Font::shared_default();
  ASSERT_NE(font, nullptr) << "DejaVu Sans missing";
  Canvas c(Transform2D{}, Color{}, font);
  EXPECT_EQ(c.text_width("", 16), 0.0f);
  EXPECT_GT(c.text_width("Скорость", 16), 0.0f);
  EXPECT_GT(c.text_width("Скорость", 16), c.text_width("Скор", 16));
  float last = 0.0f;
  for (float size : {6.0f, 9.0f, 13.0f, 16.0f, 16.5f, 24.0f, 48.0f, 200.0f, 256.0f, 400.0f}) {
    const float w = c.text_width("Скорость", size);
    EXPECT_GT(w, last) << "size " << size;
    last = w;
  }
  // Invalid UTF-8 and bad sizes never crash; broken bytes measure as replacement characters.
  EXPECT_GT(c.text_width("\xff\xfe\xd0", 16), 0.0f);
  EXPECT_EQ(c.text_width("Скорость", NaN), 0.0f);
  EXPECT_EQ(c.text_width("Скорость", -3), 0.0f);
}

TEST(CanvasText, CentredTextSitsInTheMiddleOfItsWidthOnTheBaseline) {
  Font* font = Font::shared_default();
  ASSERT_NE(font, nullptr);
  Canvas c(Transform2D{}, Color{}, font);
  c.text({100, 50}, "Привет, город", 20, Color(1, 1, 1), TextAlign::center, 300);
  c.text({0, 0}, "\xc3\x28 bad \xf0\x9f", 20, Color{});  // malformed sequences
  ASSERT_EQ(c.commands().size(), 2u);
  CanvasMesh mesh;
  CanvasTessellator tess(font);
  tess.add(c.commands()[0], mesh);
  ASSERT_FALSE(mesh.vertices.empty());
  ASSERT_EQ(mesh.batches.size(), 1u);
  EXPECT_EQ(mesh.batches[0].kind, CanvasBatchKind::font);
  const Rect2 b = mesh_bounds(mesh);
  EXPECT_NEAR(b.position.x + b.size.x * 0.5f, 250.0f, 2.0f);
  EXPECT_NEAR(b.size.x, c.text_width("Привет, город", 20), 3.0f);
  EXPECT_LT(b.position.y, 50.0f);              // capitals rise above the baseline
  EXPECT_LT(b.end().y, 50.0f + 20.0f * 0.3f);  // only the comma dips a little below
  mesh.clear();
  tess.add(c.commands()[1], mesh);
  for (const CanvasVertex& v : mesh.vertices) EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
}

TEST(CanvasText, OutlineDrawsUnderTheGlyphs) {
  Font* font = Font::shared_default();
  ASSERT_NE(font, nullptr);
  Canvas c(Transform2D{}, Color{}, font);
  c.text({10, 40}, "Ул", 20, Color(1, 1, 1), TextAlign::left, -1, 3, Color(0, 0, 0));
  c.text({10, 40}, "Ул", 20, Color(1, 1, 1));
  CanvasMesh outlined, plain;
  CanvasTessellator(font).add(c.commands()[0], outlined);
  CanvasTessellator(font).add(c.commands()[1], plain);
  ASSERT_GT(plain.vertices.size(), 0u);
  EXPECT_GT(outlined.vertices.size(), plain.vertices.size() * 4);
  // The outline is wider by its thickness on each side, and its black comes before the white.
  EXPECT_NEAR(mesh_bounds(outlined).size.x, mesh_bounds(plain).size.x + 6.0f, 1.5f);
  EXPECT_EQ(outlined.vertices.front().color, pack_color(Color(0, 0, 0)));
  EXPECT_EQ(outlined.vertices.back().color, pack_color(Color(1, 1, 1)));
}

TEST(CanvasText, ThickOutlineLeavesNoGapAroundASmallGlyph) {
  // A middle dot is about two pixels wide: copies of it stamped only at the outline's full radius
  // (or at it and half of it) leave a ring of background between the dot and its outline.
  Font* font = Font::shared_default();
  ASSERT_NE(font, nullptr);
  for (const float outline : {3.0f, 6.0f}) {
    SCOPED_TRACE(outline);
    Canvas c(Transform2D{}, Color{}, font);
    c.text({10, 40}, "·", 16, Color(1, 1, 1), TextAlign::left, -1, outline, Color(0, 0, 0));
    CanvasMesh mesh;
    CanvasTessellator(font).add(c.commands()[0], mesh);
    ASSERT_GE(mesh.vertices.size(), 8u);
    const vec2 own = mesh.vertices[mesh.vertices.size() - 4].position;  // the dot itself comes last
    std::vector<float> reach = {0.0f};
    for (size_t i = 0; i + 4 < mesh.vertices.size(); i += 4) reach.push_back(glm::distance(mesh.vertices[i].position, own));
    std::sort(reach.begin(), reach.end());
    EXPECT_NEAR(reach.back(), outline, 1.0f);
    for (size_t i = 1; i < reach.size(); ++i) EXPECT_LE(reach[i] - reach[i - 1], 2.0f) << "gap at " << reach[i - 1];
  }
}

TEST(CanvasPolygon, ConcaveFillsWithNMinusTwoTrianglesDegenerateWithNone) {
  struct Case {
    const char* name;
    std::vector<vec2> points;
    size_t triangles;
  };
  const std::vector<vec2> arrow = {{0, 0}, {10, 5}, {0, 10}, {3, 5}};  // concave at (3, 5)
  const std::vector<vec2> ell = {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}};
  std::vector<vec2> ell_reversed(ell.rbegin(), ell.rend());
  const Case cases[] = {
      {"arrow", arrow, 2},
      {"L shape", ell, 4},
      {"L shape, other winding", ell_reversed, 4},
      {"star", {{0, -10}, {3, -3}, {10, -4}, {4, 2}, {6, 9}, {0, 5}, {-6, 9}, {-4, 2}, {-10, -4}, {-3, -3}}, 8},
      {"collinear", {{0, 0}, {5, 0}, {10, 0}, {3, 0}}, 0},
      {"one point repeated", {{2, 2}, {2, 2}, {2, 2}}, 0},
      {"zero height", {{0, 1}, {10, 1}, {5, 1}}, 0},
  };
  for (const Case& k : cases) {
    Canvas c;
    c.polygon(k.points, Color{}, false);
    CanvasMesh mesh;
    CanvasTessellator().add(c.commands(), mesh);
    EXPECT_EQ(mesh.triangle_count(), k.triangles) << k.name;
    // The triangles cover the polygon exactly: their areas add up to its area.
    double tri_area = 0.0, poly_area = 0.0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
      const vec2 a = mesh.vertices[mesh.indices[i]].position, b = mesh.vertices[mesh.indices[i + 1]].position,
                 d = mesh.vertices[mesh.indices[i + 2]].position;
      tri_area += std::fabs((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x)) * 0.5;
    }
    for (size_t i = 0, j = k.points.size() - 1; i < k.points.size(); j = i++)
      poly_area += (k.points[j].x * k.points[i].y - k.points[i].x * k.points[j].y) * 0.5;
    EXPECT_NEAR(tri_area, std::fabs(poly_area), 1e-3) << k.name;
  }
  // Under a transform the triangles land in screen space; the soft edge adds a band around.
  Canvas c;
  c.translate({100, 0});
  c.polygon(ell, Color{}, true);
  CanvasMesh mesh;
  CanvasTessellator().add(c.commands(), mesh);
  EXPECT_EQ(mesh.triangle_count(), 4u + 2u * ell.size());
  EXPECT_NEAR(mesh_bounds(mesh).position.x, 99.0f, 0.01f);
}

TEST(CanvasTexture, ARenderTargetsPictureIsReadBottomUpAnImageTopDown) {
  // The top-left corner of the drawn rectangle samples the image's first row, but a render
  // target's last (GL keeps a framebuffer's rows bottom up).
  auto target = std::make_shared<Texture>();
  target->target_width = 4;
  target->target_height = 8;
  auto image = Texture::from_image(Image{1, 1, ImageFormat::rgba8, {1, 2, 3, 255}, {}});
  for (const auto& [tex, top] : {std::pair{target, 1.0f}, std::pair{image, 0.0f}}) {
    Canvas c;
    c.texture(CanvasTexture::of(tex), {10, 20, 40, 80});
    CanvasMesh mesh;
    CanvasTessellator().add(c.commands(), mesh);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    for (const CanvasVertex& v : mesh.vertices) {
      const float v_at_top = v.position.y < 21.0f ? top : 1.0f - top;
      EXPECT_FLOAT_EQ(v.uv.y, v_at_top) << v.position.x << "," << v.position.y;
    }
  }
}

TEST(CanvasShader, AShaderRectCarriesItsTextureAndBatchesOnlyWithTheSameOne) {
  // Two glasses of one program over two pictures: two batches, each with its own texture; a plain
  // shader rect of the same program is a third.
  auto left = std::make_shared<Texture>();
  auto right = std::make_shared<Texture>();
  Canvas c;
  c.shader_rect({0, 0, 10, 10}, "wing", CanvasTexture::of(left), Color(0, 1, 1));
  c.shader_rect({20, 0, 10, 10}, "wing", CanvasTexture::of(right), Color(1, 1, 1));
  c.shader_rect({40, 0, 10, 10}, "wing");
  ASSERT_EQ(c.commands().size(), 3u);
  EXPECT_EQ(c.commands()[0].texture.texture, left);
  CanvasMesh mesh;
  CanvasTessellator().add(c.commands(), mesh);
  ASSERT_EQ(mesh.batches.size(), 3u);
  EXPECT_EQ(mesh.batches[0].texture.texture, left);
  EXPECT_EQ(mesh.batches[1].texture.texture, right);
  EXPECT_FALSE(mesh.batches[2].texture.valid());
  for (const CanvasBatch& b : mesh.batches) {
    EXPECT_EQ(b.kind, CanvasBatchKind::shader);
    EXPECT_EQ(b.shader, "wing");
  }
  // Over uv 0..1 from the top left, with the colour the program reads its parameter from.
  EXPECT_EQ(mesh.vertices[0].uv, vec2(0.0f));
  EXPECT_EQ(mesh.vertices[0].color, pack_color(Color(0, 1, 1)));
}

TEST(CanvasShader, NamedInputsRideWithTheirShaderRectAndSplitItsBatches) {
  // Setting a name again replaces it, an invalid texture removes it, a non-finite value is dropped;
  // two rects of one program batch together only with equal inputs.
  auto heights = std::make_shared<Texture>();
  auto photo = std::make_shared<Texture>();
  ShaderInputs in;
  in.texture("terrain", CanvasTexture::of(photo)).texture("terrain", CanvasTexture::of(heights));
  in.texture("aerial", CanvasTexture::of(photo)).texture("aerial", CanvasTexture{});
  in.set("extent", vec2(1.0f, 2.0f)).set("extent", vec2(3.0f, 4.0f)).set("mode", 1.0f);
  in.set("mode", std::nanf("")).set("tint", vec4(0.5f));
  ASSERT_EQ(in.textures.size(), 1u);
  EXPECT_EQ(in.find_texture("terrain")->texture, heights);
  EXPECT_EQ(in.find_texture("aerial"), nullptr);
  ASSERT_EQ(in.params.size(), 3u);
  EXPECT_EQ(in.find("extent")->value, vec4(3.0f, 4.0f, 0.0f, 0.0f));
  EXPECT_EQ(in.find("extent")->size, 2);
  EXPECT_EQ(in.find("mode")->value.x, 1.0f);
  EXPECT_EQ(in.find("tint")->size, 4);

  ShaderInputs moved = in;
  moved.set("extent", vec2(5.0f, 6.0f));
  Canvas c;
  c.shader_rect({0, 0, 10, 10}, "relief", in);
  c.shader_rect({20, 0, 10, 10}, "relief", in);
  c.shader_rect({40, 0, 10, 10}, "relief", moved, CanvasTexture::of(photo));
  c.shader_rect({60, 0, 10, 10}, "relief", ShaderInputs{}, CanvasTexture::of(photo));
  ASSERT_EQ(c.commands().size(), 4u);
  EXPECT_EQ(c.commands()[0].inputs, in);
  EXPECT_EQ(c.commands()[2].texture.texture, photo);
  CanvasMesh mesh;
  CanvasTessellator().add(c.commands(), mesh);
  ASSERT_EQ(mesh.batches.size(), 3u);
  EXPECT_EQ(mesh.batches[0].index_count, 12u);
  EXPECT_EQ(mesh.batches[0].inputs, in);
  EXPECT_EQ(mesh.batches[1].inputs, moved);
  EXPECT_TRUE(mesh.batches[2].inputs.empty());
}

TEST(CanvasShader, AnItemsProgramTagsItsDrawingButNotItsShaderRectsOrChildren) {
  Node root;
  auto* layer = root.add<CanvasLayer>(1);
  auto* item = layer->add<CanvasItem>();
  item->program = "handset";
  item->on_draw = [](Canvas& c) {
    c.rect({0, 0, 10, 10}, Color(1, 0, 0));
    c.shader_rect({20, 0, 10, 10}, "wing");
    c.rect({40, 0, 10, 10}, Color(0, 1, 0));
  };
  auto* child = item->add<CanvasItem>();
  child->on_draw = [](Canvas& c) { c.rect({60, 0, 10, 10}, Color(0, 0, 1)); };
  layer->update();
  const std::vector<CanvasCommand>& own = item->commands();
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(own[0].program, "handset");
  EXPECT_EQ(own[1].program, "");
  EXPECT_EQ(own[1].shader, "wing");
  ASSERT_EQ(child->commands().size(), 1u);
  EXPECT_EQ(child->commands()[0].program, "");
  // Plain batches of different programs never merge; the shader rect between them is its own.
  CanvasMesh mesh;
  CanvasTessellator tess;
  tess.add(own, mesh);
  tess.add(child->commands(), mesh);
  ASSERT_EQ(mesh.batches.size(), 4u);
  EXPECT_EQ(mesh.batches[0].program, "handset");
  EXPECT_EQ(mesh.batches[1].kind, CanvasBatchKind::shader);
  EXPECT_EQ(mesh.batches[2].program, "handset");
  EXPECT_EQ(mesh.batches[3].program, "");
}

TEST(CanvasRobustness, BadInputRecordsNothing) {
  const std::vector<std::pair<const char*, std::function<void(Canvas&)>>> cases = {
      {"NaN line", [](Canvas& c) { c.line({NaN, 0}, {1, 1}, Color{}); }},
      {"infinite width", [](Canvas& c) { c.line({0, 0}, {1, 1}, Color{}, INF); }},
      {"one-point polyline", [](Canvas& c) { c.polyline({{1, 1}}, Color{}); }},
      {"empty polygon", [](Canvas& c) { c.polygon({}, Color{}); }},
      {"NaN polygon", [](Canvas& c) { c.polygon({{0, 0}, {NaN, 1}, {1, 0}}, Color{}); }},
      {"empty rect", [](Canvas& c) { c.rect({0, 0, 0, 5}, Color{}); }},
      {"NaN rect", [](Canvas& c) { c.rect({0, NaN, 5, 5}, Color{}); }},
      {"negative radius", [](Canvas& c) { c.disc({0, 0}, -1, Color{}); }},
      {"NaN arc", [](Canvas& c) { c.arc({0, 0}, 5, 0, NaN, 8, Color{}); }},
      {"zero segments", [](Canvas& c) { c.arc({0, 0}, 5, 0, 1, 0, Color{}); }},
      {"empty box", [](Canvas& c) { c.box({5, 5, 0, 0}, BoxStyle::flat(Color{})); }},
      {"no texture", [](Canvas& c) { c.texture(CanvasTexture{}, {0, 0, 5, 5}); }},
      {"empty image", [](Canvas& c) { c.texture(CanvasTexture::of(std::make_shared<Image>()), {0, 0, 5, 5}); }},
      {"empty text", [](Canvas& c) { c.text({0, 0}, "", 16, Color{}); }},
      {"NaN text size", [](Canvas& c) { c.text({0, 0}, "Да", NaN, Color{}); }},
      {"singular transform", [](Canvas& c) { c.scale({0, 1}); c.rect({0, 0, 5, 5}, Color{}); }},
      {"empty clip", [](Canvas& c) { c.push_clip({0, 0, 0, 0}); c.rect({0, 0, 5, 5}, Color{}); }},
  };
  for (const auto& [name, draw] : cases) {
    Canvas c;
    draw(c);
    EXPECT_TRUE(c.commands().empty()) << name;
  }
  // Commands with hostile numbers that slip past recording still tessellate to finite vertices.
  CanvasCommand odd;
  odd.op = CanvasOp::box;
  odd.rect = {0, 0, 10, 10};
  odd.box.set_radius(1e30f).set_border(NaN, Color{});
  odd.box.background = Color{};
  CanvasMesh mesh;
  CanvasTessellator().add(odd, mesh);
  for (const CanvasVertex& v : mesh.vertices) EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
}

TEST(CanvasBox, BordersShadowAndCornersStayWhereTheyBelong) {
  const Color bg(1, 1, 1), border(1, 0, 0), shadow(0, 0, 0, 0.5f);
  BoxStyle style = BoxStyle::flat(bg, 8);
  style.border = border;
  style.border_bottom = 4;  // one side only
  Canvas c;
  c.box({10, 10, 100, 40}, style);
  CanvasMesh mesh;
  CanvasTessellator().add(c.commands(), mesh);
  const Rect2 bounds = mesh_bounds(mesh);
  EXPECT_NEAR(bounds.position.x, 9.0f, 0.01f);  // the rect plus a one-pixel soft edge
  EXPECT_NEAR(bounds.end().y, 51.0f, 0.01f);
  // Border-coloured area only from where the bottom corners begin to turn.
  double border_area = 0.0;
  for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const CanvasVertex &a = mesh.vertices[mesh.indices[i]], &b = mesh.vertices[mesh.indices[i + 1]],
                       &d = mesh.vertices[mesh.indices[i + 2]];
    if (a.color != pack_color(border) || b.color != pack_color(border) || d.color != pack_color(border)) continue;
    const float area = std::fabs((b.position.x - a.position.x) * (d.position.y - a.position.y) -
                                 (b.position.y - a.position.y) * (d.position.x - a.position.x)) * 0.5f;
    if (area < 1e-3f) continue;
    border_area += area;
    EXPECT_GE(std::min({a.position.y, b.position.y, d.position.y}), 10.0f + 40.0f - 8.0f - 1e-3f)
        << "border colour above the bottom corners";
  }
  // The bottom strip between the corners, and in each bottom corner the quarter between the
  // outer circle (radius 8) and the inner ellipse (8 by 4).
  EXPECT_NEAR(border_area, 4.0 * (100 - 16) + 2.0 * PI / 4.0 * (64 - 32), 6.0);

  // A shadow reaches shadow_size beyond the offset box; a rounded corner keeps vertices off the
  // rectangle's corner point.
  style.shadow = shadow;
  style.shadow_size = 6;
  style.shadow_offset = {0, 4};
  Canvas s;
  s.box({10, 10, 100, 40}, style);
  CanvasMesh sm;
  CanvasTessellator().add(s.commands(), sm);
  EXPECT_NEAR(mesh_bounds(sm).end().y, 10 + 40 + 4 + 6, 0.6f);
  for (const CanvasVertex& v : mesh.vertices) EXPECT_GT(glm::distance(v.position, vec2(9, 9)), 2.0f);
}

TEST(CanvasLayers, DrawInIndexOrderAndRedrawOnlyWhenAsked) {
  Node root;
  auto* overlay = root.add<CanvasLayer>(4, "overlay");
  auto* hud = root.add<Node>()->add<CanvasLayer>(1, "hud");
  auto* hidden = root.add<CanvasLayer>(2, "hidden");
  hidden->visible = false;
  int draws = 0;
  auto* item = hud->add<CanvasItem>();
  item->on_draw = [&](Canvas& c) {
    ++draws;
    c.rect({0, 0, 4, 4}, Color{});
  };
  overlay->add<CanvasItem>()->on_draw = [](Canvas& c) { c.disc({0, 0}, 2, Color{}); };
  CanvasLayers layers = CanvasLayers::gather(&root);
  ASSERT_EQ(layers.layers.size(), 2u);
  EXPECT_EQ(layers.layers[0], hud);
  EXPECT_EQ(layers.layers[1], overlay);

  EXPECT_EQ(layers.update(), 2);
  EXPECT_EQ(layers.update(), 0);  // nothing asked: the recorded commands stay
  EXPECT_EQ(draws, 1);
  EXPECT_EQ(layers.command_count(), 2u);
  item->queue_redraw();
  EXPECT_EQ(layers.update(), 1);
  EXPECT_EQ(draws, 2);
  item->position2d = {30, 0};  // moved: its screen commands are re-recorded
  EXPECT_EQ(layers.update(), 1);
  expect_near(item->commands()[0].to_screen({0, 0}), {30, 0}, "moved item");
}

}  // namespace
}  // namespace engine
