// Object and component lifecycle: Awake/Start order, hidden objects, destruction at the end of
// the frame, delayed destroys, templates and scene loads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/engine_fixture.h"

namespace rt {
namespace {

using Log = std::vector<std::string>;

// The tests step a private engine by hand and compare what components recorded with the exact
// order expected. Probe appends "tag:callback" to a shared Log, so one vector shows the order of
// calls across frames. Small helper components act from inside a callback, such as destroying an
// object during Update, because the moment of the call is what is being tested. Ref handles then
// show whether a target outlived the frame. Most destruction checks need a Step between the
// request and the final look, since removal lands at the end of a frame.
struct Probe : Component {
  Probe(Log* l, std::string t) : log(l), tag(std::move(t)) {}
  Log* log = nullptr;
  std::string tag;
  void Add(const std::string& what) {
    if (log) log->push_back(tag + ":" + what);
  }
  void Awake() override { Add("Awake"); }
  void Start() override { Add("Start"); }
  void Update() override { Add("Update"); }
  void FixedUpdate() override { Add("FixedUpdate"); }
  void OnDestroy() override { Add("OnDestroy"); }
};

// Awake may run inside AddComponent: the log goes in through the constructor.
Probe& AddProbe(GameObject& o, Log& log, const std::string& tag) { return o.AddComponent<Probe>(&log, tag); }

// Records what Awake saw of its object.
struct SeesWorld : Component {
  // The starting values of -1 cannot pass for a real result, so a test fails if Awake did not run.
  Vec3 seenPosition{-1.0f};
  int seenChildren = -1;
  int awakes = 0;
  void Awake() override {
    ++awakes;
    seenPosition = gameObject().position();
    seenChildren = gameObject().childCount();
  }
};

// Member order matters: e binds to the engine inside f, so f has to be declared before it.
struct LifecycleTest : ::testing::Test {
  Log log;  // outlives the engine: OnDestroy writes to it at shutdown
  testing::EngineFixture f;
  Engine& e = f.engine();
};

TEST_F(LifecycleTest, StartRunsOnceBeforeTheFirstFixedUpdateAndUpdate) {
  GameObject& o = e.CreateObject("o");
  AddProbe(o, log, "p");  // live and active: Awake runs inside AddComponent
  // The log is compared before any Step, which proves that Awake ran within the AddComponent call.
  EXPECT_EQ(log, (Log{"p:Awake"}));
  log.clear();
  f.Step(1, 0.02f);
  EXPECT_EQ(log, (Log{"p:Start", "p:FixedUpdate", "p:Update"}));
  log.clear();
  f.Step(1, 0.02f);
  EXPECT_EQ(log, (Log{"p:FixedUpdate", "p:Update"}));
}

// Awake inside a template has to wait until the builder has returned and the root has been placed.
// If it ran at AddComponent, as it does for a plain live object, it would see no child and not yet
// the position passed to Instantiate.
TEST_F(LifecycleTest, TemplateAwakeSeesTheWholeTreeAndTheRootTransform) {
  e.RegisterTemplate("thing", [](Engine& en) -> GameObject& {
    GameObject& root = en.CreateObject("root");
    root.AddComponent<SeesWorld>();
    en.CreateObject("child", &root);
    return root;
  });
  EXPECT_TRUE(e.HasTemplate("thing"));
  // The quaternion takes w first, so (1, 0, 0, 0) means no rotation.
  GameObject* made = e.Instantiate(Template{"thing"}, Vec3(1, 2, 3), Quat(1, 0, 0, 0));
  ASSERT_NE(made, nullptr);
  const auto* s = made->GetComponent<SeesWorld>();
  EXPECT_EQ(s->awakes, 1);
  EXPECT_EQ(s->seenPosition, Vec3(1, 2, 3));
  EXPECT_EQ(s->seenChildren, 1);
  // An unknown template name yields null, so callers have to check the result.
  EXPECT_EQ(e.Instantiate(Template{"missing"}, Vec3(0), Quat(1, 0, 0, 0)), nullptr);
}

TEST_F(LifecycleTest, HiddenObjectAwakesWhenFirstShown) {
  GameObject& parent = e.CreateObject("parent");
  parent.SetActive(false);
  // The child is active itself but sits under an inactive parent. Its state in the hierarchy
  // decides, so AddComponent does not call Awake here.
  GameObject& child = e.CreateObject("child", &parent);
  Probe& p = AddProbe(child, log, "c");
  EXPECT_TRUE(log.empty());
  f.Step(3, 0.02f);
  EXPECT_TRUE(log.empty());
  parent.SetActive(true);
  // Awake comes from within SetActive, before the next frame. Start still waits for that frame.
  EXPECT_EQ(log, (Log{"c:Awake"}));
  f.Step(1, 0.02f);
  EXPECT_EQ(log, (Log{"c:Awake", "c:Start", "c:FixedUpdate", "c:Update"}));
  // Hidden again: no updates, no second Awake or Start on showing.
  parent.SetActive(false);
  log.clear();
  f.Step(2, 0.02f);
  EXPECT_TRUE(log.empty());
  parent.SetActive(true);
  f.Step(1, 0.02f);
  EXPECT_EQ(log, (Log{"c:FixedUpdate", "c:Update"}));
  EXPECT_TRUE(p.gameObject().activeInHierarchy());
}

TEST_F(LifecycleTest, DisabledComponentStartsWhenEnabled) {
  Probe& p = AddProbe(e.CreateObject("o"), log, "p");
  // Awake has already run by now, as the object was active. Disabling holds back Start and the
  // updates, and the two frames that follow add nothing to the log.
  p.SetEnabled(false);
  f.Step(2, 0.02f);
  EXPECT_EQ(log, (Log{"p:Awake"}));
  p.SetEnabled(true);
  f.Step(1, 0.02f);
  EXPECT_EQ(log, (Log{"p:Awake", "p:Start", "p:FixedUpdate", "p:Update"}));
}

struct DestroysInUpdate : Component {
  GameObject* victim = nullptr;
  bool victimVisibleAfter = false;
  void Update() override {
    if (!victim) return;
    // The handle is taken before Destroy so that the check below can tell a pending object from
    // one already gone.
    Ref<GameObject> ref(victim);
    engine().Destroy(*victim);
    victimVisibleAfter = static_cast<bool>(ref) && ref->destroyPending();
    // Clearing the pointer makes this act once; a later Update would otherwise use an object that
    // no longer exists.
    victim = nullptr;
  }
};

// Destroying the parent takes its child and the child's components along. The only root left is
// the killer, hence the count of 1.
TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  GameObject& victim = e.CreateObject("victim");
  GameObject& child = e.CreateObject("child", &victim);
  AddProbe(child, log, "child");
  Ref<GameObject> victimRef(&victim), childRef(&child);
  Ref<Probe> probeRef(child.GetComponent<Probe>());
  auto& killer = e.CreateObject("killer").AddComponent<DestroysInUpdate>();
  killer.victim = &victim;
  f.Step(1, 0.02f);
  EXPECT_TRUE(killer.victimVisibleAfter);  // still there inside the frame
  EXPECT_FALSE(victimRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(probeRef);
  // OnDestroy is the last entry because it runs after the frame's updates.
  EXPECT_EQ(log.back(), "child:OnDestroy");
  EXPECT_EQ(e.FindObject("victim"), nullptr);
  EXPECT_EQ(e.Roots().size(), 1u);
}

TEST_F(LifecycleTest, DestroyingAChildKeepsChildIndicesDense) {
  GameObject& parent = e.CreateObject("parent");
  GameObject& a = e.CreateObject("a", &parent);
  e.CreateObject("b", &parent);
  e.Destroy(a);
  // The removal lands in this step. "b" then moves from index 1 to index 0, and asking for index 1
  // gives null instead of a stale pointer.
  f.Step();
  ASSERT_EQ(parent.childCount(), 1);
  EXPECT_EQ(parent.child(0)->name(), "b");
  EXPECT_EQ(parent.child(1), nullptr);
}

// The delay runs on scaled game time. With frames of 0.02 s, 24 of them make 0.48 s, short of the
// 0.5 s asked for, and the 25th reaches it.
TEST_F(LifecycleTest, DelayedDestroyWaitsScaledSeconds) {
  GameObject& o = e.CreateObject("o");
  Ref<GameObject> ref(&o);
  e.Destroy(o, 0.5f);
  f.Step(24, 0.02f);
  EXPECT_TRUE(ref);
  f.Step(1, 0.02f);
  EXPECT_FALSE(ref);
  GameObject& frozen = e.CreateObject("frozen");
  Ref<GameObject> frozenRef(&frozen);
  e.Destroy(frozen, 0.1f);
  e.SetTimeScale(0.0f);
  // One hundred frames are 2 s of real time but 0 s of scaled time, so the 0.1 s delay does not
  // run out.
  f.Step(100, 0.02f);
  EXPECT_TRUE(frozenRef);
}

TEST_F(LifecycleTest, DestroyingOneComponentLeavesTheObject) {
  GameObject& o = e.CreateObject("o");
  Probe& p = AddProbe(o, log, "p");
  Ref<Probe> ref(&p);
  e.Destroy(p);
  EXPECT_EQ(o.GetComponent<Probe>(), nullptr);  // gone from lookups at once
  EXPECT_TRUE(ref);                             // but alive until the frame ends
  f.Step(1, 0.02f);
  EXPECT_FALSE(ref);
  EXPECT_EQ(log, (Log{"p:Awake", "p:OnDestroy"}));  // no Start or Update once destroyed
}

// This must be added before the Probe it removes. Its Awake then runs first and can find the
// sibling, which is already attached because a template's Awakes wait for the whole tree.
struct RemovesSiblingInAwake : Component {
  void Awake() override {
    if (auto* p = GetComponent<Probe>()) engine().Destroy(*p);
    engine().Destroy(*this);
  }
};

TEST_F(LifecycleTest, ComponentsRemovedDuringAwakeNeverRun) {
  e.RegisterTemplate("item", [this](Engine& en) -> GameObject& {
    GameObject& o = en.CreateObject("item");
    o.AddComponent<RemovesSiblingInAwake>();
    AddProbe(o, log, "p");
    return o;
  });
  GameObject* item = e.Instantiate(Template{"item"}, Vec3(0), Quat(1, 0, 0, 0));
  f.Step(2, 0.02f);
  // The empty log also rules out OnDestroy: a component whose Awake did not run gets no farewell
  // call either.
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(item->components().empty());
}

// An empty component that lets FindAll count how many copies of the scene's object exist.
struct Marker : Component {};

TEST_F(LifecycleTest, SceneLoadKeepsSurvivorsAndRebuildsTheScene) {
  // The builder captures this counter by reference, so it tells a real rebuild from a reuse of the
  // old objects.
  int builds = 0;
  e.RegisterScene("A", 0, [&](Engine& en) {
    ++builds;
    en.CreateObject("sceneObject").AddComponent<Marker>();
  });
  e.RegisterScene("B", 1, [](Engine& en) { en.CreateObject("other"); });
  e.LoadSceneNow("A");
  EXPECT_EQ(e.sceneName(), "A");
  EXPECT_EQ(e.sceneLoadCount(), 1u);
  GameObject& keeper = e.CreateObject("keeper");
  GameObject& keeperChild = e.CreateObject("keeperChild", &keeper);
  e.DontDestroyOnLoad(keeperChild);  // works through the root
  // A plain pointer could not show that the old scene object is gone, since its successor has the
  // same name. The handle follows the one object.
  Ref<GameObject> keeperRef(&keeper), oldScene(e.FindObject("sceneObject"));
  f.Step(10);
  EXPECT_GT(e.time().timeSinceLevelLoad, 0.1);
  // LoadScene only queues the change, unlike LoadSceneNow above, whose result is read straight
  // after the call.
  e.LoadScene("A");
  EXPECT_TRUE(oldScene);  // not before the end of the frame
  f.Step();
  EXPECT_FALSE(oldScene);
  EXPECT_TRUE(keeperRef);
  EXPECT_EQ(keeper.childCount(), 1);
  EXPECT_EQ(builds, 2);
  EXPECT_NE(e.FindObject("sceneObject"), nullptr);
  // Exactly one marker means that the old object left and that the new build did not run twice.
  EXPECT_EQ(e.FindAll<Marker>().size(), 1u);
  // The load happens at the end of the frame, after time has advanced, so the new scene's clock
  // still reads exactly zero.
  EXPECT_EQ(e.time().timeSinceLevelLoad, 0.0);
  EXPECT_EQ(e.sceneLoadCount(), 2u);
  e.LoadScene("nowhere");  // unknown: logged, ignored
  f.Step();
  EXPECT_EQ(e.sceneName(), "A");
  EXPECT_EQ(e.BuildIndexOf("B"), 1);
  EXPECT_EQ(e.BuildIndexOf("nowhere"), -1);
  EXPECT_NE(e.logLines().back().find("Error: "), std::string::npos);
}

struct Controller : Component {
  // The slot is one static object for the whole process, yet what it returns depends on which
  // engine is current.
  static inline InstanceSlot<Controller> Instance;
  void Awake() override { Instance = this; }
};

TEST_F(LifecycleTest, InstanceSlotReadsEmptyAfterItsSceneIsGone) {
  e.RegisterScene("S", 0, [](Engine& en) { en.CreateObject("c").AddComponent<Controller>(); });
  e.RegisterScene("T", 1, [](Engine&) {});
  e.LoadSceneNow("S");
  EXPECT_NE(Controller::Instance.get(), nullptr);
  e.LoadSceneNow("T");
  // Nobody clears the slot by hand. It has to notice by itself that the component it held was
  // destroyed with scene S.
  EXPECT_EQ(Controller::Instance.get(), nullptr);
  // Two engines keep their slots apart.
  testing::EngineFixture other;
  other.engine().RegisterScene("S", 0, [](Engine& en) { en.CreateObject("c").AddComponent<Controller>(); });
  other.engine().LoadSceneNow("S");
  EXPECT_NE(Controller::Instance.get(), nullptr);
  // Scene T left this engine's own slot empty, so switching back must not show the controller that
  // lives in the other engine.
  e.MakeCurrent();
  EXPECT_EQ(Controller::Instance.get(), nullptr);
}

TEST_F(LifecycleTest, TransformHierarchyComposesAndKeepsWorldOnReparent) {
  GameObject& parent = e.CreateObject("parent");
  parent.SetPosition(Vec3(10, 0, 0));
  parent.SetRotation(EulerDegrees(Vec3(0, 90, 0)));
  parent.SetLocalScale(Vec3(2.0f));
  GameObject& child = e.CreateObject("child", &parent);
  // The local point is scaled to (0, 0, 2), turned to (2, 0, 0), then moved by the parent's
  // position to (12, 0, 0).
  child.SetLocalPosition(Vec3(0, 0, 1));
  const Vec3 w = child.position();
  EXPECT_NEAR(w.x, 12.0f, 1e-4f);  // +z turned by 90 degrees about y is +x, scaled by 2
  EXPECT_NEAR(w.z, 0.0f, 1e-4f);
  EXPECT_NEAR(child.lossyScale().x, 2.0f, 1e-6f);
  // Passing true keeps the world pose and recomputes the local one.
  child.SetParent(nullptr, true);
  EXPECT_NEAR(glm::length(child.position() - w), 0.0f, 1e-4f);
  EXPECT_EQ(parent.childCount(), 0);
  child.SetPosition(Vec3(1, 2, 3));
  // Keeping the world point (1, 2, 3) under this parent needs a local position of (-1.5, 1, -4.5):
  // the offset (-9, 2, 3), turned back by 90 degrees and halved.
  child.SetParent(&parent, true);
  EXPECT_NEAR(glm::length(child.position() - Vec3(1, 2, 3)), 0.0f, 1e-4f);
  EXPECT_EQ(parent.Find("child"), &child);
  parent.SetParent(&child);  // a cycle is refused
  EXPECT_EQ(parent.parent(), nullptr);
}

TEST_F(LifecycleTest, QuitAndPauseReachComponents) {
  struct AppWatcher : Component {
    int pauses = 0, resumes = 0, quits = 0;
    void OnApplicationPause(bool p) override { (p ? pauses : resumes)++; }
    void OnApplicationQuit() override { ++quits; }
  };
  auto& w = e.CreateObject("w").AddComponent<AppWatcher>();
  // Pause and resume need no Step between them, and each must arrive as its own call.
  e.SetPaused(true);
  e.SetPaused(false);
  e.RequestQuit();
  EXPECT_TRUE(e.quitRequested());
  f.Step();
  // The request has already gone through a frame, so this second way of quitting must not raise
  // the count to 2.
  e.Quit();  // once only
  EXPECT_EQ(w.pauses, 1);
  EXPECT_EQ(w.resumes, 1);
  EXPECT_EQ(w.quits, 1);
}

TEST_F(LifecycleTest, PostedWorkRunsOnTheFrameLoop) {
  int ran = 0;
  std::thread t([&] { e.PostToMainThread([&] { ++ran; }); });
  // Joining first makes the read of ran free of a race. The zero then proves that the work was
  // queued and not run on the posting thread.
  t.join();
  EXPECT_EQ(ran, 0);
  f.Step();
  EXPECT_EQ(ran, 1);
}

TEST(EngineServices, NetworkAndAdsRunEachFrameBeforeInputAndUpdates) {
  struct Order {
    // Declared ahead of the fixture, so the services and the component can write to it for as long
    // as the engine lives.
    std::vector<std::string> seen;
  } order;
  struct Net : Network {
    Order* o;
    explicit Net(Order* x) : o(x) {}
    void Service(Engine&) override { o->seen.push_back("network"); }
  };
  struct AdSdk : Ads {
    Order* o;
    explicit AdSdk(Order* x) : o(x) {}
    // A wrong frame time is recorded as "ads?", which makes the comparison of the order fail as
    // well. Comparing floats exactly works because 0.5 is passed through unchanged.
    void Tick(Engine&, float dt) override { o->seen.push_back(dt == 0.5f ? "ads" : "ads?"); }
  };
  struct Upd : Component {
    Order* o = nullptr;
    void Update() override { o->seen.push_back("update"); }
  };
  // The services are moved into the fixture's constructor, so the engine has them from its first
  // frame.
  Engine::Services s;
  s.network = std::make_unique<Net>(&order);
  s.ads = std::make_unique<AdSdk>(&order);
  testing::EngineFixture f(std::move(s));
  f.engine().CreateObject("u").AddComponent<Upd>().o = &order;
  f.engine().SetTimeScale(0.0f);  // services get the real frame time even when time stands still
  f.Step(1, 0.5f);
  EXPECT_EQ(order.seen, (std::vector<std::string>{"network", "ads", "update"}));
}

TEST_F(LifecycleTest, TimeCountsScaledAndUnscaled) {
  e.SetTimeScale(0.5f);
  f.Step(10, 0.1f);
  // Ten frames of 0.1 s at half speed add up to 0.5 s of game time, while the unscaled delta stays
  // at 0.1 s.
  EXPECT_NEAR(e.time().time, 0.5, 1e-5);
  EXPECT_NEAR(e.time().unscaledDeltaTime, 0.1f, 1e-6f);
  EXPECT_NEAR(e.time().deltaTime, 0.05f, 1e-6f);
  EXPECT_EQ(e.time().frameCount, 10u);
}

}  // namespace
}  // namespace rt
