// Navigation files in their text and binary forms: the readers, the writers, the checks every
// load ends with and the passes offered beside them.
#include "collision/AASFileLocal.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"

namespace {

const char* const AAS_TEXT_ID = "ZEKTAAS";
const char* const AAS_BINARY_ID = "ZEKTAASB";
const char* const AAS_VERSION = "2.2";
// Strings kept apart, raw backslashes, path names, and lexer errors reported as warnings.
constexpr int AAS_LEXER_FLAGS = LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES | LEXER_SOFT_ERRORS;
static_assert(AAS_LEXER_FLAGS == 0x134, "the navigation file lexer flags");

kyStr BinaryName(const char* fileName) { return kyStr(fileName) + "b"; }

int BytesLeft(kyFile* file) { return file->Length() - file->Tell(); }

// A stored string; false when the file ends inside it.
bool ReadStoredString(kyFile* file, kyStr& out) {
  int length = 0;
  if (BytesLeft(file) < 4) return false;
  file->ReadInt(length);
  if (length < 0) length = 0;
  if (length > BytesLeft(file)) return false;
  std::string text(static_cast<size_t>(length), '\0');
  file->Read(&text[0], length);
  out = text.c_str();
  return true;
}

void Refuse(const char* fileName, const char* fmt, ...) KY_PRINTF_FMT(2, 3);
void Refuse(const char* fileName, const char* fmt, ...) {
  char detail[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(detail, sizeof(detail), fmt, args);
  va_end(args);
  common->Warning("AAS file '%s' %s", fileName, detail);
}

// A list of raw records: the count, then the records. The count is checked against the bytes
// left before anything is allocated.
template <typename T>
bool ReadRawList(kyFile* file, kyList<T>& list, const char* what, const char* fileName) {
  int count = 0;
  if (BytesLeft(file) < 4) {
    Refuse(fileName, "ends before its %s", what);
    return false;
  }
  file->ReadInt(count);
  if (count < 1) {
    list.Clear();
    return true;
  }
  const int64_t bytes = static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(T));
  if (bytes > BytesLeft(file)) {
    Refuse(fileName, "holds %d %s, more than the rest of the file", count, what);
    return false;
  }
  list.SetNum(count);
  file->Read(list.Ptr(), static_cast<int>(bytes));
  return true;
}

template <typename T>
void WriteRawList(kyFile* file, const kyList<T>& list) {
  file->WriteInt(list.Num());
  if (list.Num() > 0) {
    file->Write(list.Ptr(), static_cast<int>(list.Num() * sizeof(T)));
  }
}

// Reads the text when it is the expected one, else reports it and leaves it for the next read.
void ExpectSoft(kyLexer& src, const char* text) {
  kyToken token;
  if (!src.ReadToken(&token)) {
    src.Error("couldn't find expected '%s'", text);
    return;
  }
  if (token != text) {
    src.Error("expected '%s' but found '%s'", text, token.c_str());
    src.UnreadToken(&token);
  }
}

// "(" n integers ")", each problem only reported (a bad number reads 0).
void ReadIntegers(kyLexer& src, int* values, int count) {
  ExpectSoft(src, "(");
  for (int i = 0; i < count; i++) values[i] = src.ParseInt();
  ExpectSoft(src, ")");
}

// A section: its count, "{", the elements and "}". readElement reads one element after its
// position number and returns false when the section fails.
template <typename T, typename Reader>
bool ReadSection(kyLexer& src, kyList<T>& list, Reader readElement) {
  const int count = src.ParseInt();
  list.Clear();
  if (count > 0) {
    // Room for the elements the rest of the text can hold at most, so a wild count reserves nothing wild.
    const int left = src.Length() - src.GetFileOffset();
    list.Resize(count < left / 2 + 1 ? count : left / 2 + 1);
  }
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  for (int i = 0; i < count; i++) {
    if (src.EndOfFile()) {
      src.Error("couldn't find expected '}'");
      return false;
    }
    src.ParseInt();
    T element;
    std::memset(static_cast<void*>(&element), 0, sizeof(element));
    if (!readElement(element)) {
      return false;
    }
    list.Append(element);
  }
  return src.ExpectTokenString("}");
}

template <typename T>
void WriteSectionHeader(kyFile* file, const char* keyword, const kyList<T>& list) {
  file->WriteFloatString("%s %d {\n", keyword, list.Num());
}

}  // namespace

kyAASFileLocal::kyAASFileLocal() {
  planes.SetGranularity(4096);
  vertices.SetGranularity(4096);
  edges.SetGranularity(4096);
  edgeIndex.SetGranularity(4096);
  portalIndex.SetGranularity(4096);
  areas.SetGranularity(1024);
  nodes.SetGranularity(1024);
  portals.SetGranularity(1024);
  clusters.SetGranularity(1024);
}

bool kyAASFileLocal::LoadBinary(const char* fileName, uint32_t mapFileCRC) {
  const kyStr binaryName = BinaryName(fileName);
  common->Printf("[Load AAS Binary]\n");
  kyFile* file = fileSystem->OpenFileReadDefault(binaryName.c_str());
  if (!file) {
    common->Printf("file '%s' not found\n", binaryName.c_str());
    return false;
  }
  common->Printf("loading '%s'\n", binaryName.c_str());
  const char* path = binaryName.c_str();
  auto fail = [&]() {
    fileSystem->CloseFile(file);
    return false;
  };

  kyStr text;
  if (!ReadStoredString(file, text) || text != AAS_BINARY_ID) {
    common->Warning("Not an AAS file: '%s'", path);
    return fail();
  }
  if (!ReadStoredString(file, text)) {
    Refuse(path, "ends inside its version");
    return fail();
  }
  if (text != AAS_VERSION) {
    common->Warning("AAS file '%s' has version %s instead of %s", path, text.c_str(), AAS_VERSION);
    return fail();
  }
  unsigned int fileCRC = 0;
  if (BytesLeft(file) < 4) {
    Refuse(path, "ends inside its map file CRC");
    return fail();
  }
  file->ReadUnsignedInt(fileCRC);
  if (fileCRC != mapFileCRC) {
    common->Warning("AAS file '%s' is out of date", path);
    return fail();
  }

  name = fileName;
  crc = fileCRC;
  if (!settings.ReadBinary(file)) {
    Refuse(path, "ends inside its settings");
    return fail();
  }
  const bool read = ReadRawList(file, planes, "planes", path) && ReadRawList(file, vertices, "vertices", path) &&
                    ReadRawList(file, edges, "edges", path) && ReadRawList(file, edgeIndex, "edge index entries", path) &&
                    ReadRawList(file, reachabilities, "reachabilities", path) &&
                    ReadRawList(file, areas, "areas", path) && ReadRawList(file, nodes, "nodes", path) &&
                    ReadRawList(file, portals, "portals", path) &&
                    ReadRawList(file, portalIndex, "portal index entries", path) &&
                    ReadRawList(file, clusters, "clusters", path) &&
                    ReadRawList(file, obstaclePVS, "obstacle visibility bytes", path) &&
                    ReadRawList(file, reachNames, "reach names", path);
  fileSystem->CloseFile(file);
  if (!read || !Validate(path)) {
    return false;
  }
  if (treeDepth > MAX_AAS_TREE_DEPTH) {
    common->Error("kyAASFileLocal::LoadBinary: tree depth = %d for '%s'", treeDepth, path);
  }
  FinishLoad();
  return true;
}

bool kyAASFileLocal::Load(const char* fileName, uint32_t mapFileCRC) {
  if (LoadBinary(fileName, mapFileCRC)) {
    return true;
  }
  common->Printf("[Load AAS]\n");
  kyLexer src(AAS_LEXER_FLAGS);
  if (!src.LoadFile(fileName)) {
    common->Printf("file '%s' not found\n", fileName);
    return false;
  }
  common->Printf("loading %s\n", fileName);
  return ParseText(src, fileName, mapFileCRC);
}

bool kyAASFileLocal::ParseText(kyLexer& src, const char* fileName, uint32_t mapFileCRC) {
  if (!src.ExpectTokenString(AAS_TEXT_ID)) {
    common->Warning("Not an AAS file: '%s'", fileName);
    return false;
  }
  kyToken token;
  if (!src.ReadToken(&token) || token != AAS_VERSION) {
    common->Warning("AAS file '%s' has version %s instead of %s", fileName, token.c_str(), AAS_VERSION);
    return false;
  }
  if (!src.ExpectTokenType(TOKEN_NUMBER, NUMBER_INTEGER, &token)) {
    common->Warning("AAS file '%s' has no map file CRC", fileName);
    return false;
  }
  if (mapFileCRC != 0 && token.GetUnsignedIntValue() != mapFileCRC) {
    common->Warning("AAS file '%s' is out of date", fileName);
    return false;
  }

  name = fileName;
  crc = mapFileCRC;
  planes.Clear();
  vertices.Clear();
  edges.Clear();
  edgeIndex.Clear();
  reachabilities.Clear();
  areas.Clear();
  nodes.Clear();
  portals.Clear();
  portalIndex.Clear();
  clusters.Clear();
  obstaclePVS.Clear();
  reachNames.Clear();

  const auto one = [&src](int32_t& value) {
    ReadIntegers(src, &value, 1);
    return true;
  };
  while (src.ReadToken(&token)) {
    bool read = false;
    if (token == "settings") {
      read = settings.FromParser(src);
    } else if (token == "planes") {
      read = ReadSection(src, planes, [&src](kyPlane& p) { return src.Parse1DMatrix(4, &p.a); });
    } else if (token == "vertices") {
      read = ReadSection(src, vertices, [&src](kyVec3& v) { return src.Parse1DMatrix(3, &v.x); });
    } else if (token == "edges") {
      read = ReadSection(src, edges, [&src](kyAASEdge& e) {
        ReadIntegers(src, &e.vertexNum[0], 3);
        return true;
      });
    } else if (token == "edgeIndex") {
      read = ReadSection(src, edgeIndex, one);
    } else if (token == "reachabilities") {
      read = ReadSection(src, reachabilities, [&src](kyAASReach& r) {
        int v[10];
        ExpectSoft(src, "(");
        for (int i = 0; i < 4; i++) v[i] = src.ParseInt();
        ReadIntegers(src, v + 4, 3);
        ReadIntegers(src, v + 7, 3);
        ExpectSoft(src, ")");
        r.travelFlags = static_cast<uint16_t>(v[0]);
        r.aux0 = static_cast<uint16_t>(v[1]);
        r.fromAreaNum = static_cast<uint16_t>(v[2]);
        r.toAreaNum = static_cast<uint16_t>(v[3]);
        for (int i = 0; i < 3; i++) {
          r.start[i] = static_cast<int16_t>(v[4 + i]);
          r.end[i] = static_cast<int16_t>(v[7 + i]);
        }
        r.nextFromArea = r.nextIntoArea = AAS_NO_REACH;
        return true;
      });
    } else if (token == "areas") {
      read = ReadSection(src, areas, [&src](kyAASArea& a) {
        int v[7];
        ReadIntegers(src, v, 7);
        a.flags = static_cast<uint16_t>(v[0]);
        a.travelFlags = static_cast<uint16_t>(v[1]);
        a.numEdges = v[2];
        a.firstEdge = v[3];
        a.aux0 = static_cast<int16_t>(v[4]);
        a.aux1 = static_cast<uint16_t>(v[5]);
        a.aux2 = v[6];
        a.reachHead = a.reverseReachHead = AAS_NO_REACH;
        return true;
      });
    } else if (token == "nodes") {
      read = ReadSection(src, nodes, [&src](kyAASNode& n) {
        int v[4];
        ReadIntegers(src, v, 4);
        n.planeNum = static_cast<uint16_t>(v[0]);
        n.flags = static_cast<uint16_t>(v[1]);
        n.children[0] = v[2];
        n.children[1] = v[3];
        return true;
      });
    } else if (token == "portals") {
      read = ReadSection(src, portals, [&src](kyAASPortal& p) {
        int v[5];
        ReadIntegers(src, v, 5);
        p.aux0 = static_cast<uint16_t>(v[0]);
        p.aux1 = static_cast<int16_t>(v[1]);
        p.aux2 = static_cast<int16_t>(v[2]);
        p.aux3 = static_cast<uint16_t>(v[3]);
        p.aux4 = static_cast<uint16_t>(v[4]);
        return true;
      });
    } else if (token == "portalIndex") {
      read = ReadSection(src, portalIndex, one);
    } else if (token == "clusters") {
      read = ReadSection(src, clusters, [&src](kyAASCluster& c) {
        int v[4];
        ReadIntegers(src, v, 4);
        c.aux0 = v[0];
        c.count = v[1];
        c.aux3 = v[2];
        c.aux2 = v[3];
        return true;
      });
    } else if (token == "obstalcePVS") {
      read = ReadSection(src, obstaclePVS, [&src](uint8_t& b) {
        int v = 0;
        ReadIntegers(src, &v, 1);
        b = static_cast<uint8_t>(v);
        return true;
      });
    } else if (token == "reachNames") {
      const int count = src.ParseInt();
      read = src.ExpectTokenString("{");
      for (int i = 0; read && i < count; i++) {
        kyAASReachName entry;
        std::memset(&entry, 0, sizeof(entry));
        if (!src.ReadToken(&token)) {
          src.Error("couldn't find expected '}'");
          read = false;
          break;
        }
        kyStr::Copynz(entry.name, token.c_str(), sizeof(entry.name));
        entry.value = src.ParseInt();
        reachNames.Append(entry);
      }
      read = read && src.ExpectTokenString("}");
    } else {
      src.Error("kyAASFileLocal::Load: bad token \"%s\"", token.c_str());
      return false;
    }
    if (!read) {
      return false;
    }
  }

  if (!Validate(fileName)) {
    return false;
  }
  if (treeDepth > MAX_AAS_TREE_DEPTH) {
    // The traces hold one stack entry for each level of the tree, so a deeper tree is refused.
    src.Error("kyAASFileLocal::Load: tree depth = %d", treeDepth);
    return false;
  }
  FinishLoad();
  return true;
}

namespace {

typedef float lanes4f_t __attribute__((vector_size(16)));
typedef int32_t lanes4i_t __attribute__((vector_size(16)));

// Four words of a list of records, read whatever their alignment.
lanes4i_t LoadLanes(const void* words) {
  lanes4i_t v;
  std::memcpy(&v, words, sizeof(v));
  return v;
}

bool AnyLane(lanes4i_t mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

lanes4i_t Splat(int32_t value) { return lanes4i_t{value, value, value, value}; }
lanes4f_t Splat(float value) { return lanes4f_t{value, value, value, value}; }

// The scans below test a sound list four records (three or one vectors) at a time without a
// branch, and only a list that fails is searched record by record for the message.

// Whether some edge has a vertex number outside 0 .. numVertices - 1.
bool AnyEdgeOutside(const kyAASEdge* edgeList, int count, int numVertices) {
  static_assert(sizeof(kyAASEdge) == 3 * sizeof(int32_t), "edges are three words");
  const char* const bytes = reinterpret_cast<const char*>(edgeList);
  const lanes4i_t limit = Splat(numVertices), zero = Splat(0);
  // Four edges fill three vectors; these are the lanes of vertex numbers (the rest hold flags).
  const lanes4i_t vertex0 = {-1, -1, 0, -1}, vertex1 = {-1, 0, -1, -1}, vertex2 = {0, -1, -1, 0};
  lanes4i_t bad = zero;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const lanes4i_t a = LoadLanes(bytes + i * 12), b = LoadLanes(bytes + i * 12 + 16), c = LoadLanes(bytes + i * 12 + 32);
    bad |= ((a < zero) | (a >= limit)) & vertex0;
    bad |= ((b < zero) | (b >= limit)) & vertex1;
    bad |= ((c < zero) | (c >= limit)) & vertex2;
  }
  bool tail = false;
  for (; i < count; i++) {
    tail |= static_cast<uint32_t>(edgeList[i].vertexNum[0]) >= static_cast<uint32_t>(numVertices);
    tail |= static_cast<uint32_t>(edgeList[i].vertexNum[1]) >= static_cast<uint32_t>(numVertices);
  }
  return tail || AnyLane(bad);
}

// Whether some signed edge number lies outside -(numEdges - 1) .. numEdges - 1 (INT_MIN included).
bool AnyIndexOutside(const int32_t* index, int count, int numEdges) {
  const lanes4i_t high = Splat(numEdges), low = Splat(-numEdges);
  lanes4i_t bad = Splat(0);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const lanes4i_t v = LoadLanes(index + i);
    bad |= (v >= high) | (v <= low);
  }
  bool tail = false;
  for (; i < count; i++) tail |= (index[i] >= numEdges) | (index[i] <= -numEdges);
  return tail || AnyLane(bad);
}

// Whether some node from node 1 on has a plane outside the planes or a child outside the nodes
// (a positive child) or the areas (a negative one).
bool AnyNodeOutside(const kyAASNode* nodeList, int count, int numPlanes, int numNodes, int numAreas) {
  static_assert(sizeof(kyAASNode) == 3 * sizeof(int32_t), "nodes are three words");
  const char* const bytes = reinterpret_cast<const char*>(nodeList);
  // A child c is outside when c >= numNodes or -c >= numAreas; child 0 (solid space) always fits.
  const lanes4i_t high = Splat(numNodes), low = Splat(-(numAreas > 1 ? numAreas : 1)), planeLimit = Splat(numPlanes);
  const lanes4i_t planeBits = Splat(0xffff);
  // Four nodes fill three vectors; these are the lanes of the plane and flag words.
  const lanes4i_t plane0 = {-1, 0, 0, -1}, plane1 = {0, 0, -1, 0}, plane2 = {0, -1, 0, 0};
  const auto outside = [&](lanes4i_t words, lanes4i_t planeLanes) {
    const lanes4i_t child = (words >= high) | (words <= low), plane = (words & planeBits) >= planeLimit;
    return (plane & planeLanes) | (child & ~planeLanes);
  };
  lanes4i_t bad = Splat(0);
  int i = 1;
  for (; i + 4 <= count; i += 4) {
    const char* const at = bytes + i * 12;
    bad |= outside(LoadLanes(at), plane0) | outside(LoadLanes(at + 16), plane1) | outside(LoadLanes(at + 32), plane2);
  }
  bool tail = false;
  for (; i < count; i++) {
    const kyAASNode& n = nodeList[i];
    tail |= n.planeNum >= numPlanes;
    for (const int32_t c : n.children) tail |= (c >= numNodes) | (c < 0 && c <= -numAreas);
  }
  return tail || AnyLane(bad);
}

}  // namespace

bool kyAASFileLocal::Validate(const char* fileName) {
  const int numVertices = vertices.Num(), numEdges = edges.Num(), numAreas = areas.Num(), numNodes = nodes.Num();
  const auto outside = [](int32_t value, int count) { return static_cast<uint32_t>(value) >= static_cast<uint32_t>(count); };
  const auto magnitude = [](int32_t value) {
    // Without a branch: the sign spread over the word flips and corrects a negative value.
    const uint32_t sign = static_cast<uint32_t>(value >> 31);
    return (static_cast<uint32_t>(value) ^ sign) - sign;
  };
  int i = 0;
  if (AnyEdgeOutside(edges.Ptr(), numEdges, numVertices)) {
    while (i + 1 < numEdges && !outside(edges[i].vertexNum[0], numVertices) && !outside(edges[i].vertexNum[1], numVertices)) {
      i++;
    }
    const int v = outside(edges[i].vertexNum[0], numVertices) ? edges[i].vertexNum[0] : edges[i].vertexNum[1];
    Refuse(fileName, "has edge %d with vertex %d outside its %d vertices", i, v, numVertices);
    return false;
  }
  if (AnyIndexOutside(edgeIndex.Ptr(), edgeIndex.Num(), numEdges)) {
    // INT_MIN has no positive counterpart; its magnitude is past any edge count.
    while (i + 1 < edgeIndex.Num() && magnitude(edgeIndex[i]) < static_cast<uint32_t>(numEdges)) i++;
    Refuse(fileName, "has edge index entry %d naming edge %d outside its %d edges", i, edgeIndex[i], numEdges);
    return false;
  }
  // Each list is checked and linked in one walk, while its elements are in the cache.
  const int64_t indexCount = edgeIndex.Num();
  kyAASArea* const areaList = areas.Ptr();
  for (i = 0; i < numAreas; i++) {
    kyAASArea& a = areaList[i];
    if (((a.numEdges | a.firstEdge) < 0) | (static_cast<int64_t>(a.firstEdge) + a.numEdges > indexCount)) {
      Refuse(fileName, "has area %d with edges %d to %d outside its %d edge index entries", i, a.firstEdge,
             a.firstEdge + (a.numEdges < 0 ? 0 : a.numEdges), edgeIndex.Num());
      return false;
    }
    a.reachHead = a.reverseReachHead = AAS_NO_REACH;
  }
  // Each reachability goes to the front of its areas' lists, so the lists run in the reverse of file order.
  kyAASReach* const reachList = reachabilities.Ptr();
  for (i = 0; i < reachabilities.Num(); i++) {
    kyAASReach& r = reachList[i];
    if (outside(r.fromAreaNum, numAreas) | outside(r.toAreaNum, numAreas)) {
      Refuse(fileName, "has reachability %d from area %d to area %d outside its %d areas", i, r.fromAreaNum,
             r.toAreaNum, numAreas);
      return false;
    }
    r.nextFromArea = areaList[r.fromAreaNum].reachHead;
    areaList[r.fromAreaNum].reachHead = i;
    r.nextIntoArea = areaList[r.toAreaNum].reverseReachHead;
    areaList[r.toAreaNum].reverseReachHead = i;
  }
  for (kyAASReachName& n : reachNames) {
    n.name[sizeof(n.name) - 1] = '\0';
  }

  // Node 0 never stands as a child, so only nodes from 1 on are read.
  const kyAASNode* const nodeList = nodes.Ptr();
  if (AnyNodeOutside(nodeList, numNodes, planes.Num(), numNodes, numAreas)) {
    const auto badChild = [&](int32_t c) { return magnitude(c) >= static_cast<uint32_t>(c < 0 ? numAreas : numNodes); };
    for (i = 1; i + 1 < numNodes && !outside(nodeList[i].planeNum, planes.Num()) &&
                !badChild(nodeList[i].children[0]) && !badChild(nodeList[i].children[1]);
         i++) {
    }
    const kyAASNode& n = nodeList[i];
    if (outside(n.planeNum, planes.Num())) {
      Refuse(fileName, "has node %d with plane %d outside its %d planes", i, n.planeNum, planes.Num());
    } else {
      const int c = badChild(n.children[0]) ? n.children[0] : n.children[1];
      Refuse(fileName, "has node %d with child %d outside its %d nodes and %d areas", i, c, numNodes, numAreas);
    }
    return false;
  }

  // The depth is the longest run of nodes from node 1. Every node may be reached once: a second
  // way in is a cycle, or a shared subtree that the traces and box searches would walk once for
  // every way into it. A tree whose children all stand after their parents (as a compiler writes
  // it) has its depths in one walk down the list after the index checks; any other order is
  // walked as a tree.
  treeDepth = 0;
  if (numNodes < 2) {
    return true;
  }
  std::vector<int32_t> depth(static_cast<size_t>(numNodes), 0);
  int32_t* const depthList = depth.data();
  depthList[1] = 1;
  int32_t deepest = 1;
  bool disorder = false;
  for (i = 1; i < numNodes; i++) {
    const int32_t d = depthList[i];
    if (d == 0) continue;  // not reached from node 1
    for (const int32_t c : nodeList[i].children) {
      if (c <= 0) continue;
      if (c <= i || depthList[c] != 0) {
        disorder = true;
        continue;
      }
      depthList[c] = d + 1;
      if (d + 1 > deepest) deepest = d + 1;
    }
  }
  treeDepth = deepest;
  return !disorder || WalkTree(fileName);
}

bool kyAASFileLocal::WalkTree(const char* fileName) {
  const int numNodes = nodes.Num();
  treeDepth = 0;
  std::vector<uint8_t> seen(static_cast<size_t>(numNodes), 0);
  struct step_t {
    int32_t node;
    int32_t depth;
  };
  // A preorder walk holds at most one waiting node for each level.
  std::vector<step_t> open(2 * MAX_AAS_TREE_DEPTH + 2);
  size_t waiting = 0;
  open[waiting++] = {1, 1};
  seen[1] = 1;
  while (waiting > 0) {
    const step_t step = open[--waiting];
    if (step.depth > treeDepth) treeDepth = step.depth;
    if (waiting + 2 > open.size()) open.resize(open.size() * 2);
    // The back child waits below the front one, so a tree stored front first is read in order.
    for (int side = 1; side >= 0; side--) {
      const int child = nodes[step.node].children[side];
      if (child <= 0) continue;
      if (seen[child]) {
        Refuse(fileName, "reaches node %d twice in its node tree (a cycle or a shared subtree)", child);
        return false;
      }
      seen[child] = 1;
      open[waiting++] = {child, step.depth + 1};
    }
  }
  return true;
}

namespace {

// Up to four of an area's boundary edges, one vector for each coordinate of their start and end
// vertices, tested against a point in one go.
struct edgeLanes_t {
  lanes4f_t sx, sy, sz, ex, ey, ez;
  lanes4i_t read;  // all bits set in a lane whose edge the push reads

  // Takes the edges of the boundary from first on, at most four; a lane past the end repeats the
  // first edge and is left unread.
  void Gather(const int32_t* index, int first, int count, const kyAASEdge* edgeList, const kyVec3* vertexList) {
    const kyVec3* start[4];
    const kyVec3* end[4];
    int32_t lane[4];
    for (int k = 0; k < 4; k++) {
      const bool inRange = first + k < count;
      const int32_t e = index[inRange ? first + k : first];
      const kyAASEdge& edge = edgeList[e < 0 ? -e : e];
      start[k] = &vertexList[edge.vertexNum[e < 0 ? 1 : 0]];
      end[k] = &vertexList[edge.vertexNum[e < 0 ? 0 : 1]];
      lane[k] = inRange && !(edge.flags & EDGE_NO_PUSH) ? -1 : 0;
    }
    sx = lanes4f_t{start[0]->x, start[1]->x, start[2]->x, start[3]->x};
    sy = lanes4f_t{start[0]->y, start[1]->y, start[2]->y, start[3]->y};
    sz = lanes4f_t{start[0]->z, start[1]->z, start[2]->z, start[3]->z};
    ex = lanes4f_t{end[0]->x, end[1]->x, end[2]->x, end[3]->x};
    ey = lanes4f_t{end[0]->y, end[1]->y, end[2]->y, end[3]->y};
    ez = lanes4f_t{end[0]->z, end[1]->z, end[2]->z, end[3]->z};
    read = lanes4i_t{lane[0], lane[1], lane[2], lane[3]};
  }

  // All bits set in the lanes of edges read whose line the point does not lie clearly inside:
  // where a lane is clear, the push leaves the point where it is on that edge (a NaN anywhere
  // leaves the lane unclear). The point and the sum of its absolute coordinates come in lanes too.
  // Upright says that up is (0, 0, 1), the usual gravity, where the push's normal of a finite edge
  // is (ay, -ax, 0). A coordinate that is not finite reaches the distance to the point, through
  // the point (the mean of the starts) or the end, and leaves its lane unclear either way.
  template <bool Upright>
  lanes4i_t Unclear(const lanes4f_t up[3], lanes4f_t px, lanes4f_t py, lanes4f_t pz, lanes4f_t magnitude) const {
    const lanes4f_t ax = ex - sx, ay = ey - sy, az = ez - sz;
    const lanes4f_t tx = px - ex, ty = py - ey, tz = pz - ez;
    lanes4f_t side, normal;
    if (Upright) {
      side = ay * tx - ax * ty;
      normal = ax * ax + ay * ay;
    } else {
      const lanes4f_t nx = ay * up[2] - az * up[1], ny = az * up[0] - ax * up[2], nz = ax * up[1] - ay * up[0];
      side = nx * tx + ny * ty + nz * tz;
      normal = nx * nx + ny * ny + nz * nz;
    }
    const lanes4f_t toPoint = tx * tx + ty * ty + tz * tz;
    // The push measures n·p - n·e along the normal made unit length and cleaned when nearly
    // axial. Cleaning turns the normal by less than 1e-3, which changes the distance by less than
    // 1e-3 |p - e|; rounding the two products, each as large as the coordinates, changes it by
    // less than 2.5e-7 (|p|1 + |e|1). A side clear of both keeps its sign; the squares bound
    // (a + b)^2 by 2 a^2 + 2 b^2.
    const lanes4f_t extent = magnitude + (Abs(ex) + Abs(ey) + Abs(ez));
    const lanes4f_t margin = 2e-6f * toPoint + 1.25e-13f * (extent * extent);
    const lanes4i_t clear = (side > 0.0f) & (side * side > normal * margin);
    return ~clear & read;
  }

  static lanes4f_t Abs(lanes4f_t v) {
    lanes4i_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    bits &= Splat(0x7fffffff);
    std::memcpy(&v, &bits, sizeof(v));
    return v;
  }
};

// Marks one area of any number of edges, which it tests four at a time.
void FinishArea(kyAASFileLocal& file, int areaNum, const lanes4f_t up[3]) {
  kyAASArea& a = file.areas[areaNum];
  const int count = a.numEdges;
  if (count == 0) return;
  const kyAASEdge* const edgeList = file.edges.Ptr();
  const kyVec3* const vertexList = file.vertices.Ptr();
  const int32_t* const index = file.edgeIndex.Ptr() + a.firstEdge;
  // The mean is summed in boundary order, as the push's callers sum it. A boundary of at most
  // four edges is read once, for the mean and the test.
  edgeLanes_t lanes;
  lanes.Gather(index, 0, count, edgeList, vertexList);
  float cx = 0.0f, cy = 0.0f, cz = 0.0f;
  if (count <= 4) {
    for (int j = 0; j < count; j++) cx += lanes.sx[j], cy += lanes.sy[j], cz += lanes.sz[j];
  } else {
    for (int j = 0; j < count; j++) {
      const int32_t e = index[j];
      const kyVec3& start = vertexList[edgeList[e < 0 ? -e : e].vertexNum[e < 0 ? 1 : 0]];
      cx += start.x, cy += start.y, cz += start.z;
    }
  }
  const float scale = 1.0f / static_cast<float>(count);
  cx *= scale, cy *= scale, cz *= scale;
  const float magnitude = std::fabs(cx) + std::fabs(cy) + std::fabs(cz);
  bool inside = !AnyLane(lanes.Unclear<false>(up, Splat(cx), Splat(cy), Splat(cz), Splat(magnitude)));
  for (int j = 4; inside && j < count; j += 4) {
    lanes.Gather(index, j, count, edgeList, vertexList);
    inside = !AnyLane(lanes.Unclear<false>(up, Splat(cx), Splat(cy), Splat(cz), Splat(magnitude)));
  }
  if (inside) return;
  kyVec3 center(cx, cy, cz);
  if (file.PushPointIntoArea(areaNum, center)) a.flags |= AREA_CENTER_INSIDE;
}

}  // namespace

void kyAASFileLocal::FinishLoad() {
  const kyAASEdge* const edgeList = edges.Ptr();
  const kyVec3* const vertexList = vertices.Ptr();
  const int32_t* const indexList = edgeIndex.Ptr();
  const kyVec3& gravityUp = settings.invGravityDir;
  const lanes4f_t up[3] = {{gravityUp.x, gravityUp.x, gravityUp.x, gravityUp.x},
                           {gravityUp.y, gravityUp.y, gravityUp.y, gravityUp.y},
                           {gravityUp.z, gravityUp.z, gravityUp.z, gravityUp.z}};
  const bool upright = gravityUp.x == 0.0f && gravityUp.y == 0.0f && gravityUp.z == 1.0f;
  kyAASArea* const areaList = areas.Ptr();
  const int numAreas = areas.Num();
  int i = 0;
  // Four areas of four edges each, the most common boundary, go through the lanes together: lane
  // k holds area i + k, and the j-th edges of the four areas are tested at once.
  for (; i + 4 <= numAreas; i += 4) {
    kyAASArea* const four = areaList + i;
    if ((four[0].numEdges != 4) | (four[1].numEdges != 4) | (four[2].numEdges != 4) | (four[3].numEdges != 4)) {
      for (int k = 0; k < 4; k++) FinishArea(*this, i + k, up);
      continue;
    }
    const int32_t* const index[4] = {indexList + four[0].firstEdge, indexList + four[1].firstEdge,
                                     indexList + four[2].firstEdge, indexList + four[3].firstEdge};
    int32_t startNum[4][4], endNum[4][4], read[4][4];
    for (int j = 0; j < 4; j++) {
      for (int k = 0; k < 4; k++) {
        // A backwards edge (a negative number) swaps its vertices, without a branch.
        const int32_t e = index[k][j], sign = e >> 31;
        const kyAASEdge& edge = edgeList[(e ^ sign) - sign];
        const int32_t swap = (edge.vertexNum[0] ^ edge.vertexNum[1]) & sign;
        startNum[j][k] = edge.vertexNum[0] ^ swap;
        endNum[j][k] = edge.vertexNum[1] ^ swap;
        read[j][k] = -static_cast<int32_t>((edge.flags & EDGE_NO_PUSH) == 0);
      }
    }
    // Boundaries that close, each edge ending where the next starts, are read by their start
    // vertices alone: the ends of the j-th edges are the starts of the next ones.
    int32_t open = 0;
    for (int j = 0; j < 4; j++) {
      for (int k = 0; k < 4; k++) open |= endNum[j][k] ^ startNum[(j + 1) & 3][k];
    }
    edgeLanes_t lanes[4];
    lanes4f_t cx = {0.0f, 0.0f, 0.0f, 0.0f}, cy = cx, cz = cx;
    for (int j = 0; j < 4; j++) {
      edgeLanes_t& l = lanes[j];
      const kyVec3 &s0 = vertexList[startNum[j][0]], &s1 = vertexList[startNum[j][1]],
                   &s2 = vertexList[startNum[j][2]], &s3 = vertexList[startNum[j][3]];
      l.sx = lanes4f_t{s0.x, s1.x, s2.x, s3.x};
      l.sy = lanes4f_t{s0.y, s1.y, s2.y, s3.y};
      l.sz = lanes4f_t{s0.z, s1.z, s2.z, s3.z};
      l.read = lanes4i_t{read[j][0], read[j][1], read[j][2], read[j][3]};
      // The mean is summed in boundary order, as the push's callers sum it.
      cx += l.sx, cy += l.sy, cz += l.sz;
    }
    for (int j = 0; j < 4; j++) {
      edgeLanes_t& l = lanes[j];
      if (open == 0) {
        const edgeLanes_t& next = lanes[(j + 1) & 3];
        l.ex = next.sx, l.ey = next.sy, l.ez = next.sz;
        continue;
      }
      const kyVec3 &e0 = vertexList[endNum[j][0]], &e1 = vertexList[endNum[j][1]], &e2 = vertexList[endNum[j][2]],
                   &e3 = vertexList[endNum[j][3]];
      l.ex = lanes4f_t{e0.x, e1.x, e2.x, e3.x};
      l.ey = lanes4f_t{e0.y, e1.y, e2.y, e3.y};
      l.ez = lanes4f_t{e0.z, e1.z, e2.z, e3.z};
    }
    cx *= 0.25f, cy *= 0.25f, cz *= 0.25f;
    const lanes4f_t magnitude = edgeLanes_t::Abs(cx) + edgeLanes_t::Abs(cy) + edgeLanes_t::Abs(cz);
    const auto all = [&](auto upright) {
      return lanes[0].Unclear<upright>(up, cx, cy, cz, magnitude) | lanes[1].Unclear<upright>(up, cx, cy, cz, magnitude) |
             lanes[2].Unclear<upright>(up, cx, cy, cz, magnitude) | lanes[3].Unclear<upright>(up, cx, cy, cz, magnitude);
    };
    const lanes4i_t unclear = upright ? all(std::true_type()) : all(std::false_type());
    if (!AnyLane(unclear)) continue;
    for (int k = 0; k < 4; k++) {
      if (!unclear[k]) continue;
      kyVec3 center(cx[k], cy[k], cz[k]);
      if (PushPointIntoArea(i + k, center)) four[k].flags |= AREA_CENTER_INSIDE;
    }
  }
  for (; i < numAreas; i++) FinishArea(*this, i, up);
}

bool kyAASFileLocal::WriteText(const char* fileName, uint32_t mapFileCRC) {
  common->Printf("[Writing AAS]\n");
  common->Printf("writing '%s'\n", fileName);
  name = fileName;
  crc = mapFileCRC;
  kyFile* file = fileSystem->OpenFileWrite(fileName, "fs_devpath");
  if (!file) {
    common->Error("Error opening %s", fileName);
  }
  file->WriteFloatString("%s \"%s\"\n\n", AAS_TEXT_ID, AAS_VERSION);
  file->WriteFloatString("%u\n\n", mapFileCRC);
  settings.WriteToFile(file);

  WriteSectionHeader(file, "planes", planes);
  for (int i = 0; i < planes.Num(); i++) {
    // The fourth value is d as stored, so a written file reads back with its planes as they were.
    const kyPlane& p = planes[i];
    file->WriteFloatString("\t%d ( %f %f %f %f )\n", i, p.a, p.b, p.c, p.d);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "vertices", vertices);
  for (int i = 0; i < vertices.Num(); i++) {
    file->WriteFloatString("\t%d ( %f %f %f )\n", i, vertices[i].x, vertices[i].y, vertices[i].z);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "edges", edges);
  for (int i = 0; i < edges.Num(); i++) {
    file->WriteFloatString("\t%d ( %d %d %d )\n", i, edges[i].vertexNum[0], edges[i].vertexNum[1], edges[i].flags);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "edgeIndex", edgeIndex);
  for (int i = 0; i < edgeIndex.Num(); i++) {
    file->WriteFloatString("\t%d ( %d )\n", i, edgeIndex[i]);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "reachabilities", reachabilities);
  for (int i = 0; i < reachabilities.Num(); i++) {
    const kyAASReach& r = reachabilities[i];
    file->WriteFloatString("\t%d ( %d %d %d %d (%d %d %d) (%d %d %d) )\n", i, r.travelFlags, r.aux0, r.fromAreaNum,
                           r.toAreaNum, r.start[0], r.start[1], r.start[2], r.end[0], r.end[1], r.end[2]);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "areas", areas);
  for (int i = 0; i < areas.Num(); i++) {
    const kyAASArea& a = areas[i];
    file->WriteFloatString("\t%d ( %d %d %d %d %d %d %d )\n", i, a.flags, a.travelFlags, a.numEdges, a.firstEdge,
                           a.aux0, a.aux1, a.aux2);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "nodes", nodes);
  for (int i = 0; i < nodes.Num(); i++) {
    const kyAASNode& n = nodes[i];
    file->WriteFloatString("\t%d ( %d %d %d %d )\n", i, n.planeNum, n.flags, n.children[0], n.children[1]);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "portals", portals);
  for (int i = 0; i < portals.Num(); i++) {
    const kyAASPortal& p = portals[i];
    file->WriteFloatString("\t%d ( %d %d %d %d %d )\n", i, p.aux0, p.aux1, p.aux2, p.aux3, p.aux4);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "portalIndex", portalIndex);
  for (int i = 0; i < portalIndex.Num(); i++) {
    file->WriteFloatString("\t%d ( %d )\n", i, portalIndex[i]);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "clusters", clusters);
  for (int i = 0; i < clusters.Num(); i++) {
    const kyAASCluster& c = clusters[i];
    file->WriteFloatString("\t%d ( %d %d %d %d )\n", i, c.aux0, c.count, c.aux3, c.aux2);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "obstalcePVS", obstaclePVS);
  for (int i = 0; i < obstaclePVS.Num(); i++) {
    file->WriteFloatString("\t%d ( %d )\n", i, obstaclePVS[i]);
  }
  file->WriteFloatString("}\n");
  WriteSectionHeader(file, "reachNames", reachNames);
  for (const kyAASReachName& n : reachNames) {
    file->WriteFloatString("\"%s\" %d\n", n.name, n.value);
  }
  file->WriteFloatString("}\n");
  fileSystem->CloseFile(file);
  return WriteBinary(fileName, mapFileCRC);
}

bool kyAASFileLocal::WriteBinary(const char* fileName, uint32_t mapFileCRC) {
  name = fileName;
  crc = mapFileCRC;
  const kyStr binaryName = BinaryName(fileName);
  common->Printf("[Writing AAS Binary]\n");
  common->Printf("writing '%s'\n", binaryName.c_str());
  kyFile* file = fileSystem->OpenFileWrite(binaryName.c_str(), "fs_devpath");
  if (!file) {
    common->Error("Error opening %s", binaryName.c_str());
  }
  file->WriteString(AAS_BINARY_ID);
  file->WriteString(AAS_VERSION);
  file->WriteUnsignedInt(mapFileCRC);
  settings.WriteBinary(file);
  WriteRawList(file, planes);
  WriteRawList(file, vertices);
  WriteRawList(file, edges);
  WriteRawList(file, edgeIndex);
  // The link fields are positions of this object; the file stores 0 in them.
  kyList<kyAASReach> reaches = reachabilities;
  for (kyAASReach& r : reaches) r.nextFromArea = r.nextIntoArea = 0;
  WriteRawList(file, reaches);
  kyList<kyAASArea> unlinked = areas;
  for (kyAASArea& a : unlinked) a.reachHead = a.reverseReachHead = 0;
  WriteRawList(file, unlinked);
  WriteRawList(file, nodes);
  WriteRawList(file, portals);
  WriteRawList(file, portalIndex);
  WriteRawList(file, clusters);
  WriteRawList(file, obstaclePVS);
  WriteRawList(file, reachNames);
  fileSystem->CloseFile(file);
  return true;
}

void kyAASFileLocal::SwapLittleEndian() {
  auto swap = [](auto& value) { LittleRevBytes(&value, static_cast<int>(sizeof(value)), 1); };
  for (kyPlane& p : planes) {
    for (int i = 0; i < 4; i++) swap(p[i]);
  }
  for (kyVec3& v : vertices) {
    swap(v.x), swap(v.y), swap(v.z);
  }
  for (kyAASEdge& e : edges) {
    swap(e.vertexNum[0]), swap(e.vertexNum[1]), swap(e.flags);
  }
  for (int32_t& e : edgeIndex) swap(e);
  for (kyAASReach& r : reachabilities) {
    swap(r.travelFlags), swap(r.aux0), swap(r.fromAreaNum), swap(r.toAreaNum), swap(r.aux1);
    for (int i = 0; i < 3; i++) swap(r.start[i]), swap(r.end[i]);
  }
  for (kyAASArea& a : areas) {
    swap(a.travelFlags), swap(a.flags), swap(a.numEdges), swap(a.firstEdge), swap(a.aux0), swap(a.aux1), swap(a.aux2);
  }
  for (kyAASNode& n : nodes) {
    swap(n.planeNum), swap(n.flags), swap(n.children[0]), swap(n.children[1]);
  }
  for (kyAASPortal& p : portals) {
    swap(p.aux0), swap(p.aux1), swap(p.aux2), swap(p.aux3), swap(p.aux4), swap(p.reserved);
  }
  for (int32_t& p : portalIndex) swap(p);
  for (kyAASCluster& c : clusters) {
    swap(c.aux0), swap(c.count), swap(c.aux2), swap(c.aux3);
  }
  for (kyAASReachName& n : reachNames) swap(n.value);
}

void kyAASFileLocal::ClearReachabilities() {
  for (kyAASArea& a : areas) {
    a.reachHead = a.reverseReachHead = AAS_NO_REACH;
  }
  reachabilities.Clear();
  reachNames.Clear();
}
