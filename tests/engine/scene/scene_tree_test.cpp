#include "engine/scene/scene_tree.h"

#include "engine/scene/directional_light.h"
#include "engine/scene/label_3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/multi_mesh_instance.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

// Records enter, exit and destruction in a shared log.
class Logged : public Node {
 public:
  Logged(std::string name, std::vector<std::string>* log) : Node(std::move(name)), log_(log) {}
  ~Logged() override { log_->push_back("free " + name()); }
  void on_enter_tree() override { log_->push_back("enter " + name()); }
  void on_exit_tree() override { log_->push_back("exit " + name()); }

 private:
  std::vector<std::string>* log_;
};

// Builds its own child when it enters the tree, as components do.
class Builder : public Logged {
 public:
  using Logged::Logged;
  void on_enter_tree() override {
    Logged::on_enter_tree();
    if (child_count() == 0) add<Logged>(name() + ".part", log);
  }
  std::vector<std::string>* log = nullptr;
};

using Log = std::vector<std::string>;

class SceneTreeTest : public ::testing::Test {
 protected:
  Log log;
  SceneTree tree;
  Node* world = nullptr;
  void SetUp() override { world = tree.set_current_scene(std::make_unique<Logged>("world", &log)); }
  Logged* add(Node* parent, const std::string& name) { return parent->add<Logged>(name, &log); }
};

TEST_F(SceneTreeTest, EnterAndExitOrder) {
  // A subtree built outside the tree enters parents first, children in order, and leaves
  // children first, last child first.
  auto a = std::make_unique<Logged>("a", &log);
  add(a.get(), "a1");
  Logged* a2 = add(a.get(), "a2");
  add(a2, "a2x");
  log.clear();
  Node* ra = world->add_child(std::move(a));
  EXPECT_EQ(log, (Log{"enter a", "enter a1", "enter a2", "enter a2x"}));
  EXPECT_TRUE(a2->is_inside_tree());
  EXPECT_EQ(a2->tree(), &tree);
  log.clear();
  std::unique_ptr<Node> back = world->remove_child(ra);
  EXPECT_EQ(log, (Log{"exit a2x", "exit a2", "exit a1", "exit a"}));
  EXPECT_FALSE(a2->is_inside_tree());
  EXPECT_EQ(back->parent(), nullptr);
  log.clear();
  back.reset();  // free with parent: the whole subtree goes, no second exit
  EXPECT_EQ(log, (Log{"free a", "free a2", "free a2x", "free a1"}));
}

TEST_F(SceneTreeTest, ChildBuiltInEnterTreeEntersOnce) {
  auto b = std::make_unique<Builder>("b", &log);
  b->log = &log;
  b->add_to_group("builders");
  log.clear();
  Node* rb = world->add_child(std::move(b));
  EXPECT_EQ(log, (Log{"enter b", "enter b.part"}));
  EXPECT_EQ(tree.nodes_in_group("builders").size(), 1u);
  log.clear();
  rb->reparent(tree.root());  // leaves and enters again, once each
  EXPECT_EQ(log, (Log{"exit b.part", "exit b", "enter b", "enter b.part"}));
  EXPECT_EQ(rb->child_count(), 1u);
  EXPECT_EQ(tree.nodes_in_group("builders").size(), 1u);
}

TEST_F(SceneTreeTest, OwnershipRefusalsNeverFreeOrCorrupt) {
  Logged* a = add(world, "a");
  Logged* b = add(a, "b");
  log.clear();
  // A node already owned by a parent, the node itself, and an ancestor are all refused, and the
  // refused handle does not free what its real owner holds.
  EXPECT_EQ(world->add_child(std::unique_ptr<Node>(b)), nullptr);
  EXPECT_EQ(a->add_child(std::unique_ptr<Node>(a)), nullptr);
  auto top = std::make_unique<Logged>("top", &log);
  Logged* mid = add(top.get(), "mid");
  EXPECT_EQ(mid->add_child(std::move(top)), nullptr);  // would be a cycle
  EXPECT_TRUE(log.empty()) << log.front();
  EXPECT_EQ(b->parent(), a);
  EXPECT_EQ(a->child_count(), 1u);
  EXPECT_EQ(world->add_child(nullptr), nullptr);
  EXPECT_EQ(world->remove_child(nullptr), nullptr);
  EXPECT_EQ(world->remove_child(b), nullptr);  // not a direct child
  delete mid->parent();  // the cycle was refused, so the caller's subtree is intact and freeable
}

TEST_F(SceneTreeTest, DeferredFree) {
  Logged* a = add(world, "a");
  Logged* a1 = add(a, "a1");
  Logged* b = add(world, "b");
  log.clear();
  a1->queue_free();
  a->queue_free();
  a->queue_free();  // twice is once
  EXPECT_TRUE(a->is_queued_for_deletion());
  EXPECT_FALSE(b->is_queued_for_deletion());
  EXPECT_TRUE(log.empty());  // nothing happens until the end of the frame
  EXPECT_EQ(tree.pending_deletions(), 2u);
  tree.flush_deletions();
  // In queue order; a1 went first, so it is not freed a second time with a.
  EXPECT_EQ(log, (Log{"exit a1", "free a1", "exit a", "free a"}));
  EXPECT_EQ(tree.pending_deletions(), 0u);
  EXPECT_EQ(world->child_count(), 1u);
  EXPECT_EQ(world->child(0), b);

  // Outside a tree: a child is freed at once; a parentless node is only marked.
  auto loose = std::make_unique<Logged>("loose", &log);
  Logged* l1 = add(loose.get(), "l1");
  log.clear();
  l1->queue_free();
  EXPECT_EQ(log, (Log{"free l1"}));
  EXPECT_EQ(loose->child_count(), 0u);
  loose->queue_free();
  EXPECT_TRUE(loose->is_queued_for_deletion());
  // ... and freed by the tree once it enters one.
  Node* entered = world->add_child(std::move(loose));
  EXPECT_EQ(tree.pending_deletions(), 1u);
  EXPECT_TRUE(entered->is_queued_for_deletion());
  tree.flush_deletions();
  EXPECT_EQ(world->child_count(), 1u);

  // A queued node taken out of the tree before the flush is the caller's again, not freed.
  b->queue_free();
  std::unique_ptr<Node> kept = world->remove_child(b);
  EXPECT_EQ(tree.pending_deletions(), 0u);
  tree.flush_deletions();
  EXPECT_EQ(kept.get(), b);
}

TEST_F(SceneTreeTest, QueuedNodesSkipProcessingAndFreeingTheSceneClearsIt) {
  struct Counter : Node {
    int n = 0;
    Counter() { set_process(true); }
    void process(double) override { ++n; }
  };
  auto* c = world->add<Counter>();
  tree.process(0.1);
  c->queue_free();
  tree.process(0.1);
  EXPECT_EQ(c->n, 1);
  world->queue_free();
  tree.flush_deletions();
  EXPECT_EQ(tree.current_scene(), nullptr);
  EXPECT_EQ(tree.root()->child_count(), 0u);
}

TEST_F(SceneTreeTest, WalksFollowNodesThatJoinLeaveOrWakeDuringThem) {
  // Each stepper logs itself; the first one's callback changes the tree as it runs.
  Log steps;
  struct Stepper : Node {
    Log* log;
    std::function<void()> act;
    Stepper(std::string name, Log* l) : Node(std::move(name)), log(l) { set_physics_process(true); }
    void physics_process(double) override {
      log->push_back(name());
      if (act) std::exchange(act, nullptr)();
    }
  };
  auto* a = world->add<Stepper>("a", &steps);
  auto* b = a->add<Stepper>("b", &steps);
  auto* c = world->add<Stepper>("c", &steps);
  auto* idle = world->add<Stepper>("idle", &steps);
  idle->set_physics_process(false);
  idle->add<Stepper>("d", &steps);
  tree.physics_process(1.0);
  EXPECT_EQ(steps, (Log{"a", "b", "c", "d"}));  // parents before children

  // During a's call: c is freed at once, b stops stepping, a new node joins under a, and a node
  // that did not step asks to.
  a->act = [&] {
    std::unique_ptr<Node> gone = world->remove_child(c);
    b->set_physics_process(false);
    a->add<Stepper>("e", &steps);
    idle->set_physics_process(true);
  };
  steps.clear();
  tree.physics_process(1.0);
  EXPECT_EQ(steps, (Log{"a", "e", "idle", "d"}));
  steps.clear();
  tree.physics_process(1.0);
  EXPECT_EQ(steps, (Log{"a", "e", "idle", "d"}));
  EXPECT_EQ(tree.drawables().size(), 0u);
}

TEST_F(SceneTreeTest, TheRenderListHoldsWhatIsDrawnAndItsAncestorsWithTheirSubtreeEnds) {
  // world -> quarter -> {bodies (nothing drawn below), yard -> {mesh, lamp}}, batch; a label.
  Node* quarter = add(world, "quarter");
  add(add(quarter, "bodies"), "box");
  Node* yard = add(quarter, "yard");
  auto* mesh = yard->add<MeshInstance>(nullptr, "mesh");
  auto* lamp = yard->add<DirectionalLight>("lamp");
  auto* batch = world->add<MultiMeshInstance>("batch");
  auto* label = world->add<Label3D>("label");
  const auto names = [&] {
    std::vector<std::string> out;
    for (const SceneTree::RenderEntry& e : tree.render_list()) {
      const auto& list = tree.render_list();
      const std::string parent = e.parent < 0 ? "-" : list[static_cast<size_t>(e.parent)].node->name();
      out.push_back(e.node->name() + "<" + parent + ">" + std::to_string(e.end));
    }
    return out;
  };
  // Holders with nothing drawn below them ("bodies", "box") are left out; each entry names its
  // parent's entry and where its subtree ends.
  EXPECT_EQ(names(), (std::vector<std::string>{"root<->8", "world<root>8", "quarter<world>6", "yard<quarter>6",
                                               "mesh<yard>5", "lamp<yard>6", "batch<world>7", "label<world>8"}));
  using Kind = SceneTree::RenderKind;
  const auto& list = tree.render_list();
  EXPECT_EQ(list[4].kind, Kind::mesh);
  EXPECT_EQ(list[5].kind, Kind::light);
  EXPECT_EQ(list[6].kind, Kind::batch);
  EXPECT_EQ(list[7].kind, Kind::label);
  EXPECT_EQ(list[3].kind, Kind::holder);
  // It follows the tree: a drawable under "bodies" brings it in; the yard goes with its last drawable.
  auto* late = quarter->child(0)->add<MeshInstance>(nullptr, "late");
  mesh->queue_free();
  lamp->queue_free();
  tree.flush_deletions();
  EXPECT_EQ(names(), (std::vector<std::string>{"root<->7", "world<root>7", "quarter<world>5", "bodies<quarter>5",
                                               "late<bodies>5", "batch<world>6", "label<world>7"}));
  (void)batch;
  (void)label;
  (void)late;
}

TEST_F(SceneTreeTest, GroupsAndGroupWideProperties) {
  Logged* a = add(world, "a");
  Logged* b = add(world, "b");
  auto outside = std::make_unique<Logged>("c", &log);
  for (Node* n : std::vector<Node*>{a, b, outside.get()}) {
    n->add_to_group("trees");
  }
  a->add_to_group("trees");  // joining twice is once
  EXPECT_EQ(tree.nodes_in_group("trees"), (std::vector<Node*>{a, b}));  // c is not in the tree
  Node* c = world->add_child(std::move(outside));
  EXPECT_EQ(tree.nodes_in_group("trees"), (std::vector<Node*>{a, b, c}));  // in joining order

  tree.set_group("trees", "visibility_range_end", Variant(350.0));
  tree.set_group("trees", "visible", Variant(false));
  tree.set_group("trees", "visible", Variant(int64_t{1}));  // wrong type: ignored
  tree.set_group("nobody", "visible", Variant(true));
  for (Node* n : std::vector<Node*>{a, b, c}) {
    EXPECT_EQ(n->visibility_range_end, 350.0f);
    EXPECT_FALSE(n->visible);
  }
  b->remove_from_group("trees");
  a->queue_free();
  tree.flush_deletions();
  EXPECT_EQ(tree.nodes_in_group("trees"), (std::vector<Node*>{c}));
  EXPECT_TRUE(c->is_in_group("trees"));
  EXPECT_FALSE(b->is_in_group("trees"));
  world->remove_child(c).reset();
  EXPECT_TRUE(tree.nodes_in_group("trees").empty());
}

TEST_F(SceneTreeTest, ReparentKeepsLocalTransformAndRefusesCycles) {
  Logged* a = add(world, "a");
  Logged* b = add(world, "b");
  Logged* leaf = add(a, "leaf");
  a->set_position(vec3(10, 0, 0));
  b->set_position(vec3(0, 0, -5));
  leaf->set_position(vec3(1, 2, 3));
  leaf->reparent(b);
  EXPECT_EQ(leaf->parent(), b);
  EXPECT_EQ(a->child_count(), 0u);
  EXPECT_EQ(leaf->position(), vec3(1, 2, 3));
  EXPECT_EQ(leaf->global_position(), vec3(1, 2, -2));
  // Under its own subtree, to null, or to the same parent: nothing changes.
  b->reparent(leaf);
  b->reparent(nullptr);
  leaf->reparent(b);
  EXPECT_EQ(b->parent(), world);
  EXPECT_EQ(leaf->parent(), b);
  EXPECT_EQ(b->child_count(), 1u);

  // set_global_transform goes through the parent's inverse.
  Transform3D target = Transform3D::translated(vec3(-490.25f, 1, -686.75f));
  leaf->set_global_transform(target);
  EXPECT_NEAR(leaf->global_position().x, -490.25f, 1e-3f);
  EXPECT_NEAR(leaf->global_position().z, -686.75f, 1e-3f);
}

TEST_F(SceneTreeTest, ReloadKeepsPersistentValuesAndFailedReloadKeepsTheScene) {
  auto district = std::make_shared<int>(25);
  tree.set_persistent("district", district);
  add(world, "car");
  log.clear();
  // A failed reload (no scene, or no factory) keeps the old scene and touches nothing.
  EXPECT_FALSE(tree.reload_current_scene([] { return std::unique_ptr<Node>(); }));
  EXPECT_FALSE(tree.reload_current_scene(nullptr));
  EXPECT_EQ(tree.current_scene(), world);
  EXPECT_TRUE(log.empty());

  EXPECT_TRUE(tree.reload_current_scene([&] { return std::make_unique<Logged>("world2", &log); }));
  EXPECT_EQ(log, (Log{"exit car", "exit world", "free world", "free car", "enter world2"}));
  ASSERT_NE(tree.current_scene(), nullptr);
  EXPECT_EQ(tree.current_scene()->name(), "world2");
  EXPECT_EQ(tree.current_scene()->parent(), tree.root());
  EXPECT_EQ(tree.persistent("district"), district);
  EXPECT_EQ(*std::static_pointer_cast<int>(tree.persistent("district")), 25);
  EXPECT_EQ(tree.persistent("missing"), nullptr);
  tree.set_persistent("district", nullptr);
  EXPECT_EQ(tree.persistent("district"), nullptr);
  EXPECT_EQ(district.use_count(), 1);
}

TEST_F(SceneTreeTest, SceneTakenOutOfTheTreeIsNoLongerCurrent) {
  std::unique_ptr<Node> taken = tree.root()->remove_child(world);
  EXPECT_EQ(tree.current_scene(), nullptr);
  // Setting a new scene afterwards does not touch the one taken out.
  tree.set_current_scene(std::make_unique<Node>("next"));
  EXPECT_EQ(tree.root()->child_count(), 1u);
  EXPECT_EQ(taken->name(), "world");
}

TEST_F(SceneTreeTest, AfterNextFrameCallbacksWaitForTheFrameAfter) {
  Log order;
  tree.call_after_next_frame([&] {
    order.push_back("first");
    tree.call_after_next_frame([&] { order.push_back("registered by first"); });
  });
  tree.call_after_next_frame([&] { order.push_back("second"); });
  tree.call_after_next_frame(nullptr);  // ignored
  tree.run_after_frame_callbacks();
  EXPECT_EQ(order, (Log{"first", "second"}));
  tree.run_after_frame_callbacks();
  EXPECT_EQ(order, (Log{"first", "second", "registered by first"}));
  tree.run_after_frame_callbacks();
  EXPECT_EQ(order.size(), 3u);  // each runs once
}

TEST_F(SceneTreeTest, FreeAfterNextFrame) {
  // In the tree: the holder stays through this frame's deletions and goes with the next frame's.
  Logged* eye = add(world, "eye");
  Logged* holder = add(eye, "holder");
  log.clear();
  EXPECT_TRUE(SceneTree::free_after_next_frame(holder));
  tree.flush_deletions();
  EXPECT_TRUE(log.empty());
  tree.run_after_frame_callbacks();
  tree.flush_deletions();
  EXPECT_EQ(log, (Log{"exit holder", "free holder"}));

  // Its parent going first takes it along; the callback then leaves it alone.
  holder = add(eye, "holder2");
  EXPECT_TRUE(SceneTree::free_after_next_frame(holder));
  log.clear();
  eye->queue_free();
  tree.flush_deletions();
  tree.run_after_frame_callbacks();
  tree.flush_deletions();
  EXPECT_EQ(log, (Log{"exit holder2", "exit eye", "free eye", "free holder2"}));

  // Outside any tree it is freed at once, and nothing waits for a frame.
  auto loose = std::make_unique<Logged>("loose", &log);
  holder = add(loose.get(), "holder3");
  log.clear();
  EXPECT_FALSE(SceneTree::free_after_next_frame(holder));
  EXPECT_EQ(log, (Log{"free holder3"}));
  EXPECT_EQ(loose->child_count(), 0u);
  EXPECT_FALSE(SceneTree::free_after_next_frame(nullptr));
}

TEST_F(SceneTreeTest, ExitHooksAndTreeTeardown) {
  Logged* a = add(world, "a");
  int hooks = 0;
  a->connect_exit([&](Node& n) {
    EXPECT_EQ(&n, a);
    ++hooks;
    log.push_back("hook");
  });
  log.clear();
  {
    // Destroying the tree lets every node see its exit first.
    SceneTree other;
    auto* x = other.root()->add<Logged>("x", &log);
    x->add<Logged>("y", &log);
  }
  EXPECT_EQ(log, (Log{"enter x", "enter y", "exit y", "exit x", "free x", "free y"}));
  log.clear();
  a->queue_free();
  tree.flush_deletions();
  EXPECT_EQ(log, (Log{"exit a", "hook", "free a"}));
  EXPECT_EQ(hooks, 1);
}

TEST(Node, VisibilityProcessModeAndMeta) {
  SceneTree tree;
  Node* a = tree.root()->add<Node>("a");
  Node* b = a->add<Node>("b");
  a->visible = false;
  EXPECT_FALSE(b->is_visible_in_tree());
  a->visible = true;
  EXPECT_TRUE(b->is_visible_in_tree());

  const struct {
    ProcessMode parent, child;
    bool paused, runs;
  } modes[] = {
      {ProcessMode::inherit, ProcessMode::inherit, false, true},   {ProcessMode::inherit, ProcessMode::inherit, true, false},
      {ProcessMode::always, ProcessMode::inherit, true, true},     {ProcessMode::always, ProcessMode::pausable, true, false},
      {ProcessMode::pausable, ProcessMode::always, true, true},    {ProcessMode::pausable, ProcessMode::inherit, false, true},
  };
  for (const auto& m : modes) {
    a->process_mode = m.parent;
    b->process_mode = m.child;
    tree.paused = m.paused;
    EXPECT_EQ(b->can_process(), m.runs);
  }
  Node loose;
  EXPECT_FALSE(loose.can_process());  // outside any tree nothing processes

  b->set_meta("route", Variant(int64_t{7}));
  ASSERT_NE(b->get_meta("route"), nullptr);
  EXPECT_EQ(std::get<int64_t>(*b->get_meta("route")), 7);
  EXPECT_EQ(b->get_meta("none"), nullptr);
  b->remove_meta("route");
  EXPECT_FALSE(b->has_meta("route"));
}

}  // namespace
}  // namespace engine
