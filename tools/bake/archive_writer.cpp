// The city archive vlad.bin (index, sector blocks, relief, street graph, street raster, detail
// pages, horizon and approach rasters, aerial tiles) and the aerial traffic table paths.bin.
#include "engine/data/gzip.h"
#include "tools/bake/meshing.h"
#include "tools/bake/writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bake {

namespace {

// Packs one finished CityPlan into two binary files, each opening with an index of offset, packed
// size and raw size triples and followed by gzip blocks. The block builders only read the plan and
// return raw bytes; archive_bytes compresses them, appends them and notes each triple. Both files
// reserve the index as zeros first and fill it in last, so offsets count from the file start and
// an all-zero triple means no block. Blocks select content by 400 m cell or by 800 m tile, and
// aerial_tiles decides for both files which tiles exist.
constexpr int INDEX_ENTRIES = 6145;
constexpr int TILE_COLUMNS = 30;
constexpr int TILE_ROWS = 40;
constexpr double TILE = 800.0;

// The prefix counts bytes, not floats. An empty list still writes a zero prefix, which keeps the
// later parts in their places.
void part(Bytes& out, const std::vector<float>& floats) {
  out.u32(static_cast<uint32_t>(floats.size() * 4));
  out.floats(floats);
}

// Copies the first stride floats of each record standing in the cell; xi and zi say which slots
// hold its x and z. Records outside the grid give cell -1 and so match no block.
std::vector<float> poses(const std::vector<Pose>& all, int stride, int cell, int xi = 0, int zi = 2) {
  std::vector<float> out;
  for (const Pose& p : all)
    if (cell_of(p.v[xi], p.v[zi]) == cell) out.insert(out.end(), p.v, p.v + stride);
  return out;
}

// Locale-free fixed-point text of a number (two decimals).
std::string fixed2(double v) {
  // Rounding to whole hundredths comes before the sign test: -0.05 becomes -5 and prints "-0.05",
  // while -0.001 becomes 0 and prints "0.00" without a minus.
  const long long c = std::llround(v * 100.0);
  const long long a = c < 0 ? -c : c;
  std::string s = c < 0 ? "-" : "";
  s += std::to_string(a / 100) + ".";
  const long long f = a % 100;
  s += static_cast<char>('0' + f / 10);
  s += static_cast<char>('0' + f % 10);
  return s;
}

// Tiles number west to east, then north to south: tile 31 is column 1, row 1, with its corner at
// (-9200, -19200).
P2 tile_corner(int t) { return {-10000.0 + TILE * (t % TILE_COLUMNS), -20000.0 + TILE * (t / TILE_COLUMNS)}; }
// Half-open on both axes, so a point on a shared edge belongs to one tile and is not written
// twice.
bool in_tile(int t, double x, double z) {
  const P2 c = tile_corner(t);
  return x >= c.x && x < c.x + TILE && z >= c.z && z < c.z + TILE;
}

}  // namespace

// Fourteen parts follow each other with only their length before them, so their order is the
// format. Adding, dropping or swapping a part shifts the meaning of those after it.
std::vector<uint8_t> sector_block(const CityPlan& plan, int cell) {
  Bytes out;
  // 0: the 17 x 17 ground heights, on the relief lattice.
  const int gi = 16 * (cell % COLUMNS) - 12, gj = 16 * (cell / COLUMNS) - 3;
  std::vector<float> heights;
  // Neighbouring cells start 16 lattice steps apart but store 17 samples a side, so both hold the
  // same heights along their common edge. lattice clamps its indices, so cells at the rim repeat
  // the border height.
  for (int k = 0; k < 289; ++k) heights.push_back(static_cast<float>(plan.lattice(gi + k % 17, gj + k / 17)));
  part(out, heights);
  // 1: house rows, street form.
  std::vector<float> rows;
  for (const House& h : plan.houses)
    if (h.cell == cell) append_house_row(rows, h.outline, h.base, h.roof, h.floor);
  part(out, rows);
  // 2, 3: road and path strips.
  std::vector<float> roads, paths;
  for (size_t s = 0; s < plan.streets.size(); ++s) {
    append_strips(plan, s, plan.streets[s].kind >= 1 ? roads : paths, [&](P2 m) { return cell_of(m.x, m.z) == cell; });
  }
  part(out, roads);
  part(out, paths);
  // 4: trees; 5: street segments.
  std::vector<float> trees;
  for (const P3& p : plan.forest)
    if (cell_of(p.x, p.z) == cell) trees.insert(trees.end(), {p.x, p.y, p.z});
  part(out, trees);
  std::vector<float> segs;
  for (const P3& p : street_segments(plan, cell)) segs.insert(segs.end(), {p.x, p.y, p.z});
  part(out, segs);
  // 6..13: records.
  part(out, poses(plan.entries, 5, cell));
  part(out, poses(plan.yards, 4, cell));
  part(out, poses(plan.posts, 4, cell));
  // Surf strips keep x and z in slots 0 and 1, without a height between them, hence the different
  // slot numbers.
  part(out, poses(plan.rim, 4, cell, 0, 1));
  part(out, poses(plan.stones, 6, cell));
  part(out, poses(plan.scrub, 6, cell));
  part(out, poses(plan.terraces, 7, cell));
  part(out, poses(plan.pockets, 5, cell));
  return out.data;
}

// The two prefixes differ: nodes are announced by their byte length, 12 a node, links by their
// count. Link values are positions in the node list, so the nodes must keep the plan's order.
std::vector<uint8_t> graph_block(const CityPlan& plan) {
  Bytes out;
  out.u32(static_cast<uint32_t>(plan.nodes.size() * 12));
  for (const P3& n : plan.nodes) {
    out.f32(n.x);
    out.f32(n.y);
    out.f32(n.z);
  }
  out.u32(static_cast<uint32_t>(plan.links.size()));
  for (const auto& l : plan.links) {
    out.i32(l.first);
    out.i32(l.second);
  }
  return out.data;
}

// A page is bare rows without a prefix. The caller skips empty pages, which leaves their index
// triple at zero.
std::vector<float> detail_page(const CityPlan& plan, int cell) {
  std::vector<float> out;
  for (const auto& d : plan.details)
    if (cell_of(d[0], d[2]) == cell) out.insert(out.end(), d.begin(), d.end());
  return out;
}

std::vector<int> aerial_tiles(const CityPlan& plan) {
  std::vector<uint8_t> want(TILE_COLUMNS * TILE_ROWS, 0);
  for (int c = 0; c < CELLS; ++c) {
    if (!plan.has_block[static_cast<size_t>(c)] && !is_core_cell(c)) continue;
    const P2 k = cell_corner(c);
    // A cell is smaller than a tile, so its four corners reach each tile it touches. The offset is
    // 399, not 400, because 400 is already the next cell's edge and could pull in a tile this cell
    // never enters.
    for (P2 q : {k, k + P2{399.0, 0}, k + P2{0, 399.0}, k + P2{399.0, 399.0}}) {
      const int tc = static_cast<int>(std::floor((q.x + 10000.0) / TILE)), tr = static_cast<int>(std::floor((q.z + 20000.0) / TILE));
      if (tc >= 0 && tr >= 0 && tc < TILE_COLUMNS && tr < TILE_ROWS) want[static_cast<size_t>(tc + TILE_COLUMNS * tr)] = 1;
    }
  }
  // The view around the arrival centre (0, 0) always has tiles, water or not.
  for (int t = 0; t < TILE_COLUMNS * TILE_ROWS; ++t) {
    const P2 m = tile_corner(t) + P2{400.0, 400.0};
    // The tile's middle decides, not its nearest edge: the tile with middle (2400, 2800) is 3688 m
    // away and is not added here, though its near corner lies within 3600 m.
    if (length(m) < 3600.0) want[static_cast<size_t>(t)] = 1;
  }
  std::vector<int> out;
  for (int t = 0; t < TILE_COLUMNS * TILE_ROWS; ++t)
    if (want[static_cast<size_t>(t)]) out.push_back(t);
  return out;
}

// Builds five parts: houses, trees, lanes, label text and cover. Each item is assigned by one
// point, such as a house's centre or a lane piece's middle, so it may reach over the tile's edge
// but appears in one tile only.
std::vector<uint8_t> aerial_tile(const CityPlan& plan, int tile) {
  Bytes out;
  // 0: house rows, aerial form: the profile carries the roof seed; low houses may get ridges.
  std::vector<float> rows;
  int number = 0;
  std::string labels = "[";
  bool first = true;
  // Appends one [x, z, y, "text", "kind"] entry to the JSON array. The text goes in unescaped, so
  // names must hold no quote or backslash.
  auto label = [&](double x, double z, double y, const std::string& text, const char* kind) {
    if (!first) labels += ",";
    first = false;
    labels += '[';
    labels += fixed2(x) + "," + fixed2(z) + "," + fixed2(y) + ",\"" + text + "\",\"" + kind + "\"]";
  };
  for (const House& h : plan.houses) {
    P2 c{0, 0};
    for (const P2& p : h.outline) c = c + p * 0.25;
    if (!in_tile(tile, c.x, c.z)) continue;
    // The seed comes from the house's position alone, so it repeats without a random draw. It
    // stays between 0.05 and 0.95, which leaves the whole-number part of the same float free: a
    // house of up to three storeys gets 2.05 to 2.95.
    const double seed = 0.05 + 0.9 * (0.5 + 0.5 * std::sin(c.x * 0.37 + c.z * 0.11));
    append_house_row(rows, h.outline, h.base, h.roof, (h.storeys <= 3 ? 2.0 : 0.0) + seed);
    // Counts only this tile's houses: the 9th gets the label "2", the 18th "3".
    if (++number % 9 == 0) label(h.front.x, h.front.z, h.roof + 1.0, std::to_string(1 + number / 9), "number");
  }
  part(out, rows);
  // 1: trees.
  std::vector<float> trees;
  // The avenue trees join here; sector_block writes the forest alone.
  for (const std::vector<P3>* list : {&plan.forest, &plan.avenue})
    for (const P3& p : *list)
      if (in_tile(tile, p.x, p.z)) trees.insert(trees.end(), {p.x, p.y, p.z});
  part(out, trees);
  // 2: lane rows of the street segments whose middle lies in the tile.
  std::vector<float> lanes;
  for (const Street& st : plan.streets) {
    if (st.kind < 1) continue;
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 a = st.pts[k], b = st.pts[k + 1];
      // Pieces are at most 100 m long, so a long segment is shared out among the tiles it crosses:
      // 250 m gives three pieces of about 83 m. The max keeps one piece for a segment of zero
      // length.
      const int n = std::max(1, static_cast<int>(std::ceil(length(b - a) / 100.0)));
      for (int j = 0; j < n; ++j) {
        const P2 p = a + (b - a) * (static_cast<double>(j) / n), q = a + (b - a) * (static_cast<double>(j + 1) / n);
        const P2 m = (p + q) * 0.5;
        if (!in_tile(tile, m.x, m.z)) continue;
        lanes.insert(lanes.end(), {static_cast<float>(p.x), static_cast<float>(p.z), static_cast<float>(q.x),
                                   static_cast<float>(q.z), static_cast<float>(st.kind)});
      }
    }
  }
  part(out, lanes);
  // 3: labels: street names once per tile, shops, the shore places' titles come from the game.
  std::vector<std::string> named;
  for (const Street& st : plan.streets) {
    if (st.name.empty() || std::find(named.begin(), named.end(), st.name) != named.end()) continue;
    for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
      const P2 m = (st.pts[k] + st.pts[k + 1]) * 0.5;
      P2 at = m;
      bool found = in_tile(tile, m.x, m.z);
      // When the segment's middle lies elsewhere, points at each sixteenth are tried. On the 4486
      // m avenue that is a step of 280 m, well under a tile's 800 m.
      for (int j = 1; j < 16 && !found; ++j) {
        at = st.pts[k] + (st.pts[k + 1] - st.pts[k]) * (j / 16.0);
        found = in_tile(tile, at.x, at.z);
      }
      if (!found) continue;
      // deck_at gives -1e9 where there is no deck, so it is asked only for bridge streets, whose
      // points follow the deck's axis.
      const double y = st.bridge >= 0 ? plan.deck_at(at.x, at.z) : plan.road_y(at.x, at.z);
      label(at.x, at.z, y + 2.0, st.name, "street");
      named.push_back(st.name);
      break;
    }
  }
  static const char* SHOP_NAMES[3] = {"Кофейня", "Книжный магазин", "Цветы"};
  static const char* SHOP_KINDS[3] = {"cafe", "shop", "shop"};
  for (const auto& s : plan.shops) {
    if (!in_tile(tile, s[3], s[11])) continue;
    // The shop record stores theme * 0.5, so 1.0 turns back into theme 2. A new theme needs an
    // entry in both arrays above. Slots 3, 7 and 11 are the shop's x, y and z.
    const int theme = static_cast<int>(std::lround(s[12] * 2.0f));
    label(s[3], s[11], s[7] + 2.0, SHOP_NAMES[theme], SHOP_KINDS[theme]);
  }
  labels += "]";
  // The length is in bytes; a Cyrillic name takes more bytes than it has letters.
  out.u32(static_cast<uint32_t>(labels.size()));
  out.raw(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(labels.data()), labels.size()));
  // 4: cover.
  const std::vector<uint8_t> cover = cover_pixels(plan, tile);
  out.u32(static_cast<uint32_t>(cover.size()));
  out.raw(cover);
  return out.data;
}

// Index slots are fixed: cells from 0, relief 4941, street graph 4942, street raster 4943, detail
// index 4944, then tile t at 4945 + t, which ends at 6144 for tile 1199.
std::vector<uint8_t> archive_bytes(const CityPlan& plan, const std::function<void(const std::string&)>& progress) {
  Bytes out;
  out.data.resize(static_cast<size_t>(INDEX_ENTRIES) * 12, 0);
  std::vector<int32_t> index(static_cast<size_t>(INDEX_ENTRIES) * 3, 0);
  auto block = [&](const std::vector<uint8_t>& raw, int32_t* triple) {
    const std::vector<uint8_t> z = engine::gzip_deflate(raw, 6);
    // The offset must be read before the block is appended. The pointer into the index stays valid
    // because neither index vector is resized after its creation.
    triple[0] = static_cast<int32_t>(out.data.size());
    triple[1] = static_cast<int32_t>(z.size());
    triple[2] = static_cast<int32_t>(raw.size());
    out.raw(z);
  };
  int sectors = 0;
  for (int c = 0; c < CELLS; ++c) {
    if (!plan.has_block[static_cast<size_t>(c)]) continue;
    block(sector_block(plan, c), &index[static_cast<size_t>(c) * 3]);
    ++sectors;
  }
  progress("archive: " + std::to_string(sectors) + " sector blocks");
  block(relief_raster(plan), &index[4941 * 3]);
  block(graph_block(plan), &index[4942 * 3]);
  progress("archive: street graph of " + std::to_string(plan.nodes.size()) + " nodes, " +
           std::to_string(plan.links.size()) + " links");
  block(street_raster(plan), &index[4943 * 3]);
  // Detail pages, then the horizon and approach rasters; their triples form the detail index.
  std::vector<int32_t> details(static_cast<size_t>(4943) * 3, 0);
  int pages = 0;
  for (int c = 0; c < CELLS; ++c) {
    // Core cells have no sector block, yet they can have a detail page.
    if (!plan.has_block[static_cast<size_t>(c)] && !is_core_cell(c)) continue;
    const std::vector<float> rows = detail_page(plan, c);
    if (rows.empty()) continue;
    Bytes b;
    b.floats(rows);
    block(b.data, &details[static_cast<size_t>(c) * 3]);
    ++pages;
  }
  block(horizon_raster(plan), &details[4941 * 3]);
  block(approach_raster(plan), &details[4942 * 3]);
  Bytes di;
  for (int32_t v : details) di.i32(v);
  // Must come after the last detail block and both rasters, since its content is their offsets.
  block(di.data, &index[4944 * 3]);
  progress("archive: " + std::to_string(pages) + " detail pages, horizon and approach rasters");
  const std::vector<int> tiles = aerial_tiles(plan);
  for (int t : tiles) block(aerial_tile(plan, t), &index[static_cast<size_t>(4945 + t) * 3]);
  progress("archive: " + std::to_string(tiles.size()) + " aerial tiles");
  for (size_t k = 0; k < index.size(); ++k) out.put_u32(k * 4, static_cast<uint32_t>(index[k]));
  return out.data;
}

// ---- paths.bin ----

std::vector<uint8_t> paths_bytes(const CityPlan& plan) {
  constexpr int SIDE = 402;
  Bytes out;
  out.data.resize(1200 * 12, 0);
  std::vector<int32_t> index(1200 * 3, 0);
  for (int t : aerial_tiles(plan)) {
    const P2 corner = tile_corner(t);
    // Path ink: 2 m a pixel over the tile and 2 m beyond each edge; roads full, footways half.
    std::vector<uint8_t> ink(static_cast<size_t>(SIDE) * SIDE, 0);
    auto paint = [&](P2 a, P2 b, double w, uint8_t v) {
      const double x0 = std::min(a.x, b.x) - w, x1 = std::max(a.x, b.x) + w;
      const double z0 = std::min(a.z, b.z) - w, z1 = std::max(a.z, b.z) + w;
      // Pixel 0 is the border column, hence the + 1: a point 5 m into the tile falls in pixel 3,
      // whose centre is at 2 * 2 + 1 = 5 m. For a shape outside the picture the clamped range is
      // empty or finds no pixel within w.
      const int i0 = std::max(0, static_cast<int>(std::floor((x0 - corner.x) / 2.0)) + 1);
      const int i1 = std::min(SIDE - 1, static_cast<int>(std::floor((x1 - corner.x) / 2.0)) + 1);
      const int j0 = std::max(0, static_cast<int>(std::floor((z0 - corner.z) / 2.0)) + 1);
      const int j1 = std::min(SIDE - 1, static_cast<int>(std::floor((z1 - corner.z) / 2.0)) + 1);
      for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) {
          const P2 p = corner + P2{2.0 * (i - 1) + 1.0, 2.0 * (j - 1) + 1.0};
          if (distance_to_segment(p, a, b) <= w) {
            uint8_t& px = ink[static_cast<size_t>(i) + static_cast<size_t>(j) * SIDE];
            // Taking the larger value makes the painting order irrelevant: a footway crossing a
            // road does not dim it.
            px = std::max(px, v);
          }
        }
      }
    };
    Bytes routes;
    for (size_t s = 0; s < plan.streets.size(); ++s) {
      const Street& st = plan.streets[s];
      bool touches = false;
      for (size_t k = 0; k + 1 < st.pts.size(); ++k) {
        const P2 a = st.pts[k], b = st.pts[k + 1];
        // The 20 m margin covers the widest paint, 8.5 + 1.2 + 1.0 = 10.7 m from the centre line,
        // plus the 2 m border.
        const P2 lo{std::min(a.x, b.x) - 20, std::min(a.z, b.z) - 20}, hi{std::max(a.x, b.x) + 20, std::max(a.z, b.z) + 20};
        if (hi.x < corner.x || lo.x > corner.x + TILE || hi.z < corner.z || lo.z > corner.z + TILE) continue;
        touches = true;
        paint(a, b, half_width(st.kind), st.kind >= 1 ? 255 : 128);
        if (st.kind >= 1) {
          const P2 side = right_of(normalized(b - a)) * (half_width(st.kind) + 1.2);
          paint(a + side, b + side, 1.0, 128);
          paint(a - side, b - side, 1.0, 128);
        }
      }
      // The decks carry the bridge cars of their own; their streets get no routes.
      if (!touches || st.pts.size() > 32000 || st.bridge >= 0) continue;
      // One car route on the centre line (roads) and one walker route on the left footway.
      for (int walker = 0; walker < 2; ++walker) {
        if (walker == 0 && st.kind < 1) continue;
        routes.s16(static_cast<int16_t>(walker ? 0 : st.kind));
        routes.s16(static_cast<int16_t>(st.pts.size()));
        // The id depends only on the street and the walker flag, so it is the same in each tile:
        // street 5 gives 11 for cars and 12 for walkers. Zero is not used.
        routes.u32(static_cast<uint32_t>(s * 2 + static_cast<size_t>(walker) + 1));
        for (size_t k = 0; k < st.pts.size(); ++k) {
          P2 p = st.pts[k];
          if (walker && st.kind >= 1) {
            // The direction runs from the previous point to the next, which averages the bend at a
            // corner; at the ends it uses the one segment there is. The offset matches the painted
            // footway's centre.
            const P2 d = normalized(st.pts[std::min(k + 1, st.pts.size() - 1)] - st.pts[k > 0 ? k - 1 : 0]);
            p = p + left_of(d) * (half_width(st.kind) + 1.2);
          }
          routes.s16(static_cast<int16_t>(std::lround(p.x)));
          routes.s16(static_cast<int16_t>(std::lround(p.z)));
        }
      }
    }
    std::vector<uint8_t> raw = ink;
    // No length stands between the two: the ink is always 161604 bytes and the routes fill the
    // rest.
    raw.insert(raw.end(), routes.data.begin(), routes.data.end());
    const std::vector<uint8_t> z = engine::gzip_deflate(raw, 6);
    index[static_cast<size_t>(t) * 3] = static_cast<int32_t>(out.data.size());
    index[static_cast<size_t>(t) * 3 + 1] = static_cast<int32_t>(z.size());
    index[static_cast<size_t>(t) * 3 + 2] = static_cast<int32_t>(raw.size());
    out.raw(z);
  }
  for (size_t k = 0; k < index.size(); ++k) out.put_u32(k * 4, static_cast<uint32_t>(index[k]));
  return out.data;
}

}  // namespace bake
