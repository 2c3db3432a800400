// Photo mode: opening from the phone with its refusals and the start view, closing with everything
// given back, the album of four with its browsing, a capture's scaling and its failures, flying on
// the 48 m sphere and over the ground, the tilt and zoom limits, taps in portrait and on hidden
// controls, and the main object's calls into it.
#include "phone/lens.h"

#include "engine/data/image_codec.h"
#include "engine/physics/static_body.h"
#include "tests/core/drive_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

namespace {

using city::lens;
using engine::vec2;
using engine::vec3;

constexpr vec2 LANDSCAPE{1280.0f, 720.0f};
constexpr vec2 PORTRAIT{1080.0f, 2340.0f};  // an upright phone
constexpr double STEP = 1.0 / 60.0;

engine::Image frame_of(int w, int h, uint8_t shade) {
  engine::Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, shade);
  return image;
}

// The main object with photo mode laid out, the player on foot at the start, and a frame
// read-back that answers `next` (nothing while it is unset).
struct Photo {
  std::optional<engine::Image> next;
  city_test::World world;
  city::drive& game;
  lens& photo;

  explicit Photo(vec2 screen = LANDSCAPE, bool reads = true)
      : world(), game(start(world, reads ? &next : nullptr)), photo(*game.lens) {
    photo.layout(screen);
    game.stand_on_foot(city::drive::START, 0.5f);
  }
  static city::drive& start(city_test::World& w, std::optional<engine::Image>* next) {
    if (next != nullptr) w.read_frame = [next] { return *next; };
    return w.start();
  }

  engine::Camera& eye() { return *game.camera; }
  // The drawing that registers the keys, as the next frame makes it.
  void draw() { photo.update(true); }
  // The frame after a capture: drawn and read back.
  void present() { world.loop.before_present(); }
  void tap_key(std::string_view key) {
    draw();
    for (const auto& [id, rect] : photo.hits) {
      if (id != key) continue;
      tap((rect.position + rect.size * 0.5f) * photo.factor);
      return;
    }
    ADD_FAILURE() << "no key " << key;
  }
  void tap(vec2 p, int finger = 0) {
    photo.handle(touch(engine::EventType::touch_press, finger, p));
    photo.handle(touch(engine::EventType::touch_release, finger, p));
  }
  static engine::InputEvent touch(engine::EventType type, int finger, vec2 p) {
    engine::InputEvent e;
    e.type = type;
    e.index = finger;
    e.position = p;
    e.pressed = type == engine::EventType::touch_press;
    return e;
  }
  static engine::InputEvent key(engine::Key k) {
    engine::InputEvent e;
    e.type = engine::EventType::key;
    e.key = k;
    e.pressed = true;
    return e;
  }
  void snap(int w, int h, uint8_t shade) {
    next = frame_of(w, h, shade);
    photo.handle(key(engine::Key::space));
    present();
  }
  void hold(engine::Key k, bool down) { world.backend.set_key_held(k, down); }
};

// ---- opening and closing ----------------------------------------------------------------------

TEST(LensOpen, FromThePhoneAroundTheWalkerAndBackAsBefore) {
  Photo p;
  engine::Camera& eye = p.eye();
  eye.fov = 61.0f;
  const engine::Transform3D before = eye.global_transform();
  p.game.handset->open();
  p.game.hud->visible = true;
  p.game.drops->visible = true;
  p.game.body->visible = false;
  p.game.handset->trigger("photo");
  ASSERT_TRUE(p.photo.visible);
  EXPECT_FALSE(p.game.handset->visible);
  EXPECT_FALSE(p.game.hud->visible);
  EXPECT_FALSE(p.game.drops->visible);
  EXPECT_TRUE(p.game.body->visible);
  // Behind the walker's facing by 3.52 m, 1.14 m up and 2.61 m to its left, looking at the anchor
  // 1.12 m above it.
  const engine::Transform3D walker = p.game.person->global_transform();
  const vec3 f = walker.basis[2];
  EXPECT_LT(glm::distance(p.photo.anchor, walker.origin + vec3(0.0f, 1.12f, 0.0f)), 1e-4f);
  const vec3 want = p.photo.anchor + f * 3.52f + vec3(0.0f, 1.14f, 0.0f) + vec3(f.z, 0.0f, -f.x) * 2.61f;
  EXPECT_LT(glm::distance(eye.global_position(), want), 1e-3f);
  const vec3 ahead = -eye.global_transform().basis[2];
  EXPECT_GT(glm::dot(ahead, glm::normalize(p.photo.anchor - want)), 0.9999f);
  EXPECT_FLOAT_EQ(eye.fov, 46.0f);
  const vec3 turn = engine::euler_from_basis(eye.global_transform().basis);
  EXPECT_NEAR(turn.x, p.photo.pitch, 1e-4f);
  EXPECT_NEAR(turn.y, p.photo.yaw, 1e-4f);
  EXPECT_NEAR(turn.z, 0.0f, 1e-4f);
  // Esc gives everything back.
  p.photo.handle(Photo::key(engine::Key::escape));
  EXPECT_FALSE(p.photo.visible);
  EXPECT_LT(glm::distance(eye.global_position(), before.origin), 1e-4f);
  EXPECT_FLOAT_EQ(eye.fov, 61.0f);
  EXPECT_TRUE(p.game.hud->visible);
  EXPECT_TRUE(p.game.drops->visible);
  EXPECT_FALSE(p.game.body->visible);
}

TEST(LensOpen, InACarTheViewStandsFartherBack) {
  Photo p;
  p.game.person->walking = false;
  p.photo.open();
  const engine::Transform3D car = p.game.vehicle->global_transform();
  const vec3 f = car.basis[2];
  const vec3 want = car.origin + vec3(0.0f, 1.12f + 1.14f, 0.0f) + f * 6.61f + vec3(f.z, 0.0f, -f.x) * 2.61f;
  EXPECT_LT(glm::distance(p.eye().global_position(), want), 1e-3f);
}

TEST(LensOpen, RefusedInsideARideOrARace) {
  struct Case {
    const char* why;
    void (*set)(city::drive&);
  };
  const Case cases[] = {
      {"inside an interior", [](city::drive& g) { g.room->active = true; }},
      {"a passenger in a friend's car", [](city::drive& g) { g.party.driver = 7; }},
      {"a race runs", [](city::drive& g) { g.party.race.active = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Photo p;
    const vec3 eye = p.eye().global_position();
    p.game.hud->visible = true;
    c.set(p.game);
    p.photo.open();
    EXPECT_FALSE(p.photo.visible);
    EXPECT_TRUE(p.game.hud->visible);
    EXPECT_EQ(p.eye().global_position(), eye);
    p.draw();
    EXPECT_TRUE(p.photo.hits.empty());
  }
}

// ---- pictures ---------------------------------------------------------------------------------

TEST(LensDevelop, LongSidesAreBroughtTo1440AndEveryShotIsRgb) {
  struct Case {
    int w, h, want_w, want_h;
  };
  const Case cases[] = {{2560, 1440, 1440, 810}, {1280, 720, 1280, 720}, {1440, 2560, 810, 1440},
                        {1441, 100, 1440, 100}, {1440, 1440, 1440, 1440}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const engine::Image shot = lens::develop(frame_of(c.w, c.h, 77));
    EXPECT_EQ(shot.width, c.want_w);
    EXPECT_EQ(shot.height, c.want_h);
    EXPECT_EQ(shot.format, engine::ImageFormat::rgb8);
    ASSERT_EQ(shot.pixels.size(), static_cast<size_t>(c.want_w) * static_cast<size_t>(c.want_h) * 3);
    EXPECT_EQ(shot.pixels.front(), 77);
    EXPECT_EQ(shot.pixels.back(), 77);
  }
}

TEST(LensAlbum, AFifthShotDropsTheOldestAndTheKeyKeepsShowingFour) {
  Photo p;
  p.photo.open();
  for (int n = 1; n <= 5; ++n) {
    p.snap(64, 36, static_cast<uint8_t>(n * 10));
    EXPECT_FALSE(p.photo.capturing);
    EXPECT_EQ(p.photo.note, lens::STORED);
  }
  ASSERT_EQ(p.photo.shots.size(), 4u);
  EXPECT_EQ(p.photo.shots.front()->pixels[0], 20);
  EXPECT_EQ(p.photo.shots.back()->pixels[0], 50);
  const std::vector<lens::Key> keys = p.photo.keys();
  const auto album = std::find_if(keys.begin(), keys.end(), [](const lens::Key& k) { return k.id == "album"; });
  ASSERT_NE(album, keys.end());
  EXPECT_EQ(album->label, "Альбом  4");
  // The album outlives closing and reopening.
  p.photo.close();
  p.photo.open();
  EXPECT_EQ(p.photo.shots.size(), 4u);
}

TEST(LensAlbum, BrowsingCyclesOverTheShots) {
  Photo p;
  p.photo.open();
  p.tap_key("album");  // empty: nothing
  EXPECT_EQ(p.photo.index, -1);
  for (uint8_t n = 1; n <= 3; ++n) p.snap(32, 18, n);
  p.tap_key("album");
  EXPECT_EQ(p.photo.index, 2);  // the newest
  struct Case {
    const char* key;
    int index;
  };
  for (const Case& c : {Case{"next", 0}, Case{"prev", 2}, Case{"prev", 1}, Case{"prev", 0}, Case{"prev", 2}}) {
    SCOPED_TRACE(c.key);
    p.tap_key(c.key);
    EXPECT_EQ(p.photo.index, c.index);
  }
  // The album view draws the shot on its backdrop; no capture starts from it.
  p.draw();
  EXPECT_FALSE(p.photo.hits.empty());
  p.photo.handle(Photo::key(engine::Key::space));
  EXPECT_FALSE(p.photo.capturing);
  p.tap_key("live");
  EXPECT_EQ(p.photo.index, -1);
}

TEST(LensCapture, FailuresLeaveNoShot) {
  {
    SCOPED_TRACE("a frame that cannot be read back (headless)");
    Photo p(LANDSCAPE, false);
    p.photo.open();
    p.photo.capture();
    EXPECT_TRUE(p.photo.capturing);
    p.draw();
    EXPECT_TRUE(p.photo.commands().empty());  // the scene alone
    p.present();
    EXPECT_FALSE(p.photo.capturing);
    EXPECT_TRUE(p.photo.shots.empty());
    EXPECT_EQ(p.photo.note, lens::UNAVAILABLE);
  }
  {
    SCOPED_TRACE("a capture across a close");
    Photo p;
    p.photo.open();
    p.next = frame_of(64, 36, 9);
    p.photo.capture();
    p.photo.capture();  // refused while one runs
    p.photo.close();
    p.photo.open();
    p.present();
    EXPECT_TRUE(p.photo.shots.empty());
    EXPECT_TRUE(p.photo.note.empty());
    EXPECT_FALSE(p.photo.capturing);
  }
}

// ---- flying -----------------------------------------------------------------------------------

TEST(LensMove, KeysAndHeldArrowsFlyAtOneSpeed) {
  struct Case {
    const char* why;
    bool w;
    const char* arrow;  // a key held on screen, or none
  };
  const Case cases[] = {{"W", true, nullptr}, {"ahead", false, "ahead"}, {"W with ahead", true, "ahead"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Photo p;
    p.photo.open();
    const vec3 from = p.eye().global_position();
    const vec3 ahead = -p.eye().global_transform().basis[2];
    p.hold(engine::Key::w, c.w);
    if (c.arrow != nullptr) {
      p.draw();
      for (const auto& [id, rect] : p.photo.hits) {
        if (id == c.arrow) p.photo.handle(Photo::touch(engine::EventType::touch_press, 3, rect.position + rect.size * 0.5f));
      }
    }
    p.photo.move(STEP);
    EXPECT_TRUE(p.photo.moving);
    const vec3 moved = p.eye().global_position() - from;
    EXPECT_NEAR(glm::length(moved), 6.6f * STEP, 1e-4f);
    EXPECT_GT(glm::dot(glm::normalize(moved), ahead), 0.9999f);
  }
}

TEST(LensMove, StopsOnTheSphereAndAboveTheHillside) {
  Photo p;
  // A hillside rising eastwards from the start: 1 m in 2.
  auto hill = std::make_unique<engine::StaticBody>(p.world.physics, "hill", city::drive::GROUND_MASK);
  engine::TriangleShape t;
  const vec3 s = city::drive::START;
  const vec3 a(s.x, 0.0f, s.z - 100.0f), b(s.x + 100.0f, 50.0f, s.z - 100.0f), c(s.x, 0.0f, s.z + 100.0f),
      d(s.x + 100.0f, 50.0f, s.z + 100.0f);
  t.faces = {a, c, b, b, c, d};
  hill->add_triangles(t);
  p.game.add_child(std::move(hill));
  p.photo.open();
  engine::Camera& eye = p.eye();
  // Level and looking west, away from the hill: flying 60 m out ends on the 48 m sphere.
  p.photo.pitch = 0.0f;
  p.photo.yaw = glm::half_pi<float>();
  eye.set_global_transform({engine::basis_from_euler(vec3(0.0f, p.photo.yaw, 0.0f)), p.photo.anchor});
  p.hold(engine::Key::w, true);
  for (int i = 0; i < 60 * 12; ++i) p.photo.move(STEP);
  EXPECT_NEAR(glm::distance(eye.global_position(), p.photo.anchor), 48.0f, 1e-3f);
  // Looking east and down into the slope: it stops 0.42 m above the ground.
  eye.set_global_transform({engine::basis_from_euler(vec3(-0.6f, -glm::half_pi<float>(), 0.0f)), p.photo.anchor});
  for (int i = 0; i < 60 * 6; ++i) p.photo.move(STEP);
  const vec3 at = eye.global_position();
  EXPECT_GT(at.x, s.x + 2.0f);
  EXPECT_NEAR(at.y, p.game.height_at(at) + 0.42f, 0.05f);
  EXPECT_NEAR(p.game.height_at(at), (at.x - s.x) * 0.5f, 0.05f);
}

TEST(LensTurn, TiltAndFieldOfViewStopAtTheirLimits) {
  Photo p;
  p.photo.open();
  const vec2 at(600.0f, 300.0f);
  p.photo.handle(Photo::touch(engine::EventType::touch_press, 1, at));
  ASSERT_EQ(p.photo.fingers.at(1).key, lens::AIM);
  const float yaw = p.photo.yaw;
  p.photo.handle(Photo::touch(engine::EventType::touch_drag, 1, at + vec2(46.0f, -5000.0f)));
  EXPECT_FLOAT_EQ(p.photo.pitch, 1.47f);
  EXPECT_NEAR(p.photo.yaw, yaw - 0.1f, 1e-5f);  // 460 px a radian
  p.photo.handle(Photo::touch(engine::EventType::touch_drag, 1, at + vec2(46.0f, 9000.0f)));
  EXPECT_FLOAT_EQ(p.photo.pitch, -1.47f);
  const vec3 turn = engine::euler_from_basis(p.eye().global_transform().basis);
  EXPECT_NEAR(turn.x, -1.47f, 1e-4f);
  p.photo.handle(Photo::touch(engine::EventType::touch_release, 1, at));
  EXPECT_TRUE(p.photo.fingers.empty());
  for (int i = 0; i < 10; ++i) p.tap_key("wider");
  EXPECT_FLOAT_EQ(p.eye().fov, 84.0f);
  for (int i = 0; i < 20; ++i) p.tap_key("closer");
  EXPECT_FLOAT_EQ(p.eye().fov, 18.0f);
}

// ---- taps -------------------------------------------------------------------------------------

TEST(LensTaps, PortraitTapsHitAtTheScaledPoint) {
  Photo p(PORTRAIT);
  p.photo.open();
  EXPECT_FLOAT_EQ(p.photo.factor, 1.59f);
  p.draw();
  engine::Rect2 snap;
  for (const auto& [id, rect] : p.photo.hits) {
    if (id == "snap") snap = rect;
  }
  // The bottom row stands 94 units above the scaled bottom, the snap key in the middle.
  EXPECT_FLOAT_EQ(snap.position.y, 2340.0f / 1.59f - 94.0f);
  EXPECT_FLOAT_EQ(snap.position.x, 1080.0f / 1.59f * 0.5f - 63.0f);
  const vec2 centre = snap.position + snap.size * 0.5f;
  p.tap(centre);  // unscaled: off the key, an aiming finger that lifts
  EXPECT_FALSE(p.photo.capturing);
  p.tap(centre * 1.59f);
  EXPECT_TRUE(p.photo.capturing);
}

TEST(LensTaps, WhileTheControlsAreHiddenATapOnlyShowsThem) {
  Photo p;
  p.photo.open();
  p.draw();
  engine::Rect2 snap;
  for (const auto& [id, rect] : p.photo.hits) {
    if (id == "snap") snap = rect;
  }
  p.tap_key("hide");
  EXPECT_TRUE(p.photo.clean);
  p.draw();
  EXPECT_TRUE(p.photo.hits.empty());
  EXPECT_TRUE(p.photo.commands().empty());
  p.hold(engine::Key::w, true);
  p.photo.move(STEP);
  EXPECT_FALSE(p.photo.moving);
  p.tap(snap.position + snap.size * 0.5f);
  EXPECT_FALSE(p.photo.clean);
  EXPECT_FALSE(p.photo.capturing);
  EXPECT_TRUE(p.photo.fingers.empty());
}

// ---- the main object's calls --------------------------------------------------------------------

TEST(LensInTheGame, TheMainObjectHandsItInputStepsAndReleases) {
  Photo p;
  // As far as the frame loop and the physics step need a finished start-up.
  p.game.atlas = std::make_unique<city::vlad>();
  p.game.started = true;
  p.photo.open();
  // Every event goes to photo mode: Tab closes it rather than opening the phone.
  p.game.input(Photo::key(engine::Key::tab));
  EXPECT_FALSE(p.photo.visible);
  EXPECT_FALSE(p.game.handset->visible);
  // The physics step only flies the camera.
  p.photo.open();
  const vec3 from = p.eye().global_position();
  p.hold(engine::Key::w, true);
  p.game.physics_step(STEP);
  EXPECT_TRUE(p.photo.moving);
  EXPECT_NEAR(glm::distance(p.eye().global_position(), from), 6.6f * STEP, 1e-4f);
  p.hold(engine::Key::w, false);
  // Focus loss drops the fingers.
  p.game.input(Photo::touch(engine::EventType::touch_press, 2, vec2(640.0f, 300.0f)));
  EXPECT_EQ(p.photo.fingers.size(), 1u);
  engine::InputEvent lost;
  lost.type = engine::EventType::focus_lost;
  p.game.input(lost);
  EXPECT_TRUE(p.photo.fingers.empty());
  p.game.input([] {
    engine::InputEvent back;
    back.type = engine::EventType::focus_gained;
    return back;
  }());
  // Becoming a passenger closes it at the next frame; a memory warning empties the album.
  p.snap(16, 9, 1);
  ASSERT_EQ(p.photo.shots.size(), 1u);
  p.game.party.driver = 5;
  p.world.frame(STEP);
  EXPECT_FALSE(p.photo.visible);
  p.game.party.driver = 0;
  p.photo.open();
  engine::InputEvent warning;
  warning.type = engine::EventType::memory_warning;
  p.game.input(warning);
  EXPECT_FALSE(p.photo.visible);
  EXPECT_TRUE(p.photo.shots.empty());
}

TEST(LensInTheGame, TheBudgetCountsACaptureAFingerOrAFlightAsMovement) {
  struct Case {
    const char* why;
    void (*set)(lens&);
    double rate;  // the mobile budget's cap after idle seconds: 20 at rest, 30 while moving
  };
  const Case cases[] = {
      {"still", [](lens&) {}, 20.0},
      {"a capture waits", [](lens& l) { l.capturing = true; }, 30.0},
      {"a finger is down", [](lens& l) { l.fingers[0] = {lens::AIM, vec2(0.0f)}; }, 30.0},
      {"the camera moved", [](lens& l) { l.moving = true; }, 30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    city_test::World world;
    city::drive& game = world.start({"--mobile-budget"});
    ASSERT_TRUE(game.started);
    game.stand_on_foot(city::drive::START, 0.0f);
    game.lens->layout(LANDSCAPE);
    game.lens->open();
    c.set(*game.lens);
    for (int i = 0; i < 70; ++i) world.frame(1.0 / 30.0);
    EXPECT_EQ(world.loop.settings.max_fps, c.rate);
  }
}

}  // namespace
