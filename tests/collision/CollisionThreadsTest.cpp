// Query threads: registration and its nesting, per-thread records with their own check-count
// caches, and queries of several threads at once against one model.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Rotation.h"
#include "tests/collision/CollisionSoup.h"
#include "tests/collision/CollisionTestSupport.h"
#include "tests/support/TestDoubles.h"

namespace {

class CollisionThreads : public ::testing::Test {
protected:
  void SetUp() override { manager.Init(); }
  void TearDown() override {
    manager.Shutdown();
    EXPECT_EQ(manager.GetThreadIndex(), 0);
  }

  kyCollisionTestEnv decls;
  kyCollisionModelManagerLocal manager;
};

TEST_F(CollisionThreads, RegistrationGivesIndexesInOrderAndUnregistrationReleasesThem) {
  EXPECT_EQ(manager.GetThreadIndex(), 0);
  EXPECT_EQ(manager.GetNumThreads(), 0);
  EXPECT_EQ(manager.GetThreadQuery(), nullptr);
  manager.UnregisterThread();  // not registered: nothing changes
  EXPECT_EQ(manager.GetNumThreads(), 0);

  manager.RegisterThread();
  manager.RegisterThread();
  EXPECT_EQ(manager.GetThreadIndex(), 1);
  EXPECT_EQ(manager.GetNumThreads(), 1);
  EXPECT_EQ(manager.GetThreadQuery(), manager.GetMainQuery());

  std::thread([&] {
    EXPECT_EQ(manager.GetThreadIndex(), 0);
    manager.RegisterThread();
    EXPECT_EQ(manager.GetThreadIndex(), 2);
    collisionQuery_t* own = manager.GetThreadQuery();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, manager.GetMainQuery());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(own) % 64, 0u);
    manager.UnregisterThread();
    EXPECT_EQ(manager.GetThreadIndex(), 0);
  }).join();
  EXPECT_EQ(manager.GetNumThreads(), 1);

  manager.UnregisterThread();
  EXPECT_EQ(manager.GetThreadIndex(), 0);
  EXPECT_EQ(manager.GetNumThreads(), 0);
  // The main record stays for the next registration.
  EXPECT_NE(manager.GetMainQuery(), nullptr);
}

// Each thread registers, starts the next and unregisters after it: the nesting the manager needs.
void Nest(kyCollisionModelManagerLocal& manager, int depth, std::vector<int>& indexes) {
  manager.RegisterThread();
  indexes[depth] = manager.GetThreadIndex();
  if (depth + 1 < static_cast<int>(indexes.size())) {
    std::thread([&] { Nest(manager, depth + 1, indexes); }).join();
  }
  manager.UnregisterThread();
}

TEST_F(CollisionThreads, ASixteenthThreadIsRefusedWithAWarning) {
  std::vector<int> indexes(16, -1);
  std::thread([&] { Nest(manager, 0, indexes); }).join();
  for (int i = 0; i < 15; i++) EXPECT_EQ(indexes[i], i + 1);
  EXPECT_EQ(indexes[15], 0);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_NE(kyTestEnv::common.warnings[0].find("RegisterThread"), std::string::npos);
  EXPECT_EQ(manager.GetNumThreads(), 0);
}

TEST_F(CollisionThreads, ThreadsQueryAtOnceWithTheirOwnCaches) {
  constexpr int WORKERS = 6;
  constexpr int QUERIES = 200;
  kyCollisionModel* model = manager.ModelFromTrm(nullptr, "box", BoxTrm(kyVec3(-64, -64, -64), kyVec3(64, 64, 64)), true);
  manager.RegisterThread();  // the main thread is index 1
  const kyTraceModel mover = BoxTrm(kyVec3(-4, -4, -4), kyVec3(4, 4, 4));

  std::mutex lock;
  std::condition_variable changed;
  int turn = 0;  // registration turn, then (counting down) unregistration turn
  int registered = 0;
  int finishedQueries = 0;
  struct Result {
    int index = -1;
    int checkCount = -1;
    int frees = 0;
    uint16_t* stamps = nullptr;
  };
  std::vector<Result> results(WORKERS);
  std::vector<std::thread> threads;
  for (int w = 0; w < WORKERS; w++) {
    threads.emplace_back([&, w] {
      {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return turn == w; });
        manager.RegisterThread();
        turn++;
        registered++;
        changed.notify_all();
        changed.wait(hold, [&] { return registered == WORKERS; });
      }
      for (int i = 0; i < QUERIES; i++) {
        trace_t tr;
        const kyVec3 start(static_cast<float>(w * 10), 0, 0);
        manager.Translation(&tr, start, start + kyVec3(0, 0, 50.0f + i), &mover, mat3_identity, -1, model, vec3_zero,
                            mat3_identity);
        if (tr.fraction == 1.0f && tr.endpos == start + kyVec3(0, 0, 50.0f + i)) results[w].frees++;
      }
      std::unique_lock<std::mutex> hold(lock);
      finishedQueries++;
      changed.notify_all();
      results[w].index = manager.GetThreadIndex();
      results[w].checkCount = manager.GetThreadQuery()->checkCache.checkCount;
      results[w].stamps = manager.GetThreadQuery()->checkCache.polygonStamp;
      // The last registered unregisters first.
      changed.wait(hold, [&] { return finishedQueries == WORKERS && turn == w + 1; });
      manager.UnregisterThread();
      turn--;
      changed.notify_all();
    });
  }
  for (std::thread& t : threads) t.join();

  for (int w = 0; w < WORKERS; w++) {
    EXPECT_EQ(results[w].index, w + 2);
    EXPECT_EQ(results[w].checkCount, QUERIES);
    EXPECT_EQ(results[w].frees, QUERIES);
    EXPECT_NE(results[w].stamps, manager.GetMainQuery()->checkCache.polygonStamp);
  }
  EXPECT_EQ(manager.GetMainQuery()->checkCache.checkCount, 0);
  EXPECT_EQ(manager.GetNumThreads(), 1);
  manager.UnregisterThread();
  manager.FreeModel(model);
}

// One thread may query two managers at once, as a benchmark or tool does beside the game's
// manager: each registration is the manager's own, so neither answers "not registered" (a box
// then passing through every wall) nor hands the thread a record of another thread, and leaving
// one keeps the other.
TEST_F(CollisionThreads, AThreadRegisteredWithTwoManagersQueriesEach) {
  auto other = std::make_unique<kyCollisionModelManagerLocal>();
  other->Init();
  const kyTraceModel block = BoxTrm(kyVec3(-64, -64, -64), kyVec3(64, 64, 64));
  kyCollisionModel* mine = manager.ModelFromTrm(nullptr, "box", block, true);
  kyCollisionModel* theirs = other->ModelFromTrm(nullptr, "box", block, true);
  const kyTraceModel mover = BoxTrm(kyVec3(-4, -4, -4), kyVec3(4, 4, 4));
  const auto hits = [&](kyCollisionModelManagerLocal& m, kyCollisionModel* model) {
    trace_t tr;
    m.Translation(&tr, kyVec3(0, 0, 100), kyVec3(0, 0, 0), &mover, mat3_identity, -1, model, vec3_zero,
                  mat3_identity);
    return tr.fraction < 1.0f;
  };

  // A worker holds index 1 of the second manager, so the main thread takes index 2 there while
  // it is index 1 of the first.
  std::mutex lock;
  std::condition_variable changed;
  int step = 0;
  std::thread worker([&] {
    other->RegisterThread();
    std::unique_lock<std::mutex> hold(lock);
    step = 1;
    changed.notify_all();
    changed.wait(hold, [&] { return step == 2; });
    other->UnregisterThread();
  });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return step == 1; });
  }
  manager.RegisterThread();
  other->RegisterThread();
  EXPECT_EQ(manager.GetThreadIndex(), 1);
  EXPECT_EQ(other->GetThreadIndex(), 2);
  EXPECT_EQ(other->GetNumThreads(), 2);
  EXPECT_NE(other->GetThreadQuery(), nullptr);
  EXPECT_NE(other->GetThreadQuery(), other->GetMainQuery());
  EXPECT_TRUE(hits(manager, mine));
  EXPECT_TRUE(hits(*other, theirs));
  {
    std::lock_guard<std::mutex> hold(lock);
    step = 2;
  }
  changed.notify_all();
  worker.join();

  other->UnregisterThread();
  EXPECT_EQ(other->GetThreadIndex(), 0);
  EXPECT_EQ(other->GetNumThreads(), 0);
  EXPECT_EQ(manager.GetThreadIndex(), 1);
  EXPECT_TRUE(hits(manager, mine));
  kyTestEnv::common.warnings.clear();
  EXPECT_FALSE(hits(*other, theirs));
  EXPECT_EQ(kyTestEnv::common.warnings.size(), 1u);

  // A manager made after one was destroyed, even at its address, is not registered on the thread.
  other->RegisterThread();
  other->FreeModel(theirs);
  other->Shutdown();
  other.reset();
  other = std::make_unique<kyCollisionModelManagerLocal>();
  EXPECT_EQ(other->GetThreadIndex(), 0);
  EXPECT_EQ(other->GetThreadQuery(), nullptr);
  other.reset();

  manager.UnregisterThread();
  manager.FreeModel(mine);
}

// A worker that stays registered with managers another thread destroys keeps no slot for them: it
// still registers with the managers made after, however many died.
TEST_F(CollisionThreads, AWorkerOutlivesTheManagersOthersDestroy) {
  std::mutex lock;
  std::condition_variable changed;
  kyCollisionModelManagerLocal* current = nullptr;
  int registered = 0;
  int index = -1;
  bool done = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> hold(lock);
    for (int round = 0;; round++) {
      changed.wait(hold, [&] { return done || current != nullptr; });
      if (done) break;
      current->RegisterThread();
      index = current->GetThreadIndex();
      current = nullptr;
      registered = round + 1;
      changed.notify_all();
    }
  });
  kyTestEnv::common.warnings.clear();
  for (int round = 0; round < 12; round++) {
    auto other = std::make_unique<kyCollisionModelManagerLocal>();
    other->Init();
    std::unique_lock<std::mutex> hold(lock);
    current = other.get();
    changed.notify_all();
    changed.wait(hold, [&] { return registered == round + 1; });
    EXPECT_EQ(index, 1) << "round " << round;
    other->Shutdown();
    other.reset();
  }
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  changed.notify_all();
  worker.join();
  EXPECT_TRUE(kyTestEnv::common.warnings.empty());
}

// A thread registered before a larger model was made still queries it within its own stamps.
TEST_F(CollisionThreads, AThreadCacheGrowsToAModelMadeAfterItRegistered) {
  manager.RegisterThread();
  std::thread([&] {
    manager.RegisterThread();
    const int before = manager.GetThreadQuery()->checkCache.polygonCapacity;
    kyCollisionModel* model = manager.ModelFromTrm(nullptr, "box", BoxTrm(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)), true);
    trace_t tr;
    manager.Translation(&tr, vec3_zero, kyVec3(1, 0, 0), nullptr, mat3_identity, -1, model, vec3_zero, mat3_identity);
    EXPECT_EQ(before, 0);
    EXPECT_GE(manager.GetThreadQuery()->checkCache.polygonCapacity, 6);
    manager.UnregisterThread();
    manager.FreeModel(model);
  }).join();
  manager.UnregisterThread();
}

}  // namespace

// A registered thread that stays registered until told to leave.
class Resident {
public:
  explicit Resident(kyCollisionModelManagerLocal& manager) : thread([this, &manager] {
    manager.RegisterThread();
    registered.set_value({manager.GetThreadIndex(), manager.GetThreadQuery()});
    leave.get_future().wait();
    manager.UnregisterThread();
  }) {
    const auto got = registered.get_future().get();
    index = got.first;
    query = got.second;
  }
  ~Resident() { Leave(); }
  void Leave() {
    if (!thread.joinable()) return;
    leave.set_value();
    thread.join();
  }
  int index = 0;
  collisionQuery_t* query = nullptr;

private:
  std::promise<std::pair<int, collisionQuery_t*>> registered;
  std::promise<void> leave;
  std::thread thread;
};

TEST_F(CollisionThreads, OutOfOrderUnregistrationFreesOnlyTheLeavingThreadsIndex) {
  Resident first(manager), second(manager), third(manager);
  EXPECT_EQ(first.index, 1);
  EXPECT_EQ(first.query, manager.GetMainQuery());
  EXPECT_EQ(second.index, 2);
  EXPECT_EQ(third.index, 3);

  second.Leave();
  EXPECT_EQ(manager.GetNumThreads(), 2);
  Resident fourth(manager);
  EXPECT_EQ(fourth.index, 2);  // the lowest free index, not the third thread's
  EXPECT_NE(fourth.query, third.query);

  first.Leave();
  Resident fifth(manager);
  EXPECT_EQ(fifth.index, 1);
  EXPECT_EQ(fifth.query, manager.GetMainQuery());
  EXPECT_EQ(manager.GetNumThreads(), 3);
}

TEST_F(CollisionThreads, ThreadsRegisteringAtOnceGetDistinctIndexes) {
  std::vector<std::unique_ptr<Resident>> residents;
  std::vector<std::thread> starters;
  std::mutex lock;
  for (int i = 0; i < 12; i++) {
    starters.emplace_back([&] {
      auto r = std::make_unique<Resident>(manager);
      std::lock_guard<std::mutex> hold(lock);
      residents.push_back(std::move(r));
    });
  }
  for (std::thread& t : starters) t.join();
  std::vector<int> seen;
  for (const auto& r : residents) seen.push_back(r->index);
  std::sort(seen.begin(), seen.end());
  for (int i = 0; i < 12; i++) EXPECT_EQ(seen[i], i + 1);
  EXPECT_EQ(manager.GetNumThreads(), 12);
  residents.clear();
  EXPECT_EQ(manager.GetNumThreads(), 0);
}

// Eight threads register at once, sweep and turn the same boxes over a height field and unregister
// in a shuffled order: every thread gets the single-thread answers bit for bit.
TEST_F(CollisionThreads, ThreadsInAnyOrderAgreeWithOneThread) {
  constexpr int WORKERS = 8;
  constexpr int MOVES = 100000;
  kyCollisionTestEnv decls;
  manager.RegisterThread();
  CollisionSoup soup(manager, 400, 1200);
  for (const auto& t : CollisionHeightField(16)) soup.Add(t);
  manager.BuildNodeTree(soup.model, soup.model->node);
  const kyTraceModel box = BoxTrm(kyVec3(-16, -16, 0), kyVec3(16, 16, 72));
  std::mt19937 random(48);
  std::uniform_real_distribution<float> xy(-100, 1124), z(-20, 150);
  std::vector<std::pair<kyVec3, kyVec3>> moves;
  std::vector<trace_t> expected(MOVES);
  for (int i = 0; i < MOVES; i++) {
    moves.push_back({kyVec3(xy(random), xy(random), z(random)), kyVec3(xy(random), xy(random), z(random))});
    manager.Translation(&expected[i], moves[i].first, moves[i].second, &box, mat3_identity, -1, soup.model, vec3_zero,
                        mat3_identity);
  }
  // Every tenth start also turns about a random axis through a point near it.
  std::normal_distribution<float> normal(0, 1);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<kyRotation> turns;
  std::vector<trace_t> turned(MOVES / 10);
  for (int i = 0; i < MOVES / 10; i++) {
    kyVec3 axis(normal(random), normal(random), normal(random));
    axis.Normalize();
    const kyVec3 pivot = moves[i * 10].first + kyVec3(unit(random), unit(random), unit(random)) * 60.0f;
    turns.emplace_back(pivot, axis, unit(random) * (i % 4 == 3 ? 400.0f : 170.0f));
    manager.Rotation(&turned[i], moves[i * 10].first, turns[i], &box, mat3_identity, -1, soup.model, vec3_zero,
                     mat3_identity);
  }
  manager.UnregisterThread();
  const auto sameTrace = [](const trace_t& tr, const trace_t& e) {
    return tr.fraction == e.fraction && tr.endpos == e.endpos && tr.endAxis == e.endAxis &&
           (tr.fraction == 1.0f || (tr.c.type == e.c.type && tr.c.point == e.c.point && tr.c.normal == e.c.normal &&
                                    tr.c.dist == e.c.dist && tr.c.modelFeature == e.c.modelFeature &&
                                    tr.c.trmFeature == e.c.trmFeature));
  };

  std::vector<int> leaveOrder(WORKERS);
  for (int w = 0; w < WORKERS; w++) leaveOrder[w] = w;
  std::shuffle(leaveOrder.begin(), leaveOrder.end(), std::mt19937(5));
  std::mutex lock;
  std::condition_variable changed;
  int done = 0, leaving = 0;
  std::vector<int> mismatches(WORKERS, 0), indexes(WORKERS, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < WORKERS; w++) {
    threads.emplace_back([&, w] {
      manager.RegisterThread();
      indexes[w] = manager.GetThreadIndex();
      for (int i = 0; i < MOVES; i++) {
        trace_t tr{};
        manager.Translation(&tr, moves[i].first, moves[i].second, &box, mat3_identity, -1, soup.model, vec3_zero,
                            mat3_identity);
        if (!sameTrace(tr, expected[i])) mismatches[w]++;
        if (i % 10 == 0) {
          trace_t rt{};
          manager.Rotation(&rt, moves[i].first, turns[i / 10], &box, mat3_identity, -1, soup.model, vec3_zero,
                           mat3_identity);
          if (!sameTrace(rt, turned[i / 10])) mismatches[w]++;
        }
      }
      std::unique_lock<std::mutex> hold(lock);
      done++;
      changed.notify_all();
      changed.wait(hold, [&] { return done == WORKERS && leaveOrder[leaving] == w; });
      manager.UnregisterThread();
      leaving++;
      changed.notify_all();
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<int> sorted = indexes;
  std::sort(sorted.begin(), sorted.end());
  for (int w = 0; w < WORKERS; w++) {
    EXPECT_EQ(mismatches[w], 0) << "thread " << w;
    EXPECT_EQ(sorted[w], w + 1);
  }
  EXPECT_EQ(manager.GetNumThreads(), 0);
}
