// The district's shared textures: the material atlas, the twig-cluster picture, the shop-window
// atlas and the backdrop hills. All painted from seeded noise, so a seed gives the same pixels.
#include "engine/core/rng.h"
#include "tools/bake/models.h"

#include <algorithm>
#include <cmath>

namespace bake {

namespace {

using engine::Image;
using engine::ImageFormat;
using engine::ImageRef;

ImageRef blank(int w, int h, ImageFormat f) {
  auto img = std::make_shared<Image>();
  img->width = w;
  img->height = h;
  img->format = f;
  // All bytes are zero, so an rgba8 image starts out fully transparent and only painted pixels
  // gain alpha.
  img->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(engine::bytes_per_pixel(f)), 0);
  return img;
}

struct Rgb {
  float r = 0, g = 0, b = 0;
};
Rgb rgb(int hex) {
  return {static_cast<float>((hex >> 16) & 255) / 255.f, static_cast<float>((hex >> 8) & 255) / 255.f,
          static_cast<float>(hex & 255) / 255.f};
}
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

// Clamped before rounding, so shades that overshoot 1 stop at 255 and do not wrap round to dark.
uint8_t byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// Value noise on a lattice of `cells` per period, wrapping every `period` pixels.
float lattice(int64_t seed, int ix, int iy, int cells) {
  // The remainder of a negative number is negative in C++, so `cells` is added and the remainder
  // taken again: with 4 cells, -1 becomes 3. This wrap is what lets the tiles repeat without a
  // seam.
  const int wx = ((ix % cells) + cells) % cells, wy = ((iy % cells) + cells) % cells;
  return engine::hash_unit(seed, wx, wy);
}
float noise(int64_t seed, float x, float y, int cells) {
  // floor, not a bare cast, which would put -0.5 in cell 0 and leave a negative fraction.
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
  fx = fx * fx * (3.f - 2.f * fx);
  fy = fy * fy * (3.f - 2.f * fy);
  const float a = lattice(seed, ix, iy, cells), b = lattice(seed, ix + 1, iy, cells);
  const float c = lattice(seed, ix, iy + 1, cells), d = lattice(seed, ix + 1, iy + 1, cells);
  // Blends along x on the upper and the lower row, then between the two rows.
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}
// Fractal noise over a tile of `period` pixels at (u, v) in pixels; 0..1.
float fbm(int64_t seed, float u, float v, int period, int base_cells, int octaves = 4) {
  float sum = 0.f, amp = 0.5f, norm = 0.f;
  int cells = base_cells;
  for (int o = 0; o < octaves; ++o) {
    // Fits `cells` lattice cells into `period` pixels. Cells double with each octave, so each
    // octave still wraps at the tile's edge: 64 pixels and 4 cells give cells of 16, 8, 4 and 2
    // pixels.
    const float s = static_cast<float>(cells) / static_cast<float>(period);
    // A seed of its own for each octave, or the finer ones would repeat the coarse pattern.
    sum += amp * noise(seed + 31 * o, u * s, v * s, cells);
    norm += amp;
    amp *= 0.5f;
    cells *= 2;
  }
  // Four octaves weigh 0.9375 together; dividing by the sum brings the result back to 0..1.
  return sum / norm;
}

// One 64 px tile of the material atlas at pixel (u, v) of the tile.
Rgb material(int tile, int64_t seed, int u, int v) {
  const float fu = static_cast<float>(u), fv = static_cast<float>(v);
  const float n = fbm(seed + tile, fu, fv, 64, 4);
  // A separate value for each pixel with no smoothing, used as grain on top of the soft noise.
  const float fine = engine::hash_unit(seed + 100 + tile, u, v);
  switch (tile) {
    case 0: return scale(rgb(0xd8ccb4), 0.88f + 0.16f * n + 0.04f * fine);  // plaster
    case 1: {                                                                 // brick
      // Courses are 8 pixels high and bricks 16 long, with each second course shifted by half a
      // brick. At u = 8, v = 9 the row is 1 and u + off is 16, so the pixel is mortar.
      const int row = v / 8, off = (row % 2) * 8;
      const bool mortar = v % 8 == 0 || (u + off) % 16 == 0;
      const float b = engine::hash_unit(seed + 7, (u + off) / 16, row);
      return mortar ? rgb(0xbdb3a3) : scale(mix(rgb(0x9a4b32), rgb(0xb8654a), b), 0.85f + 0.2f * n);
    }
    case 2: return scale(rgb(0x4a4c50), 0.8f + 0.25f * n + 0.25f * fine * fine);  // asphalt
    case 3: return scale(mix(rgb(0x4f7a34), rgb(0x7c9a45), n), 0.85f + 0.3f * fine);  // grass
    case 4: {                                                                       // paving
      const bool joint = u % 16 == 0 || v % 16 == 0;
      // Whole-number division gives all pixels of one slab the same hash, so each slab has a
      // single tint.
      const float t = engine::hash_unit(seed + 8, u / 16, v / 16);
      return joint ? rgb(0x7d776f) : scale(mix(rgb(0xb9b1a5), rgb(0xa39a8e), t), 0.92f + 0.12f * n);
    }
    case 5: {  // timber planks
      const int plank = v / 16;
      // Waves along the plank, bent by noise. The plank's number goes into the seed, so
      // neighbouring planks differ in grain.
      const float grain = 0.5f + 0.5f * std::sin(fu * 0.35f + 6.f * fbm(seed + 9 + plank, fu, fv, 64, 2));
      return v % 16 == 0 ? rgb(0x4a3222) : scale(mix(rgb(0x8d5a36), rgb(0xb07a4c), grain), 0.9f + 0.1f * n);
    }
    case 6: return scale(rgb(0xa9a8a2), 0.82f + 0.3f * n + 0.05f * fine);  // concrete
    case 7: return scale(rgb(0xd9c08c), 0.88f + 0.15f * n + 0.08f * fine);  // sand
    case 8: {  // basalt: dark cells with pale seams
      const float cell = fbm(seed + 12, fu, fv, 64, 8, 2);
      return scale(mix(rgb(0x2f343b), rgb(0x4c535c), cell), 0.85f + 0.25f * fine);
    }
    // 0.785 is about a quarter of PI, so a rib is 8 pixels wide and eight of them fill the tile,
    // which keeps its edges matching.
    case 9: return scale(rgb(0x7f8a8e), 0.75f + 0.25f * (0.5f + 0.5f * std::sin(fu * 0.785f)) + 0.05f * n);  // roof tin
    case 10: return scale(rgb(0x4e3a2a), 0.8f + 0.35f * n);  // soil
    case 11: return scale(mix(rgb(0x8d877d), rgb(0xb7afa2), fine), 0.85f + 0.2f * n);  // gravel
    // Noise squeezed across and drawn out along v, eight times longer than wide, which makes the
    // streaks of bark run one way.
    case 12: return scale(rgb(0x5a4232), 0.7f + 0.5f * fbm(seed + 13, fu * 4.f, fv * 0.5f, 256, 4));  // bark
    case 13: {  // clay roof tiles
      const float wave = 0.5f + 0.5f * std::sin(fu * 0.785f);
      return v % 12 == 0 ? rgb(0x6b2f22) : scale(rgb(0xa8553a), 0.8f + 0.25f * wave + 0.08f * n);
    }
    case 14: return mix(rgb(0x1f4f6e), rgb(0x4f8fae), n);  // water ripple
    default: return mix(rgb(0xc9dde6), rgb(0xffffff), n * 0.7f + 0.3f * fine);  // foam
  }
}

// Blends the colour over what is there, while alpha keeps the larger of old and new, so a faint
// overlay doesn't make a solid pixel see-through. Pixels outside the image are dropped. It steps 4
// bytes a pixel, so it is for rgba8 images only.
void put(Image& img, int x, int y, Rgb c, float alpha = 1.f) {
  if (x < 0 || y < 0 || x >= img.width || y >= img.height) return;
  uint8_t* p = &img.pixels[(static_cast<size_t>(y) * static_cast<size_t>(img.width) + static_cast<size_t>(x)) * 4];
  const float a = std::clamp(alpha, 0.f, 1.f);
  p[0] = byte(static_cast<float>(p[0]) / 255.f * (1.f - a) + c.r * a);
  p[1] = byte(static_cast<float>(p[1]) / 255.f * (1.f - a) + c.g * a);
  p[2] = byte(static_cast<float>(p[2]) / 255.f * (1.f - a) + c.b * a);
  p[3] = std::max(p[3], byte(a));
}

// x1 and y1 are not painted, so rectangles that share an edge value meet without overlap.
void rect(Image& img, int x0, int y0, int x1, int y1, Rgb c) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) put(img, x, y, c);
}

void ellipse(Image& img, float cx, float cy, float rx, float ry, float angle, Rgb c) {
  // The box uses the longer half axis both ways, so it holds the ellipse at any angle.
  const int r = static_cast<int>(std::ceil(std::max(rx, ry))) + 1;
  const float ca = std::cos(angle), sa = std::sin(angle);
  for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y)
    for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      // Turns the offset into the ellipse's own axes and divides by the radii, so d is 1 on the
      // rim.
      const float u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
      const float d = u * u + v * v;
      // Solid up to d = 0.75, then fading to nothing at the rim: d = 0.9 gives an alpha of 0.4.
      if (d < 1.f) put(img, x, y, c, std::min(1.f, (1.f - d) * 4.f));
    }
}

// One shop-window picture: the room behind the glass for theme 0 (coffee), 1 (books), 2 (flowers).
void window_picture(Image& img, int x0, int y0, int w, int h, int theme, engine::Rng& rng) {
  const Rgb walls[3] = {rgb(0xe9c28e), rgb(0xd8c7a8), rgb(0xe7efe0)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Brightest at the top middle, where it is 1, falling to about 0.58 in the lower corners.
      const float glow = 1.f - 0.35f * std::fabs(static_cast<float>(x) / static_cast<float>(w) - 0.5f) -
                         0.25f * static_cast<float>(y) / static_cast<float>(h);
      put(img, x0 + x, y0 + y, scale(walls[theme], glow));
    }
  const int floor_y = y0 + h * 3 / 4;
  rect(img, x0, floor_y, x0 + w, y0 + h, theme == 0 ? rgb(0x6d4a32) : theme == 1 ? rgb(0x5b4636) : rgb(0x9aa39a));
  if (theme == 0) {
    rect(img, x0 + 8, floor_y - 34, x0 + w - 8, floor_y, rgb(0x7a4e2f));  // counter
    rect(img, x0 + 8, floor_y - 38, x0 + w - 8, floor_y - 34, rgb(0x3b271a));
    rect(img, x0 + 14, y0 + 30, x0 + w / 2, y0 + 80, rgb(0x2a2a28));  // menu board
    // The length of each line is drawn from `rng`. Adding or moving a draw changes the details
    // painted after it in this picture.
    for (int l = 0; l < 5; ++l) rect(img, x0 + 20, y0 + 38 + 8 * l, x0 + w / 2 - 6 - static_cast<int>(rng.below(20)), y0 + 40 + 8 * l, rgb(0xe8e4d8));
    for (int c = 0; c < 6; ++c) {  // cups on a shelf
      const int cx = x0 + w / 2 + 8 + 8 * c;
      rect(img, cx, y0 + 70, cx + 6, y0 + 78, rgb(0xf6f2ea));
    }
    rect(img, x0 + w / 2 + 4, y0 + 78, x0 + w - 8, y0 + 81, rgb(0x5a3b27));
    for (int l = 0; l < 3; ++l) {  // pendant lamps
      const float lx = static_cast<float>(x0 + 20 + l * (w - 40) / 2);
      rect(img, static_cast<int>(lx), y0, static_cast<int>(lx) + 1, y0 + 100, rgb(0x222222));
      ellipse(img, lx, static_cast<float>(y0 + 104), 8.f, 6.f, 0.f, rgb(0xffd27a));
    }
    for (int c = 0; c < 3; ++c)  // cakes on the counter
      ellipse(img, static_cast<float>(x0 + 26 + 30 * c), static_cast<float>(floor_y - 44), 9.f, 6.f, 0.f,
              c == 1 ? rgb(0xc8553d) : rgb(0xf0d9b0));
  } else if (theme == 1) {
    for (int shelf = 0; shelf < 5; ++shelf) {
      const int sy = y0 + 40 + shelf * ((floor_y - y0 - 40) / 5);
      int x = x0 + 6;
      // Fills the shelf with books 3 to 7 pixels wide and 22 to 35 high, one pixel apart. Each
      // step moves x on by at least 4, so the loop ends, and the margin of 8 keeps the last book
      // inside the picture.
      while (x < x0 + w - 8) {
        const int bw = 3 + static_cast<int>(rng.below(5));
        const int bh = 22 + static_cast<int>(rng.below(14));
        const Rgb spines[6] = {rgb(0x8c2f2a), rgb(0x2f4f7a), rgb(0xd9b35a), rgb(0x3f6b48), rgb(0xe6dcc8), rgb(0x5e3a6b)};
        rect(img, x, sy + 36 - bh, x + bw, sy + 36, spines[rng.below(6)]);
        x += bw + 1;
      }
      rect(img, x0 + 4, sy + 36, x0 + w - 4, sy + 40, rgb(0x6b4a30));
    }
    ellipse(img, static_cast<float>(x0 + w - 30), static_cast<float>(floor_y - 20), 12.f, 8.f, 0.f, rgb(0xfff0b0));
  } else {
    for (int b = 0; b < 5; ++b) {  // buckets of flowers
      const int bx = x0 + 6 + b * (w - 12) / 5;
      rect(img, bx + 2, floor_y - 18, bx + (w - 12) / 5 - 2, floor_y, rgb(0x6f7c86));
      const Rgb petals[5] = {rgb(0xe0456a), rgb(0xf5d04a), rgb(0xfafafa), rgb(0xb05ad0), rgb(0xff8a3d)};
      const Rgb p = petals[rng.below(5)];
      for (int f = 0; f < 14; ++f) {
        // The range passed to `below` has to stay above zero, so the picture must be at least 47
        // pixels wide; at 128 it is 17.
        const float fx = static_cast<float>(bx + 4 + static_cast<int>(rng.below(static_cast<uint64_t>((w - 12) / 5 - 6))));
        const float fy = static_cast<float>(floor_y - 22 - static_cast<int>(rng.below(40)));
        // The stem goes first so that the blossom covers its upper end.
        ellipse(img, fx, fy + 6.f, 2.f, 7.f, 0.3f, rgb(0x3d7a3a));
        ellipse(img, fx, fy, 4.f, 4.f, 0.f, p);
      }
    }
    for (int hnd = 0; hnd < 3; ++hnd) {  // hanging plants
      const float hx = static_cast<float>(x0 + 20 + hnd * (w - 40) / 2);
      rect(img, static_cast<int>(hx), y0, static_cast<int>(hx) + 1, y0 + 50, rgb(0x444444));
      for (int l = 0; l < 9; ++l) {
        // One draw a statement: the order of two draws in one call's arguments is the compiler's.
        const int drop = static_cast<int>(rng.below(30));
        const int shift = static_cast<int>(rng.below(20));
        ellipse(img, hx - 10.f + static_cast<float>(shift), static_cast<float>(y0 + 50 + drop), 5.f, 3.f,
                static_cast<float>(l), rgb(0x4f8a44));
      }
    }
  }
  // Window frame, mullion and a light sheen on the glass.
  const Rgb frame = rgb(0x2b2f33);
  // Painted after the room so that the frame covers whatever runs into the picture's edge.
  rect(img, x0, y0, x0 + w, y0 + 5, frame);
  rect(img, x0, y0 + h - 5, x0 + w, y0 + h, frame);
  rect(img, x0, y0, x0 + 5, y0 + h, frame);
  rect(img, x0 + w - 5, y0, x0 + w, y0 + h, frame);
  rect(img, x0, y0 + h / 5, x0 + w, y0 + h / 5 + 3, frame);
  // A band 10 pixels wide, faintly white, that moves right by one pixel each three rows and so
  // lies at a slant.
  for (int y = 0; y < h; ++y)
    for (int d = 0; d < 10; ++d) put(img, x0 + w / 3 + y / 3 + d, y0 + y, rgb(0xffffff), 0.07f);
}

}  // namespace

ImageRef material_atlas(uint64_t seed) {
  ImageRef img = blank(256, 256, ImageFormat::rgba8);
  // Only the low 24 bits of the seed count; seeds that differ above them give the same atlas.
  const auto s = static_cast<int64_t>(seed & 0xffffff);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Four tiles a row: the pixel at x = 70, y = 130 lies in tile 2 * 4 + 1 = 9, the roof tin.
      const Rgb c = material((y / 64) * 4 + x / 64, s, x % 64, y % 64);
      uint8_t* p = &img->pixels[(static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 4];
      p[0] = byte(c.r), p[1] = byte(c.g), p[2] = byte(c.b), p[3] = 255;
    }
  return img;
}

ImageRef leaves_texture(uint64_t seed) {
  ImageRef img = blank(256, 256, ImageFormat::rgba8);
  // One generator runs through all four twigs, so a change to the draws for one also alters those
  // after it.
  engine::Rng rng(seed, 310);
  for (int pic = 0; pic < 4; ++pic) {
    const float ox = static_cast<float>((pic % 2) * 128), oy = static_cast<float>((pic / 2) * 128);
    // A twig from the lower middle up, leaves in pairs along it.
    const float bend = rng.randf_range(-0.3f, 0.3f);
    for (int s = 0; s < 100; ++s) {
      const float t = static_cast<float>(s) / 100.f;
      // Overlapping dots climb from y = 124 to about 15, moving sideways with t squared, so the
      // twig curves more towards its end. The leaves below repeat this formula and must change
      // with it, or they would come off the twig.
      ellipse(*img, ox + 64.f + 30.f * bend * t * t, oy + 124.f - 110.f * t, 1.6f, 1.6f, 0.f, rgb(0x5a4330));
    }
    for (int l = 0; l < 11; ++l) {
      const float t = 0.12f + 0.08f * static_cast<float>(l);
      const float sx = ox + 64.f + 30.f * bend * t * t, sy = oy + 124.f - 110.f * t;
      const Rgb shades[3] = {rgb(0x4e8a3c), rgb(0x6fa34a), rgb(0x3c7234)};
      for (int side : {-1, 1}) {
        // The last step has one leaf only, pointing straight up from the end of the twig; -1.5708
        // is up because y grows downward.
        if (l == 10 && side > 0) break;
        const float ang = (l == 10 ? -1.5708f : -1.5708f + static_cast<float>(side) * rng.randf_range(0.7f, 1.1f));
        const float len = rng.randf_range(14.f, 20.f) * (1.f - 0.3f * t);
        // The centre lies 0.6 of the length out and the half length is 0.62, so the leaf's foot
        // just overlaps the twig.
        ellipse(*img, sx + std::cos(ang) * len * 0.6f, sy + std::sin(ang) * len * 0.6f, len * 0.62f, len * 0.26f, ang,
                shades[rng.below(3)]);
      }
    }
  }
  return img;
}

ImageRef shop_atlas(uint64_t seed) {
  ImageRef img = blank(1024, 1024, ImageFormat::rgba8);
  for (int theme = 0; theme < 3; ++theme) {
    // 1024 doesn't divide by 3, so the rows start at 0, 341 and 682 and the last is one pixel
    // higher. Taking each end from the next start leaves no gap.
    const int y0 = theme * 1024 / 3, y1 = (theme + 1) * 1024 / 3;
    // The order from left to right matters: the slanted sheen of a tall window runs past its right
    // edge, and the next picture paints over it. After the last one `put` drops it.
    for (int pic = 0; pic < 8; ++pic) {
      // Each picture has its own random stream, so changing what one theme draws leaves the other
      // pictures as they were.
      engine::Rng rng(seed, 400 + static_cast<uint64_t>(theme * 8 + pic));
      window_picture(*img, pic * 128, y0, 128, y1 - y0, theme, rng);
    }
  }
  return img;
}

ImageRef hills_texture(uint64_t seed) {
  ImageRef img = blank(256, 256, ImageFormat::l8);
  // The offset moves these seeds away from those the material atlas uses, so the hills don't
  // repeat its noise.
  const auto s = static_cast<int64_t>((seed & 0xffffff) + 500);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      const float base = fbm(s, fx, fy, 256, 4, 5);
      // Folds the noise at its middle: 0.5 becomes 1 and both ends become 0, which turns the
      // middle level into crests. Squaring below makes them narrower.
      const float ridge = 1.f - std::fabs(2.f * fbm(s + 77, fx, fy, 256, 8, 3) - 1.f);
      // The terms add up to between 0.05 and 0.95, so no height is clipped. A base of 0.5 on a
      // full ridge gives 0.65, or 166. The byte is written directly because this image has one
      // channel.
      img->pixels[static_cast<size_t>(y) * 256 + static_cast<size_t>(x)] = byte(0.15f + 0.6f * base + 0.3f * ridge * ridge - 0.1f);
    }
  return img;
}

}  // namespace bake
