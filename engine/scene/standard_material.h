// The plain lit material: albedo colour or vertex colours, metallic/roughness, emission.
#pragma once

#include "engine/core/math.h"
#include "engine/scene/material.h"
#include "engine/scene/texture.h"

namespace engine {

class StandardMaterial : public Material {
 public:
  Kind kind() const override { return Kind::standard; }
  std::shared_ptr<Material> duplicate() const override { return std::make_shared<StandardMaterial>(*this); }

  vec4 albedo{1.0f};                   // sRGB colour, alpha used when `transparent`
  TextureRef albedo_texture;           // optional, multiplied in (UV)
  bool vertex_color_use_as_albedo = false;
  bool vertex_color_is_srgb = false;   // vertex colours given in sRGB (otherwise linear)
  float metallic = 0.0f;
  float roughness = 1.0f;
  float specular = 0.5f;
  bool emission_enabled = false;
  vec3 emission{0.0f};                 // sRGB
  float emission_energy = 1.0f;
  bool double_sided = false;           // no back-face culling
  bool unshaded = false;               // albedo only, no lights, no fog from lights
  bool per_vertex_shading = false;     // lighting evaluated per vertex
  bool transparent = false;            // alpha blended, drawn after opaque geometry
  bool no_depth_test = false;
};

using StandardMaterialRef = std::shared_ptr<StandardMaterial>;

}  // namespace engine
