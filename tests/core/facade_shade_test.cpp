// Facade shadows: which trim boxes cast, how a job's work is cut by its time budget (on a clock
// that moves on with every look, so a deadline passes after a known number of chunks), the order
// of the jobs and the batch each quarter gets.
#include "core/facade_shade.h"
#include "engine/scene/multi_mesh_instance.h"
#include "engine/scene/scene_tree.h"
#include "tests/core/drive_fixture.h"
#include "tests/support/must_run.h"
#include "tests/support/ticking_clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using city::facade_shade;

// One trim record: a box of x size `width`, height `height` and z size `depth`, turned `yaw` about
// the vertical, at x = `at`; then its colour.
void box(std::vector<float>& out, float width, float height, float depth, float yaw = 0.0f, float at = 0.0f) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  const float record[16] = {width * c, 0.0f, depth * s, at,  0.0f, height, 0.0f, 2.0f,
                            -width * s, 0.0f, depth * c, 5.0f, 0.8f, 0.7f, 0.6f, 1.0f};
  out.insert(out.end(), record, record + 16);
}

std::shared_ptr<const std::vector<float>> shared(std::vector<float> v) {
  return std::make_shared<const std::vector<float>>(std::move(v));
}

// Boxes that all cast (2 x 2 m footprint).
std::shared_ptr<const std::vector<float>> large(size_t count) {
  std::vector<float> v;
  for (size_t i = 0; i < count; ++i) box(v, 2.0f, 3.0f, 2.0f, 0.0f, static_cast<float>(i));
  return shared(std::move(v));
}

const engine::MultiMeshInstance* shadow_batch(const engine::Node& quarter) {
  for (const auto& child : quarter.children()) {
    if (const auto* batch = dynamic_cast<const engine::MultiMeshInstance*>(child.get())) return batch;
  }
  return nullptr;
}

struct Tree {
  engine::SceneTree tree;
  engine::Node* root = tree.set_current_scene(std::make_unique<engine::Node>("city"));
  engine::Node* quarter(const char* name) { return root->add_child(std::make_unique<engine::Node>(name)); }
};

TEST(FacadeShade, LargeAndTallBoxesCast) {
  struct Case {
    float width, height, depth, yaw;
    bool casts;
  };
  const Case cases[] = {
      {1.55f, 0.05f, 1.0f, 0.0f, true},   // 1.55 m2 casts at any height
      {1.0f, 1.36f, 1.0f, 0.0f, true},    // 1 m2 and taller than 1.35 m
      {1.0f, 1.35f, 1.0f, 0.0f, false},   // ... not at 1.35 m
      {0.42f, 9.0f, 1.0f, 0.0f, false},   // 0.42 m2 never, however tall
      {0.43f, 1.4f, 1.0f, 0.0f, true},
      {1.55f, 0.1f, 1.0f, 0.7f, true},    // the footprint does not change as the box turns
      {1.0f, 1.35f, 1.0f, 0.7f, false},
      {-1.6f, 0.1f, 1.0f, 0.0f, true},    // a mirrored record spans the same ground
  };
  for (const Case& c : cases) {
    std::vector<float> r;
    box(r, c.width, c.height, c.depth, c.yaw);
    EXPECT_EQ(facade_shade::casts(r.data()), c.casts) << c.width << " x " << c.depth << " x " << c.height;
  }
}

TEST(FacadeShade, SelectionCopiesChosenRecordsAndMovesTheOffset) {
  std::vector<float> v;
  box(v, 2.0f, 1.0f, 2.0f, 0.0f, 1.0f);
  box(v, 0.3f, 1.0f, 0.3f, 0.0f, 2.0f);
  box(v, 1.0f, 2.0f, 1.0f, 0.0f, 3.0f);
  v.push_back(7.0f);  // a ragged tail is never read
  facade_shade::Job job;
  job.records = shared(v);
  facade_shade::select(job, 32);
  EXPECT_EQ(job.offset, 32u);
  ASSERT_EQ(job.selected.size(), 16u);
  EXPECT_EQ(job.selected[3], 1.0f);
  facade_shade::select(job, 1000);
  EXPECT_EQ(job.offset, 48u);
  ASSERT_EQ(job.selected.size(), 32u);
  EXPECT_EQ(std::vector<float>(job.selected.begin() + 16, job.selected.end()),
            std::vector<float>(v.begin() + 32, v.begin() + 48));
}

TEST(FacadeShade, EachCallStopsAtItsBudgetAfterAWholeChunk) {
  struct Case {
    int64_t tick_usec;      // how far the clock moves at each look
    size_t chunks_per_call;  // chunks looked at before the deadline is seen
  };
  // The first look sets the deadline 530 us on; each chunk ends with one look.
  const Case cases[] = {{100, 6}, {53, 10}, {1000, 1}, {5000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tick_usec);
    city_test::ticking_clock clock(c.tick_usec);
    city_test::clock_scope scope(&clock);
    Tree t;
    engine::Node* q = t.quarter("q");
    facade_shade shade;
    const size_t records = 4000;  // 15.6 chunks of 256
    shade.add(q, large(records));
    const size_t chunk = facade_shade::CHUNK;
    size_t calls = 0;
    while (shade.waiting() && calls < 100) {
      shade.advance(std::make_shared<engine::Mesh>());
      ++calls;
      if (shade.waiting()) {
        EXPECT_EQ(shade.jobs.begin()->second.offset, std::min(calls * c.chunks_per_call * chunk, records * 16));
      }
    }
    // A call whose last chunk meets the deadline leaves the batch to one more call.
    const size_t chunks = (records * 16 + chunk - 1) / chunk;
    const size_t full = chunks % c.chunks_per_call == 0 ? 1 : 0;
    EXPECT_EQ(calls, (chunks + c.chunks_per_call - 1) / c.chunks_per_call + full);
    const engine::MultiMeshInstance* batch = shadow_batch(*q);
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->instance_count(), records);
  }
}

TEST(FacadeShade, JobsRunOldestFirstAndEachQuarterGetsOneShadowOnlyBatch) {
  city_test::ticking_clock clock(200);  // three chunks a call
  city_test::clock_scope scope(&clock);
  Tree t;
  engine::Node* a = t.quarter("a");
  engine::Node* b = t.quarter("b");
  engine::Node* c = t.quarter("c");
  facade_shade shade;
  const engine::MeshRef mesh = std::make_shared<engine::Mesh>();
  std::vector<float> mixed;
  box(mixed, 2.0f, 1.0f, 2.0f, 0.0f, 1.0f);
  box(mixed, 0.2f, 1.0f, 0.2f, 0.0f, 2.0f);
  box(mixed, 1.0f, 1.5f, 1.0f, 0.0f, 3.0f);
  // b is added first: the node order of the map is not the order of the work.
  shade.add(b, large(800));  // four chunks
  shade.add(c, shared(mixed));
  shade.add(a, large(1));
  shade.advance(mesh);
  EXPECT_EQ(shade.jobs.at(b).offset, 3 * facade_shade::CHUNK);
  EXPECT_EQ(shade.jobs.at(c).offset, 0u);
  shade.advance(mesh);
  EXPECT_EQ(shade.jobs.count(b), 0u);
  EXPECT_EQ(shade.jobs.at(c).offset, 0u);
  EXPECT_EQ(shade.jobs.at(a).offset, 0u);
  shade.advance(mesh);
  EXPECT_EQ(shade.jobs.count(c), 0u);
  EXPECT_EQ(shade.jobs.count(a), 1u);
  shade.advance(mesh);
  EXPECT_FALSE(shade.waiting());

  const engine::MultiMeshInstance* batch = shadow_batch(*c);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->cast_shadow, engine::ShadowCasting::shadows_only);
  EXPECT_EQ(batch->visibility_range_end, 385.0f);
  EXPECT_TRUE(batch->cull_instances);  // each shadow cascade draws only the boxes whose shadows reach it
  EXPECT_EQ(batch->mesh(), mesh);
  EXPECT_TRUE(batch->use_colors());
  EXPECT_FALSE(batch->use_custom_data());
  ASSERT_EQ(batch->instance_count(), 2u);
  std::vector<float> chosen(mixed.begin(), mixed.begin() + 16);
  chosen.insert(chosen.end(), mixed.begin() + 32, mixed.end());
  EXPECT_EQ(batch->buffer(), chosen);
  for (engine::Node* q : {a, b, c}) EXPECT_EQ(q->child_count(), 1u);
}

TEST(FacadeShade, AQuarterWithNothingLargeOrOneLeavingGetsNoBatch) {
  city_test::ticking_clock clock(200);  // three chunks a call
  city_test::clock_scope scope(&clock);
  Tree t;
  facade_shade shade;
  const engine::MeshRef mesh = std::make_shared<engine::Mesh>();
  // Nothing qualifies: the job goes, no batch.
  engine::Node* small = t.quarter("small");
  std::vector<float> tiny;
  for (int i = 0; i < 10; ++i) box(tiny, 0.4f, 3.0f, 0.4f);
  shade.add(small, shared(tiny));
  shade.advance(mesh);
  EXPECT_FALSE(shade.waiting());
  EXPECT_EQ(small->child_count(), 0u);
  // Retired half-way: the job is gone at once.
  engine::Node* gone = t.quarter("gone");
  shade.add(gone, large(600));
  shade.advance(mesh);
  shade.retire(gone);
  EXPECT_FALSE(shade.waiting());
  // Being freed as its job finishes: no batch under it.
  engine::Node* leaving = t.quarter("leaving");
  shade.add(leaving, large(10));
  leaving->queue_free();
  shade.advance(mesh);
  EXPECT_FALSE(shade.waiting());
  EXPECT_EQ(leaving->child_count(), 0u);
  // No records, or none at all: nothing to do, nothing breaks.
  engine::Node* empty = t.quarter("empty");
  shade.add(empty, nullptr);
  shade.add(nullptr, large(3));
  shade.advance(mesh);
  EXPECT_FALSE(shade.waiting());
  EXPECT_EQ(empty->child_count(), 0u);
  shade.advance(mesh);  // no jobs
}

TEST(FacadeShade, AddingAgainRestartsTheNodesSelection) {
  city_test::ticking_clock clock(200);  // three chunks a call
  city_test::clock_scope scope(&clock);
  Tree t;
  engine::Node* q = t.quarter("q");
  facade_shade shade;
  const engine::MeshRef mesh = std::make_shared<engine::Mesh>();
  shade.add(q, large(1000));
  shade.advance(mesh);
  ASSERT_EQ(shade.jobs.at(q).offset, 3 * facade_shade::CHUNK);
  shade.add(q, large(5));
  EXPECT_EQ(shade.jobs.at(q).offset, 0u);
  EXPECT_TRUE(shade.jobs.at(q).selected.empty());
  shade.advance(mesh);
  const engine::MultiMeshInstance* batch = shadow_batch(*q);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->instance_count(), 5u);
  EXPECT_EQ(q->child_count(), 1u);
}

// ---- in the running game, on the baked sample ----------------------------------------------------

namespace in_game {

const std::string SAMPLE = CITY_SOURCE_DIR "/data";

struct Batches {
  const engine::MultiMeshInstance* trim = nullptr;
  const engine::MultiMeshInstance* shadows = nullptr;
};

Batches batches_of(const engine::Node& quarter) {
  Batches b;
  for (const auto& child : quarter.children()) {
    const auto* batch = dynamic_cast<const engine::MultiMeshInstance*>(child.get());
    if (batch == nullptr) continue;
    if (batch->cast_shadow == engine::ShadowCasting::shadows_only) {
      b.shadows = batch;
    } else if (batch->name() == "trim") {
      b.trim = batch;
    }
  }
  return b;
}

TEST(FacadeShadeInGame, BudgetedQuartersGetTheirLargeBoxesBackAsShadows) {
  if (!std::filesystem::exists(SAMPLE + "/vlad.bin")) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  for (const bool budget : {true, false}) {
    SCOPED_TRACE(budget ? "--mobile-budget" : "no budget");
    city_test::World world;
    city::drive& game = world.start(budget ? std::vector<std::string>{"--mobile-budget"} : std::vector<std::string>{},
                                    SAMPLE);
    ASSERT_TRUE(game.started);
    EXPECT_EQ(game.facade_shade.waiting(), budget);
    // The frame loop runs the jobs out, one call a frame.
    for (int i = 0; i < 2000 && game.facade_shade.waiting(); ++i) world.frame(1.0 / 60.0);
    EXPECT_FALSE(game.facade_shade.waiting());
    size_t shadowed = 0;
    for (const auto& [id, quarter] : game.quarters) {
      ASSERT_NE(quarter, nullptr);
      const Batches b = batches_of(*quarter);
      if (b.trim == nullptr) continue;
      // The budget draws the boxes without shadows; without it they cast their own.
      EXPECT_EQ(b.trim->cast_shadow, budget ? engine::ShadowCasting::off : engine::ShadowCasting::on) << id;
      size_t casting = 0;
      for (size_t i = 0; i < b.trim->instance_count(); ++i) {
        casting += facade_shade::casts(b.trim->buffer().data() + i * facade_shade::STRIDE) ? 1 : 0;
      }
      if (!budget || casting == 0) {
        EXPECT_EQ(b.shadows, nullptr) << id;
        continue;
      }
      ASSERT_NE(b.shadows, nullptr) << id;
      EXPECT_EQ(b.shadows->instance_count(), casting) << id;
      EXPECT_EQ(b.shadows->mesh(), game.trim_mesh);
      ++shadowed;
    }
    if (budget) {
      EXPECT_GT(shadowed, 0u);
    }
  }
}

TEST(FacadeShadeInGame, AMemoryWarningDropsTheJobsAndNewQuartersGetNone) {
  if (!std::filesystem::exists(SAMPLE + "/vlad.bin")) CITY_SKIP_MISSING("no baked sample in " << SAMPLE);
  city_test::World world;
  city::drive& game = world.start({"--mobile-budget"}, SAMPLE);
  ASSERT_TRUE(game.started);
  ASSERT_TRUE(game.facade_shade.waiting());
  game.memory_warning();
  EXPECT_FALSE(game.facade_shade.waiting());
  // The low-memory period also presses the budget on its next frame.
  world.frame(1.0 / 60.0);
  EXPECT_TRUE(game.power.pressured);
  EXPECT_FALSE(game.facade_shade.waiting());
}

}  // namespace in_game

}  // namespace
