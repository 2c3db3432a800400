// Building the figure (in code or from the district's walker patterns) and its outfit operations.
#include "characters/walker.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "core/furnish.h"
#include "core/town.h"
#include "engine/scene/bone_attachment.h"
#include "engine/scene/mesh_tools.h"

namespace city {

using engine::vec3;
using engine::vec4;

namespace {

// One walker pattern, read and checked: the rest origins and meshes of the 15 bones and the 7 extras.
struct Layout {
  // Indexed like walker::SKELETON, and each origin is relative to the parent bone, not to the
  // figure.
  std::array<vec3, walker::BONES> origins{};
  std::array<engine::MeshRef, walker::BONES> bones{};
  std::array<engine::MeshRef, walker::EXTRAS> extras{};
};

// A merged mesh as the figure draws it: a first surface of whole triangles whose per-vertex arrays
// match the positions (the resource reader has already checked every index against them).
bool sound_mesh(const engine::ResourceValue& v, engine::MeshRef& out) {
  // `out` is written only after every check has passed, so a refused value leaves the caller's
  // mesh untouched.
  const engine::MeshRef* m = v.get<engine::MeshRef>();
  if (m == nullptr || !*m) return false;
  const engine::SurfaceArrays* s = (*m)->first_arrays();
  if (s == nullptr || s->positions.empty() || s->triangle_count() == 0) return false;
  const size_t n = s->positions.size();
  // Normals are required, one per vertex; colours and UVs may be missing, but when present they
  // must also match the vertex count.
  if (s->normals.size() != n || (!s->colors.empty() && s->colors.size() != n) ||
      (!s->uv.empty() && s->uv.size() != n))
    return false;
  // Without indices the vertices themselves are read in threes: 36 positions pass, 37 are refused.
  // With indices it is their count that must divide by three.
  if (s->indices.empty() ? n % 3 != 0 : s->indices.size() % 3 != 0) return false;
  out = *m;
  return true;
}

// A missing key and a value of another type both come back as null, so the caller reports them
// alike as a missing list.
const engine::ResourceList* list_at(const engine::ResourceDict& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : it->second.get<engine::ResourceList>();
}

// The bones must be the figure's own fifteen, in its order with its parents (so parents come first),
// with finite rest origins of a plausible size; the extras exactly seven meshes. `why` says what
// is wrong with a pattern that is refused.
std::optional<Layout> read_layout(const engine::ResourceDict& pattern, std::string& why) {
  const engine::ResourceList* bones = list_at(pattern, "bones");
  const engine::ResourceList* extras = list_at(pattern, "extras");
  auto refuse = [&why](std::string reason) -> std::optional<Layout> {
    why = std::move(reason);
    return std::nullopt;
  };
  if (bones == nullptr) return refuse("no list of bones");
  if (extras == nullptr) return refuse("no list of extras");
  // Both sizes must be settled before the loops below, which index the two lists without any
  // further bounds check.
  if (bones->size() != walker::BONES)
    return refuse(std::to_string(bones->size()) + " bones, not " + std::to_string(walker::BONES));
  if (extras->size() != walker::EXTRAS)
    return refuse(std::to_string(extras->size()) + " extras, not " + std::to_string(walker::EXTRAS));
  Layout out;
  for (size_t k = 0; k < walker::BONES; ++k) {
    const walker::BoneRow& row = walker::SKELETON[k];
    const std::string bone = "bone " + std::to_string(k) + " (" + std::string(row.key) + ")";
    const engine::ResourceList* entry = (*bones)[k].get<engine::ResourceList>();
    if (entry == nullptr || entry->size() != 4) return refuse(bone + " is not a list of four");
    const std::string* key = (*entry)[0].get<std::string>();
    const std::string* parent = (*entry)[1].get<std::string>();
    // The root is expected to name an empty string as its parent, which is what `pattern` writes
    // for it. For bone 4, "elbow-1", the expected parent is "arm-1".
    const std::string_view expected =
        row.parent < 0 ? std::string_view() : walker::SKELETON[static_cast<size_t>(row.parent)].key;
    if (key == nullptr || *key != row.key) return refuse(bone + " is named " + (key ? "\"" + *key + "\"" : "nothing"));
    if (parent == nullptr || *parent != expected)
      return refuse(bone + " hangs from " + (parent ? "\"" + *parent + "\"" : "nothing") + ", not \"" +
                    std::string(expected) + "\"");
    const std::vector<float>* origin = (*entry)[2].get<std::vector<float>>();
    if (origin == nullptr || origin->size() != 3) return refuse(bone + " has no rest origin of three floats");
    const vec3 o((*origin)[0], (*origin)[1], (*origin)[2]);
    // The finite test is needed beside the length test: a NaN length compares false with 2.0, so
    // the length alone would let it through.
    if (!engine::finite(o) || glm::length(o) > 2.0f) return refuse(bone + " rests at a point that is not finite or 2 m away");
    out.origins[k] = o;
    if (!sound_mesh((*entry)[3], out.bones[k])) return refuse(bone + " has no mesh of whole triangles");
  }
  for (size_t k = 0; k < walker::EXTRAS; ++k) {
    if (!sound_mesh((*extras)[k], out.extras[k])) return refuse("extra " + std::to_string(k) + " has no mesh of whole triangles");
  }
  return out;
}

// The district's three patterns, or nothing unless there are exactly three and all are sound;
// `why` says why a district that stores patterns cannot use them (empty when it stores none).
std::optional<std::array<Layout, 3>> read_patterns(const town& district, std::string& why) {
  // Callers take a non-empty `why` as the sign of a fault, so text left from an earlier call must
  // not survive.
  why.clear();
  const engine::ResourceValue* field = district.resource().find("walkers");
  // A district without the field is no fault: `why` stays empty and the figure is built in code
  // without a message. An empty list is treated the same way below.
  if (field == nullptr) return std::nullopt;
  const engine::ResourceList* list = field->get<engine::ResourceList>();
  if (list == nullptr) {
    why = "the district's walkers are not a list";
    return std::nullopt;
  }
  if (list->empty()) return std::nullopt;
  if (list->size() != static_cast<size_t>(town::WALKER_PATTERNS)) {
    why = "the district holds " + std::to_string(list->size()) + " walker patterns, not 3";
    return std::nullopt;
  }
  std::array<Layout, 3> out;
  for (size_t k = 0; k < 3; ++k) {
    const auto* pattern = (*list)[k].get<engine::ResourceDict>();
    if (pattern == nullptr) {
      why = "walker pattern " + std::to_string(k) + " is not a dictionary";
      return std::nullopt;
    }
    std::string fault;
    // One bad pattern refuses the whole set, so a caller that gets layouts can index them with any
    // face type 0..2.
    std::optional<Layout> l = read_layout(*pattern, fault);
    if (!l) {
      why = "walker pattern " + std::to_string(k) + ": " + fault;
      return std::nullopt;
    }
    out[k] = std::move(*l);
  }
  return out;
}

// The results index tables of n entries directly, so they have to fall in 0..n-1: 7 with n = 5
// gives 2.
int wrap(int value, int n) {
  return static_cast<int>(engine::mod_pos(value, n));
}

}  // namespace

// Creates no nodes. Until `build` runs, `rig` and the extras are null, which is why the outfit and
// joint methods test for null.
walker::walker(std::string name) : engine::Node(std::move(name)) {}

std::map<std::string, engine::MeshRef, std::less<>>& walker::templates() {
  static std::map<std::string, engine::MeshRef, std::less<>> cache;
  return cache;
}

// Parents precede their children in SKELETON, so the parent index given to add_bone already
// exists. Nothing else may be added under `rig` ahead of the attachments, since the child(HEAD),
// child(SPINE) and child(PALM_L) lookups below use the bone number as the child number.
void walker::assemble(const std::array<vec3, BONES>& origins) {
  rig = add<engine::Skeleton>("rig");
  engine::Skeleton::Batch batch(*rig);
  for (int k = 0; k < BONES; ++k) {
    const BoneRow& row = SKELETON[static_cast<size_t>(k)];
    rig->add_bone(std::string(row.key), row.parent);
    rig->set_bone_rest(k, engine::Transform3D::translated(origins[static_cast<size_t>(k)]));
    joints[std::string(row.key)] = k;
    auto* at = rig->add<engine::BoneAttachment>(std::string(row.key), k);
    bone_nodes_[static_cast<size_t>(k)] = at->add<engine::MeshInstance>("surface");
  }
  // Each extra is a plain root node with its mesh one level down. The root is returned for showing
  // and hiding, while the mesh node is kept so that set_extra_mesh can fill or replace its
  // surface.
  auto extra = [this](engine::Node* under, const char* name, int k) {
    engine::Node* root = under->add<engine::Node>(name);
    extra_nodes_[static_cast<size_t>(k)] = root->add<engine::MeshInstance>("surface");
    return root;
  };
  engine::Node* head = rig->child(HEAD);
  pack = extra(rig->child(SPINE), "pack", 0);
  helmet = extra(head, "helmet", 1);
  cap = extra(head, "cap", 2);
  frames = extra(head, "frames", 3);
  static const char* const hair_names[3] = {"bob", "ponytail", "braids"};
  // Slots 4, 5 and 6 hold the hairstyles; i = 1 puts the ponytail in slot 5, and `comb` shows it
  // for hairstyle 2.
  for (int i = 0; i < 3; ++i) hairstyles[static_cast<size_t>(i)] = extra(head, hair_names[i], 4 + i);
  // The phone does not pass through attach_surface, so it gets no outfit material and needs its
  // draw range set here.
  phone = rig->child(PALM_L)->add<engine::MeshInstance>("phone");
  phone->visible = false;
  phone->visibility_range_end = RANGE;
}

// `finish` must already exist when this runs, which is why `build` creates the material before any
// mesh is set.
void walker::attach_surface(engine::MeshInstance* node, const engine::MeshRef& mesh) {
  node->mesh = mesh;
  node->material_override = finish;
  node->visibility_range_end = RANGE;
}

void walker::set_bone_mesh(int k, const engine::MeshRef& mesh) {
  bone_meshes_[static_cast<size_t>(k)] = mesh;
  engine::MeshInstance* node = bone_nodes_[static_cast<size_t>(k)];
  attach_surface(node, mesh);
  // `portrait` calls this again on a finished figure, so the old mesh's lighter forms are cleared
  // first; with a null mesh they would otherwise stay on the node.
  node->shadow_mesh = nullptr;
  node->far_mesh = nullptr;
  if (!mesh) return;
  // The lighter forms of the bone meshes, made on first use and kept with their meshes: every bone
  // casts its shadow form; the head also draws its joined form from HEAD_FAR_FROM out.
  static engine::JoinedForms forms;
  node->shadow_mesh = forms.shadow_of(mesh, SHADOW_CELL);
  if (k != HEAD) return;
  node->far_mesh = forms.of(mesh, HEAD_FAR_CELL);
  node->far_from = HEAD_FAR_FROM;
}

void walker::set_extra_mesh(int k, const engine::MeshRef& mesh) {
  extra_meshes_[static_cast<size_t>(k)] = mesh;
  attach_surface(extra_nodes_[static_cast<size_t>(k)], mesh);
}

// `parts` is called only when the key is new, so later figures skip making the parts. The key must
// therefore stand for everything that shapes the mesh, including `swatches`, because the first
// figure's result is handed to every later one with that key.
engine::MeshRef walker::batch_joint(const std::string& key,
                                    const std::function<std::vector<Part>()>& parts) const {
  auto& cache = templates();
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  engine::MeshRef mesh = engine::make_mesh(merge(parts(), swatches));
  // An empty mesh stands in for a null one, so the name can be set and the cache entry is a usable
  // pointer.
  if (!mesh) mesh = std::make_shared<engine::Mesh>();
  mesh->name = key;
  cache.emplace(key, mesh);
  return mesh;
}

void walker::build_in_code(const town& district, int seed) {
  const int klass = wrap(seed, 3);
  const Tones tones = tones_of(klass);
  const std::array<vec4, 6> slots = shades(tones.coat, tones.denim, tones.ivory);
  // Must be filled before the first batch_joint call, because merging uses these colours to find
  // each part's colour slot.
  swatches.assign(slots.begin(), slots.end());
  std::array<vec3, BONES> origins;
  for (size_t k = 0; k < BONES; ++k) origins[k] = SKELETON[k].origin;
  assemble(origins);
  const engine::MeshRef torso = district.mesh(town::TORSO_SHELL);
  for (int k = 0; k < BONES; ++k)
    set_bone_mesh(k, batch_joint(bone_key(k, klass), [&] { return bone_parts(k, tones, torso); }));
  for (int k = 0; k < EXTRAS; ++k)
    set_extra_mesh(k, batch_joint(extra_key(k, klass), [&] { return extra_parts(k, tones); }));
}

std::string walker::pattern_fault(const town& district) {
  std::string why;
  read_patterns(district, why);
  return why;
}

// A non-null `rig` doubles as the mark of a finished build, so a repeated call keeps the first
// seed's figure.
void walker::build(const town& district, int seed) {
  if (rig != nullptr) return;
  face_id = wrap(seed, 3);
  finish = std::make_shared<engine::ShaderMaterial>("outfit");
  // Reduced in double before narrowing, which keeps precision for large seeds. Seed 3 gives 5.217,
  // which wraps to 0.517.
  finish->set_param("phase", static_cast<float>(engine::fmod_pos(static_cast<double>(seed) * 1.739, 4.7)));
  // Every parameter the program reads starts set: uniforms outlive a draw, so a figure without its
  // own "joy" would smile with the previous figure's.
  finish->set_param("joy", 0.0f);
  finish->set_param("hold", vec3(0.0f));
  std::string why;
  std::optional<std::array<Layout, 3>> layouts = read_patterns(district, why);
  if (!why.empty()) {
    // Said once a game: every figure falls back the same way.
    static bool told = false;
    if (!told) std::fprintf(stderr, "Unreadable walker patterns (%s): figures are built in code\n", why.c_str());
    told = true;
  }
  if (layouts) {
    // Pattern k belongs to face type k; `portrait` relies on the same order.
    const Layout& layout = (*layouts)[static_cast<size_t>(face_id)];
    assemble(layout.origins);
    for (int k = 0; k < BONES; ++k) set_bone_mesh(k, layout.bones[static_cast<size_t>(k)]);
    for (int k = 0; k < EXTRAS; ++k) set_extra_mesh(k, layout.extras[static_cast<size_t>(k)]);
  } else {
    build_in_code(district, seed);
  }
  complete(seed);
}

// The helmet is hidden before `comb` and `dress`, since both read its visibility to decide on
// hair, cap and spectacles. Seed 7 ends with face type 1, hairstyle 3 and look 2.
void walker::complete(int seed) {
  rig->set_bone_pose_scale(HEAD, HEADS[static_cast<size_t>(face_id)]);
  helmet->visible = false;
  comb(seed);
  dress(seed);
  pose(0.0f, 0.0f, 0.0f, 0.0f);
}

// dress(6) gives look 1 with its own trousers, while dress(6, 3) gives look 1 with the trousers of
// row 3.
void walker::dress(int index, int trousers) {
  look = wrap(index, 5);
  denim_id = trousers >= 0 ? wrap(trousers, 5) : look;
  // Before `build` there is no material, so only the state fields change.
  if (finish) {
    const Fabric& f = FABRICS[static_cast<size_t>(look)];
    const std::array<vec4, 6> s =
        shades(furnish::color(f.jacket), furnish::color(FABRICS[static_cast<size_t>(denim_id)].trousers),
               furnish::color(f.accent));
    std::vector<vec3> palette;
    for (const vec4& c : s) palette.push_back(vec3(c));
    finish->set_param("palette", std::move(palette));
    finish->set_param("style", static_cast<float>(look));
  }
  // The cap can depend on the look, so the current accessory is applied again after each change of
  // look.
  customize(accessory, build_id);
}

void walker::customize(int option, int shape) {
  accessory = wrap(option, 5);
  build_id = wrap(shape, 3);
  const bool helmet_on = helmet != nullptr && helmet->visible;
  // Under option 0 the look decides: looks 1, 3 and 4 bring a cap, looks 0 and 2 do not. Options 2
  // and 4 show the cap whatever the look, and option 1 shows neither cap nor spectacles.
  const bool look_cap = accessory == 0 && (look == 1 || look == 3 || look == 4);
  if (cap != nullptr) cap->visible = !helmet_on && (look_cap || accessory == 2 || accessory == 4);
  if (frames != nullptr) frames->visible = !helmet_on && (accessory == 3 || accessory == 4);
}

// Style 0 matches no root, so all three are hidden. A worn helmet hides the hair but `hairstyle`
// is still recorded, so calling comb(hairstyle) once the helmet is off brings it back.
void walker::comb(int index) {
  hairstyle = wrap(index, 4);
  const bool helmet_on = helmet != nullptr && helmet->visible;
  for (size_t i = 0; i < hairstyles.size(); ++i) {
    if (hairstyles[i] != nullptr) hairstyles[i]->visible = !helmet_on && hairstyle == static_cast<int>(i) + 1;
  }
}

void walker::portrait(const town& district, int index) {
  const int target = wrap(index, 3);
  // Checked before the patterns are read, because every real change reads and checks all three
  // again.
  if (target == face_id || rig == nullptr) return;
  std::string why;
  const std::optional<std::array<Layout, 3>> layouts = read_patterns(district, why);
  if (!layouts) return;
  const Layout& layout = (*layouts)[static_cast<size_t>(target)];
  // Only these four bone meshes and the three hair extras are exchanged. The other limbs, the rest
  // origins, the backpack, helmet, cap and spectacles stay, as do the pose and the outfit
  // material.
  for (int k : {SPINE, HEAD, PALM_L, PALM_R}) set_bone_mesh(k, layout.bones[static_cast<size_t>(k)]);
  for (int k = 4; k < EXTRAS; ++k) set_extra_mesh(k, layout.extras[static_cast<size_t>(k)]);
  // Set only once the layouts were read, so a failed attempt leaves the face type matching the
  // meshes shown.
  face_id = target;
  rig->set_bone_pose_scale(HEAD, HEADS[static_cast<size_t>(target)]);
}

// All the joint setters here end in this overload, so its null test covers calls made before
// `build`.
void walker::set_joint(int bone, const quat& q) {
  if (rig != nullptr) rig->set_bone_pose_rotation(bone, q);
}

void walker::set_joint(int bone, const vec3& euler) {
  set_joint(bone, engine::quat_from_euler(euler));
}

void walker::turn(int bone, const vec3& euler) {
  set_joint(bone, euler);
}

void walker::turn(std::string_view key, float pitch, float yaw, float roll) {
  auto it = joints.find(key);
  if (it != joints.end()) set_joint(it->second, vec3(pitch, yaw, roll));
}

// Returns the identity rotation, w first, when there is no rig or no such bone.
walker::quat walker::orientation(int bone) const {
  const engine::Skeleton::Bone* b = rig != nullptr ? rig->bone(bone) : nullptr;
  return b != nullptr ? b->pose_rotation : quat(1.0f, 0.0f, 0.0f, 0.0f);
}

vec3 walker::rotation(int bone) const {
  return engine::euler_from_basis(glm::mat3_cast(orientation(bone)));
}

// The inverse of read_layout: each bone becomes name, parent name, rest origin and mesh, in that
// order. Any change to the entry must be made in both. Rest origins are written rather than the
// pose, so the current gesture, head scale and outfit colours are not part of it.
engine::ResourceDict walker::pattern() const {
  engine::ResourceDict out;
  if (rig == nullptr) return out;
  engine::ResourceList bones;
  for (int k = 0; k < BONES; ++k) {
    const engine::Skeleton::Bone* b = rig->bone(k);
    const vec3 o = b->rest.origin;
    const std::string parent = b->parent >= 0 ? rig->bone(b->parent)->name : std::string();
    bones.push_back(engine::ResourceList{b->name, parent, std::vector<float>{o.x, o.y, o.z},
                                         bone_meshes_[static_cast<size_t>(k)]});
  }
  engine::ResourceList extras;
  for (const engine::MeshRef& m : extra_meshes_) extras.push_back(m);
  out["bones"] = std::move(bones);
  out["extras"] = std::move(extras);
  return out;
}

}  // namespace city
