// Makes a doctored copy of the baked sample for the sector check: copies <data> to <out>/data and
// breaks one thing in the copy, so that `city --verify-sectors` run in <out> meets exactly that fault.
//
//   sample_doctor <data> <out> <fault>
//
// Faults: ragged_shops (a core quarter's `shops` holds 17 values), missing_core (a core quarter file
// is gone), missing_layer (a core quarter's road layer is gone, so it never becomes resident),
// few_boxes (the core quarters keep 100 trim boxes each), bad_theme (a shop window's custom value is
// 1.5, theme 3), skewed_window (a shop window's x axis is stretched, cross product 8.4 x 1.1),
// no_archive (vlad.bin is gone: only the core quarters exist), corrupt_core (a core quarter file is
// cut to half its length), half_archive (vlad.bin is cut to half its length), far_terrain and
// huge_terrain (one vertex of the district's core terrain at x = z = 48 * 2^32 m or 3e38 m),
// nan:<file>:<field> (the first record of a float or point array of `district` or `quarter_NN`
// holds a NaN), nan_all:<file>:<field> (every record does), flip:<file>:<byte> (one byte of a file
// in the copy is inverted), set:<file>:<byte>:<value> (one byte is set to a value), archive_folder (a folder in place of vlad.bin), cut_clouds
// (sky_clouds.bin cut to half its length), walkers:<n> (the district keeps n of its walker patterns),
// walker_bone (the second walker pattern loses its last bone).
#include "engine/data/resource.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string quarter_path(const fs::path& data, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "quarter_%02d", i);
  return (data / name).string();
}

// Loads a core quarter, lets `change` edit one float field, writes it back.
template <class Change>
bool edit_floats(const fs::path& data, int quarter, const char* field, Change change) {
  const std::string path = quarter_path(data, quarter);
  engine::ResourceResult loaded = engine::load_resource(path);
  if (!loaded.ok()) {
    std::fprintf(stderr, "sample_doctor: cannot read %s: %s\n", path.c_str(), loaded.error.c_str());
    return false;
  }
  std::vector<float> values = loaded.resource->floats(field);
  if (!change(values)) {
    std::fprintf(stderr, "sample_doctor: %s of %s does not have what the fault needs\n", field, path.c_str());
    return false;
  }
  loaded.resource->set(field, std::move(values));
  std::string error;
  if (!engine::save_resource(*loaded.resource, path, &error)) {
    std::fprintf(stderr, "sample_doctor: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Loads a resource file of the copy, lets `change` edit it, writes it back.
template <class Change>
bool edit_resource(const std::string& path, Change change) {
  engine::ResourceResult loaded = engine::load_resource(path);
  if (!loaded.ok()) {
    std::fprintf(stderr, "sample_doctor: cannot read %s: %s\n", path.c_str(), loaded.error.c_str());
    return false;
  }
  if (!change(*loaded.resource)) {
    std::fprintf(stderr, "sample_doctor: %s does not have what the fault needs\n", path.c_str());
    return false;
  }
  std::string error;
  if (!engine::save_resource(*loaded.resource, path, &error)) {
    std::fprintf(stderr, "sample_doctor: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The first vertex of the district's core terrain (mesh slot 0) moved far out.
bool far_vertex(const fs::path& data, float far) {
  return edit_resource((data / "district").string(), [far](engine::Resource& r) {
    const engine::ResourceValue* meshes = r.find("meshes");
    const auto* list = meshes ? meshes->get<engine::ResourceList>() : nullptr;
    if (list == nullptr || list->empty()) return false;
    const engine::MeshRef* terrain = (*list)[0].get<engine::MeshRef>();
    if (terrain == nullptr || !*terrain || (*terrain)->surfaces.empty()) return false;
    std::vector<engine::vec3>& positions = (*terrain)->surfaces[0].arrays.positions;
    if (positions.empty()) return false;
    positions[0].x = positions[0].z = far;
    return true;
  });
}

// NaN in the first (or every) record of a float or point array.
bool poison(const fs::path& data, const std::string& file, const std::string& field, bool all) {
  return edit_resource((data / file).string(), [&](engine::Resource& r) {
    const engine::ResourceValue* v = r.find(field);
    if (v == nullptr) return false;
    if (const auto* floats = v->get<std::vector<float>>()) {
      std::vector<float> f = *floats;
      if (f.empty()) return false;
      for (size_t i = 0; i < (all ? f.size() : 1); ++i) f[i] = NAN;
      r.set(field, std::move(f));
      return true;
    }
    if (const auto* points = v->get<std::vector<engine::vec3>>()) {
      std::vector<engine::vec3> p = *points;
      if (p.empty()) return false;
      for (size_t i = 0; i < (all ? p.size() : 1); ++i) p[i].y = NAN;
      r.set(field, std::move(p));
      return true;
    }
    return false;
  });
}

// Inverts one byte of a file, or sets it to `value`.
bool flip(const fs::path& file, uint64_t at, int value = -1) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  char c = 0;
  if (!f || !f.seekg(static_cast<std::streamoff>(at)) || !f.get(c)) {
    std::fprintf(stderr, "sample_doctor: %s has no byte %llu\n", file.string().c_str(), static_cast<unsigned long long>(at));
    return false;
  }
  f.seekp(static_cast<std::streamoff>(at));
  f.put(static_cast<char>(value < 0 ? ~c : value));
  return static_cast<bool>(f);
}

// The text after "<name>:" split at the next ':'.
std::vector<std::string> fields_of(const std::string& fault) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at; (at = fault.find(':', from)) != std::string::npos; from = at + 1) out.push_back(fault.substr(from, at - from));
  out.push_back(fault.substr(from));
  return out;
}

// Cuts a file to half its length.
bool halve(const fs::path& file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (!ec) fs::resize_file(file, size / 2, ec);
  if (ec) {
    std::fprintf(stderr, "sample_doctor: cannot cut %s: %s\n", file.string().c_str(), ec.message().c_str());
    return false;
  }
  return true;
}

bool remove(const fs::path& file) {
  std::error_code ec;
  if (!fs::remove(file, ec)) {
    std::fprintf(stderr, "sample_doctor: cannot remove %s\n", file.string().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: sample_doctor <data> <out> <fault>\n");
    return 2;
  }
  const fs::path source = argv[1];
  const fs::path out = argv[2];
  const std::string fault = argv[3];
  const fs::path data = out / "data";
  std::error_code ec;
  fs::remove_all(data, ec);
  fs::create_directories(out, ec);
  fs::copy(source, data, fs::copy_options::recursive, ec);
  if (ec) {
    std::fprintf(stderr, "sample_doctor: cannot copy %s: %s\n", source.string().c_str(), ec.message().c_str());
    return 1;
  }

  bool done = false;
  const std::vector<std::string> parts = fields_of(fault);
  if (fault == "far_terrain" || fault == "huge_terrain") {
    done = far_vertex(data, fault == "far_terrain" ? 48.0f * 4294967296.0f : 3e38f);
  } else if ((parts[0] == "nan" || parts[0] == "nan_all") && parts.size() == 3) {
    done = poison(data, parts[1], parts[2], parts[0] == "nan_all");
  } else if (parts[0] == "flip" && parts.size() == 3) {
    done = flip(data / parts[1], std::stoull(parts[2]));
  } else if (parts[0] == "set" && parts.size() == 4) {
    done = flip(data / parts[1], std::stoull(parts[2]), std::stoi(parts[3]) & 0xff);
  } else if (fault == "archive_folder") {
    done = remove((data / "vlad.bin").string());
    fs::create_directory(data / "vlad.bin", ec);
    done = done && !ec;
  } else if (fault == "cut_clouds") {
    done = halve(data / "sky_clouds.bin");
  } else if (parts[0] == "walkers" && parts.size() == 2) {
    const size_t keep = std::stoul(parts[1]);
    done = edit_resource((data / "district").string(), [keep](engine::Resource& r) {
      engine::ResourceList patterns = r.list("walkers");
      if (patterns.size() < keep) return false;
      patterns.resize(keep);
      r.set("walkers", std::move(patterns));
      return true;
    });
  } else if (fault == "walker_bone") {
    done = edit_resource((data / "district").string(), [](engine::Resource& r) {
      engine::ResourceList patterns = r.list("walkers");
      if (patterns.size() < 2) return false;
      auto* pattern = std::get_if<engine::ResourceDict>(&patterns[1].value);
      auto* bones = pattern ? std::get_if<engine::ResourceList>(&(*pattern)["bones"].value) : nullptr;
      if (bones == nullptr || bones->empty()) return false;
      bones->pop_back();
      r.set("walkers", std::move(patterns));
      return true;
    });
  } else if (fault == "ragged_shops") {
    done = edit_floats(data, 5, "shops", [](std::vector<float>& v) {
      if (v.size() < 16) return false;
      v.resize(17, 0.0f);
      return true;
    });
  } else if (fault == "missing_core") {
    done = remove(quarter_path(data, 7));
  } else if (fault == "corrupt_core") {
    done = halve(quarter_path(data, 7));
  } else if (fault == "half_archive") {
    done = halve(data / "vlad.bin");
  } else if (fault == "no_archive") {
    done = remove((data / "vlad.bin").string());
  } else if (fault == "missing_layer") {
    done = remove(quarter_path(data, 3) + "_2");
  } else if (fault == "few_boxes") {
    done = true;
    for (int i = 0; i < 25 && done; ++i) {
      done = edit_floats(data, i, "trim", [](std::vector<float>& v) {
        if (v.size() > 16 * 100) v.resize(16 * 100);
        return true;
      });
    }
  } else if (fault == "bad_theme") {
    done = edit_floats(data, 9, "shops", [](std::vector<float>& v) {
      if (v.size() < 16) return false;
      v[12] = 1.5f;
      return true;
    });
  } else if (fault == "skewed_window") {
    done = edit_floats(data, 9, "shops", [](std::vector<float>& v) {
      if (v.size() < 16) return false;
      v[0] *= 1.1f;  // x axis (xx, xz) stretched by a tenth
      v[8] *= 1.1f;
      return true;
    });
  } else {
    std::fprintf(stderr, "sample_doctor: unknown fault %s\n", fault.c_str());
    return 2;
  }
  return done ? 0 : 1;
}
