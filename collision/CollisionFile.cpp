// Collision model files in their text (".cm") and binary (".cmb") forms. The readers fill models
// of their own and hand them to the manager only once the whole file was read and checked: a
// collision file may come from a pack a server handed out, so no count or number in it is trusted.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Lexer.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/File.h"
#include "renderer/Material.h"

namespace {

// The first item of both forms, written by every writer and compared by both loaders.
constexpr const char* CM_FILE_ID = "CM";
// Compared as text, not as a number, so "2.7" would be refused. Raise it whenever the layout of
// either form changes, since readers and writers share it.
constexpr const char* CM_FILE_VERSION = "2.70";
constexpr const char* CM_TEXT_EXT = "cm";
constexpr const char* CM_BINARY_EXT = "cmb";
// Quoted strings kept apart; no bit turns the lexer's errors into warnings.
constexpr int CM_LEXER_FLAGS = LEXER_SEPARATE_STRINGS | LEXER_NO_DOLLAR_DIRECTIVES;
static_assert(CM_LEXER_FLAGS == 0x50, "the collision file lexer flags");
// The most that is buffered at once; a shorter file gets a buffer of its own length.
constexpr int CM_BINARY_READ_AHEAD = 0x200000;
// Trees built here are far shallower; a deeper one in a file is refused rather than walked.
constexpr int CM_MAX_NODE_DEPTH = 256;
constexpr int CM_MAX_BRUSH_PLANES = 1024;
// Bounds the length of a stored string before memory is taken for it.
constexpr int CM_MAX_NAME_LENGTH = 4096;

// The bytes a record needs at least, so that a count can be held against what is left.
constexpr int BINARY_VERTEX_BYTES = 12;
// Four unsigned shorts: two vertex numbers, the internal flag and the user count.
constexpr int BINARY_EDGE_BYTES = 8;
constexpr int BINARY_NODE_BYTES = 8;
// The fixed part of a polygon without its edge numbers: 2 for the edge count, 16 for the plane, 12
// for the bounds, 12 for the material index and contents edit, 16 for the texture matrix and 4 for
// the offsets.
constexpr int BINARY_POLYGON_BYTES = 62;
// The plane count, one plane, six bounds shorts and the length of the contents text.
constexpr int BINARY_BRUSH_BYTES = 4 + 16 + 12 + 4;
// The shortest vertex is "(0 0 0)", seven characters.
constexpr int TEXT_VERTEX_BYTES = 7;
constexpr int TEXT_EDGE_BYTES = 9;
constexpr int TEXT_POLYGON_BYTES = 30;
constexpr int TEXT_BRUSH_BYTES = 10;
constexpr int TEXT_PLANE_BYTES = 11;
constexpr int BINARY_PLANE_BYTES = 16;

// Bounds are rounded outwards so that they never shrink: a minimum of -3.2 becomes -4 and a
// maximum of 5.1 becomes 6. Values must have passed InShortRange first, since converting a float
// that does not fit is undefined.
int16_t FloorShort(float v) { return static_cast<int16_t>(std::floor(v)); }
int16_t CeilShort(float v) { return static_cast<int16_t>(std::ceil(v)); }

bool Finite(const kyVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool FinitePlane(const kyPlane& p) {
  return std::isfinite(p.a) && std::isfinite(p.b) && std::isfinite(p.c) && std::isfinite(p.d);
}
// Both ends are whole numbers, so rounding a value inside the range cannot leave it. A
// not-a-number fails both comparisons and is refused as well.
bool InShortRange(float v) { return v >= -32768.0f && v <= 32767.0f; }

// Gives null without a declaration manager, when nothing is found or when the found declaration is
// not a material. The text reader asks for a default in place of a missing material; the binary
// reader does not.
const kyMaterial* FindMaterial(const char* name, bool makeDefault) {
  if (!declManager) return nullptr;
  return dynamic_cast<const kyMaterial*>(
      declManager->FindType(declManager->GetDeclTypeHandles().material, name, makeDefault));
}

// Tree order of the writers: a node's own list, then the first child's subtree, then the second's.
template <typename Visit>
void ForEachTreeRef(const collisionNode_t* root, bool brushes, const Visit& visit) {
  // The walk keeps its own stack, so the depth of the tree does not use up the call stack.
  std::vector<const collisionNode_t*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const collisionNode_t* node = stack.back();
    stack.pop_back();
    // An item linked from several nodes is visited once per link. Visitors that want it once must
    // stamp it, as the writers do.
    for (const collisionRef_t* ref = brushes ? node->brushes : node->polygons; ref; ref = ref->next) visit(ref->index);
    if (node->planeType != -1) {
      // The second child is pushed first, so the first child comes off the stack first and its
      // whole subtree is finished before the second's.
      stack.push_back(node->children[1]);
      stack.push_back(node->children[0]);
    }
  }
}

// The order AddNode rebuilds the tree from. No child markers are written, so a change to this
// order has to be made there too.
template <typename Write>
void ForEachNodePreOrder(const collisionNode_t* root, const Write& write) {
  std::vector<const collisionNode_t*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    const collisionNode_t* node = stack.back();
    stack.pop_back();
    write(*node);
    if (node->planeType != -1) {
      stack.push_back(node->children[1]);
      stack.push_back(node->children[0]);
    }
  }
}

// What a brush's contents must hold to be written: a bit besides "solid" and "opaque".
bool BrushIsWritten(const collisionBrush_t& brush) { return (brush.contents & ~3) != 0; }

// The contents added and removed of a polygon: the model's edit when it has one, else what
// separates the polygon's contents from its material's.
polygonContentsEdit_t PolygonEdit(const kyCollisionModelLocal* model, int p) {
  // The edit list may be shorter than the polygon list; polygons past its end fall through to the
  // comparison below.
  if (p < model->contentsEdits.Num()) return model->contentsEdits[p];
  const int materialContents = CM_MaterialContents(CM_MaterialForNumber(model->polygons[p].material));
  const int contents = model->polygons[p].contents;
  // With material bits 5 and polygon bits 6, bit 2 is added and bit 1 removed. The readers undo it
  // as (5 | 2) & ~1, which is 6 again.
  return polygonContentsEdit_t{contents & ~materialContents, materialContents & ~contents};
}

}  // namespace

// Models a reader has filled but not yet handed over; what is left is freed.
struct collisionFileModels_t {
  // These pointers are owned. A loader that returns early frees every model read so far through
  // the destructor, while CommitFileModels empties the list so that nothing handed over is freed.
  std::vector<kyCollisionModelLocal*> models;
  ~collisionFileModels_t() {
    for (kyCollisionModelLocal* model : models) {
      model->Clear();
      delete model;
    }
  }
};

namespace {

// Reads and checks one model of either form; false (with the reason) when the data fails a check.
class collisionModelReader_t {
public:
  collisionModelReader_t(kyCollisionModelManagerLocal& manager, kyCollisionModelLocal* model)
      : manager(manager), model(model) {}

  // A section's count must fit its limit and, in a binary file, the bytes left; its array is made anew.
  template <class T>
  bool SetCount(int bit, const char* section, const char* what, int limit, int count, int remaining, int bytesEach,
                T*& array, int& num, int& max) {
    if (!FirstSection(bit, section)) return false;
    // The product is taken in 64 bits because a large count would overflow 32. With 1199 bytes
    // left, 100 vertices of 12 bytes are refused. A negative remaining count turns the byte check
    // off.
    if (count < 0 || count > limit || (remaining >= 0 && static_cast<int64_t>(count) * bytesEach > remaining)) {
      return Fail(kyStr::FormatTemp("%s count %d", what, count));
    }
    // The model may already have an array from its allocation, so that one is released before the
    // exact-sized one replaces it.
    Mem_Free(array);
    num = max = count;
    array = static_cast<T*>(Mem_ClearedAlloc(count * static_cast<int>(sizeof(T))));
    return true;
  }
  bool SetVertexCount(int count, int remaining, int bytesEach) {
    // Goes through the shared count check, which must succeed before SetVertex may write, since
    // that does not test its index.
    return SetCount(1, "vertices", "vertex", CM_MAX_MODEL_VERTICES + 1, count, remaining, bytesEach, model->vertices,
                    model->numVertices, model->maxVertices);
  }
  bool SetVertex(int i, const kyVec3& v) {
    if (!Finite(v)) return Fail(kyStr::FormatTemp("vertex %d is not finite", i));
    model->vertices[i] = v;
    return true;
  }
  bool SetEdgeCount(int count, int remaining, int bytesEach) {
    // The count includes edge 0, which polygons cannot name.
    return SetCount(2, "edges", "edge", CM_MAX_MODEL_EDGES + 1, count, remaining, bytesEach, model->edges,
                    model->numEdges, model->maxEdges);
  }
  bool SetEdge(int i, int v0, int v1, int internal, int users) {
    // Checked against the vertices read so far, so the vertices section has to come before the
    // edges. It comes only once, so these numbers stay valid.
    if (v0 < 0 || v0 >= model->numVertices || v1 < 0 || v1 >= model->numVertices) {
      return Fail(kyStr::FormatTemp("edge %d names vertex %d or %d of %d", i, v0, v1, model->numVertices));
    }
    collisionEdge_t& e = model->edges[i];
    e.vertexNum[0] = static_cast<uint16_t>(v0);
    e.vertexNum[1] = static_cast<uint16_t>(v1);
    e.internal = static_cast<uint16_t>(internal);
    e.numUsers = static_cast<uint16_t>(users);
    // Normals are not stored in either form; Finish computes them once the polygons are known.
    e.normal = kyVec3(0.0f, 0.0f, 0.0f);
    // Adds the flag itself, so the total is a count of internal edges as long as the flag is 0 or
    // 1.
    model->numInternalEdges += e.internal;
    return true;
  }
  // Nodes arrive in pre-order; each is placed in the first free child slot of the deepest open node.
  bool AddNode(int planeType, float planeDist) {
    // Only the first node opens the section. A second nodes section finds the tree complete and is
    // refused by the check for a node after the tree's end.
    if (!model->node && open.empty() && !FirstSection(16, "nodes")) return false;
    // 0 to 2 name the axis a node splits on and -1 marks a leaf.
    if (planeType < -1 || planeType > 2) return Fail(kyStr::FormatTemp("node plane type %d", planeType));
    if (!std::isfinite(planeDist)) return Fail("node distance is not finite");
    if (model->node && open.empty()) return Fail("node after the tree's end");
    if (static_cast<int>(open.size()) >= CM_MAX_NODE_DEPTH) {
      return Fail(kyStr::FormatTemp("node tree deeper than %d", CM_MAX_NODE_DEPTH));
    }
    model->numNodes++;
    // The request is 8 for the first seven nodes and 256 from the eighth on.
    collisionNode_t* node = manager.AllocNode(model, model->numNodes > 7 ? 256 : 8);
    // Clears the child pointers and the polygon and brush lists, which later code walks until it
    // finds null.
    std::memset(static_cast<void*>(node), 0, sizeof(*node));
    node->planeType = planeType;
    node->planeDist = planeDist;
    if (open.empty()) {
      model->node = node;
    } else {
      openNode_t& parent = open.back();
      node->parent = parent.node;
      // For split, leaf, split, leaf, leaf: the root opens, the leaf becomes its child 0, and the
      // second split becomes child 1 and closes the root. The last two leaves fill that split, no
      // node is left open and the tree is complete.
      parent.node->children[parent.filled++] = node;
      if (parent.filled == 2) open.pop_back();
    }
    if (planeType != -1) open.push_back(openNode_t{node, 0});
    return true;
  }
  // Both loaders read nodes until this turns false, since the files hold no node count.
  bool TreeOpen() const { return !model->node || !open.empty(); }
  // Each section comes once, so nothing read later can leave an earlier check behind.
  bool FirstSection(int bit, const char* section) {
    if (sections & bit) return Fail(kyStr::FormatTemp("a second %s section", section));
    sections |= bit;
    return true;
  }
  bool TreeComplete() {
    // Polygons and brushes are linked by descending from the root, so every split needs both
    // children before the first one arrives.
    if (!model->node || !open.empty()) return Fail("incomplete node tree");
    return true;
  }
  // The counts are capacities: they are held to what the rest of the file can hold, and the
  // arrays grow should more records follow.
  bool SetPolygonCapacity(int polygons, int edges, int remaining, int bytesEach) {
    // The tree must be finished first because LinkPolygon inserts into it.
    if (!FirstSection(4, "polygons") || !TreeComplete()) return false;
    if (polygons < 0 || edges < 0) return Fail(kyStr::FormatTemp("polygon capacity %d and %d", polygons, edges));
    // A claimed capacity of 1000000 with 6200 bytes left at 62 each is cut to 100, so a damaged
    // number cannot force a huge allocation.
    if (polygons > remaining / bytesEach) polygons = remaining / bytesEach;
    // An edge number takes two bytes in the binary form and at least a digit and a separator in
    // the text form.
    if (edges > remaining / 2) edges = remaining / 2;
    Mem_FreeAligned(model->polygons);
    Mem_FreeAligned(model->polygonEdges);
    model->maxPolygons = polygons;
    model->numPolygons = 0;
    model->polygons = static_cast<collisionPolygon_t*>(Mem_AllocAligned(polygons * static_cast<int>(sizeof(collisionPolygon_t)), 64));
    model->maxPolygonEdges = edges;
    model->numPolygonEdges = 0;
    model->polygonEdges = static_cast<int16_t*>(Mem_AllocAligned(edges * 2, 16));
    manager.GrowCheckCache(manager.GetMainQuery()->checkCache, *model);
    return true;
  }
  bool CheckPolygonEdgeCount(int n) {
    // Must pass before edge numbers are read, because both loaders store them in a fixed array of
    // this very size.
    if (n < 3 || n > CM_MAX_POLYGON_EDGES) return Fail(kyStr::FormatTemp("polygon of %d edges", n));
    return true;
  }
  // The polygon's numbers and plane are checked; the caller fills the rest and then links it.
  collisionPolygon_t* AddPolygon(int n, const int* edgeNums, const kyPlane& plane, const kyVec3& mins,
                                 const kyVec3& maxs) {
    for (int i = 0; i < n; i++) {
      // Edge numbers carry their direction in the sign. Zero has no sign to carry, so edge 0 is
      // refused along with numbers past the edge list.
      if (edgeNums[i] == 0 || std::abs(edgeNums[i]) >= model->numEdges) {
        Fail(kyStr::FormatTemp("polygon edge %d of %d", edgeNums[i], model->numEdges));
        return nullptr;
      }
    }
    if (!FinitePlane(plane) || !Finite(mins) || !Finite(maxs)) {
      Fail("polygon plane or bounds not finite");
      return nullptr;
    }
    for (int a = 0; a < 3; a++) {
      if (!InShortRange(mins[a]) || !InShortRange(maxs[a])) {
        Fail("polygon bounds outside the model's range");
        return nullptr;
      }
    }
    // All checks come before the allocation, so a refused polygon leaves the model's arrays as
    // they were. The array can grow and move, so the returned pointer is good only until the next
    // polygon is added.
    collisionPolygon_t* p = manager.AllocPolygon(model, n);
    int16_t* e = model->PolygonEdges(*p);
    for (int i = 0; i < n; i++) e[i] = static_cast<int16_t>(edgeNums[i]);
    p->plane = plane;
    for (int a = 0; a < 3; a++) {
      // In the binary form the bounds are already whole numbers, so the rounding changes only what
      // a text file gives.
      p->bounds.b[0][a] = FloorShort(mins[a]);
      p->bounds.b[1][a] = CeilShort(maxs[a]);
    }
    // The primitive number is not stored in either form.
    p->primitiveNum = 0;
    return p;
  }
  void LinkPolygon(collisionPolygon_t* p) {
    // Adding the polygon may have grown the arrays past what the check cache covers, so the cache
    // is grown before the insertion.
    manager.GrowCheckCache(manager.GetMainQuery()->checkCache, *model);
    // The tree refers to polygons by index, taken here as the distance from the array's start, so
    // links survive the array being moved.
    manager.InsertPolygonRef(model, model->node, nullptr, static_cast<int>(p - model->polygons));
  }
  // Works as SetPolygonCapacity does, except that the smallest size of a plane differs between the
  // two forms and is therefore passed in.
  bool SetBrushCapacity(int brushes, int planes, int remaining, int bytesEach, int planeBytes) {
    if (!FirstSection(8, "brushes") || !TreeComplete()) return false;
    if (brushes < 0 || planes < 0) return Fail(kyStr::FormatTemp("brush capacity %d and %d", brushes, planes));
    if (brushes > remaining / bytesEach) brushes = remaining / bytesEach;
    if (planes > remaining / planeBytes) planes = remaining / planeBytes;
    Mem_FreeAligned(model->brushes);
    Mem_FreeAligned(model->brushPlanes);
    model->maxBrushes = brushes;
    model->numBrushes = 0;
    model->brushes = static_cast<collisionBrush_t*>(Mem_AllocAligned(brushes * static_cast<int>(sizeof(collisionBrush_t)), 64));
    model->maxBrushPlanes = planes;
    model->numBrushPlanes = 0;
    model->brushPlanes = static_cast<kyPlane*>(Mem_AllocAligned(planes * static_cast<int>(sizeof(kyPlane)), 16));
    manager.GrowCheckCache(manager.GetMainQuery()->checkCache, *model);
    return true;
  }
  bool CheckBrushPlaneCount(int n, int remaining, int planeBytes) {
    // The count is held against the bytes left before the caller makes a list of that many planes.
    if (n < 1 || n > CM_MAX_BRUSH_PLANES || n > remaining / planeBytes) {
      return Fail(kyStr::FormatTemp("brush of %d planes", n));
    }
    return true;
  }
  bool AddBrush(const std::vector<kyPlane>& planes, const kyVec3& mins, const kyVec3& maxs, int contents) {
    // Every plane and both bounds are checked before the brush is allocated, so a refusal leaves
    // nothing half filled in the model.
    for (const kyPlane& p : planes) {
      if (!FinitePlane(p)) return Fail("brush plane not finite");
    }
    if (!Finite(mins) || !Finite(maxs)) return Fail("brush bounds not finite");
    for (int a = 0; a < 3; a++) {
      if (!InShortRange(mins[a]) || !InShortRange(maxs[a])) return Fail("brush bounds outside the model's range");
    }
    collisionBrush_t* b = manager.AllocBrush(model, static_cast<int>(planes.size()));
    for (size_t i = 0; i < planes.size(); i++) b->planes[i] = planes[i];
    for (int a = 0; a < 3; a++) {
      b->bounds.b[0][a] = FloorShort(mins[a]);
      b->bounds.b[1][a] = CeilShort(maxs[a]);
    }
    b->contents = contents;
    // Files store a brush's contents but not its material.
    b->material = nullptr;
    b->primitiveNum = 0;
    manager.GrowCheckCache(manager.GetMainQuery()->checkCache, *model);
    // The brush array can move as it grows, so the tree gets the index rather than the pointer,
    // after the cache covers it.
    manager.InsertBrushRef(model, model->node, nullptr, static_cast<int>(b - model->brushes));
    return true;
  }
  // Fills in what the files leave out: edge normals, model bounds, combined contents and memory
  // use. It must run last, when all polygons and brushes are linked, because these are gathered
  // from the tree.
  bool Finish() {
    if (!TreeComplete()) return false;
    collisionCheckCache_t& cache = manager.GetMainQuery()->checkCache;
    manager.GrowCheckCache(cache, *model);
    // A new check count lets the walks that follow start without stamps from earlier work.
    manager.NextCheckCount(cache);
    manager.ComputeEdgeNormals(model, model->node);
    manager.ComputeModelBounds(model, model->bounds, model->node);
    model->contents = manager.TreeContents(model, model->node);
    model->ComputeUsedMemory();
    manager.PackPolygonRefs(model);
    return true;
  }

  bool Fail(const char* reason) {
    // Only the first reason is kept, so that later failures that follow from it do not hide the
    // cause. Always returning false lets callers write the refusal as one return statement.
    if (!failed) error = reason;
    failed = true;
    return false;
  }
  // The binary loader reads this to tell data that failed a check from a read that ran past the
  // end.
  bool failed = false;
  kyStr error;

private:
  // A split node still waiting for children, with the number already placed.
  struct openNode_t {
    collisionNode_t* node;
    int filled;
  };
  kyCollisionModelManagerLocal& manager;
  kyCollisionModelLocal* model;
  // The path of unfinished nodes; the last entry is the deepest and gets the next node.
  std::vector<openNode_t> open;
  // One bit for each section seen: 1 vertices, 2 edges, 4 polygons, 8 brushes and 16 nodes.
  int sections = 0;
};

// Typed little-endian reads that never pass the file's end.
class collisionBinaryFile_t {
public:
  collisionBinaryFile_t(kyFile* file, int length) : file(file), remaining(length) {}
  bool Bytes(void* out, int n) {
    // A failure sticks: once one read has failed, all later ones fail without touching the file.
    // Callers may therefore chain reads and look at the outcome once.
    if (failed || n < 0 || n > remaining || file->Read(out, n) != n) {
      failed = true;
      return false;
    }
    remaining -= n;
    return true;
  }
  bool Int(int32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    // Built from single bytes, so the result does not depend on the machine's byte order: 01 02 00
    // 00 gives 513. The shifts are done unsigned because the top byte reaches the sign bit.
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
  }
  bool Short(int16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
    return true;
  }
  bool UShort(int& v) {
    int16_t s;
    if (!Short(s)) return false;
    // Undoes the sign of the short, so that the bytes FF FF give 65535 and not -1.
    v = static_cast<uint16_t>(s);
    return true;
  }
  bool Float(float& v) {
    int32_t i;
    if (!Int(i)) return false;
    // Copies the bit pattern; a numeric conversion would change the value. Any pattern gets
    // through, infinities included, so the model reader tests for finite numbers itself.
    std::memcpy(&v, &i, 4);
    return true;
  }
  // Stops at the first part that cannot be read, leaving the others unset; the value may be used
  // only when this returns true.
  bool Vec3(kyVec3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
  bool Plane(kyPlane& p) { return Float(p.a) && Float(p.b) && Float(p.c) && Float(p.d); }
  bool String(kyStr& s) {
    int32_t n;
    // The length is tested before memory is taken for it. A bad length marks the whole file as
    // failed, as a short read does.
    if (!Int(n) || n < 0 || n > CM_MAX_NAME_LENGTH || n > remaining) {
      failed = true;
      return false;
    }
    // The file stores no terminator, so one extra zero byte ends the text. A zero byte inside the
    // stored text would end it early.
    std::vector<char> text(static_cast<size_t>(n) + 1, '\0');
    if (!Bytes(text.data(), n)) return false;
    s = text.data();
    return true;
  }
  int Remaining() const { return remaining; }
  bool failed = false;

private:
  // Borrowed: the file has to outlive this reader.
  kyFile* file;
  int remaining;
};

// Two text tokens as an integer or a float, through the lexer's own checks.
int ReadInt(kyLexer& src) { return src.ParseInt(); }
float ReadFloat(kyLexer& src) { return src.ParseFloat(); }
kyVec3 ReadVec3(kyLexer& src) {
  float v[3];
  src.Parse1DMatrix(3, v);
  return kyVec3(v[0], v[1], v[2]);
}

// The characters left after the lexer's position, which is what the counts in the text form are
// held against.
int TextRemaining(const kyLexer& src) { return src.Length() - src.GetFileOffset(); }

}  // namespace

// ---- handing over ----

void kyCollisionModelManagerLocal::CommitFileModels(collisionFileModels_t& read) {
  for (kyCollisionModelLocal*& model : read.models) {
    // Looked up one at a time, so a second model of the same name in one file finds the first and
    // replaces its contents.
    kyCollisionModelLocal* existing = FindModel(model->name.c_str());
    if (existing) {
      // Whoever holds the model keeps it, its count and its place; only its contents change.
      const int32_t count = existing->refCount;
      // The count is saved before and put back after, because it belongs to the holders and not to
      // the contents that are taken over.
      existing->TakeContents(*model);
      existing->refCount = count;
      model->Clear();
      delete model;
    } else {
      model->refCount = 0;
      models.Append(model);
    }
    // The pointer is either handed over or deleted by now, so it is cleared to keep the list from
    // naming it.
    model = nullptr;
  }
  read.models.clear();
}

// ---- the text form ----

bool kyCollisionModelManagerLocal::LoadCollisionModelFile(const char* name) {
  // The model reader works with the main query's check cache, so the query must exist before
  // parsing starts.
  if (!mainQuery) Init();
  if (!fileSystem) return false;
  // The generated folder is tried first, then the plain path. For "maps/a.map" that is
  // "generated/cm/maps/a.cm" and then "maps/a.cm".
  kyStr fileName = kyStr::FormatTemp("generated/cm/%s", name);
  fileName.SetFileExtension(CM_TEXT_EXT);
  kyLexer src(CM_LEXER_FLAGS);
  if (!src.LoadFile(fileName.c_str())) {
    fileName = name;
    fileName.SetFileExtension(CM_TEXT_EXT);
    if (!src.LoadFile(fileName.c_str())) return false;
  }
  kyToken token;
  if (!src.ReadToken(&token) || token != CM_FILE_ID) {
    common->Warning("%s is not an CM file.", fileName.c_str());
    return false;
  }
  if (!src.ReadToken(&token) || token != CM_FILE_VERSION) {
    common->Warning("%s has version %s instead of %s", fileName.c_str(), token.c_str(), CM_FILE_VERSION);
    return false;
  }
  // A whole number must stand here, but its value is not compared with anything.
  if (!src.ReadToken(&token) || token.type != TOKEN_NUMBER || !(token.subtype & NUMBER_INTEGER)) {
    common->Warning("%s has no map file CRC", fileName.c_str());
    return false;
  }
  // Collects the models of the whole file. Every return before the commit leaves the manager's
  // list as it was and frees what was read.
  collisionFileModels_t read;
  while (src.ReadToken(&token)) {
    if (token != "collisionModel") {
      src.Error("kyCollisionModelManagerLocal::LoadCollisionModelFile: bad token \"%s\"", token.c_str());
      return false;
    }
    if (!ParseCollisionModel(src, name, read)) return false;
  }
  CommitFileModels(read);
  return true;
}

// Reads one model, section by section, into the file's own list. Section order matters only
// through the checks: vertices before edges, edges before the polygons that name them, and nodes
// before polygons and brushes.
bool kyCollisionModelManagerLocal::ParseCollisionModel(kyLexer& src, const char* fileName, collisionFileModels_t& read) {
  kyToken token;
  src.ExpectTokenType(TOKEN_STRING, 0, &token);
  kyCollisionModelLocal* model = AllocModel();
  // Put in the list before anything else is parsed, so that any refusal below frees it.
  read.models.push_back(model);
  // Models of a map take the map's path in front of their name, which keeps equal names of
  // different maps apart. Model "door" of "maps/town.map" becomes "maps/town/door".
  if (kyStr::CompareNoCaseN(fileName, "maps/", 5) == 0) {
    kyStr prefixed = fileName;
    prefixed.StripFileExtension();
    prefixed += "/";
    prefixed += token;
    model->name = prefixed;
  } else {
    model->name = token;
  }
  model->refCount = 0;
  src.ExpectTokenType(TOKEN_NUMBER, 0, &token);
  model->primitiveCount = token.GetIntValue();
  src.ExpectTokenString("{");
  collisionModelReader_t reader(*this, model);
  // Captures by reference, so it reports the name and the reason as they stand at the time of the
  // refusal.
  auto refuse = [&]() {
    common->Warning("kyCollisionModelManagerLocal::ParseCollisionModel: model %s of %s: %s", model->name.c_str(),
                    src.GetFileName(), reader.error.c_str());
    return false;
  };
  while (!src.CheckTokenString("}")) {
    src.ExpectAnyToken(&token);
    if (token == "vertices") {
      src.ExpectTokenString("{");
      const int count = ReadInt(src);
      if (!reader.SetVertexCount(count, TextRemaining(src), TEXT_VERTEX_BYTES)) return refuse();
      for (int i = 0; i < count; i++) {
        if (!reader.SetVertex(i, ReadVec3(src))) return refuse();
      }
      src.ExpectTokenString("}");
    } else if (token == "edges") {
      src.ExpectTokenString("{");
      const int count = ReadInt(src);
      if (!reader.SetEdgeCount(count, TextRemaining(src), TEXT_EDGE_BYTES)) return refuse();
      for (int i = 0; i < count; i++) {
        src.ExpectTokenString("(");
        const int v0 = ReadInt(src);
        const int v1 = ReadInt(src);
        src.ExpectTokenString(")");
        const int internal = ReadInt(src);
        const int users = ReadInt(src);
        if (!reader.SetEdge(i, v0, v1, internal, users)) return refuse();
      }
      src.ExpectTokenString("}");
    } else if (token == "nodes") {
      src.ExpectTokenString("{");
      // No count precedes the nodes: the tree is over when every split has its two children. At
      // least one node is therefore read, and the closing brace must follow at once.
      do {
        src.ExpectTokenString("(");
        const int planeType = ReadInt(src);
        const float planeDist = ReadFloat(src);
        src.ExpectTokenString(")");
        if (!reader.AddNode(planeType, planeDist)) return refuse();
      } while (reader.TreeOpen());
      src.ExpectTokenString("}");
    } else if (token == "polygons") {
      // The capacities stand before the opening brace. They only size the arrays; the closing
      // brace ends the list.
      const int capacity = ReadInt(src);
      const int edgeCapacity = ReadInt(src);
      if (!reader.SetPolygonCapacity(capacity, edgeCapacity, TextRemaining(src), TEXT_POLYGON_BYTES)) return refuse();
      src.ExpectTokenString("{");
      while (!src.CheckTokenString("}")) {
        const int n = ReadInt(src);
        if (!reader.CheckPolygonEdgeCount(n)) return refuse();
        int edgeNums[CM_MAX_POLYGON_EDGES];
        src.ExpectTokenString("(");
        for (int i = 0; i < n; i++) edgeNums[i] = ReadInt(src);
        src.ExpectTokenString(")");
        kyPlane plane;
        plane.SetNormal(ReadVec3(src));
        plane.SetDist(ReadFloat(src));
        const kyVec3 mins = ReadVec3(src);
        const kyVec3 maxs = ReadVec3(src);
        src.ExpectTokenType(TOKEN_STRING, 0, &token);
        const kyStr materialName = token;
        const int added = ReadInt(src);
        const int removed = ReadInt(src);
        float texMatrix[4];
        for (float& m : texMatrix) m = ReadFloat(src);
        const int offsetS = ReadInt(src);
        const int offsetT = ReadInt(src);
        // Called only after all the polygon's tokens are read, so nothing is added to the model
        // while its record is still incomplete.
        collisionPolygon_t* p = reader.AddPolygon(n, edgeNums, plane, mins, maxs);
        if (!p) return refuse();
        const kyMaterial* material = FindMaterial(materialName.c_str(), true);
        p->material = CM_MaterialNumber(material);
        // Applies the stored edit to the material's present contents, the reverse of PolygonEdit.
        // A later change to the material thus reaches the loaded polygon, apart from the bits the
        // edit overrides.
        p->contents = ((material ? material->contentFlags : 0) | added) & ~removed;
        std::memcpy(p->texMatrix, texMatrix, sizeof(texMatrix));
        p->texOffset[0] = static_cast<uint16_t>(offsetS);
        p->texOffset[1] = static_cast<uint16_t>(offsetT);
        // Comes after every field is set, so that a linked polygon is a complete one.
        reader.LinkPolygon(p);
      }
    } else if (token == "brushes") {
      const int capacity = ReadInt(src);
      const int planeCapacity = ReadInt(src);
      if (!reader.SetBrushCapacity(capacity, planeCapacity, TextRemaining(src), TEXT_BRUSH_BYTES, TEXT_PLANE_BYTES)) {
        return refuse();
      }
      src.ExpectTokenString("{");
      while (!src.CheckTokenString("}")) {
        const int n = ReadInt(src);
        // Has to pass before the list below is made, as it takes its size from the number read.
        if (!reader.CheckBrushPlaneCount(n, TextRemaining(src), TEXT_PLANE_BYTES)) return refuse();
        std::vector<kyPlane> planes(static_cast<size_t>(n));
        src.ExpectTokenString("{");
        for (kyPlane& plane : planes) {
          plane.SetNormal(ReadVec3(src));
          plane.SetDist(ReadFloat(src));
        }
        src.ExpectTokenString("}");
        const kyVec3 mins = ReadVec3(src);
        const kyVec3 maxs = ReadVec3(src);
        src.ExpectTokenType(TOKEN_STRING, 0, &token);
        // Contents are stored as names rather than bits, so a change to the bit values does not
        // spoil existing files.
        const int contents = ContentsFromString(token.c_str());
        // Reads past the number that ends each brush record; the writer puts 0 there and the value
        // is dropped.
        ReadInt(src);
        if (!reader.AddBrush(planes, mins, maxs, contents)) return refuse();
      }
    } else {
      src.Error("ParseCollisionModel: bad token \"%s\"", token.c_str());
      return false;
    }
  }
  // Only now are the tree, bounds and normals complete; a model without a finished node tree is
  // refused here.
  if (!reader.Finish()) return refuse();
  return true;
}

// ---- the binary form ----

bool kyCollisionModelManagerLocal::LoadCollisionModelFile_Binary(const char* name) {
  if (!mainQuery) Init();
  if (!fileSystem) return false;
  kyStr fileName = kyStr::FormatTemp("generated/cm/%s", name);
  fileName.SetFileExtension(CM_BINARY_EXT);
  kyFile* opened = fileSystem->OpenFileReadDefault(fileName.c_str());
  if (!opened) {
    fileName = name;
    fileName.SetFileExtension(CM_BINARY_EXT);
    opened = fileSystem->OpenFileReadDefault(fileName.c_str());
    if (!opened) return false;
  }
  const int length = opened->Length();
  // The buffer is the file's length, at most 0x200000 bytes and at least 1: a file of 500 bytes
  // gets 500 and an empty one gets 1.
  kyFile_Buffered buffered(opened, CM_BINARY_READ_AHEAD < length ? CM_BINARY_READ_AHEAD : (length > 0 ? length : 1));
  // Counts down from the file's length, and every count read below is held against what is left.
  collisionBinaryFile_t file(&buffered, length);
  kyStr text;
  if (!file.String(text) || text != CM_FILE_ID) {
    common->Warning("%s is not an CM file.", fileName.c_str());
    return false;
  }
  if (!file.String(text) || text != CM_FILE_VERSION) {
    common->Warning("%s has version %s instead of %s", fileName.c_str(), text.c_str(), CM_FILE_VERSION);
    return false;
  }
  int32_t numModels = 0;
  auto damaged = [&](const char* what) {
    common->Warning("kyCollisionModelManagerLocal::LoadCollisionModelFile_Binary: %s is damaged: %s",
                    fileName.c_str(), what);
    return false;
  };
  // A model takes far more than one byte, so a count above the bytes left cannot be right.
  if (!file.Int(numModels) || numModels < 0 || numModels > file.Remaining()) return damaged("model count");
  collisionFileModels_t read;
  for (int m = 0; m < numModels; m++) {
    kyStr stored;
    if (!file.String(stored)) return damaged("model name");
    kyCollisionModelLocal* model = AllocModel();
    read.models.push_back(model);
    if (kyStr::CompareNoCaseN(name, "maps/", 5) == 0) {
      kyStr prefixed = name;
      prefixed.StripFileExtension();
      prefixed += "/";
      prefixed += stored;
      model->name = prefixed;
    } else {
      model->name = stored;
    }
    collisionModelReader_t reader(*this, model);
    auto refuse = [&]() {
      // A read that failed without the model reader objecting means the data ran out; otherwise
      // the reader's own reason is shown.
      if (file.failed && !reader.failed) return damaged("the file ends early");
      return damaged(kyStr::FormatTemp("model %s: %s", model->name.c_str(), reader.error.c_str()));
    };
    int32_t count;
    if (!file.Int(model->primitiveCount) || !file.Int(count)) return refuse();
    if (!reader.SetVertexCount(count, file.Remaining(), BINARY_VERTEX_BYTES)) return refuse();
    for (int i = 0; i < count; i++) {
      kyVec3 v;
      if (!file.Vec3(v) || !reader.SetVertex(i, v)) return refuse();
    }
    if (!file.Int(count) || !reader.SetEdgeCount(count, file.Remaining(), BINARY_EDGE_BYTES)) return refuse();
    for (int i = 0; i < count; i++) {
      int v0, v1, internal, users;
      // Read unsigned because vertex numbers above 32767 would otherwise turn negative and be
      // refused.
      if (!file.UShort(v0) || !file.UShort(v1) || !file.UShort(internal) || !file.UShort(users)) return refuse();
      if (!reader.SetEdge(i, v0, v1, internal, users)) return refuse();
    }
    // Ends by itself as in the text form, so the polygon data must start right behind the last
    // leaf.
    do {
      int32_t planeType;
      float planeDist;
      if (!file.Int(planeType) || !file.Float(planeDist)) return refuse();
      if (!reader.AddNode(planeType, planeDist)) return refuse();
    } while (reader.TreeOpen());
    // The material table.
    if (!file.Int(count) || count > file.Remaining() / 4) return refuse();
    // The table is a member of the manager and not a local, so every way out below has to clear it
    // or the next user would find old entries. A negative count gives an empty table.
    materialCache.SetNum(count > 0 ? count : 0);
    for (int i = 0; i < count; i++) {
      kyStr materialName;
      if (!file.String(materialName)) {
        materialCache.Clear();
        return refuse();
      }
      // No default is made for an unknown name. The entry stays null with a warning and stops the
      // load only if a polygon uses it.
      materialCache[i] = FindMaterial(materialName.c_str(), false);
      if (!materialCache[i]) {
        common->Warning("kyCollisionModelManagerLocal::ReadMaterialCacheFromFile Invalid Material '%s' in '%s'",
                        materialName.c_str(), fileName.c_str());
      }
    }
    int32_t polygonCapacity, edgeCapacity;
    if (!file.Int(polygonCapacity) || !file.Int(edgeCapacity) ||
        !reader.SetPolygonCapacity(polygonCapacity, edgeCapacity, file.Remaining(), BINARY_POLYGON_BYTES)) {
      ClearMaterialCache();
      return refuse();
    }
    // The list ends at a negative edge count, so the capacities above need not match the number of
    // polygons that follow.
    for (;;) {
      int16_t n;
      if (!file.Short(n)) {
        ClearMaterialCache();
        return refuse();
      }
      if (n < 0) break;
      // Tested before the fixed array below is filled.
      if (!reader.CheckPolygonEdgeCount(n)) {
        ClearMaterialCache();
        return refuse();
      }
      int edgeNums[CM_MAX_POLYGON_EDGES];
      // Gathers the outcome of all the reads. After the first failure the rest are skipped and
      // AddPolygon is not called, so the unset edge numbers are never looked at.
      bool ok = true;
      for (int i = 0; i < n && ok; i++) {
        int16_t e = 0;
        ok = file.Short(e);
        edgeNums[i] = e;
      }
      kyPlane plane;
      int16_t bounds[6] = {};
      ok = ok && file.Plane(plane);
      for (int16_t& b : bounds) ok = ok && file.Short(b);
      int32_t materialIndex = 0, added = 0, removed = 0;
      float texMatrix[4] = {};
      int offsetS = 0, offsetT = 0;
      ok = ok && file.Int(materialIndex) && file.Int(added) && file.Int(removed);
      for (float& t : texMatrix) ok = ok && file.Float(t);
      ok = ok && file.UShort(offsetS) && file.UShort(offsetT);
      collisionPolygon_t* p =
          ok ? reader.AddPolygon(n, edgeNums, plane, kyVec3(bounds[0], bounds[1], bounds[2]),
                                 kyVec3(bounds[3], bounds[4], bounds[5]))
             : nullptr;
      // Null stands for a failed read as well as a refused polygon; refuse() works out which of
      // the two to report.
      if (!p) {
        ClearMaterialCache();
        return refuse();
      }
      const kyMaterial* material = GetMaterialFromCache(materialIndex);
      if (!material) {
        // Cleared before the error is raised, so the table is empty even if that call does not
        // come back.
        ClearMaterialCache();
        common->Error("kyCollisionModelManagerLocal::ParsePolygons_Binary Polygon with no material");
        return false;
      }
      p->material = CM_MaterialNumber(material);
      // The same formula as in the text form, without a null test because a polygon without a
      // material has already ended the load.
      p->contents = (material->contentFlags | added) & ~removed;
      std::memcpy(p->texMatrix, texMatrix, sizeof(texMatrix));
      p->texOffset[0] = static_cast<uint16_t>(offsetS);
      p->texOffset[1] = static_cast<uint16_t>(offsetT);
      reader.LinkPolygon(p);
    }
    // Brushes name no material, so the table is done with here.
    ClearMaterialCache();
    int32_t brushCapacity, planeCapacity;
    if (!file.Int(brushCapacity) || !file.Int(planeCapacity) ||
        !reader.SetBrushCapacity(brushCapacity, planeCapacity, file.Remaining(), BINARY_BRUSH_BYTES,
                                 BINARY_PLANE_BYTES)) {
      return refuse();
    }
    for (;;) {
      int32_t n;
      // The count is a 32-bit integer here, while a polygon's is a short; the closing marks differ
      // in size in the same way.
      if (!file.Int(n)) return refuse();
      if (n < 0) break;
      if (!reader.CheckBrushPlaneCount(n, file.Remaining(), BINARY_PLANE_BYTES)) return refuse();
      std::vector<kyPlane> planes(static_cast<size_t>(n));
      for (kyPlane& plane : planes) {
        if (!file.Plane(plane)) return refuse();
      }
      int16_t bounds[6];
      for (int16_t& b : bounds) {
        if (!file.Short(b)) return refuse();
      }
      kyStr contentsText;
      if (!file.String(contentsText)) return refuse();
      if (!reader.AddBrush(planes, kyVec3(bounds[0], bounds[1], bounds[2]), kyVec3(bounds[3], bounds[4], bounds[5]),
                           ContentsFromString(contentsText.c_str()))) {
        return refuse();
      }
    }
    if (!reader.Finish()) return refuse();
  }
  // Reached only when every model of the file was read and finished, so a damaged last model keeps
  // the earlier ones out too.
  CommitFileModels(read);
  return true;
}

// ---- writers ----

bool kyCollisionModelManagerLocal::IsSafeRelativePath(const char* name) {
  // Refuses null, an empty name, a leading slash of either kind and any colon, which rules out
  // absolute paths and drive letters.
  if (!name || !name[0] || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  const char* part = name;
  for (const char* c = name;; c++) {
    if (*c == '/' || *c == '\\' || *c == '\0') {
      // Only a part of exactly two dots is refused: "a/../b" fails, while "a..b" passes. The
      // terminator counts as the end of a part, so a name ending in ".." is caught as well.
      if (c - part == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*c == '\0') break;
      part = c + 1;
    }
  }
  return true;
}

kyFile* kyCollisionModelManagerLocal::OpenCollisionFileWrite(const char* name, const char* extension, kyStr& path) {
  path = name;
  path.SetFileExtension(extension);
  // The path is tested after its extension was set, so the test sees the very text that is opened.
  if (!IsSafeRelativePath(path.c_str())) {
    common->Warning("kyCollisionModelManagerLocal::WriteCollisionModelsToFile: '%s' is not a relative path inside "
                    "the game folder; nothing is written",
                    path.c_str());
    return nullptr;
  }
  common->Printf("writing %s\n", path.c_str());
  // Null without a file system or when opening fails. The callers then simply return, as the
  // warning has been given here.
  kyFile* file = fileSystem ? fileSystem->OpenFileWrite(path.c_str(), "fs_devpath") : nullptr;
  if (!file) {
    common->Warning("kyCollisionModelManagerLocal::WriteCollisionModelsToFile: Error opening file %s", path.c_str());
  }
  return file;
}

// The tokens must come in the order ParseCollisionModel expects them. Comments between them are
// for readers of the file only, and the caller must have made sure that the main query exists.
void kyCollisionModelManagerLocal::WriteCollisionModel(kyFile* file, kyCollisionModelLocal* model) {
  file->WriteFloatString("collisionModel \"%s\" %d {\n", model->name.c_str(), model->primitiveCount);
  file->WriteFloatString("\tvertices { /* numVertices = */ %d\n", model->numVertices);
  for (int i = 0; i < model->numVertices; i++) {
    const kyVec3& v = model->vertices[i];
    file->WriteFloatString("\t/* %d */ ( %f %f %f )\n", i, v.x, v.y, v.z);
  }
  file->WriteFloatString("\t}\n");
  file->WriteFloatString("\tedges { /* numEdges = */ %d\n", model->numEdges);
  for (int i = 0; i < model->numEdges; i++) {
    const collisionEdge_t& e = model->edges[i];
    file->WriteFloatString("\t/* %d */ ( %d %d ) %d %d\n", i, e.vertexNum[0], e.vertexNum[1], e.internal, e.numUsers);
  }
  file->WriteFloatString("\t}\n");
  file->WriteFloatString("\tnodes {\n");
  // Pre-order without a node count; the reader finds the end from the plane types alone.
  ForEachNodePreOrder(model->node, [&](const collisionNode_t& node) {
    file->WriteFloatString("\t( %d %f )\n", node.planeType, node.planeDist);
  });
  file->WriteFloatString("\t}\n");
  file->WriteFloatString("\tpolygons /* numPolygons = */ %d /* numPolygonEdges = */ %d {\n", model->numPolygons,
                         model->numPolygonEdges);
  collisionCheckCache_t& cache = mainQuery->checkCache;
  GrowCheckCache(cache, *model);
  NextCheckCount(cache);
  ForEachTreeRef(model->node, false, [&](int p) {
    // A polygon that spans several leaves is linked from each of them but written only the first
    // time it is met.
    if (cache.polygonStamp[p] == cache.checkCount) return;
    cache.polygonStamp[p] = cache.checkCount;
    const collisionPolygon_t& polygon = model->polygons[p];
    file->WriteFloatString("\t%d (", polygon.numEdges);
    for (int i = 0; i < polygon.numEdges; i++) file->WriteFloatString(" %d", model->PolygonEdges(polygon)[i]);
    const kyVec3& n = polygon.plane.Normal();
    file->WriteFloatString(" ) ( %f %f %f ) %f", n.x, n.y, n.z, polygon.plane.Dist());
    const kyBoundsShort& b = polygon.bounds;
    // The format asks for a floating-point argument, and a short would be passed as an integer.
    file->WriteFloatString(" ( %f %f %f )", static_cast<float>(b.b[0][0]), static_cast<float>(b.b[0][1]),
                           static_cast<float>(b.b[0][2]));
    file->WriteFloatString(" ( %f %f %f )", static_cast<float>(b.b[1][0]), static_cast<float>(b.b[1][1]),
                           static_cast<float>(b.b[1][2]));
    const kyMaterial* material = CM_MaterialForNumber(polygon.material);
    file->WriteFloatString(" \"%s\"", material ? material->GetName() : "");
    // Stores the difference from the material's contents instead of the contents themselves, which
    // is what the readers apply to the material they find.
    const polygonContentsEdit_t edit = PolygonEdit(model, p);
    file->WriteFloatString(" %i", edit.contentsAdded);
    file->WriteFloatString(" %i", edit.contentsRemoved);
    file->WriteFloatString(" %f %f %f %f", polygon.texMatrix[0], polygon.texMatrix[1], polygon.texMatrix[2],
                           polygon.texMatrix[3]);
    file->WriteFloatString(" %d %d\n", polygon.texOffset[0], polygon.texOffset[1]);
  });
  file->WriteFloatString("\t}\n");
  file->WriteFloatString("\tbrushes /* numBrushes = */ %d /* numBrushPlanes = */ %d {\n", model->numBrushes,
                         model->numBrushPlanes);
  NextCheckCount(cache);
  ForEachTreeRef(model->node, true, [&](int b) {
    if (cache.brushStamp[b] == cache.checkCount) return;
    cache.brushStamp[b] = cache.checkCount;
    const collisionBrush_t& brush = model->brushes[b];
    // Skips brushes that hold nothing beyond the two lowest bits: contents 3 is left out, contents
    // 9 is written. The brush count above can therefore exceed the records, which the reader
    // allows because it is only a capacity.
    if (!BrushIsWritten(brush)) return;
    file->WriteFloatString("\t%d {\n", brush.numPlanes);
    for (int i = 0; i < brush.numPlanes; i++) {
      const kyVec3& n = brush.planes[i].Normal();
      file->WriteFloatString("\t\t( %f %f %f ) %f\n", n.x, n.y, n.z, brush.planes[i].Dist());
    }
    const kyBoundsShort& bb = brush.bounds;
    file->WriteFloatString("\t} ( %f %f %f )", static_cast<float>(bb.b[0][0]), static_cast<float>(bb.b[0][1]),
                           static_cast<float>(bb.b[0][2]));
    file->WriteFloatString(" ( %f %f %f )", static_cast<float>(bb.b[1][0]), static_cast<float>(bb.b[1][1]),
                           static_cast<float>(bb.b[1][2]));
    file->WriteFloatString(" \"%s\"", ContentsToString(brush.contents));
    // Fills the place of the number that the reader drops.
    file->WriteFloatString(" %d\n", 0);
  });
  file->WriteFloatString("\t}\n");
  file->WriteFloatString("}\n");
}

void kyCollisionModelManagerLocal::WriteCollisionModelsToFile(const char* name) {
  kyStr path;
  kyFile* file = OpenCollisionFileWrite(name, CM_TEXT_EXT, path);
  if (!file) return;
  // The model writer stamps polygons in the main query's cache, so the query has to exist first.
  if (!mainQuery) Init();
  file->WriteFloatString("%s \"%s\"\n", CM_FILE_ID, CM_FILE_VERSION);
  // Written where the reader wants a whole number; it does not look at the value.
  file->WriteFloatString("%u\n", 0u);
  for (kyCollisionModelLocal* model : models) WriteCollisionModel(file, model);
  fileSystem->CloseFile(file);
}

void kyCollisionModelManagerLocal::WriteCollisionModelToFile(const char* name, kyCollisionModelLocal* model) {
  kyStr path;
  kyFile* file = OpenCollisionFileWrite(name, CM_TEXT_EXT, path);
  if (!file) return;
  // A single model is written with the same header as a full set, so the same loader takes both.
  if (!mainQuery) Init();
  file->WriteFloatString("%s \"%s\"\n", CM_FILE_ID, CM_FILE_VERSION);
  file->WriteFloatString("%u\n", 0u);
  WriteCollisionModel(file, model);
  fileSystem->CloseFile(file);
}

int kyCollisionModelManagerLocal::AddMaterialToCache(const kyMaterial* material) {
  if (material && material->GetState() == DS_DEFAULTED) {
    common->Warning("kyCollisionModelManagerLocal::AddMaterialToCache Added a Default Material to the Cache '%s'",
                    material->GetName());
  }
  // Each material gets one entry, and its index is what polygons store. A null material can be an
  // entry too; a default material is warned about but still added.
  const int index = materialCache.FindIndex(material);
  return index >= 0 ? index : materialCache.Append(material);
}

// The binary form has no names or separators, so the order and width of every value must match
// LoadCollisionModelFile_Binary exactly.
void kyCollisionModelManagerLocal::WriteCollisionModel_Binary(kyFile* file, kyCollisionModelLocal* model) {
  file->WriteString(model->name.c_str());
  file->WriteInt(model->primitiveCount);
  file->WriteInt(model->numVertices);
  for (int i = 0; i < model->numVertices; i++) file->WriteVec3(model->vertices[i]);
  file->WriteInt(model->numEdges);
  for (int i = 0; i < model->numEdges; i++) {
    const collisionEdge_t& e = model->edges[i];
    file->WriteUnsignedShort(e.vertexNum[0]);
    file->WriteUnsignedShort(e.vertexNum[1]);
    file->WriteUnsignedShort(e.internal);
    file->WriteUnsignedShort(e.numUsers);
  }
  ForEachNodePreOrder(model->node, [&](const collisionNode_t& node) {
    file->WriteInt(node.planeType);
    file->WriteFloat(node.planeDist);
  });
  materialCache.Clear();
  // Goes through the whole polygon array rather than the tree, so every polygon written below
  // finds its material in the table.
  for (int i = 0; i < model->numPolygons; i++) AddMaterialToCache(CM_MaterialForNumber(model->polygons[i].material));
  file->WriteInt(materialCache.Num());
  for (const kyMaterial* material : materialCache) file->WriteString(material ? material->GetName() : "");
  collisionCheckCache_t& cache = mainQuery->checkCache;
  GrowCheckCache(cache, *model);
  NextCheckCount(cache);
  // Taken from the array size as a capacity; the reader stops at the closing mark instead.
  file->WriteInt(model->numPolygons);
  file->WriteInt(model->numPolygonEdges);
  ForEachTreeRef(model->node, false, [&](int p) {
    if (cache.polygonStamp[p] == cache.checkCount) return;
    cache.polygonStamp[p] = cache.checkCount;
    const collisionPolygon_t& polygon = model->polygons[p];
    file->WriteShort(static_cast<short>(polygon.numEdges));
    for (int i = 0; i < polygon.numEdges; i++) file->WriteShort(model->PolygonEdges(polygon)[i]);
    // The four plane numbers go out as they are, while the text form writes a normal and a
    // distance.
    file->WriteVec4(kyVec4(polygon.plane.a, polygon.plane.b, polygon.plane.c, polygon.plane.d));
    for (int k = 0; k < 2; k++) {
      // The three minimums come first, then the three maximums, as the reader takes them.
      for (int a = 0; a < 3; a++) file->WriteShort(polygon.bounds.b[k][a]);
    }
    file->WriteInt(materialCache.FindIndex(CM_MaterialForNumber(polygon.material)));
    const polygonContentsEdit_t edit = PolygonEdit(model, p);
    file->WriteInt(edit.contentsAdded);
    file->WriteInt(edit.contentsRemoved);
    for (float m : polygon.texMatrix) file->WriteFloat(m);
    file->WriteUnsignedShort(polygon.texOffset[0]);
    file->WriteUnsignedShort(polygon.texOffset[1]);
  });
  // Ends the polygon list with a short, the width of the edge count the reader expects at this
  // place.
  file->WriteShort(-1);
  materialCache.Clear();
  // A first pass counts the brushes and planes that will really be written, so the capacities here
  // leave out the skipped ones.
  int numBrushes = 0, numPlanes = 0;
  NextCheckCount(cache);
  ForEachTreeRef(model->node, true, [&](int b) {
    if (cache.brushStamp[b] == cache.checkCount) return;
    cache.brushStamp[b] = cache.checkCount;
    if (!BrushIsWritten(model->brushes[b])) return;
    numBrushes++;
    numPlanes += model->brushes[b].numPlanes;
  });
  file->WriteInt(numBrushes);
  file->WriteInt(numPlanes);
  // Without a new check count the second pass would find every brush stamped by the first and
  // write none.
  NextCheckCount(cache);
  ForEachTreeRef(model->node, true, [&](int b) {
    if (cache.brushStamp[b] == cache.checkCount) return;
    cache.brushStamp[b] = cache.checkCount;
    const collisionBrush_t& brush = model->brushes[b];
    // Must be the same test as in the counting pass, or the capacities would not match what
    // follows.
    if (!BrushIsWritten(brush)) return;
    file->WriteInt(brush.numPlanes);
    for (int i = 0; i < brush.numPlanes; i++) {
      const kyPlane& p = brush.planes[i];
      file->WriteVec4(kyVec4(p.a, p.b, p.c, p.d));
    }
    for (int k = 0; k < 2; k++) {
      for (int a = 0; a < 3; a++) file->WriteShort(brush.bounds.b[k][a]);
    }
    file->WriteString(ContentsToString(brush.contents));
  });
  // Ends the brush list with a full integer, matching the width of the plane count.
  file->WriteInt(-1);
}

void kyCollisionModelManagerLocal::WriteCollisionModelsToFile_Binary(const char* name) {
  kyStr path;
  kyFile* file = OpenCollisionFileWrite(name, CM_BINARY_EXT, path);
  if (!file) return;
  if (!mainQuery) Init();
  file->WriteString(CM_FILE_ID);
  file->WriteString(CM_FILE_VERSION);
  // The loader reads exactly this many models, so it must equal the number written below.
  file->WriteInt(models.Num());
  for (kyCollisionModelLocal* model : models) WriteCollisionModel_Binary(file, model);
  fileSystem->CloseFile(file);
}

void kyCollisionModelManagerLocal::WriteCollisionModelToFile_Binary(const char* name, kyCollisionModelLocal* model) {
  kyStr path;
  kyFile* file = OpenCollisionFileWrite(name, CM_BINARY_EXT, path);
  if (!file) return;
  if (!mainQuery) Init();
  file->WriteString(CM_FILE_ID);
  file->WriteString(CM_FILE_VERSION);
  // The count of models in the file, which the loader needs even for a single one.
  file->WriteInt(1);
  WriteCollisionModel_Binary(file, model);
  fileSystem->CloseFile(file);
}
