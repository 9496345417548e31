// Interaction records: the two chains, the world's table (and pairs outside it), the release of
// what a record built and the memory report.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corelib/parse/CmdArgs.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

// Checks how a record pairing one entity with one light is linked, found, emptied, released and
// counted. The fixture adds three entity defs to a new world but keeps the three lights itself,
// tying them to the world only by pointer and index. The tests make records with AllocAndLink,
// then read the entity's chain, the light's chain and, where one is built, the world's table,
// which must all agree. Teardown destroys the world before the interaction memory that its records
// use.
class Interaction : public ::testing::Test {
protected:
  void SetUp() override {
    R_InitInteractionMemory();
    renderEntity_t e = {};
    e.model = &model;
    for (int i = 0; i < 3; i++) {
      entities[i] = world->EntityDef(world->AddEntityDef(&e));
      lights[i].world = world.get();
      lights[i].index = i;
    }
  }
  void TearDown() override {
    // Freeing the world's entity defs frees their interactions.
    world.reset();
    renderSystemLocal.FlushPendingUpdates();
    // The lights are fixture members and outlive the world, so their pointers to it are cleared
    // before they are destroyed.
    for (kyRenderLightLocal& l : lights) l.world = nullptr;
    // Report leaves the world set as the last scene; clearing it keeps a freed world from being
    // read later.
    renderSystemLocal.SetLastScene(nullptr, renderView_t{});
    R_ShutdownInteractionMemory();
  }
  // Gives an empty string when nothing is thrown, so comparing with a message also fails if the
  // call succeeds.
  std::string ErrorOf(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }
  // A chain from its head and back from its tail, which must agree.
  static std::vector<kyInteraction*> Chain(kyInteraction* first, kyInteraction* last, kyInteraction* kyInteraction::*next,
                                           kyInteraction* kyInteraction::*prev) {
    std::vector<kyInteraction*> forward, backward;
    for (kyInteraction* i = first; i; i = i->*next) forward.push_back(i);
    // Inserting at the front turns the tail-to-head walk back into head-to-tail order, so a stale
    // tail or a wrong back link shows up as a mismatch.
    for (kyInteraction* i = last; i; i = i->*prev) backward.insert(backward.begin(), i);
    EXPECT_EQ(forward, backward);
    return forward;
  }
  std::vector<kyInteraction*> LightChain(const kyRenderLightLocal& l) {
    return Chain(l.interactions, l.lastInteraction, &kyInteraction::lightNext, &kyInteraction::lightPrev);
  }
  std::vector<kyInteraction*> EntityChain(const kyRenderEntityLocal& e) {
    return Chain(e.interactions, e.lastInteraction, &kyInteraction::entityNext, &kyInteraction::entityPrev);
  }
  std::string Report() {
    renderSystemLocal.SetLastScene(world.get(), renderView_t{});
    // Earlier output is dropped so that the returned text is this one report.
    env.recorded.printed.clear();
    R_InteractionMemoryReport_f(kyCmdArgs("showInteractionMemory", false));
    return env.recorded.printed;
  }

  // Declared first, so it is constructed before the world and destroyed after it.
  kyFrontEndTestEnv env{{&r_useInteractionTable}};
  std::unique_ptr<kyRenderWorldLocal> world = std::make_unique<kyRenderWorldLocal>();
  struct EmptyModel : kyRenderModelStatic {
    EmptyModel() { InitEmpty("empty"); }
  } model;
  kyRenderEntityLocal* entities[3] = {};
  kyRenderLightLocal lights[3];
};

}  // namespace

TEST_F(Interaction, NewRecordsGoFirstInBothChainsAndEmptyOnesMoveLast) {
  kyInteraction* a = kyInteraction::AllocAndLink(entities[0], &lights[0]);
  kyInteraction* b = kyInteraction::AllocAndLink(entities[0], &lights[1]);
  kyInteraction* c = kyInteraction::AllocAndLink(entities[1], &lights[1]);
  // A count of -1 means the surfaces are not built yet, which differs from 0, a record known to be
  // empty.
  EXPECT_EQ(a->numSurfaces, -1);
  EXPECT_EQ(a->lastDrawMethod, -1);
  EXPECT_EQ(a->lastShadowInfinite, -1);
  EXPECT_EQ(EntityChain(*entities[0]), (std::vector<kyInteraction*>{b, a}));
  EXPECT_EQ(LightChain(lights[1]), (std::vector<kyInteraction*>{c, b}));

  // The chain of lights[1] goes from c, b to b, c. In the chain of entities[1], c is both head and
  // tail and has to survive the move.
  c->MarkEmpty();
  EXPECT_EQ(c->numSurfaces, 0);
  EXPECT_EQ(LightChain(lights[1]), (std::vector<kyInteraction*>{b, c}));
  EXPECT_EQ(EntityChain(*entities[1]), (std::vector<kyInteraction*>{c}));
  // An emptied record goes behind those already empty: b lands after c.
  b->MarkEmpty();
  EXPECT_EQ(EntityChain(*entities[0]), (std::vector<kyInteraction*>{a, b}));
  EXPECT_EQ(LightChain(lights[1]), (std::vector<kyInteraction*>{c, b}));

  EXPECT_EQ(world->interactionAllocator.GetAllocCount(), 3);
  // Here b is the tail of both chains, so both tails must step back, to a and to c.
  b->UnlinkAndFree();
  EXPECT_EQ(EntityChain(*entities[0]), (std::vector<kyInteraction*>{a}));
  EXPECT_EQ(LightChain(lights[1]), (std::vector<kyInteraction*>{c}));
  EXPECT_EQ(world->interactionAllocator.GetAllocCount(), 2);
}

TEST_F(Interaction, TheTableFindsEachPairAndRefusesASecondRecordForOne) {
  env.env.Run("set r_useInteractionTable 1");
  world->BuildInteractionTable(3, 3, false);
  kyInteraction* a = kyInteraction::AllocAndLink(entities[2], &lights[1]);
  // A slot is the light's index times the row width of 3 plus the entity's index, here 5.
  EXPECT_EQ(world->interactionTable[1 * 3 + 2], a);
  EXPECT_EQ(R_FindInteraction(entities[2], &lights[1]), a);
  EXPECT_EQ(R_FindInteraction(entities[1], &lights[2]), nullptr);
  EXPECT_EQ(ErrorOf([&] { kyInteraction::AllocAndLink(entities[2], &lights[1]); }),
            "kyInteraction::AllocAndLink: non NULL table entry");
  EXPECT_EQ(EntityChain(*entities[2]).size(), 1u) << "nothing linked by the refused call";
  EXPECT_EQ(ErrorOf([&] { kyInteraction::AllocAndLink(nullptr, &lights[1]); }), "kyInteraction::AllocAndLink: NULL parm");

  // A slot that holds another record is not cleared by the wrong one.
  world->interactionTable[1 * 3 + 2] = nullptr;
  // The error comes before a is released: the same pointer goes back into its slot and is freed
  // properly below.
  EXPECT_EQ(ErrorOf([&] { a->UnlinkAndFree(); }), "kyInteraction::UnlinkAndFree: interactionTable wasn't set");
  world->interactionTable[1 * 3 + 2] = a;
  a->UnlinkAndFree();
  EXPECT_EQ(world->interactionTable[1 * 3 + 2], nullptr);
  EXPECT_EQ(entities[2]->interactions, nullptr);
  EXPECT_EQ(lights[1].lastInteraction, nullptr);
}

TEST_F(Interaction, PairsWithoutATableSlotLinkThroughTheChainsAlone) {
  env.env.Run("set r_useInteractionTable 1");
  // No table at all: the chains find the pair.
  kyInteraction* a = kyInteraction::AllocAndLink(entities[0], &lights[0]);
  EXPECT_EQ(R_FindInteraction(entities[0], &lights[0]), a);
  a->UnlinkAndFree();
  EXPECT_EQ(lights[0].interactions, nullptr);

  // A table built smaller than a light handle that came later: nothing is written outside it.
  world->BuildInteractionTable(3, 2, false);
  lights[2].index = 5000;
  // With rows of 3, light 5000 and entity 2 would fall on slot 15002, far past the six that exist,
  // so the pair has to live in the chains alone.
  kyInteraction* far = kyInteraction::AllocAndLink(entities[2], &lights[2]);
  EXPECT_EQ(R_FindInteraction(entities[2], &lights[2]), far);
  for (int i = 0; i < 6; i++) EXPECT_EQ(world->interactionTable[i], nullptr);
  far->UnlinkAndFree();
  EXPECT_EQ(entities[2]->interactions, nullptr);
}

TEST_F(Interaction, ReleaseKeepsPrelightShadowsAndTheReportCountsWhatIsBuilt) {
  // Three entity defs exist already, but an entity without interactions is not counted.
  EXPECT_EQ(Report(),
            "0 entities with 0 total interactions totalling 0k\n"
            "0 deferred interactions, 0 empty interactions\n"
            "    0 indexes     0 verts in     0 light tris\n"
            "    0 indexes     0 verts in     0 shadow tris\n");

  // Only the counts are set, with no vertex or index arrays behind them, so these surfaces all
  // take the same memory whatever their counts.
  auto surface = [](int numIndexes, int numVerts) {
    triSurface_t* tri = R_AllocStaticTriSurf();
    tri->numIndexes = numIndexes;
    tri->numVerts = numVerts;
    return tri;
  };
  kyInteraction* built = kyInteraction::AllocAndLink(entities[0], &lights[0]);
  built->numSurfaces = 2;
  built->surfaces = R_AllocInteractionSurfaces(2);
  built->surfaces[0].lightTris = surface(6, 4);
  built->surfaces[0].numShadowTris = 2;
  built->surfaces[0].shadowTris = new triSurface_t*[2]{surface(12, 8), nullptr};
  built->surfaces[1].lightTris = INTERACTION_DEFERRED_TRIS;
  kyInteraction* prelit = kyInteraction::AllocAndLink(entities[1], &lights[0]);
  triSurface_t* prelight = surface(3, 6);
  prelit->numSurfaces = 1;
  // With this flag set, releasing the record leaves its shadow volume alone, so the test still
  // owns prelight and frees it at the end.
  prelit->hasPrelightShadows = true;
  prelit->surfaces = R_AllocInteractionSurfaces(1);
  prelit->surfaces[0].numShadowTris = 1;
  prelit->surfaces[0].shadowTris = new triSurface_t*[1]{prelight};
  kyInteraction::AllocAndLink(entities[1], &lights[1])->MarkEmpty();
  // Left unbuilt with its count at -1, this is the one deferred interaction in the report; the
  // deferred marker on a surface of built does not add to that number.
  kyInteraction::AllocAndLink(entities[2], &lights[1]);

  const int bytes = built->MemoryBytes() + prelit->MemoryBytes();
  // The three real surfaces are the light surface, its one shadow volume and prelight. The report
  // sums the shadow volumes as 12 + 3 = 15 indexes and 8 + 6 = 14 verts.
  EXPECT_EQ(bytes, 3 * R_TriSurfMemory(prelight)) << "the deferred marker and a null volume count nothing";
  EXPECT_EQ(Report(),
            "3 entities with 4 total interactions totalling " + std::to_string(bytes / 1024) + "k\n"
            "1 deferred interactions, 1 empty interactions\n"
            "    6 indexes     4 verts in     1 light tris\n"
            "   15 indexes    14 verts in     2 shadow tris\n");

  prelit->ReleaseSurfaces();
  built->ReleaseSurfaces();
  EXPECT_EQ(built->numSurfaces, -1);
  EXPECT_EQ(built->surfaces, nullptr);
  EXPECT_EQ(prelight->numIndexes, 3) << "the model manager's shadow model stays";
  // Both released records are back at -1 and join the one never built, making three deferred; the
  // empty record stays empty.
  EXPECT_NE(Report().find("3 deferred interactions, 1 empty interactions\n"), std::string::npos);
  R_FreeStaticTriSurf(prelight);
}
