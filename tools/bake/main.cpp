// The sample-district baker: `bake --stamp`, `bake --out DIR [--seed N]`, `bake --map FILE.png [--seed N]`.
#include "tools/bake/writers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool parse_seed(const char* text, uint64_t* out) {
  if (!text || !*text) return false;
  uint64_t v = 0;
  for (const char* p = text; *p; ++p) {
    // Checked before the multiplication, so v * 10 + 9 cannot wrap around. The largest seed
    // accepted is 18446744073709551609; signs and spaces are refused as well.
    if (*p < '0' || *p > '9' || v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  *out = v;
  return true;
}

int usage() {
  std::fprintf(stderr, "usage: bake --stamp [--seed N] | --out DIR [--seed N] | --map FILE.png [--detail] [--seed N]\n");
  // Bad arguments give 2, a failed write or bake gives 1.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  std::string out, map;
  bool stamp = false, detail = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--stamp") {
      stamp = true;
    } else if (a == "--detail") {
      detail = true;
    } else if ((a == "--out" || a == "--map" || a == "--seed") && i + 1 < argc) {
      // Takes the value and steps past it. An option that stands last without a value falls
      // through to the usage text.
      const char* v = argv[++i];
      if (a == "--out") out = v;
      if (a == "--map") map = v;
      if (a == "--seed" && !parse_seed(v, &seed)) return usage();
    } else {
      return usage();
    }
  }
  // The modes are tried in order: --stamp wins over --map, and --map over --out. The stamp returns
  // before any plan is built or file written.
  if (stamp) {
    std::printf("%s\n", bake::stamp_line(seed).c_str());
    return 0;
  }
  if (!map.empty()) {
    const bake::CityPlan plan(seed);
    if (!bake::write_map(plan, map, detail)) {
      std::fprintf(stderr, "bake: cannot write %s\n", map.c_str());
      return 1;
    }
    std::printf("bake: map picture %s\n", map.c_str());
    return 0;
  }
  if (out.empty()) return usage();
  bake::BakeReport report;
  const bool ok = bake::bake_city(out, seed, &report, [](const std::string& line) {
    std::printf("bake: %s\n", line.c_str());
    // Flushed after each line so that progress shows at once even when the output goes to a pipe.
    std::fflush(stdout);
  });
  if (!ok) {
    std::fprintf(stderr, "bake: %s\n", report.error.c_str());
    return 1;
  }
  std::printf("bake: %zu files, %.1f MB in %.1f s (%s)\n", report.files.size(), report.total_bytes / 1e6, report.seconds,
              bake::stamp_line(seed).c_str());
  return 0;
}
