// City-wide rasters. All but the relief and the horizon cover the relief's extent
// (-10000..14000, -20000..12000) with pixel areas; the relief and the horizon are sample-registered.
#include "engine/core/rng.h"
#include "engine/data/image_codec.h"
#include "tools/bake/meshing.h"
#include "tools/bake/writers.h"

#include <webp/encode.h>

#include <algorithm>
#include <cmath>

namespace bake {

namespace {

// West and north edge, width and depth in metres. The rasters sized by hand below keep this 3:4
// shape so that their pixels are square: 2400 x 3200 gives 10 m, 1536 x 2048 gives 15.625 m and
// 750 x 1000 gives 32 m.
constexpr double X0 = -10000.0, Z0 = -20000.0, W = 24000.0, H = 32000.0;

// Zero is kept for ground below 0.2 m; higher ground gives at least 1. A height of 10 m gives 8.5,
// rounded to 9, and from 338 m up the byte stays at 255.
uint8_t height_byte(double h) {
  if (h < 0.2) return 0;
  return static_cast<uint8_t>(std::clamp(std::lround(0.75 * h + 1.0), 1L, 255L));
}

// Paints every street into a w x h raster over the extent: carriageway, kerb bands, paths.
void paint_streets(const CityPlan& plan, std::vector<uint8_t>& px, int w, int h) {
  // The size of a pixel in metres. `px` must already hold w * h bytes; the callers pass zeros,
  // since values are only ever raised here.
  const double sx = W / w, sz = H / h;
  for (const Street& st : plan.streets) {
    const double hw = half_width(st.kind), band = band_width(st.kind);
    // Written as k + 1 < size so that a street with no points gives no segments; size() - 1 would
    // wrap round to a huge number.
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 a = st.pts[k], b = st.pts[k + 1];
      // Only the pixels in the segment's box, widened by the band and cut to the raster, are
      // tested. The upper ends get one spare pixel because the cast drops the fraction.
      const int i0 = std::max(0, static_cast<int>((std::min(a.x, b.x) - band - X0) / sx));
      const int i1 = std::min(w - 1, static_cast<int>((std::max(a.x, b.x) + band - X0) / sx) + 1);
      const int j0 = std::max(0, static_cast<int>((std::min(a.z, b.z) - band - Z0) / sz));
      const int j1 = std::min(h - 1, static_cast<int>((std::max(a.z, b.z) + band - Z0) / sz) + 1);
      for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
          const double d = distance_to_segment({X0 + (i + 0.5) * sx, Z0 + (j + 0.5) * sz}, a, b);
          uint8_t v = 0;
          if (st.kind == 0) {
            // Kind 0 has a single value and no kerb band. The half width is raised to half a pixel
            // so that a narrow street still meets a pixel centre in each column or row it crosses;
            // at 32 m a pixel it would otherwise break up into dots.
            v = d <= std::max(hw, 0.5 * sx) ? 90 : 0;
          } else if (d <= std::max(hw, 0.5 * sx)) {
            v = 255;
          } else if (d <= band) {
            v = 160;
          }
          uint8_t& p = px[static_cast<size_t>(i) + static_cast<size_t>(j) * w];
          // The strongest value wins, so at a crossing one street's kerb (160) can't cut into
          // another's carriageway (255), and the order of the streets doesn't matter.
          p = std::max(p, v);
        }
      }
    }
  }
}

}  // namespace

// One byte per relief sample, row by row with x running fastest, the layout all the rasters here
// share.
std::vector<uint8_t> relief_raster(const CityPlan& plan) {
  std::vector<uint8_t> px(static_cast<size_t>(RELIEF_W) * RELIEF_H);
  for (int j = 0; j < RELIEF_H; ++j)
    for (int i = 0; i < RELIEF_W; ++i) px[static_cast<size_t>(i) + static_cast<size_t>(j) * RELIEF_W] = plan.relief_byte(i, j);
  return px;
}

// photo_rgb reads this raster with its width and height written in, so the two sizes must change
// together.
std::vector<uint8_t> street_raster(const CityPlan& plan) {
  std::vector<uint8_t> px(2400u * 3200u, 0);
  paint_streets(plan, px, 2400, 3200);
  return px;
}

// Ground heights taken at the pixel centres, the first at (-9995, -19995), and packed by
// height_byte.
std::vector<uint8_t> district_relief_raster(const CityPlan& plan) {
  std::vector<uint8_t> px(2400u * 3200u);
  for (int j = 0; j < 3200; ++j)
    for (int i = 0; i < 2400; ++i)
      px[static_cast<size_t>(i) + static_cast<size_t>(j) * 2400] = height_byte(plan.ground(X0 + (i + 0.5) * 10.0, Z0 + (j + 0.5) * 10.0));
  return px;
}

std::vector<uint8_t> coast_distance_raster(const CityPlan& plan) {
  // 128 + d / 4, d the signed distance to the waterline in metres, positive inland.
  std::vector<uint8_t> px(1536u * 2048u);
  for (int j = 0; j < 2048; ++j) {
    for (int i = 0; i < 1536; ++i) {
      // The byte is 128 on the waterline. A point 100 m inland gives 153 and one 100 m out at sea
      // 103; the scale runs out at about 510 m on either side, where the clamp holds it.
      const double d = plan.shore(X0 + (i + 0.5) * 15.625, Z0 + (j + 0.5) * 15.625);
      px[static_cast<size_t>(i) + static_cast<size_t>(j) * 1536] = static_cast<uint8_t>(std::clamp(std::lround(128.0 + d / 4.0), 0L, 255L));
    }
  }
  return px;
}

std::vector<uint8_t> horizon_raster(const CityPlan& plan) {
  // Red: the relief; green: the roof line of the houses above the ground, 0.5 m a step.
  std::vector<uint8_t> px(static_cast<size_t>(RELIEF_W) * RELIEF_H * 2, 0);
  for (int j = 0; j < RELIEF_H; ++j)
    for (int i = 0; i < RELIEF_W; ++i) px[2 * (static_cast<size_t>(i) + static_cast<size_t>(j) * RELIEF_W)] = plan.relief_byte(i, j);
  for (const House& h : plan.houses) {
    // Rounded to the nearest sample, not cut down to a pixel, because this raster holds points and
    // not areas.
    const int i = static_cast<int>(std::lround((h.front.x - RELIEF_X0) / RELIEF_STEP));
    const int j = static_cast<int>(std::lround((h.front.z - RELIEF_Z0) / RELIEF_STEP));
    // Houses beyond the relief grid are left out; their index would point outside the buffer.
    if (i < 0 || j < 0 || i >= RELIEF_W || j >= RELIEF_H) continue;
    uint8_t& g = px[2 * (static_cast<size_t>(i) + static_cast<size_t>(j) * RELIEF_W) + 1];
    // Where houses share a sample the highest one counts. A house 8 m high gives 16, and from
    // 127.5 m the byte stays at 255. The clamp comes before the cast, which could not hold larger
    // or negative values.
    g = std::max(g, static_cast<uint8_t>(std::clamp((h.roof - h.base) * 2.0, 0.0, 255.0)));
  }
  return px;
}

std::vector<uint8_t> approach_raster(const CityPlan& plan) {
  // 32 m a pixel: red roads, green houses, blue water, alpha 255.
  std::vector<uint8_t> streets(750u * 1000u, 0);
  // The streets get a one-byte raster of their own, since paint_streets writes one byte a pixel;
  // the loop then copies it into the red channel.
  paint_streets(plan, streets, 750, 1000);
  std::vector<uint8_t> px(750u * 1000u * 4, 0);
  for (int j = 0; j < 1000; ++j) {
    for (int i = 0; i < 750; ++i) {
      uint8_t* p = &px[4 * (static_cast<size_t>(i) + static_cast<size_t>(j) * 750)];
      p[0] = streets[static_cast<size_t>(i) + static_cast<size_t>(j) * 750];
      p[2] = plan.water(X0 + (i + 0.5) * 32.0, Z0 + (j + 0.5) * 32.0) ? 255 : 0;
      p[3] = 255;
    }
  }
  // Houses come in a second pass and set green alone, so a pixel can be road and house at once.
  for (const House& h : plan.houses) {
    const int i = static_cast<int>((h.front.x - X0) / 32.0), j = static_cast<int>((h.front.z - Z0) / 32.0);
    if (i >= 0 && j >= 0 && i < 750 && j < 1000) px[4 * (static_cast<size_t>(i) + static_cast<size_t>(j) * 750) + 1] = 255;
  }
  return px;
}

std::vector<uint8_t> cloud_raster(uint64_t seed) {
  // Value noise of three octaves on a wrapping lattice.
  engine::Rng rng(seed, 7);
  // One 64 x 64 lattice serves all three octaves. It is filled in a fixed order, so a seed gives
  // the same clouds each time.
  std::vector<double> lattice(64 * 64);
  for (double& v : lattice) v = rng.randd();
  auto at = [&](int x, int y, int period) {
    // A coarse octave uses only some of the nodes: period 8 reads each eighth one. Taking x modulo
    // the period makes node 8 equal node 0, so the picture's right edge joins its left and the
    // bottom joins the top.
    const int step = 64 / period;
    return lattice[static_cast<size_t>(((x % period) * step) % 64 + 64 * (((y % period) * step) % 64))];
  };
  std::vector<uint8_t> px(512u * 512u);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      double v = 0, amp = 0.55;
      for (int period : {8, 16, 32}) {
        const double fx = x * period / 512.0, fy = y * period / 512.0;
        const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
        const double u = fx - ix, w = fy - iy;
        // Smoothed weights with no slope at the nodes, which keeps the lattice from showing as
        // creases.
        const double su = u * u * (3 - 2 * u), sw = w * w * (3 - 2 * w);
        const double a = at(ix, iy, period), b = at(ix + 1, iy, period), c = at(ix, iy + 1, period), d = at(ix + 1, iy + 1, period);
        // Blends the four corners: both weights at 0 leave a, both at 1 leave d.
        v += amp * (a + (b - a) * su + (c - a) * sw + (a - b - c + d) * su * sw);
        amp *= 0.5;
      }
      // Noise of 0.35 or less becomes 0, which leaves clear gaps between the clouds; 0.6 gives
      // 100.
      px[static_cast<size_t>(x) + 512u * static_cast<size_t>(y)] = static_cast<uint8_t>(std::clamp(std::lround((v - 0.35) * 400.0), 0L, 255L));
    }
  }
  return px;
}

std::vector<uint8_t> cover_pixels(const CityPlan& plan, int tile) {
  // Open ground: red 0, blue 30, alpha 20, green 104 where wooded. Roads red 255, houses red 170
  // with alpha 255, water blue 200.
  constexpr int SIDE = 208;
  constexpr double S = 4000.0 / 1024.0;
  // Tiles are numbered row by row, 30 to a row, each 800 m a side.
  const int col = tile % 30, row = tile / 30;
  const double x0 = -10000.0 + 800.0 * col, z0 = -20000.0 + 800.0 * row;
  // A tile is 204.8 pixels wide, so its corner seldom falls on a pixel edge. fx and fz are the
  // fraction left over: column 1 starts at 204.8, so fx is 0.8; column 2 at 409.6, so it is 0.6.
  // Taking it off puts all tiles on one common grid, and pixels shared by neighbours have the same
  // centres.
  const double fx = ((4 * col) % 5) * 0.2, fz = ((4 * row) % 5) * 0.2;
  auto centre = [&](int x, int z) { return P2{x0 + (x - 0.5 - fx) * S, z0 + (z - 0.5 - fz) * S}; };
  std::vector<uint8_t> px(static_cast<size_t>(SIDE) * SIDE * 4, 0);
  for (int z = 0; z < SIDE; ++z) {
    for (int x = 0; x < SIDE; ++x) {
      const P2 p = centre(x, z);
      uint8_t* c = &px[4 * (static_cast<size_t>(x) + static_cast<size_t>(z) * SIDE)];
      if (plan.water(p.x, p.z)) {
        // Blue 200 doubles as the mark for water that `mark` looks for below, so no land pixel may
        // use it.
        c[2] = 200;
        c[3] = 255;
      } else {
        c[2] = 30;
        c[3] = 20;
        // Clearance is negative inside a street; only centres more than 2 m inside its edge count
        // as road.
        if (plan.street_clearance(p) < -2.0) {
          c[0] = 255;
          c[3] = 255;
        }
      }
    }
  }
  auto mark = [&](P2 p, double r, int what) {
    // The inverse of `centre`. The box of rr pixels each way holds the whole circle, and the
    // distance test then cuts it down to a disc.
    const int xc = static_cast<int>(std::floor((p.x - x0) / S + 0.5 + fx)), zc = static_cast<int>(std::floor((p.z - z0) / S + 0.5 + fz));
    const int rr = static_cast<int>(std::ceil(r / S));
    for (int z = zc - rr; z <= zc + rr; ++z) {
      for (int x = xc - rr; x <= xc + rr; ++x) {
        if (x < 0 || z < 0 || x >= SIDE || z >= SIDE || length(centre(x, z) - p) > r) continue;
        uint8_t* c = &px[4 * (static_cast<size_t>(x) + static_cast<size_t>(z) * SIDE)];
        if (c[2] == 200) continue;
        // Trees leave pixels alone that already have red, so roads stay free of green. Houses
        // overwrite the road's red, which is why they are marked after the trees.
        if (what == 0 && c[0] == 0) c[1] = 104;
        if (what == 1) {
          c[0] = 170;
          c[3] = 255;
        }
      }
    }
  };
  // The margin lets trees and houses just outside the tile reach into its border pixels.
  const P2 lo{x0 - 20.0, z0 - 20.0}, hi{x0 + 830.0, z0 + 830.0};
  auto inside = [&](double x, double z) { return x >= lo.x && x < hi.x && z >= lo.z && z < hi.z; };
  for (const P3& t : plan.forest)
    if (inside(t.x, t.z)) mark({t.x, t.z}, 7.0, 0);
  for (const House& h : plan.houses) {
    P2 c{0, 0};
    // The mean of the corners; the weight of 0.25 relies on an outline of exactly four points.
    for (const P2& q : h.outline) c = c + q * 0.25;
    // A disc a little narrower than the house: 10 by 8 m gives a radius of 3.6 m.
    if (inside(c.x, c.z)) mark(c, 0.45 * std::min(h.width, h.depth), 1);
  }
  return px;
}

std::vector<uint8_t> photo_rgb(const CityPlan& plan, const std::vector<uint8_t>& streets) {
  std::vector<uint8_t> px(static_cast<size_t>(PHOTO_W) * PHOTO_H * 3);
  // Used for both axes, so the photo must have the same 3:4 shape as the extent.
  const double step = W / PHOTO_W;
  for (int j = 0; j < PHOTO_H; ++j) {
    for (int i = 0; i < PHOTO_W; ++i) {
      const double x = X0 + (i + 0.5) * step, z = Z0 + (j + 0.5) * step;
      const double h = plan.ground(x, z);
      uint8_t* c = &px[3 * (static_cast<size_t>(i) + static_cast<size_t>(j) * PHOTO_W)];
      if (h < 0.12) {
        // Water darkens with distance from the shore up to 600 m. At 300 m d is 0.5 and the colour
        // is 37, 76, 113. The `continue` then keeps streets from being painted on water.
        const double d = std::clamp(-plan.shore(x, z) / 600.0, 0.0, 1.0);
        c[0] = static_cast<uint8_t>(52 - 30 * d);
        c[1] = static_cast<uint8_t>(96 - 40 * d);
        c[2] = static_cast<uint8_t>(128 - 30 * d);
        continue;
      }
      const double t = std::clamp(h / 90.0, 0.0, 1.0);
      c[0] = static_cast<uint8_t>(92 + 70 * t);
      c[1] = static_cast<uint8_t>(118 + 30 * t);
      c[2] = static_cast<uint8_t>(70 + 40 * t);
      // Streets from the 10 m street raster (two by two of its pixels per photo pixel).
      const int si = static_cast<int>((x - X0) / 10.0), sj = static_cast<int>((z - Z0) / 10.0);
      int road = 0;
      // The centre of photo pixel i falls on street column 2i + 1, so the offsets -1 and 0 pick
      // columns 2i and 2i + 1. The strongest of the four pixels decides.
      for (int dj = -1; dj <= 0; ++dj)
        for (int di = -1; di <= 0; ++di) {
          const int a = std::clamp(si + di, 0, 2399), b = std::clamp(sj + dj, 0, 3199);
          road = std::max(road, static_cast<int>(streets[static_cast<size_t>(a) + static_cast<size_t>(b) * 2400]));
        }
      // 160 and 255 are kerb and carriageway; anything lower above 0 is a path.
      if (road >= 160) {
        c[0] = 205;
        c[1] = 200;
        c[2] = 190;
      } else if (road > 0) {
        c[0] = 180;
        c[1] = 165;
        c[2] = 130;
      }
    }
  }
  // Drawn after the streets so that a house, one pixel large, stays visible beside a road.
  for (const House& hs : plan.houses) {
    const int i = static_cast<int>((hs.front.x - X0) / step), j = static_cast<int>((hs.front.z - Z0) / step);
    if (i < 0 || j < 0 || i >= PHOTO_W || j >= PHOTO_H) continue;
    uint8_t* c = &px[3 * (static_cast<size_t>(i) + static_cast<size_t>(j) * PHOTO_W)];
    c[0] = 150;
    c[1] = 86;
    c[2] = 70;
  }
  return px;
}

std::vector<uint8_t> webp_of(const std::vector<uint8_t>& rgb, int width, int height) {
  uint8_t* out = nullptr;
  // The library allocates `out`, so the bytes are copied and the buffer goes back through
  // WebPFree. If encoding fails the result is empty, which the caller has to check.
  const size_t n = WebPEncodeRGB(rgb.data(), width, height, width * 3, 82.0f, &out);
  std::vector<uint8_t> bytes;
  if (out && n > 0) bytes.assign(out, out + n);
  WebPFree(out);
  return bytes;
}

bool write_map(const CityPlan& plan, const std::string& path, bool detail) {
  engine::Image img;
  img.format = engine::ImageFormat::rgb8;
  if (!detail) {
    img.width = PHOTO_W;
    img.height = PHOTO_H;
    img.pixels = photo_rgb(plan, street_raster(plan));
  } else {
    // The centre at 2 m a pixel: ground shade, street raster, houses, trees, fixed places.
    constexpr int N = 1200;
    // 1200 pixels of 2 m cover x from -1700 to 700 and z from -1800 to 600.
    const double x0 = -1700.0, z0 = -1800.0, s = 2.0;
    img.width = N;
    img.height = N;
    img.pixels.assign(static_cast<size_t>(N) * N * 3, 0);
    // Fills a square of 2 * rad + 1 pixels and overwrites what is there, so the order of the
    // passes below decides what lies on top. A rad of 3 gives 7 pixels, or 14 m.
    auto put = [&](P2 p, uint8_t r, uint8_t g, uint8_t b, int rad) {
      const int ci = static_cast<int>((p.x - x0) / s), cj = static_cast<int>((p.z - z0) / s);
      for (int j = cj - rad; j <= cj + rad; ++j)
        for (int i = ci - rad; i <= ci + rad; ++i) {
          if (i < 0 || j < 0 || i >= N || j >= N) continue;
          uint8_t* c = &img.pixels[3 * (static_cast<size_t>(i) + static_cast<size_t>(j) * N)];
          c[0] = r;
          c[1] = g;
          c[2] = b;
        }
    };
    for (int j = 0; j < N; ++j) {
      for (int i = 0; i < N; ++i) {
        const P2 p{x0 + (i + 0.5) * s, z0 + (j + 0.5) * s};
        const double h = plan.ground(p.x, p.z);
        uint8_t* c = &img.pixels[3 * (static_cast<size_t>(i) + static_cast<size_t>(j) * N)];
        if (h < 0.12) {
          c[0] = 40;
          c[1] = 80;
          c[2] = 120;
        } else {
          const double t = std::clamp(h / 70.0, 0.0, 1.0);
          // Darkens the first 0.35 m above each multiple of 5 m, which draws contour lines; they
          // are wider on flat ground.
          const bool contour = std::fmod(h, 5.0) < 0.35;
          c[0] = static_cast<uint8_t>((contour ? 70 : 100) + 80 * t);
          c[1] = static_cast<uint8_t>((contour ? 90 : 130) + 40 * t);
          c[2] = static_cast<uint8_t>(80 + 30 * t);
          const double d = plan.street_clearance(p);
          if (d < -2.38) {
            c[0] = c[1] = c[2] = 215;
          } else if (d < 0) {
            c[0] = c[1] = c[2] = 160;
          }
          if (plan.deck_at(p.x, p.z) > 0) {
            c[0] = 230;
            c[1] = 200;
            c[2] = 60;
          }
        }
      }
    }
    for (const House& h : plan.houses) {
      const P2 a = h.outline[0], b = h.outline[1], d = h.outline[3];
      // Walks the floor from corner a along two sides in steps of at most half a metre, well under
      // a pixel, so that a turned house has no holes. The lower limit of 1 keeps a tiny size from
      // giving a huge step or a division by zero.
      for (double u = 0; u <= 1.0; u += 0.5 / std::max(1.0, h.width))
        for (double v = 0; v <= 1.0; v += 0.5 / std::max(1.0, h.depth)) put(a + (b - a) * u + (d - a) * v, 150, 80, 64, 0);
    }
    for (const P3& t : plan.forest) put({t.x, t.z}, 30, 100, 40, 1);
    for (const P3& t : plan.avenue) put({t.x, t.z}, 30, 120, 40, 1);
    for (const P3& p : plan.path) put({p.x, p.z}, 240, 60, 40, 0);
    for (const Drive& d : plan.drives)
      for (const P3& p : d.pts) put({p.x, p.z}, 60, 60, 240, 0);
    // Elements 3 and 11 of a shop's array are its x and z.
    for (const auto& sh : plan.shops) put({sh[3], sh[11]}, 255, 0, 255, 1);
    put({START_X, START_Z}, 255, 255, 0, 3);
    put({-165, -603}, 255, 128, 0, 3);
    for (const ShorePlace& sp : SHORE_PLACES) {
      put(sp.spot, 255, 255, 255, 2);
      put(sp.parking, 0, 0, 0, 2);
    }
  }
  return engine::save_png(img, path);
}

}  // namespace bake
