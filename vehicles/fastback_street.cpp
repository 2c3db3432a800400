// The city's other vehicles as vehicle actors: ordinary cars from the district's panel meshes merged
// per body variant, and the service vehicles from `fleet`, all sharing this model's finishes.
#include "vehicles/fastback.h"

#include <string>

#include "engine/scene/mesh_tools.h"
#include "vehicles/actor_keys.h"
#include "vehicles/fleet.h"

namespace city {

namespace {

using engine::vec3;

// The slot groups of an ordinary car, each merged into one mesh stored under its first slot.
constexpr std::array<std::array<int, 4>, 4> GROUPS{{{4, 14, 0, 0}, {7, 15, 0, 0}, {10, 16, 21, 0}, {11, 0, 0, 0}}};
// The slots an ordinary car draws, one node each, in child order after the floor pan.
constexpr std::array<int, 6> DRAWN{4, 7, 10, 11, 12, 13};

engine::Node* place(engine::MeshInstance* node, const std::array<float, 3>& at, float z) {
  node->set_position(vec3(at[0], at[1], z));
  return node;
}

}  // namespace

int fastback::service_of(int number) {
  switch (number) {
    case 1:
    case 5: return 1;
    case 3:
    case 9: return 2;
    case 6: return 3;
    case 8: return 4;
    default: return 0;
  }
}

const engine::MeshRef& fastback::service_mesh(int kind) {
  auto found = commercial.find(kind);
  if (found != commercial.end()) return found->second;
  fleet builder;
  engine::MeshRef mesh;
  switch (kind) {
    case fleet::BUS_BODY: mesh = builder.coach(); break;
    case fleet::BUS_LEAF: mesh = builder.coach_leaf(); break;
    case fleet::BUS_WINDOWS: mesh = builder.coach_windows(); break;
    default: mesh = builder.create(kind); break;
  }
  return commercial.emplace(kind, std::move(mesh)).first->second;
}

const std::map<int, engine::MeshRef>& fastback::merged_variant(const town& district, int variant) {
  auto found = traffic_meshes.find(variant);
  if (found != traffic_meshes.end()) return found->second;
  SlotGaps gaps;
  std::map<int, engine::MeshRef> merged;
  for (const auto& group : GROUPS) {
    engine::SurfaceArrays arrays;
    auto append = [&](int slot, const engine::Transform3D& at) {
      const engine::MeshRef mesh = gaps.take(district, slot);
      const engine::SurfaceArrays* first = mesh ? mesh->first_arrays() : nullptr;
      if (first != nullptr && !first->empty()) engine::merge_surface(arrays, *first, at);
    };
    for (int slot : group) {
      if (slot != 0) append(panel_slot(variant, slot), {});
    }
    // The open car shows its seats; the others are closed.
    if (group[0] == town::CAR_DARK_TRIM && variant == OPEN_STYLE) append(town::SEATS, {});
    if (group[0] == town::CAR_BRIGHT_METAL) {
      // Rim design 0 at the four wheels; the right-hand pair turned to face outward.
      for (float x : {-TRAFFIC_WHEEL[0], TRAFFIC_WHEEL[0]}) {
        for (float z : {-TRAFFIC_WHEEL[2], TRAFFIC_WHEEL[2]}) {
          const engine::mat3 turn = x < 0.0f ? engine::basis_from_euler(vec3(0.0f, engine::PI, 0.0f)) : engine::mat3(1.0f);
          append(RIM_SLOTS[0], engine::Transform3D{turn, vec3(x, TRAFFIC_WHEEL[1], z)});
        }
      }
    }
    merged[group[0]] = engine::make_mesh(std::move(arrays));
  }
  // The lamps are drawn from the slots as they are; a gap among them is reported with the rest.
  for (int slot : {town::TAIL_LAMPS, town::HEADLAMPS}) gaps.take(district, panel_slot(variant, slot));
  gaps.report("traffic variant " + std::to_string(variant));
  return traffic_meshes.emplace(variant, std::move(merged)).first->second;
}

std::unique_ptr<engine::Node> fastback::traffic(const town& district, int number, int tint) {
  if (number < 0) return nullptr;
  // A friend's game reports its paint; anything outside the palette is the traffic paint.
  if (tint < -1 || tint >= PAINTS) tint = -1;
  const int variant = static_cast<int>(engine::mod_pos(number, STYLES));
  auto actor = std::make_unique<engine::Node>("traffic_" + std::to_string(number));
  const engine::ShaderMaterialRef& coat =
      tint < 0 ? traffic_paints[static_cast<size_t>(variant)] : peer_paints[static_cast<size_t>(tint)];

  engine::StandardMaterialRef tail = solid("e83a27", 0.13f, 0.21f, 0.63f);
  actor->set_meta(actor_keys::BRAKE_LIGHTS, engine::MaterialRef(tail));
  actor->set_meta(actor_keys::SHELL, static_cast<int64_t>(variant));

  // The floor pan comes first: the crash logic walks the children in order up to the body.
  engine::MeshInstance* pan = undercarriage(actor.get());
  pan->set_meta(actor_keys::UNDERTRAY, true);

  const std::map<int, engine::MeshRef>& merged = merged_variant(district, variant);
  for (int slot : DRAWN) {
    const auto found = merged.find(slot);
    engine::MeshRef mesh = found != merged.end() ? found->second : district.mesh(panel_slot(variant, slot));
    engine::MaterialRef finish = slot == town::CAR_SHELL ? engine::MaterialRef(coat)
                                 : slot == town::TAIL_LAMPS ? engine::MaterialRef(tail)
                                                            : nullptr;
    if (!finish && finishes.count(slot) != 0) finish = finishes[slot];
    engine::MeshInstance* node =
        part(actor.get(), std::move(mesh), std::move(finish), slot == town::CAR_BRIGHT_METAL ? WHEEL_RANGE : BODY_RANGE);
    if (slot == town::CAR_SHELL) node->set_meta(actor_keys::COACHWORK, true);
    if (slot >= town::CAR_BRIGHT_METAL) node->cast_shadow = engine::ShadowCasting::off;
  }
  return actor;
}

void fastback::see_through(engine::Node& car) {
  if (!clear_glass) return;
  bool seats = false;
  for (const std::unique_ptr<engine::Node>& child : car.children()) {
    auto* node = dynamic_cast<engine::MeshInstance*>(child.get());
    if (node == nullptr) continue;
    if (node->name() == "seats") seats = true;
    if (node->material_override != glass) continue;
    node->material_override = clear_glass;
    node->cast_shadow = engine::ShadowCasting::off;
  }
  // The open car has its seats already (in its trim); the closed ones get the player's car's.
  const engine::Variant* shell = car.get_meta(actor_keys::SHELL);
  const int64_t* variant = shell != nullptr ? std::get_if<int64_t>(shell) : nullptr;
  if (seats || (variant != nullptr && *variant == OPEN_STYLE)) return;
  engine::MeshInstance* inside = part(&car, models.mesh(town::SEATS), trim, BODY_RANGE);
  inside->set_name("seats");
  inside->cast_shadow = engine::ShadowCasting::off;
}

std::unique_ptr<engine::Node> fastback::with_far_forms(std::unique_ptr<engine::Node> actor) {
  for (const std::unique_ptr<engine::Node>& child : actor->children()) {
    auto* node = dynamic_cast<engine::MeshInstance*>(child.get());
    if (node == nullptr || !node->mesh) continue;
    node->far_mesh = far_forms.of(node->mesh, FAR_CELL);
    node->far_from = FAR_FROM;
  }
  return actor;
}

std::unique_ptr<engine::Node> fastback::street(const town& district, int number, bool survey_only) {
  if (number < 0) return nullptr;
  const int type = service_of(number);
  const bool bus = number == 3;
  const std::string name = "street_" + std::to_string(number);

  if (survey_only) {
    // A marker: the keys the traffic logic reads, a blank lamp finish and no meshes.
    auto marker = std::make_unique<engine::Node>(name);
    marker->set_meta(actor_keys::SERVICE, static_cast<int64_t>(type));
    if (bus) marker->set_meta(actor_keys::COACH, true);
    marker->set_meta(actor_keys::BRAKE_LIGHTS, engine::MaterialRef(std::make_shared<engine::StandardMaterial>()));
    return marker;
  }
  if (type == 0) return with_far_forms(traffic(district, number));

  const int kind = bus ? fleet::BUS_BODY : type;
  const engine::MeshRef body = service_mesh(kind);
  std::unique_ptr<engine::Node> actor =
      type == 1 ? traffic(district, 0, TAXI_TINT) : std::make_unique<engine::Node>(name);
  actor->set_name(name);
  actor->set_meta(actor_keys::SERVICE, static_cast<int64_t>(type));
  part(actor.get(), body, nullptr, BODY_RANGE);

  if (bus) {
    actor->set_meta(actor_keys::COACH, true);
    const engine::MeshRef leaf = service_mesh(fleet::BUS_LEAF);
    part(actor.get(), service_mesh(fleet::BUS_WINDOWS), glass, BUS_PART_RANGE);
    engine::Node* first = place(part(actor.get(), leaf, nullptr, BUS_PART_RANGE), LEAF_SPOT, -LEAF_SPOT[2]);
    engine::Node* second = place(part(actor.get(), leaf, nullptr, BUS_PART_RANGE), LEAF_SPOT, LEAF_SPOT[2]);
    actor->set_meta(actor_keys::LEAVES, std::vector<engine::Node*>{first, second});
  }
  // The taxi keeps its ordinary car's tail finish.
  if (type == 1) return with_far_forms(std::move(actor));

  engine::StandardMaterialRef tail = solid("fc3221", 0.13f, 0.21f, 0.56f);
  actor->set_meta(actor_keys::BRAKE_LIGHTS, engine::MaterialRef(tail));
  auto lamps = service_lamps.find(kind);
  if (lamps == service_lamps.end()) {
    furnish kit;
    if (kind == fleet::COURIER_BIKE) {
      kit.box(0.0f, 0.801f, -0.753f, 0.28f, 0.11f, 0.08f, "ffffff");
    } else {
      const float y = bus ? 0.858f : 0.681f, z = bus ? -4.06f : -2.548f;
      for (float x : {-0.858f, 0.858f}) kit.box(x, y, z, 0.214f, 0.297f, 0.11f, "ffffff");
    }
    lamps = service_lamps.emplace(kind, kit.bake()).first;
  }
  engine::MeshInstance* lit = part(actor.get(), lamps->second, tail, SERVICE_LAMP_RANGE);
  lit->cast_shadow = engine::ShadowCasting::off;
  return with_far_forms(std::move(actor));
}

}  // namespace city
