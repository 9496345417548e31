// Hardware occlusion queries: after a view's depth pass an invisible box (or a light's volume) is
// drawn for each candidate inside a samples-passed query; after the view the finished queries are
// read in issue order, never waiting on one that is not ready. Results live per (object, view)
// record for the whole run, so an earlier frame's answer decides whether an object is occluded now.
#include "renderer/backend/OcclusionQueries.h"

#include <algorithm>
#include <cmath>

#include "corelib/containers/List.h"
#include "corelib/host/CVar.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/sys/SysLock.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ProgramSelect.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

// Turns sample counts from drawn boxes and light volumes into visible or occluded flags for
// entities, lights and explicit tests. For each view RB_PrepareOcclusionEntities comes first,
// since it advances the view count that limits a record to one query; RB_IssueOcclusionQueries
// then draws, and RB_ReadOcclusionQueries collects the answers and refreshes the flags. Query
// nodes travel from the free list to the pending FIFO and back, while the results stay in the
// locked record table. The R_ functions let other code look into that table.
kyCVar r_useOcclusionQueries("r_useOcclusionQueries", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "Use hardware occlusion queries");
kyCVar r_useOcclusionQueriesCulling("r_useOcclusionQueriesCulling", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                                    "Use hardware occlusion queries for culling");
kyCVar r_showOcclusions("r_showOcclusions", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                        "Show occlusion queries culled by occlusion queries");
kyCVar r_occlusionDebug("r_occlusionDebug", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                        "Print debug info on occlusion queries, 2 = skip all oq gl commands, 3 = skip oq readback command");
kyCVar r_occlusionBBDebug("r_occlusionBBDebug", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "Display occlusion BB test");
kyCVar r_occlusionWaitPredict("r_occlusionWaitPredict", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                              "Predict as objects as visibe when waiting for result.");
kyCVar r_occlusionFlush("r_occlusionFlush", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "Use explicit glFlush after firing off queries");
kyCVar r_occlusionSystem("r_occlusionSystem", "1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "0 = Clever, 1 = Frame delay");
kyCVar r_occlusionCutoff("r_occlusionCutoff", "360000", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                         "Don't do occlusion queries if screen space in pixels is bigger than this");
kyCVar r_occlusionThreshold("r_occlusionThreshold", "40", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                            "Consider object as occluded if less or equal than x pixels are visible.");
kyCVar sm_occlusionQueries("sm_occlusionQueries", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                           "Use occlusion queries in shadow map rendering.");
kyCVar r_occlusionsMaxFrames("r_occlusionsMaxFrames", "10", CVF_INTEGER | CVF_RENDERER | CVF_STATIC | CVF_ARCHIVE,
                             "Max num of frames before query is retired", 10, 100);

namespace {

constexpr GLenum QUADS = 0x0007;
constexpr GLenum SAMPLES_PASSED = 0x8914;
constexpr GLenum QUERY_RESULT = 0x8866;
constexpr GLenum QUERY_RESULT_AVAILABLE = 0x8867;

constexpr int HASH_BUCKETS = 1024;
constexpr int CHAIN_STEP = 1024;
// Entities, lights and tests share one table, and these bits keep their keys apart as long as the
// plain numbers stay below 0x40000000. Number 5 becomes 5 for an entity, 0x80000005 for a light
// and 0x40000005 for a test.
constexpr int LIGHT_KEY = static_cast<int>(0x80000000u);
constexpr int TEST_KEY = 0x40000000;
// Samples of an object whose test volume holds the camera: visible by definition.
constexpr int INSIDE_RESULT = 1000000;
// The visible-sample threshold and the light screen-area cutoff are never raised above 0.
constexpr int VISIBLE_SAMPLES = 0;
constexpr int LIGHT_AREA_CUTOFF = 0;

// The record table and its hash index. The render world looks results up (and makes records) on
// the main thread while the back end issues and reads on the render thread; a growing table moves,
// so every access holds the lock, briefly, and never across a GL call that may wait.
struct occlusionTable_t {
  zuSysMutex lock;
  kyList<occlusionRecord_t> records{16};
  // Holds the index of the newest record in each bucket, or -1. chain runs parallel to records and
  // gives the next index in the same bucket, so the two lists must grow together.
  int heads[HASH_BUCKETS];
  kyList<int> chain{CHAIN_STEP};
  occlusionTable_t() { std::fill(heads, heads + HASH_BUCKETS, -1); }
};

occlusionTable_t& Table() {
  static occlusionTable_t table;
  return table;
}

// Nodes: a free list and the pending FIFO in issue order, whose last node links to itself. Only
// the thread that runs the back end touches them.
occlusionQuery_t* freeNodes = nullptr;
occlusionQuery_t* pendingHead = nullptr;
occlusionQuery_t* pendingTail = nullptr;
int allocatedQueries = 0;
int drawViewCount = 0;
int availabilityChecks = 0;

// With the table locked.
void EnsureSentinel(occlusionTable_t& t) {
  // Record 0 is a placeholder that no bucket links to, so a search cannot return it. Real records
  // start at 1, which lets callers treat an index below 1 as having no record.
  if (t.records.Num() == 0) {
    t.records.Append(occlusionRecord_t{1, -1, -1, -1, -1});
    t.chain.Append(-1);
  }
}

// The mask needs HASH_BUCKETS to be a power of two, and the unsigned sum wraps without undefined
// behaviour. Entity 5 and light 5 in view 2 both land in bucket 7, because the type bits are
// masked off; the full key comparison in FindRecordLocked tells them apart.
int Bucket(int key, int viewKey) { return static_cast<int>((static_cast<unsigned>(key) + viewKey) & (HASH_BUCKETS - 1)); }

int FindRecordLocked(occlusionTable_t& t, int key, int viewKey) {
  for (int i = t.heads[Bucket(key, viewKey)]; i >= 0; i = t.chain[i]) {
    if (t.records[i].key == key && t.records[i].viewKey == viewKey) return i;
  }
  return -1;
}

int FindOrCreateLocked(occlusionTable_t& t, int key, int viewKey) {
  EnsureSentinel(t);
  int index = FindRecordLocked(t, key, viewKey);
  if (index >= 0) return index;
  index = t.records.Num();
  t.records.Append(occlusionRecord_t{1, key, viewKey, -1, index});
  // The old head has to be saved as the new record's successor before the head is overwritten, or
  // the rest of the bucket would be lost.
  t.chain.Append(t.heads[Bucket(key, viewKey)]);
  t.heads[Bucket(key, viewKey)] = index;
  return index;
}

// Finds or makes the record and says whether it is occluded.
int Register(int key, int viewKey, bool& occluded) {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  const int index = FindOrCreateLocked(t, key, viewKey);
  occluded = t.records[index].result <= VISIBLE_SAMPLES;
  return index;
}

bool Occluded(int index) {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  return index >= 1 && index < t.records.Num() && t.records[index].result <= VISIBLE_SAMPLES;
}

// Stamps the record with this view; false when it was queried in this view already.
bool StampForView(int index) {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  occlusionRecord_t& r = t.records[index];
  // Several surfaces of one entity share a record, so without this stamp each of them would issue
  // its own query. The index is not range-checked and must come from Register.
  if (r.lastQueryView == drawViewCount) return false;
  r.lastQueryView = drawViewCount;
  return true;
}

void SetResult(int index, int result) {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  if (index >= 0 && index < t.records.Num()) t.records[index].result = result;
}

bool QueriesEnabled() {
  return sm_occlusionQueries.GetBool() && r_useOcclusionQueries.GetBool() && glConfig.hasOcclusionQueries &&
         glExtTable.glGenQueriesARB && glExtTable.glBeginQueryARB && glExtTable.glGetQueryObjectivARB;
}

bool CullingEnabled() { return r_useOcclusionQueries.GetBool() && r_useOcclusionQueriesCulling.GetBool(); }

bool IsCandidate(const drawSurf_t* surf) {
  const viewEntity_t* space = surf->space;
  if (!space || !space->entityDef) return false;
  return (surf->material && surf->material->TestMaterialFlag(MF_OCCLUSIONQUERY)) || space->occlusionQueryRequested;
}

occlusionQuery_t* TakeNode() {
  // A reused node keeps its GL query name. New names are generated only when the free list is
  // empty, so the pool follows the number of queries in flight.
  if (occlusionQuery_t* node = freeNodes) {
    freeNodes = node->nextFree;
    node->nextFree = nullptr;
    return node;
  }
  occlusionQuery_t* node = new occlusionQuery_t{0, -1, -1, nullptr, nullptr};
  glExtTable.glGenQueriesARB(1, &node->name);
  allocatedQueries++;
  return node;
}

void AppendPending(occlusionQuery_t* node) {
  // The self-link marks the last node, so a null nextPending means that a node is not in the FIFO.
  // UnlinkHead and the counting walk both test for it.
  node->nextPending = node;
  if (pendingTail) {
    pendingTail->nextPending = node;
  } else {
    pendingHead = node;
  }
  pendingTail = node;
}

void UnlinkHead() {
  occlusionQuery_t* node = pendingHead;
  pendingHead = node->nextPending == node ? nullptr : node->nextPending;
  if (!pendingHead) pendingTail = nullptr;
  node->nextPending = nullptr;
}

// Issues one query for the record around the shape drawn by draw.
template <typename Draw>
void Issue(int record, Draw draw) {
  occlusionQuery_t* node = TakeNode();
  node->record = record;
  glExtTable.glBeginQueryARB(SAMPLES_PASSED, node->name);
  draw();
  glExtTable.glEndQueryARB(SAMPLES_PASSED);
  // The age is counted from this frame. The node joins the FIFO only after glEndQueryARB, so the
  // read pass never meets a query that is still open.
  node->frame = renderSystemLocal.GetFrameCount();
  AppendPending(node);
}

bool TooOld(const occlusionQuery_t* node) {
  // With a limit of 10, a query issued in frame 100 is still read in frame 110 and counts as too
  // old from frame 111.
  return renderSystemLocal.GetFrameCount() - node->frame > r_occlusionsMaxFrames.GetInteger();
}

void BeginIssuePass() {
  const viewDef_t* view = rbState.drawnView;
  if (rbState.currentSpace != &view->worldEntity) RB_LeaveSpace();
  const kyScreenRect& a = rbState.activeScissor;
  const kyScreenRect& v = view->scissor;
  // The last surface's scissor could cut off part of a test volume and lower its count, so the
  // view's whole scissor is restored. Its edges are inclusive: x1 = 0 and x2 = 639 give a width of
  // 640.
  if (r_useScissor.GetBool() && (a.x1 != v.x1 || a.y1 != v.y1 || a.x2 != v.x2 || a.y2 != v.y2)) {
    rbState.activeScissor = view->scissor;
    glActiveTable.glScissor(view->viewport.x1 + view->scissor.x1, view->viewport.y1 + view->scissor.y1,
                            view->scissor.x2 + 1 - view->scissor.x1, view->scissor.y2 + 1 - view->scissor.y1);
  }
  // Looked up each pass: declarations are purged and reloaded under the back end.
  const zuDeclRenderProgram* occlusionProgram = R_FindRenderProgram("occlusion");
  // 0x1F00 is the depth mask bit plus the four colour mask bits, so the volumes are counted
  // without leaving a trace in the picture. It holds no depth-function bit, which DepthFunction
  // turns into GL_LEQUAL.
  const int state = r_occlusionBBDebug.GetInteger() != 0 ? 0 : 0x1F00;
  RB_ARB2_SetupProgram(occlusionProgram, state, CT_TWO_SIDED, nullptr);
  // The program's own state masks every write; the debug view must see the boxes, so only the
  // program enables of what it set stay.
  if (!occlusionProgram || state == 0) {
    const uint32_t programs = GLSTATE_VERTEX_PROGRAM | GLSTATE_FRAGMENT_PROGRAM | GLSTATE_GLSL_PROGRAM;
    GL_State((rbState.cachedStateBits & programs) | static_cast<uint32_t>(state));
    GL_Cull(CT_TWO_SIDED);
  }
}

void EndIssuePass() {
  if (r_occlusionFlush.GetBool()) glActiveTable.glFlush();
}

bool Inside(const kyVec3& p, const kyBounds& b, float grow) {
  for (int i = 0; i < 3; i++) {
    if (p[i] < b[0][i] - grow || p[i] > b[1][i] + grow) return false;
  }
  return true;
}

// The surfaces this view queries, from frame memory; the read pass marks their entities.
drawSurf_t** candidates = nullptr;
int numCandidates = 0;

void IssueEntityQueries() {
  const viewDef_t* view = rbState.drawnView;
  if (numCandidates == 0) return;
  BeginIssuePass();
  const float* o = view->renderView.origin;
  const float* s = view->renderView.secondaryOrigin;
  // The distance between the two origins is tripled and then capped at 50 units: a difference of 4
  // gives 12, while 30 gives 90 and is cut to 50. The length test below avoids dividing by zero
  // when the origins coincide.
  kyVec3 motion = (kyVec3(o[0], o[1], o[2]) - kyVec3(s[0], s[1], s[2])) * 3.0f;
  const float length = motion.Length();
  if (length >= 1.1920929e-7f) {
    motion *= std::min(length, 50.0f) / length;
  } else {
    motion = kyVec3(0.0f, 0.0f, 0.0f);
  }
  const kyVec3 eye(o[0], o[1], o[2]);
  for (int i = 0; i < numCandidates; i++) {
    const viewEntity_t* space = candidates[i]->space;
    kyVec3 localMotion;
    R_GlobalVectorToLocal(space->modelMatrix, motion, localMotion);
    if (!StampForView(space->occlusionIndex)) continue;
    kyBounds b = space->entityDef->areaBounds;
    // The box is stretched only towards the motion, in the entity's own axes. A local x motion of
    // -12 moves the lower x bound down by 12 and leaves the upper one alone. b is a copy, so the
    // entity's bounds do not change.
    for (int k = 0; k < 3; k++) {
      if (localMotion[k] < 0.0f) b[0][k] += localMotion[k];
      if (localMotion[k] > 0.0f) b[1][k] += localMotion[k];
    }
    kyVec3 localEye;
    R_GlobalPointToLocal(space->modelMatrix, eye, localEye);
    // With the eye in or near the box, the near plane could clip its faces away and the count
    // would wrongly say hidden. The margin of 20 also covers the 4 units added when the box is
    // drawn.
    if (Inside(localEye, b, 20.0f)) {
      SetResult(space->occlusionIndex, INSIDE_RESULT);
      continue;
    }
    glActiveTable.glLoadMatrixf(space->modelViewMatrix);
    const kyVec3 grow(4.0f, 4.0f, 4.0f);
    // Growing the box by 4 units on each side keeps its faces clear of the entity's own surfaces,
    // which the depth pass may have drawn already.
    Issue(space->occlusionIndex, [&] { RB_DrawOcclusionBox(b[0] - grow, b[1] + grow); });
  }
  EndIssuePass();
}

void IssueLightQueries() {
  if (!CullingEnabled()) return;
  const viewDef_t* view = rbState.drawnView;
  if (!view->viewLights) return;
  BeginIssuePass();
  const kyVec3 eye(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2]);
  for (viewLight_t* light = view->viewLights; light; light = light->next) {
    if (light->occlusionIndex < 1 || !StampForView(light->occlusionIndex)) continue;
    const triSurface_t* tris = light->frustumTris;
    if (!tris || Inside(eye, tris->bounds, 16.0f) || light->scissorRect.GetArea() > LIGHT_AREA_CUTOFF) {
      SetResult(light->occlusionIndex, INSIDE_RESULT);
      continue;
    }
    // Light volumes are in world space, so they are drawn with the world entity's matrix, and the
    // eye is tested above without a transform.
    glActiveTable.glLoadMatrixf(view->worldEntity.modelViewMatrix);
    Issue(light->occlusionIndex, [&] { RB_DrawElementsImmediate(tris); });
  }
  EndIssuePass();
}

void IssueTestQueries() {
  const viewDef_t* view = rbState.drawnView;
  if (!view->occlusionTests) return;
  BeginIssuePass();
  const kyVec3 eye(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2]);
  for (viewOcclusionTest_t* test = view->occlusionTests; test; test = test->next) {
    if (test->occlusionIndex < 1 || !StampForView(test->occlusionIndex)) continue;
    // Test boxes are used as given, with neither the motion stretch nor the 4 units of growth that
    // entities get.
    const kyBounds b(kyVec3(test->bounds[0][0], test->bounds[0][1], test->bounds[0][2]),
                     kyVec3(test->bounds[1][0], test->bounds[1][1], test->bounds[1][2]));
    kyVec3 localEye;
    R_GlobalPointToLocal(test->modelMatrix, eye, localEye);
    if (Inside(localEye, b, 16.0f)) {
      SetResult(test->occlusionIndex, INSIDE_RESULT);
      continue;
    }
    glActiveTable.glLoadMatrixf(test->modelViewMatrix);
    Issue(test->occlusionIndex, [&] { RB_DrawOcclusionBox(b[0], b[1]); });
  }
  EndIssuePass();
}

}  // namespace

void RB_DrawOcclusionBox(const kyVec3& min, const kyVec3& max) {
  // Inverted bounds draw nothing. The query around the call then counts zero samples, which reads
  // as occluded.
  if (min.x > max.x) return;
  const kyVec3 d = max - min;
  // This is the surface area of the box. A flat 10 x 10 x 0 box has 200 and is drawn; a 10 x 0 x 0
  // line has 0 and is not.
  if (2.0f * (d.x * d.y + d.x * d.z + d.y * d.z) < 0.00001f) return;
  const glTable_t& gl = glActiveTable;
  const float x[2] = {min.x, max.x}, y[2] = {min.y, max.y}, z[2] = {min.z, max.z};
  // Each face as a quad, corners in order round it.
  static const int faces[6][4][3] = {
      {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}};
  gl.glBegin(QUADS);
  for (const auto& face : faces) {
    for (const auto& c : face) gl.glVertex3f(x[c[0]], y[c[1]], z[c[2]]);
  }
  gl.glEnd();
}

void RB_PrepareOcclusionEntities(drawSurf_t** surfaces, int count) {
  // Counted before the early return, because test queries run even with culling off and also need
  // a fresh stamp. If a view skipped this call, StampForView would refuse records queried in the
  // view before.
  drawViewCount++;
  candidates = nullptr;
  numCandidates = 0;
  if (!CullingEnabled() || !rbState.drawnView) return;
  const int viewKey = rbState.drawnView->renderView.viewId;
  for (int i = 0; i < count; i++) {
    if (!IsCandidate(surfaces[i]) || surfaces[i]->space->occlusionIndex >= 1) continue;
    const viewEntity_t* space = surfaces[i]->space;
    bool occluded = false;
    space->occlusionIndex = Register(space->entityDef->index, viewKey, occluded);
    // The flag is only ever set here and not cleared, and it rests on an answer from an earlier
    // query, as this view has issued none yet.
    if (occluded) space->occluded = 1;
  }
}

void RB_IssueOcclusionQueries(drawSurf_t** surfaces, int count) {
  if (!QueriesEnabled() || !rbState.drawnView) return;
  const viewDef_t* view = rbState.drawnView;
  const int viewKey = view->renderView.viewId;
  {
    occlusionTable_t& t = Table();
    zuScopedLock hold(t.lock);
    EnsureSentinel(t);
  }
  candidates = static_cast<drawSurf_t**>(R_FrameAlloc(std::max(count, 1) * static_cast<int>(sizeof(drawSurf_t*)),
                                                      "renderer/draw_ocq.cpp", __LINE__));
  numCandidates = 0;
  if (r_useOcclusionQueriesCulling.GetBool()) {
    for (int i = 0; i < count; i++) {
      if (!IsCandidate(surfaces[i])) continue;
      const viewEntity_t* space = surfaces[i]->space;
      if (space->occlusionIndex < 1) {
        bool occluded = false;
        space->occlusionIndex = Register(space->entityDef->index, viewKey, occluded);
        if (occluded) space->occluded = 1;
      }
      // A space can appear here several times, once for each candidate surface; the view stamp
      // later reduces that to one query.
      candidates[numCandidates++] = surfaces[i];
    }
    for (viewLight_t* light = view->viewLights; light; light = light->next) {
      if (!light->lightDef) continue;
      bool occluded = false;
      light->occlusionIndex = Register(light->lightDef->index | LIGHT_KEY, viewKey, occluded);
      light->occluded = occluded ? 1 : 0;
    }
  }
  // Tests are registered outside the culling check, so r_useOcclusionQueriesCulling does not turn
  // them off. Registration has to precede the issue passes, which skip an index below 1.
  for (viewOcclusionTest_t* test = view->occlusionTests; test; test = test->next) {
    bool occluded = false;
    test->occlusionIndex = Register(test->queryHandle | TEST_KEY, viewKey, occluded);
    test->occluded = occluded ? 1 : 0;
  }
  IssueEntityQueries();
  IssueLightQueries();
  IssueTestQueries();
}

int RB_RetireOcclusionQuery(occlusionQuery_t* node) {
  // The node passed in must be the head of the FIFO, since UnlinkHead removes the head whatever
  // node is. A query that is too old is deleted unread; its record keeps the previous result, and
  // the 1 returned is not stored.
  if (TooOld(node)) {
    UnlinkHead();
    glExtTable.glDeleteQueriesARB(1, &node->name);
    delete node;
    allocatedQueries--;
    return 1;
  }
  GLint samples = 0;
  // Asking for the result makes GL wait until it is ready, so the caller checks availability
  // first.
  glExtTable.glGetQueryObjectivARB(node->name, QUERY_RESULT, &samples);
  UnlinkHead();
  node->nextFree = freeNodes;
  freeNodes = node;
  SetResult(node->record, samples);
  return samples;
}

void RB_ReadOcclusionQueries() {
  if (!QueriesEnabled() || !rbState.drawnView) return;
  const viewDef_t* view = rbState.drawnView;
  // Suppose A is ready, B is not and C follows: A is retired, the loop stops at B, and C is not
  // asked about.
  while (occlusionQuery_t* node = pendingHead) {
    if (!TooOld(node)) {
      GLint available = 0;
      availabilityChecks++;
      glExtTable.glGetQueryObjectivARB(node->name, QUERY_RESULT_AVAILABLE, &available);
      if (!available) break;  // it and every later query wait for the next view
    }
    RB_RetireOcclusionQuery(node);
  }
  for (int i = 0; i < numCandidates; i++) {
    const viewEntity_t* space = candidates[i]->space;
    // If the query is still pending, this uses the record's earlier result. Entities are only
    // marked occluded here, whereas the lights and tests below are written both ways.
    if (Occluded(space->occlusionIndex)) space->occluded = 1;
  }
  if (CullingEnabled()) {
    for (viewLight_t* light = view->viewLights; light; light = light->next) {
      light->occluded = Occluded(light->occlusionIndex) ? 1 : 0;
    }
  }
  for (viewOcclusionTest_t* test = view->occlusionTests; test; test = test->next) {
    test->occluded = Occluded(test->occlusionIndex) ? 1 : 0;
  }
}

bool R_OcclusionEntityVisible(int viewKey, int key) {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  EnsureSentinel(t);
  const int index = FindRecordLocked(t, key, viewKey);
  // A pair seen for the first time counts as visible, and its record is made now so that later
  // queries have somewhere to put their answer.
  if (index < 0) {
    FindOrCreateLocked(t, key, viewKey);
    return true;
  }
  return index < 1 || t.records[index].result > VISIBLE_SAMPLES;
}

int R_OcclusionTestVisible(int viewKey, int handle) {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  EnsureSentinel(t);
  const int index = FindRecordLocked(t, handle | TEST_KEY, viewKey);
  // Returns the sample count itself, so 0 means occluded. An unknown handle gives 1, and no record
  // is made for it.
  return index >= 1 ? t.records[index].result : 1;
}

void R_FreeOcclusionQueries() {
  while (occlusionQuery_t* node = freeNodes) {
    freeNodes = node->nextFree;
    if (glExtTable.glDeleteQueriesARB) glExtTable.glDeleteQueriesARB(1, &node->name);
    delete node;
    allocatedQueries--;
  }
  // Pending queries are dropped without reading their results. The records stay, so lookups go on
  // giving the last known answers.
  while (occlusionQuery_t* node = pendingHead) {
    UnlinkHead();
    if (glExtTable.glDeleteQueriesARB) glExtTable.glDeleteQueriesARB(1, &node->name);
    delete node;
    allocatedQueries--;
  }
}

bool R_FindOcclusionRecord(int key, int viewKey, occlusionRecord_t& record) {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  // The key must already carry its type bit: a light or a test is not found by its plain number.
  const int index = FindRecordLocked(t, key, viewKey);
  if (index < 0) return false;
  record = t.records[index];
  return true;
}

int R_NumOcclusionRecords() {
  occlusionTable_t& t = Table();
  zuScopedLock hold(t.lock);
  return t.records.Num();
}

int R_NumPendingOcclusionQueries() {
  int n = 0;
  for (const occlusionQuery_t* node = pendingHead; node; node = node->nextPending == node ? nullptr : node->nextPending) n++;
  return n;
}

// Counts the nodes on the free list as well as the pending ones.
int R_NumAllocatedOcclusionQueries() { return allocatedQueries; }
int R_OcclusionAvailabilityChecks() { return availabilityChecks; }

void kyRenderSystemLocal::FreeOcclusionQueries() { R_FreeOcclusionQueries(); }
