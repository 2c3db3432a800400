#include "core/drive.h"

#include "core/furnish.h"
#include "core/grove.h"
#include "engine/core/app_args.h"
#include "engine/core/clock.h"
#include "engine/data/file.h"
#include "engine/data/number_text.h"
#include "engine/scene/primitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace city {

using engine::vec2;
using engine::vec3;

namespace {

// Every Part that branches on the renderer sees the compatibility renderer, desktop and web alike.
constexpr std::string_view RENDERER = "gl_compatibility";

bool has_option(const std::vector<std::string>& options, std::string_view flag) {
  return std::find(options.begin(), options.end(), flag) != options.end();
}

// A car paint from a number: clamped as a real first, so no value reaches the cast unchecked.
int paint_of(double value) {
  if (!std::isfinite(value)) return 0;
  const std::optional<int64_t> whole = engine::trunc_to_int(std::clamp(value, 0.0, 5.0));
  return whole ? static_cast<int>(*whole) : 0;
}

engine::MeshRef mesh_of(engine::SurfaceArrays arrays, engine::MaterialRef material = nullptr) {
  auto mesh = std::make_shared<engine::Mesh>();
  engine::Surface surface;
  surface.arrays = std::move(arrays);
  surface.material = std::move(material);
  mesh->surfaces.push_back(std::move(surface));
  return mesh;
}

// A unit quad facing +z, the shop window pane.
engine::SurfaceArrays pane() {
  engine::SurfaceArrays a;
  a.positions = {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}};
  a.normals.assign(4, vec3(0.0f, 0.0f, 1.0f));
  a.uv = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
  a.indices = {0, 1, 2, 0, 2, 3};
  return a;
}

int64_t rounded(double v) { return engine::round_to_int(v).value_or(0); }

// ---- time of day, season and weather ----

constexpr const char* STREET_SUN = "street_sun";
constexpr const char* STREET_TINT = "street_tint";

constexpr vec3 rgb(uint32_t hex) {
  return vec3(static_cast<float>((hex >> 16) & 0xff), static_cast<float>((hex >> 8) & 0xff),
              static_cast<float>(hex & 0xff)) /
         255.0f;
}

// The look of one time of day.
struct Period {
  vec3 sun_tint;
  vec3 haze;     // the fog colour under a clear sky
  vec3 ambient;  // the ambient light's colour
  float sun_level;
  float lamp_level;
  float pitch, yaw;  // degrees: yaw about the vertical first, then pitch about the light's own x
  float ambient_energy;
  float fill;  // the compatibility renderer's fill light
};
constexpr std::array<Period, 4> PERIODS{{
    {rgb(0xffcea2), rgb(0xffc3a0), rgb(0xb1c6ed), 0.64f, 0.45f, -8.0f, -98.0f, 0.37f, 1.01f},   // dawn
    {rgb(0xfff3dc), rgb(0xcbe4fa), rgb(0xc9e2ff), 0.96f, 0.05f, -49.0f, 128.0f, 0.44f, 1.19f},  // day
    {rgb(0xffbb91), rgb(0xf6c6ab), rgb(0xa0b7e5), 0.66f, 0.77f, -10.0f, 79.0f, 0.34f, 0.96f},   // sunset
    {rgb(0x9fbdf8), rgb(0x243d67), rgb(0x829fd2), 0.17f, 1.0f, -34.0f, -52.0f, 0.19f, 0.49f},   // night
}};
// By climate: dry, rain, snow, ice.
constexpr std::array<float, 4> CLOUDINESS{0.0f, 0.86f, 0.94f, 0.46f};
constexpr std::array<float, 4> FOG_DENSITY{0.00078f, 0.00277f, 0.00474f, 0.00138f};
constexpr float DRY_DAY_FOG = 0.00062f;
constexpr vec3 OVERCAST = rgb(0xbed6f9);  // the sun's colour under full cloud
constexpr vec3 CLOUD_HAZE = rgb(0xaec9e1);  // the fog's colour under full cloud

// How rain and snow fall: the emitter box and direction are shared, the rest by kind.
constexpr vec3 DROP_BOX{14.0f, 3.0f, 14.0f};
constexpr vec3 DROP_DIRECTION{0.061f, -1.0f, -0.12f};
struct Fall {
  int amount;
  float lifetime, spread;
  vec3 gravity;
  float speed_low, speed_high;
  vec3 size;
  vec3 colour;
};
constexpr std::array<Fall, 2> FALLS{{
    {624, 0.95f, 4.0f, vec3(0.0f, -6.0f, 0.0f), 14.0f, 17.0f, vec3(0.009f, 0.289f, 0.009f), rgb(0x8596ab)},  // rain
    {364, 3.15f, 16.0f, vec3(0.44f, -0.58f, 0.0f), 2.0f, 3.2f, vec3(0.042f), rgb(0xdde9f1)},              // snow
}};

void set_on(const engine::ShaderMaterialRef& material, const std::string& name, engine::ShaderParam value) {
  if (material) material->set_param(name, std::move(value));
}

// The twig clusters' material is the one their baked mesh carries.
void send_clusters(const engine::MeshRef& clusters, const std::string& name, const engine::ShaderParam& value) {
  if (!clusters) return;
  for (engine::Surface& s : clusters->surfaces) {
    if (auto m = std::dynamic_pointer_cast<engine::ShaderMaterial>(s.material)) m->set_param(name, value);
  }
}

}  // namespace

drive::drive(drive_services services)
    : engine::Node("world"),
      vehicle_node(services.physics, "vehicle"),
      vehicle(vehicle_node.get()),
      body_node("body"),
      body(body_node.get()),
      person(services.physics),
      camera("camera"),
      sun("sun"),
      drops("drops"),
      environment("environment"),
      feed(services.page),
      hud(1, "hud"),
      overlay(2, "overlay"),
      speed_label("", 16.0f),
      services_(std::move(services)) {
  set_process(true);
  set_physics_process(true);
  print = [](const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  };
  report_error = [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  };
}

drive::~drive() {
  // The picture and read-back hook reaches this object; it goes with it.
  if (present_hooked_) services_.loop.before_present = nullptr;
}

// ---- the option table -------------------------------------------------------------------------

int drive::paint_option(const std::vector<std::string>& options) {
  static constexpr std::string_view PREFIX = "--paint=";
  int paint = 0;
  for (const std::string& option : options) {
    if (option.compare(0, PREFIX.size(), PREFIX) != 0) continue;
    const std::optional<double> n = engine::parse_number(std::string_view(option).substr(PREFIX.size()));
    paint = n ? paint_of(*n) : 0;
  }
  return paint;
}

std::vector<std::string> drive::switch_in(const std::vector<std::string>& own, engine::PageBridge& page) {
  if (!has_option(own, "--arrival") || !page.read("citySwitching").is_true()) return own;
  std::vector<std::string> list{"--arrival"};
  const engine::PageValue paint = page.read("cityPaint");
  list.push_back("--paint=" + std::to_string(paint.is_number() ? paint_of(paint.number) : 0));
  if (page.read("cityTab").is_true()) {
    list.emplace_back("--map-tab");
    list.emplace_back("--live-city");
  } else if (page.read("cityDrive").is_true()) {
    list.emplace_back("--direct-entry");
  }
  page.call("cityAttach");
  return list;
}

engine::vec2 drive::viewport() const {
  engine::Backend& backend = services_.loop.backend();
  return {static_cast<float>(backend.viewport_width()), static_cast<float>(backend.viewport_height())};
}

void drive::exit_with(int code) { services_.loop.request_exit(code); }

void drive::forget_feed_keys() {
  engine::scrub_secret_arguments(options);
  engine::scrub_secret_arguments(services_.arguments);
}

// ---- start-up ---------------------------------------------------------------------------------

void drive::on_enter_tree() {
  if (!started) start();
}

void drive::start() {
  const bool web = services_.web;
  // 1. The option list, replaced by the page's at a web switch-in.
  options = web ? switch_in(services_.arguments, services_.page) : services_.arguments;
  const bool arrival = has_option(options, "--arrival");
  const bool live_city = has_option(options, "--live-city");

  // 2. Map-tab flag, live streets, the sea's water, the host's exit controls.
  map_tab = has_option(options, "--map-tab");
  vista->continuous_city = live_city;
  bay->map_tab = map_tab;
  host_exit = web && arrival && !map_tab;

  // 3. The budget; `--mobile-budget` is read from the process's own arguments.
  power.web = web;
  power.enabled = web || has_option(services_.arguments, "--mobile-budget");
  power.original_fps = services_.loop.settings.max_fps;
  power.loop = &services_.loop;
  power.configure(viewport(), &services_.page);
  services_.loop.set_multisample(0);
  services_.loop.set_edge_filter(power.smooth_edges());

  // 4. Modes. The picture name never comes from an option (it could be the feed key).
  survey_only = arrival && map_tab && live_city;
  self_test = has_option(options, "--verify");
  sampling = has_option(options, "--sample");
  if (!web && sampling && options.size() >= 2 && options[1].compare(0, 2, "--") != 0) sample_output = options[1];

  // 5. The district: the one the host link kept across a scene reload (with the textures it has
  // built), else the baked file.
  engine::SceneTree* scene = tree();
  std::shared_ptr<const city::town> kept = scene != nullptr ? city_feed::take_district(*scene) : nullptr;
  if (kept) {
    town = *kept;
  } else {
    engine::ResourceResult loaded = engine::load_resource(services_.data + "/district");
    if (!loaded.resource) {
      // The fixed line, then where the game looked (the folder it started in) and why it failed.
      report_error(MISSING_DISTRICT);
      report_error(engine::looked_in(services_.data, loaded.error));
      exit_with(1);
      return;
    }
    town = city::town(loaded.resource);
  }
  // The archive opens once the district is there; the background request for core quarter files
  // needs a display and the desktop.
  atlas = std::make_unique<vlad>(services_.data, !web && !services_.loop.backend().is_headless());

  // 6. Shared materials and meshes.
  const engine::TextureRef materials = town.materials();
  if (materials) {
    districts.street_paint->set_param("materials", materials);
    districts.courtyard->set_param("materials", materials);
    scenery.finish->set_param("materials", materials);
  }
  foliage = mesh_of(engine::sphere_arrays(furnish::sphere(CROWN_SEGMENTS, CROWN_RINGS)));
  {
    engine::StandardMaterialRef trim = furnish::detail_material(RENDERER);
    trim->vertex_color_use_as_albedo = true;
    trim->vertex_color_is_srgb = RENDERER == furnish::COMPATIBILITY;
    trim->roughness = 0.78f;
    trim_mesh = mesh_of(engine::box_arrays(), trim);
  }
  bark = std::make_shared<engine::ShaderMaterial>("bark");
  timber = grove::bough();
  for (engine::Surface& s : timber->surfaces) s.material = bark;
  shop_glass = std::make_shared<engine::ShaderMaterial>("shop");
  if (engine::TextureRef atlas_texture = town.shop_atlas()) shop_glass->set_param("atlas", atlas_texture);
  shop_mesh = mesh_of(pane(), shop_glass);
  canopy = std::make_shared<engine::ShaderMaterial>("leaf");
  if (materials) canopy->set_param("boughs", materials);
  tuft = grove::meadow_mesh();
  meadow = std::make_shared<engine::ShaderMaterial>("grass");
  meadow->double_sided = true;  // blades and leaves are single sheets
  roadside.setup(*this);
  clusters = town.mesh(city::town::TWIG_CLUSTERS);
  twig_material = std::make_shared<engine::ShaderMaterial>("twigs");
  if (engine::TextureRef leaves = town.leaves()) twig_material->set_param("cluster", leaves);
  if (clusters) {
    for (engine::Surface& s : clusters->surfaces) s.material = twig_material;
  }
  ridge.setup(materials, town.shore_models());
  if (materials) districts.concrete->set_param("materials", materials);
  halo = std::make_shared<engine::ShaderMaterial>("halo");
  halo->transparent = true;  // glow sprites blend over what lies behind them
  halo->double_sided = true;
  halo->set_param("strength", night_lights);

  // 7. District surface 0 and the road material with its approach texture.
  road_material = surface_material(2);
  surface(0);
  {
    engine::TextureRef approaches = town.approach_texture(*atlas);
    road_material->set_param("approaches", approaches ? approaches : std::make_shared<engine::Texture>());
  }

  // 8. Street start: the start quarter.
  if (!arrival) stream_city(START, vec3(0.0f));

  // 9. The sea (it builds itself on entering): the atlas for its detail, the archive's horizon, the
  // hills' heights. It stands still while the game is suspended, inside an interior and, on the
  // web, on frames the budget leaves undrawn.
  bay->detail = materials;
  bay->skyline = town.horizon_texture(*atlas);
  bay->heightmap = town.hills();
  bay->paused = [this] {
    return suspended || room->active || (services_.web && !services_.loop.settings.render_loop);
  };
  bay->ground_reach = [this](vec2 place) { return ground_reach(place); };
  bay.attach(*this);

  // 10. Paint.
  paint_id = paint_option(options);

  // 11. The vehicle with the body, the motorcycle (hidden) and the car.
  vehicle_node.attach(*this);
  body_node.attach(*vehicle);
  motor.setup(services_.mixer);
  moto->visible = false;
  moto.attach(*body);
  coupe.attach(*body);
  if (!survey_only) {
    coupe->build(town, paint_id);
    const engine::ShaderParam* skyline = bay->shader ? bay->shader->param("skyline") : nullptr;
    const engine::TextureRef* texture = skyline ? std::get_if<engine::TextureRef>(skyline) : nullptr;
    coupe->bind_skyline(texture ? *texture : nullptr);
  }

  // 12. The page learns the paint and the renderer.
  if (web) {
    services_.page.set_body_attribute("data-paint", std::to_string(paint_id));
    services_.page.set_body_attribute("data-renderer", RENDERER);
  }

  // 13. District surfaces 5 and 6; the street lamps.
  surface(5);
  surface(6);
  streetlights();

  // 14. The avenue trees and the skid marks.
  if (!survey_only) {
    plant(town.avenue());
    traces.attach(*this);
    traces->setup(*this);
  }

  // 15. The main-road ring's path.
  for (const vec3& p : town.path()) traffic_path.add_point(p);

  // 16. The vehicle's body.
  vehicle->set_collision_mask(road_incidents::CAR_MASK);
  vehicle->set_collision_layer(4);
  vehicle->set_box(vehicle_box, vec3(0.0f, 0.8f, 0.0f));

  // 17. Height probes.
  ray.mask = GROUND_MASK;
  ray.hit_back_faces = true;
  overpass.mask = DECK_MASK;
  overpass.hit_back_faces = true;
  bridges();

  // 18. Interiors and the player's body.
  room.attach(*this);
  person.attach(*this);
  if (!survey_only) {
    person->setup(town, vehicle, [this](const vec3& p) { return height_at(p); }, coupe->door_hinge,
                  coupe->steering_wheel);
  }
  person->pedestrians = &pedestrians;

  // 19. Traffic.
  boulevard.attach(*this);
  boulevard->world.survey_only = survey_only;
  boulevard->world.vehicle = vehicle;
  boulevard->world.pedestrians = &pedestrians;
  boulevard->world.fleet = &commute.fleet;
  boulevard->world.height_at = [this](const vec3& p) { return height_at(p); };
  boulevard->world.physics = &services_.physics;
  boulevard->setup(town, road_material, traffic_path);
  commute.world.survey_only = survey_only;
  commute.world.vehicle = vehicle;
  commute.world.pedestrians = &pedestrians;
  commute.world.height_at = [this](const vec3& p) { return height_at(p); };
  commute.world.make_car = [this](int number) -> engine::Node* {
    std::unique_ptr<engine::Node> car = coupe->street(town, number, survey_only);
    return car ? add_child(std::move(car)) : nullptr;
  };
  commute.world.lend = [this](int key, const city::commute::Run& run, float near) {
    people.assign(*this, key, run, near);
  };
  commute.setup(town);

  // 20. Street start: every ambient actor now.
  if (!arrival) {
    while (populate()) {
    }
  }

  // 21. The sun.
  sun.attach(*this);
  sun->specular = 0.126f;
  sun->shadow_enabled = true;
  if (power.compact) {
    sun->shadow_mode = engine::DirectionalLight::ShadowMode::orthogonal;
    sun->shadow_max_distance = 62.0f;
  } else if (power.enabled) {
    sun->shadow_mode = engine::DirectionalLight::ShadowMode::parallel_2_splits;
    sun->shadow_split_1 = 0.225f;
    sun->shadow_max_distance = 98.0f;
  } else {
    sun->shadow_max_distance = 115.0f;
  }

  // 22. Sky, ambient light, fog and the camera.
  {
    engine::Environment& env = *environment->environment;
    env.background = engine::Environment::Background::sky;
    env.sky_material = std::make_shared<engine::ShaderMaterial>("sunset");
    if (engine::TextureRef clouds = town.cloud_texture(services_.data + "/sky_clouds.bin")) {
      env.sky_material->set_param("density", clouds);
      if (!survey_only) {
        // The car's paint and its windows mirror the same clouds.
        for (const engine::ShaderMaterialRef& m : {coupe->paint, coupe->windows, coupe->clear_glass}) {
          if (m) m->set_param("cloud_map", clouds);
        }
      }
    }
    env.ambient_source = engine::Environment::AmbientSource::color;
    env.fog_enabled = true;
    env.fog_sky_affect = 0.09f;
    // The fog's colour and density, like the sun's angle and light, come from the time of day that
    // dry weather applies below. On the web the colour adjustment stage runs at its neutral values,
    // the defaults.
  }
  // The time of day's two global shader parameters exist before anything sets them.
  if (scene != nullptr) {
    scene->shader_globals.add(STREET_SUN, engine::vec4(0.0f));
    scene->shader_globals.add(STREET_TINT, engine::vec4(0.0f));
  }
  environment.attach(*this);
  camera->far = 3700.0f;
  camera.attach(*this);
  camera->make_current();

  // 23. The heads-up layer: the speed line with the readout under it, the speed meter.
  build_speed_line();

  // 24. The cockpit view.
  if (!survey_only) {
    cabin.attach(*this);
    cabin->game = this;
    cabin->web = services_.web;
    cabin->setup(*hud, *camera, services_.data);
    cabin->navigator = radar.get();
  }

  // 25. The minimap.
  radar.attach(*hud);
  radar->atlas = atlas.get();
  radar->page = &services_.page;
  radar->phone = handset.get();
  radar->race = &party.race;
  radar->deck_at = [this](const vec3& p) { return deck_at(p); };
  radar->clear_sight = [this](const vec3& from, const vec3& to) {
    engine::RayQuery sight;
    sight.from = from;
    sight.to = to;
    sight.mask = chase::SOLID;
    sight.exclude = {person.get(), vehicle};
    return !services_.physics.intersect_ray(sight);
  };
  {
    std::vector<vec3> streets(town.points("streets").begin(), town.points("streets").end());
    radar->setup(streets, traffic_path, START, road_material, *camera, [this](const vec3& p) { return height_at(p); });
  }

  // 26. Rain and snow.
  drops->emitting = false;
  drops.attach(*this);

  // 27. Dry weather, which refreshes the time of day.
  set_weather(0);

  // 28. The speed line's plate and the ten buttons, in the phone's key order.
  build_buttons();

  // 29. Touch pad, layout editor, phone, friends room.
  pad.attach(*hud);
  pad->setup(*this);
  editor->setup(*this);
  handset.attach(*hud);
  handset->setup(*this);
  party.setup(*this);

  // 30. The overlay layer above the heads-up layer.
  overlay.attach(*this);
  editor.attach(*overlay);
  lens.attach(*overlay);
  lens->setup(*this);
  vista.attach(*overlay);
  vista->setup(*this, map_tab);

  // 31. The host link.
  feed.attach(*this);
  feed->setup(options, *radar, *handset);

  // 32. Layout.
  resize();

  // 33. Map start or street start.
  if (arrival) {
    vehicle->set_position(START);
    vehicle->set_rotation_scale(vec3(0.0f, HEADING, 0.0f));
    const bool direct = !map_tab && feed->active() && (!web || has_option(options, "--direct-entry"));
    vista->begin(vec2(0.0f), direct);
    feed->open_web_entry();
  } else {
    respawn();
    // The first frame is drawn before any physics step: the rig puts the camera behind the car now,
    // the lamp pool lights it as the first step will, and the buttons are those of a car standing
    // at the start with no job running (the weather and job buttons only with the arrow buttons).
    Controls parked;
    camera_rig(0.0f, parked, 0.0f);
    update_lights();
    for (const char* key : {"weather", "job"}) {
      const auto it = buttons.find(key);
      if (it != buttons.end() && it->second != nullptr) it->second->visible = !handset->analog;
    }
    scenery.prime(*camera, compatibility);
  }

  started = true;

  // 34. The sector check takes over the frames.
  if (has_option(options, "--verify-sectors")) {
    suspended = true;
    check_sectors();
  }
}

void drive::on_exit_tree() {
  if (!started) return;
  power.restore();
  if (atlas && !atlas->loading.empty()) atlas->collect_core(true);
}

// ---- actor population -------------------------------------------------------------------------

bool drive::add_actor() {
  if (static_cast<int>(pedestrians.size()) < PEDESTRIANS) {
    const size_t before = pedestrians.size();
    people.add(*this, static_cast<int>(before));
    return pedestrians.size() > before;
  }
  if (static_cast<int>(traffic.size()) < RING_VEHICLES) {
    const int i = static_cast<int>(traffic.size());
    std::unique_ptr<engine::Node> car = coupe->street(town, i, survey_only);
    if (!car) return false;
    engine::Node* actor = car.get();
    boulevard->add_car(actor, i, RING_VEHICLES);
    if (!survey_only) commute.signal_pair(*actor);
    actor->visible = false;
    add_child(std::move(car));
    traffic.push_back(actor);
    return true;
  }
  return false;
}

bool drive::populate() {
  if (!survey_only) return add_actor();
  while (add_actor()) {
  }
  return false;
}

bool drive::can_prefill() const {
  return low_memory_seconds <= 0.0 && !power.pressured && power.system_level == 0 && !power.saver &&
         !power.sustained;
}

void drive::populate_landing() {
  const bool covered = vista->waiting_for_entry && can_prefill();
  const engine::Deadline deadline(covered ? COVERED_BUDGET_US : LANDING_BUDGET_US);
  const int calls = covered ? COVERED_BATCH : LANDING_BATCH;
  for (int i = 0; i < calls; ++i) {
    if (!populate() || deadline.passed()) break;
  }
}

// ---- streaming and height probes --------------------------------------------------------------

float drive::deck_at(const vec3& p) {
  const bool first = std::fabs(p.x) < 55.0f && std::fabs(p.z) < 811.0f;
  const bool second = std::fabs(p.x - 960.0f) < 902.0f && std::fabs(p.z - 5036.0f) < 839.0f;
  if (!engine::finite(p) || (!first && !second)) return -engine::INF;
  overpass.from = vec3(p.x, 220.0f, p.z);
  overpass.to = vec3(p.x, -2.0f, p.z);
  engine::RayHit hit = services_.physics.intersect_ray(overpass);
  if (!hit) {
    overpass.from += vec3(0.03f, 0.0f, 0.013f);
    overpass.to += vec3(0.03f, 0.0f, 0.013f);
    hit = services_.physics.intersect_ray(overpass);
  }
  return hit ? hit.point.y : -engine::INF;
}

float drive::ground_at(const vec3& p) {
  // Cars, walkers and cameras ask at about the height they stand at: the ground is a sheet with
  // roads and paths centimetres above it, so a short ray around that height finds the topmost
  // surface at a fraction of the cost of a ray through the whole column, which walks every large
  // shape over the point. The whole column is the answer when the window finds nothing, a hit so
  // near its top that something just above it could have been left out, or a hit on a box or other
  // round shape: Bullet places a ray's hit on a large one less exactly the nearer the ray starts.
  const float top = std::min(PROBE_TOP, p.y + PROBE_ABOVE), bottom = std::max(PROBE_BOTTOM, p.y - PROBE_BELOW);
  if (top > bottom) {
    ray.from = vec3(p.x, top, p.z);
    ray.to = vec3(p.x, bottom, p.z);
    const engine::RayHit near = services_.physics.intersect_ray(ray);
    if (near && near.triangles && (near.point.y <= top - PROBE_CLEARANCE || top >= PROBE_TOP)) return near.point.y;
  }
  ray.from = vec3(p.x, PROBE_TOP, p.z);
  ray.to = vec3(p.x, PROBE_BOTTOM, p.z);
  const engine::RayHit hit = services_.physics.intersect_ray(ray);
  return hit ? hit.point.y : 0.0f;
}

float drive::height_at(const vec3& p) {
  if (!engine::finite(p)) return 0.0f;
  const float ground = ground_at(p);
  const float deck = deck_at(p);
  if (deck > ground && (deck - ground < 0.8f || std::fabs(p.y - deck) < 2.7f)) return deck;
  return ground;
}

// ---- vehicle placement, heads-up layout, climate ----------------------------------------------

std::string_view drive::renderer() const { return RENDERER; }

namespace {
constexpr double LAMP_CELL = 60.0;
constexpr float HALO_DROP = 0.18f;   // a district halo is centred this far below its lamp head
constexpr float HIGH_LAMP = 65.0f;   // lamps above this height get the large halo
constexpr float HALO_LARGE = 12.0f;
constexpr float HALO_SMALL = 6.0f;
constexpr float POOL_AHEAD = 11.0f;  // the pool is centred this far ahead of the camera
constexpr size_t POOL_SIZE = 8;
constexpr vec3 POOL_GAP{0.0f, -1000.0f, 0.0f};
constexpr vec3 NO_GARDEN{0.0f, -10000.0f, 0.0f};

std::pair<int, int> lamp_cell(const vec3& p) {
  return {engine::floor_to_int(p.x / LAMP_CELL), engine::floor_to_int(p.z / LAMP_CELL)};
}
}  // namespace

void drive::streetlights() {
  street_light.setup(*this, vehicle);
  std::vector<vec3> lamps;
  for (const vec3& lamp : town.lights()) {
    if (!engine::finite(lamp)) continue;
    lamps.push_back(lamp);
    lamp_cells[lamp_cell(lamp)].push_back(lamp);
  }
  engine::MultiMeshInstance* halos = verge.batch(this, verge.glow, static_cast<int>(lamps.size()), 0.0f);
  if (halos == nullptr) return;
  halos->material_override = halo;
  halos->extra_cull_margin = HALO_LARGE;  // the sprites turn toward the camera
  for (size_t i = 0; i < lamps.size(); ++i) {
    const float size = lamps[i].y > HIGH_LAMP ? HALO_LARGE : HALO_SMALL;
    halos->set_instance_transform(i, {engine::mat3(size), lamps[i] - vec3(0.0f, HALO_DROP, 0.0f)});
  }
}

void drive::update_lights() {
  // 1. The focus just ahead of the camera.
  const engine::Transform3D eye = camera->global_transform();
  const vec3 ahead = -eye.basis[2];
  const float reach = glm::length(ahead);
  const vec3 focus = eye.origin + (reach > 1e-6f ? ahead / reach : vec3(0.0f)) * POOL_AHEAD;
  // 2. District lamps of the 3 x 3 cells around it, then the outer quarters' bulbs.
  std::vector<vec3> candidates;
  if (engine::finite(focus)) {
    const auto [cx, cz] = lamp_cell(focus);
    for (int dz = -1; dz <= 1; ++dz) {
      for (int dx = -1; dx <= 1; ++dx) {
        const auto cell = lamp_cells.find({cx + dx, cz + dz});
        if (cell == lamp_cells.end()) continue;
        for (const vec3& lamp : cell->second) {
          const vec3 d = lamp - focus;
          if (glm::dot(d, d) < city::verge::REACH2) candidates.push_back(lamp);
        }
      }
    }
    verge.nearby(focus, centres, candidates);
  }
  // 3, 4. Nearest first; the places left over hold the gap point.
  const auto nearer = [&focus](const vec3& a, const vec3& b) {
    return glm::dot(a - focus, a - focus) < glm::dot(b - focus, b - focus);
  };
  const size_t kept = std::min(candidates.size(), POOL_SIZE);
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept), candidates.end(), nearer);
  std::vector<vec3> pool(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(kept));
  pool.resize(POOL_SIZE, POOL_GAP);
  // 5. Hand it on.
  if (road_material) road_material->set_param("lamps", pool);
  if (!survey_only) coupe->reflect_lamps(pool);
  street_light.refresh(*this, pool);
  // 6. The nearest garden site for the terrain.
  vec3 garden = NO_GARDEN;
  float best = glm::distance(focus, garden);
  for (const vec3& site : town.gardens()) {
    const float d = glm::distance(focus, site);
    if (d < best) {
      best = d;
      garden = site;
    }
  }
  const auto terrain = surfaces.find(0);
  if (terrain != surfaces.end() && terrain->second) terrain->second->set_param("garden", garden);
}

void drive::set_period(int index) {
  // 1.
  period = static_cast<int>(engine::mod_pos(index, 4));
  const Period& look = PERIODS[static_cast<size_t>(period)];
  const float clouds = CLOUDINESS[static_cast<size_t>(std::clamp(climate, 0, 3))];
  // 2. Artificial light: the lamp level, raised toward full by clouds.
  night_lights = look.lamp_level + (1.0f - look.lamp_level) * 0.34f * clouds;
  set_on(halo, "strength", night_lights);
  set_on(districts.street_paint, "lamps", night_lights);
  set_on(scenery.finish, "lamps", night_lights);
  // 3. The sun's angle and strength; its backward axis is the direction toward the sun.
  sun->transform.basis =
      engine::basis_from_euler(vec3(glm::radians(look.pitch), glm::radians(look.yaw), 0.0f));
  const vec3 toward = glm::normalize(sun->transform.basis[2]);
  sun->energy = look.sun_level * (1.0f - 0.61f * clouds);
  // 4.
  set_on(scenery.parking_paint, "lamps", night_lights);
  set_on(scenery.parking_paint, "sunlight", toward);
  // 5, 6.
  sun->color = glm::mix(look.sun_tint, OVERCAST, clouds);
  engine::Environment& env = *environment->environment;
  env.ambient_color = look.ambient;
  // 7. Only the compatibility renderer's shaders read the sun from the globals.
  if (compatibility && tree() != nullptr) {
    engine::ShaderGlobals& globals = tree()->shader_globals;
    globals.set(STREET_SUN, engine::vec4(toward, sun->energy));
    globals.set(STREET_TINT, engine::vec4(sun->color, look.fill));
  }
  // 8, 9. At night clouds barely lighten the dark haze.
  env.ambient_energy = look.ambient_energy;
  env.fog_color = glm::mix(look.haze, CLOUD_HAZE, period == 3 ? 0.18f * clouds : clouds);
  env.fog_density = climate == 0 && period == 1 ? DRY_DAY_FOG : FOG_DENSITY[static_cast<size_t>(std::clamp(climate, 0, 3))];
  // 10.
  set_on(env.sky_material, "cloudiness", clouds);
  set_on(env.sky_material, "period", period);
  // 11.
  const float daylight = std::clamp(sun->energy * 1.35f, 0.0f, 1.0f);
  set_on(canopy, "sunlight", toward);
  set_on(canopy, "daylight", daylight);
  send_clusters(clusters, "sunlight", toward);
  send_clusters(clusters, "daylight", daylight);
  set_on(ridge.wash, "daylight", std::clamp(sun->energy * 1.14f, 0.0f, 1.0f));
  // 12. The live map tab has no car model.
  if (!survey_only) coupe->light_sky(toward, period, clouds);
  // 13, 14.
  set_on(bay->shader, "period", period);
  set_on(bay->shader, "glare", 1.0f - 0.93f * clouds);
  set_on(bay->hills_material, "night", period == 3);
  set_on(env.sky_material, "light_dir", toward);
  set_on(bay->shader, "light_dir", toward);
  // 15. Surfaces made later take the current values when they are made.
  for (const auto& entry : surfaces) {
    set_on(entry.second, "light_dir", toward);
    set_on(entry.second, "night_lights", night_lights);
  }
  // 16.
  update_lights();
}

void drive::set_season(int index) {
  season = static_cast<int>(engine::mod_pos(index, 3));
  for (const engine::ShaderMaterialRef& m : {canopy, meadow, ridge.grass, districts.street_paint, scenery.finish}) {
    set_on(m, "season", season);
  }
  send_clusters(clusters, "season", season);
}

void drive::set_weather(int mode) {
  // Callers pass 0..3; anything else is taken as the nearest climate rather than read past a table.
  mode = std::clamp(mode, 0, 3);
  // 1. Marks made in one weather do not carry over into another.
  if (traces.attached() && mode != climate) traces->clear();
  // 2, 3.
  climate = mode;
  for (const engine::ShaderMaterialRef& m : {ridge.stone, districts.concrete, districts.street_paint, districts.courtyard,
                                             scenery.parking_paint, scenery.finish, shop_glass, coast.paint,
                                             coast.boats}) {
    set_on(m, "weather", mode);
  }
  // 4. Only rain wets the car's glass.
  if (!survey_only) {
    set_on(coupe->windows, "wet", mode == 1);
    set_on(coupe->clear_glass, "wet", mode == 1);
  }
  // 5.
  for (const auto& entry : surfaces) set_on(entry.second, "weather", mode);
  // 6. The new clouds reach the sun, fog, lamps, sky, sea and car.
  set_period(period);
  // 7.
  for (const engine::ShaderMaterialRef& m : {canopy, meadow}) set_on(m, "snow", mode == 2);
  send_clusters(clusters, "snow", mode == 2);
  // 8. Dry weather and ice fall nothing, not even what was still in the air.
  drops->stop();
  if (mode != 1 && mode != 2) return;
  // 9.
  const size_t kind = mode == 1 ? 0 : 1;
  const Fall& fall = FALLS[kind];
  if (!drop_materials[kind]) {
    auto material = std::make_shared<engine::StandardMaterial>();
    material->unshaded = true;
    material->albedo = engine::vec4(fall.colour, 1.0f);
    drop_materials[kind] = material;
    engine::BoxShape box;
    box.size = fall.size;
    drop_meshes[kind] = mesh_of(engine::box_arrays(box), material);
  }
  drops->emission_box_extents = DROP_BOX;
  drops->direction = DROP_DIRECTION;
  drops->amount = fall.amount;
  drops->lifetime = fall.lifetime;
  drops->spread = fall.spread;
  drops->gravity = fall.gravity;
  drops->initial_velocity_min = fall.speed_low;
  drops->initial_velocity_max = fall.speed_high;
  drops->mesh = drop_meshes[kind];
  drops->material = drop_materials[kind];
  drops->restart();
}

// ---- frame update -----------------------------------------------------------------------------

engine::Node* drive::focus() const {
  if (person->walking) return person.get();
  return vehicle;
}

std::string drive::slow_line(int64_t interval_ms) const {
  const vec3 at = focus()->global_position();
  std::string line = "CITY SLOW ms=" + std::to_string(interval_ms);
  line += " at=" + std::to_string(rounded(at.x)) + "," + std::to_string(rounded(at.y)) + "," +
          std::to_string(rounded(at.z));
  line += " kmh=" + std::to_string(rounded(static_cast<double>(speed) * 3.6));
  line += " stream_us=" + std::to_string(frame_stream_us);
  line += " quarter=" + std::to_string(frame_quarter);
  line += " resident=" + std::to_string(quarters.size());
  return line;
}

void drive::stream_focus(engine::Node* subject) {
  const vec3 at = subject->global_position();
  if (!engine::finite(at)) return;
  const vec3 moved = at - stream_anchor;
  const float distance_sq = glm::dot(moved, moved);
  if (stream_delay <= 0.0 || !(distance_sq <= static_cast<float>(STREAM_MOVE * STREAM_MOVE))) {
    stream_anchor = at;
    const auto* mover = dynamic_cast<const engine::CharacterBody*>(subject);
    const vec3 direction = mover ? mover->velocity : vec3(0.0f);
    const int64_t began = engine::ticks_usec();
    const bool more = stream_city(at, direction);
    stream_delay = more ? STREAM_AGAIN : STREAM_IDLE;
    if (diagnostics) {
      frame_stream_us = engine::ticks_usec() - began;
      frame_quarter = assembling >= 0 ? assembling : atlas->pending_id;
      worst_stream_us = std::max(worst_stream_us, frame_stream_us);
    }
  }
  if (atlas->pending_id >= 0 || assembling >= 0) stream_delay = 0.0;
}

void drive::frame(double dt) {
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 1. The budget runs even before start-up completes.
  power.tick(*this, dt);
  if (!started) return;
  // 2. The touch pad; the map screen's report of a close waits for the frame drawn since.
  pad->refresh();
  vista->frame_drawn();
  // 3. No frame interval is measured across an overlay, an interior or a pause.
  const bool covered = suspended || room->active || handset->visible || vista->visible || lens->visible ||
                       editor->visible;
  if (covered) last_frame_us = 0;
  // 4. The engine sound falls silent behind anything that is not driving.
  if (motor.playing() && (!motor.enabled || covered || walking() || party.driver != 0)) motor.quiet();
  // 5.
  if (suspended || !vehicle->is_inside_tree()) return;
  // 6. The live map tab runs only the map screen.
  if (survey_only) {
    vista->tick(dt);
    return;
  }
  // 7, 8. Friends room and the stage performers.
  party.tick(dt);
  if (!vista->visible && !editor->visible && !lens->visible) party.stage.company.tick(*this, dt);
  // 9. On foot behind the phone the figure stands reading it (the physics step is paused).
  if (handset->visible && walking() && !room->active && !person->in_door_move() && person->bend == 0.0f &&
      person->air <= 0.0f && person->avatar != nullptr) {
    person->avatar->pose(static_cast<float>(dt), 0.0f, 0.0f, 0.0f, false, true);
  }
  // 10.
  if (editor->visible) return;
  if (lens->visible) {
    if (party.driver != 0) lens->close();
    return;
  }
  // 11. The readout.
  instruments->visible =
      !(incidents.disabled || room->active || party.driver != 0 || walking() || diagnostics);
  // 12. Interior.
  if (room->active) {
    radar->symbols();
    return;
  }
  // 13. The map screen, with the ambient actors filled behind the arrival map.
  if (vista->visible) {
    radar->symbols();
    vista->tick(dt);
    if (vista->arriving && !vista->tab) {
      if (map_drawn || vista->waiting_for_entry) {
        if (vista->requested.empty()) {
          populate();
        } else {
          populate_landing();
        }
      }
      map_drawn = true;
    }
    return;
  }
  // 14. The focus.
  engine::Node* subject = focus();
  // 15. Slow-frame watch.
  if (diagnostics) {
    const int64_t now = engine::ticks_usec();
    if (last_frame_us > 0) {
      const int64_t interval = rounded(static_cast<double>(now - last_frame_us) / 1000.0);
      worst_frame_ms = std::max(worst_frame_ms, interval);
      if (static_cast<double>(interval) > SLOW_FRAME_MS) print(slow_line(interval));
    }
    last_frame_us = now;
  } else {
    last_frame_us = 0;
  }
  // 16.
  frame_stream_us = 0;
  frame_quarter = -1;
  // 17. Facade shadow jobs.
  if (facade_shade.waiting()) facade_shade.advance(trim_mesh);
  // 18. The low-memory period runs down with frame time.
  low_memory_seconds = std::max(0.0, low_memory_seconds - dt);
  // 19. Streaming.
  stream_delay -= dt;
  stream_focus(subject);
  // 20. Behind the phone only the marks stay current.
  if (handset->visible) {
    radar->symbols();
    return;
  }
  // 21. The performance sample measures this frame.
  if (sampling) measure_frame();
  // 22. Frame rate and statistics.
  perf_time += dt;
  perf_frames += 1;
  if (perf_time >= 1.0) {
    last_fps = static_cast<int>(rounded(perf_frames / perf_time));
    if (diagnostics) {
      stats = std::to_string(last_fps) + " FPS · " + std::to_string(worst_frame_ms) + " / " +
              std::to_string(rounded(static_cast<double>(worst_stream_us) / 1000.0)) + " мс";
      const uint64_t video = services_.video_memory ? services_.video_memory() : 0;
      if (video > 0) stats += " · " + std::to_string(rounded(static_cast<double>(video) / 1048576.0)) + " МБ";
      worst_frame_ms = 0;
      worst_stream_us = 0;
    }
    perf_time = 0.0;
    perf_frames = 0;
  }
  // 23. A passenger sees only the speed line.
  if (party.driver != 0) {
    speed_label->visible = true;
    return;
  }
  frame_texts(dt);
}

void drive::frame_texts(double dt) {
  const int64_t now_ms = engine::ticks_msec();
  // 24. The speed line.
  std::string text = incidents.disabled ? "Авария · Ремонт" : "";
  if (walking()) {
    const float distance = glm::length(person->global_position() - vehicle->global_position());
    if (now_ms < call_until) {
      text = call_notice;
    } else if (radar->walk.active && radar->walk.course) {
      text = radar->walk.directions;
    } else if (!vehicle->visible) {
      text.clear();
    } else if (distance < 5.0f && !person->reachable() && !person->resting && !person->in_door_move()) {
      text = "К двери водителя";
    } else {
      text = "До авто · " + std::to_string(engine::finite(distance) ? rounded(distance) : 0) + " м";
    }
  }
  // 25. The practice line.
  std::string practice = party.race.active ? "" : career.status();
  if (now_ms < door_notice_until && !walking() && std::fabs(speed) < 0.38f) practice = "Слева мало места";
  practice_text_ = practice;
  instruments->set_practice(practice, !radar->status->text().empty());
  // 26. The meter eases toward the speed.
  meter->visible = instruments->visible;
  const double kmh = std::isfinite(speed) ? std::fabs(static_cast<double>(speed)) * 3.6 : 0.0;
  meter_value += (kmh - meter_value) * (1.0 - std::exp(-dt * 12.0));
  meter->set_value(static_cast<float>(meter_value));
  // 27. The readout.
  instruments->tick(speed, powertrain.gear, powertrain.revs);
  // 28, 29.
  if (diagnostics && last_fps > 0) text = stats;
  speed_label->visible = !(walking() && text.empty());
  if (text != speed_label->text()) speed_label->set_text(text);
  speed_text_ = text;
}

// ---- system notifications ---------------------------------------------------------------------

void drive::memory_warning() {
  low_memory_seconds = LOW_MEMORY_PERIOD;
  party.stage.company.release();
  facade_shade.clear();
  commute.forget();
  if (cabin.attached()) cabin->release_wings();
  lens->forget();
  atlas->discard_pending();
  vista->trim_memory();
  stream_delay = 0.0;
}

void drive::focus_lost() {
  if (editor->visible) editor->finish(false);
  party.stop();
  lens->fingers.clear();
  vista->fingers.clear();
  motor.quiet();
  clear_controls();
  suspended = true;
}

void drive::focus_regained() { suspended = false; }

}  // namespace city
