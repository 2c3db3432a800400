// The dashboard model that the cockpit view mounts in front of the camera: four sections of merged
// meshes (0 the dash itself, 1 the steering wheel with the driver's hands, 2 the direction pointer of
// the navigation screen, 3 one wiper), each a list of [mesh, colour, glow] entries with one merged
// single-surface mesh per (colour, glow) pair, in the order in which the pairs first appear.
//
// Coordinates are metres in the frame of each section's anchor: x right, y up, +z toward the driver.
// The dash section's anchor is the camera; the cockpit places the other three. The meshes carry the
// piece colour in every vertex and no material: the cockpit gives each (colour, glow) pair its own.
//
// The model comes from the optional baked file `FILE` when it is there and sound, else `bake` builds
// it here; a model baked here is never saved. In the file, field "panels" is a list of four
// sections, a section a list of entries, and an entry a list of three: the mesh (one indexed
// surface), the colour as "rrggbb" text and the glow as the integer 0 or 1.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/data/resource.h"
#include "engine/scene/mesh.h"

namespace city {

class dashboard {
 public:
  struct Entry {
    engine::MeshRef mesh;
    std::string colour;  // "rrggbb"
    bool glow = false;   // a glowing piece
  };
  using Section = std::vector<Entry>;

  static constexpr size_t SECTIONS = 4;
  static constexpr size_t DASH = 0, WHEEL = 1, POINTER = 2, WIPER = 3;

  // The colour of the side pads: the cockpit finds the leather material by it and recolours it by
  // body style.
  static constexpr std::string_view LEATHER = "382f30";
  static constexpr std::string_view FILE = "dashboard";

  static constexpr std::string_view UPHOLSTERY = "503e36";
  static constexpr std::string_view DARK = "162333";
  static constexpr std::string_view SILVER = "96a8b7";
  static constexpr std::string_view CYAN = "6cf6d6";
  static constexpr std::string_view INK = "0d141b";

  // The right gauge's centre in the dash section (the left one's x is negated): the cockpit puts
  // the needles there. The navigation screen's centre: its labels and the pointer go there.
  static constexpr engine::vec3 GAUGE{0.129f, -0.256f, -0.718f};
  static constexpr engine::vec3 SCREEN{0.41f, -0.193f, -0.711f};

  // Piece resolutions: spheres of 15 segments around and 9 latitude lines, rings of 48 steps around
  // with 8 around the tube.
  static constexpr int SPHERE_SEGMENTS = 15;
  static constexpr int SPHERE_RINGS = 9;
  static constexpr int RING_STEPS = 48;
  static constexpr int RING_TUBE = 8;

  std::vector<Section> panels;

  // Builds the four sections from their pieces and replaces `panels` with them.
  void bake();

  // Takes `panels` from a resource in the file's layout. False with a one-line reason in `why`, and
  // `panels` left as it was, unless there are exactly four sections and every entry holds a mesh of
  // one indexed surface, a "rrggbb" colour and a glow of 0 or 1.
  bool read(const engine::Resource& resource, std::string* why = nullptr);
  // The file's layout of `panels` (the baker writes it).
  engine::Resource resource() const;

  // The model the cockpit mounts: read from the file at `path` when it exists and is sound, else
  // baked here. A file that is there but unusable is reported in one line.
  static dashboard load(const std::string& path);
};

}  // namespace city
