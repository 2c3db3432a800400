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
// cut to half its length), half_archive (vlad.bin is cut to half its length).
#include "engine/data/resource.h"

#include <cstdio>
#include <filesystem>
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
  if (fault == "ragged_shops") {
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
