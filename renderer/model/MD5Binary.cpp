// The ".md5b" cache of a finished skinned model. A cache may come from a downloaded pack or be
// left from before its text changed, so every count, index, edge, palette entry and joint offset
// is checked against the file and the model before skinning could read through it.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Material.h"
#include "renderer/model/ByteStream.h"
#include "renderer/model/RenderModelMD5.h"

namespace {

// Turns a finished skinned model into one block of bytes and back. WriteBinary appends joints, the
// meshes of each LOD, bounds and GUI surfaces; LoadBinary rejects an outdated cache and hands the
// bytes to ReadBinary, which lets ReadBinaryBytes fill the model and clears it again on failure.
// The format has no field tags, so both sides must handle the same fields in the same order and
// under the same conditions. A change of layout therefore touches the writer, the reader, the
// record sizes below and this version. Merge groups are not stored but formed again from the
// meshes.
constexpr int32_t MD5B_VERSION = 1;
// Name length, parent index, rotation, translation, one padding float and the twelve floats of the
// inverse bind matrix. Names add to this, so it is a lower bound used to limit the joint count.
constexpr int JOINT_BYTES = 4 + 4 + 16 + 12 + 4 + 48;   // with an empty name
constexpr int VERTEX_BYTES = 12 + 8 + 12 + 16 + 4;
// The smallest mesh record, 72 bytes, has empty names and empty arrays. A larger value would make
// ReadCount refuse valid files with small meshes.
constexpr int MESH_MIN_BYTES = 4 + 4 + 4 + 4 + 4 + 3 + 4 + 4 * 3 + 4 + 4 * 3 + 4 * 3 + 1 + 4;
static_assert(JOINT_BYTES == 88 && VERTEX_BYTES == 52, "md5b record sizes");

template <typename T>
T* AllocAligned(int count) {
  // A count of zero still asks for room for one element, so an empty array does not become a
  // request for zero bytes.
  return static_cast<T*>(Mem_AllocAligned((count > 0 ? count : 1) * static_cast<int>(sizeof(T)), 16));
}

int16_t Pack(float v, float scale) {
  const float f = v * scale;
  // Written as a negated test so that NaN, for which every comparison is false, also ends here and
  // never reaches the cast, where it would be undefined.
  if (!(f > -32768.0f)) return -32768;
  if (f > 32767.0f) return 32767;
  return static_cast<int16_t>(f);
}

void WriteVertex(kyByteWriter& out, const kyDrawVert& v) {
  for (int k = 0; k < 3; k++) out.Float(v.position[k]);
  out.Float(v.texCoord[0] / 4096.0f);
  out.Float(v.texCoord[1] / 4096.0f);
  const int16_t* pairs[2] = {v.packedNormal, v.packedTangent};
  const uint8_t signs[2] = {v.normalSign, v.tangentSign};
  for (int k = 0; k < 2; k++) {
    const float x = pairs[k][0] / 32767.0f, y = pairs[k][1] / 32767.0f;
    out.Float(x);
    out.Float(y);
    // Only x and y of a unit vector are kept in the vertex, so the length of z is rebuilt as the
    // root of 1 - x² - y². The divisor is 32767 squared as a float. The sign byte is 0 or 2, and
    // subtracting 1 makes it -1 or +1. Rounding can push r just below zero, which counts as zero.
    const float r = 1.0f - (static_cast<float>(pairs[k][0]) * pairs[k][0] + static_cast<float>(pairs[k][1]) * pairs[k][1]) /
                               1073676288.0f;
    out.Float((r > 0.0f ? std::sqrt(r) : 0.0f) * (static_cast<float>(signs[k]) - 1.0f));
  }
  out.Float(static_cast<float>(v.bitangentSign) - 1.0f);
  out.bytes.insert(out.bytes.end(), v.color, v.color + 4);
}

bool ReadVertex(kyByteCursor& in, kyDrawVert& v) {
  // Three floats of position, two of texture coordinates, three each of normal and tangent, and
  // the bitangent sign. Of the z values in f[7] and f[10] only the sign is kept. The scale of 4096
  // is a power of two, so a stored coordinate of 2048 is written as 0.5 and returns as exactly
  // 2048.
  float f[12];
  if (!in.Floats(f, 12)) return false;
  std::memset(static_cast<void*>(&v), 0, sizeof(v));
  v.position.Set(f[0], f[1], f[2]);
  v.texCoord[0] = Pack(f[3], 4096.0f);
  v.texCoord[1] = Pack(f[4], 4096.0f);
  v.packedNormal[0] = Pack(f[5], 32767.0f);
  v.packedNormal[1] = Pack(f[6], 32767.0f);
  v.normalSign = f[7] > 0.0f ? 2 : 0;
  v.packedTangent[0] = Pack(f[8], 32767.0f);
  v.packedTangent[1] = Pack(f[9], 32767.0f);
  v.tangentSign = f[10] > 0.0f ? 2 : 0;
  v.bitangentSign = f[11] > 0.0f ? 2 : 0;
  return in.Bytes(v.color, 4);
}

bool ReadBool(kyByteCursor& in, bool& b) {
  uint8_t byte = 0;
  if (!in.Bytes(&byte, 1)) return false;
  b = byte != 0;
  return true;
}

// A count that the rest of the file can hold at recordBytes each.
bool ReadCount(kyByteCursor& in, int32_t& count, size_t recordBytes) {
  if (!in.Int(count) || count < 0) return false;
  // Dividing the bytes left avoids the overflow a multiplication could have. With 880 bytes left
  // and 88 a record, at most 10 pass, so a corrupt count is refused before anything is allocated
  // for it.
  return recordBytes == 0 || static_cast<size_t>(count) <= in.Remaining() / recordBytes;
}

}  // namespace

// The model "models/a.md5mesh" gives "generated/md5binary/models/a.md5b". Names that differ only
// in their extension share one cache.
kyStr kyRenderModelMD5::BinaryName(const char* modelName) {
  kyStr out = "generated/md5binary/";
  out += modelName;
  out.StripFileExtension();
  out += ".md5b";
  return out;
}

bool kyRenderModelMD5::WriteBinary() {
  const kyStr path = BinaryName(name.c_str());
  if (!fileSystem || !IsSafeRelativePath(path.c_str())) {
    common->Warning("Failed to write MD5 Binary file (%s).", name.c_str());
    return false;
  }
  // The format holds groups prepared for the GPU only.
  for (const kyList<md5MergeGroup_t*>& groups : mergeGroups) {
    for (const md5MergeGroup_t* group : groups) {
      const kyMD5Mesh* H = group->members[0];
      // The first member holds the vertexes for its group. Without these arrays the loops below
      // would have nothing to read, or would write fewer bytes than the reader expects.
      if (!H->bindVerts || !H->firstJointOffsets || (!H->singleWeight && !H->gpuSkinData)) {
        common->Warning("MD5 Binary not written for '%s': mesh '%s' is skinned on the CPU", name.c_str(),
                        H->name.c_str());
        return false;
      }
    }
  }
  kyByteWriter out;
  out.Int(MD5B_VERSION);
  out.Int(numLods);
  out.Int(joints.Num());
  for (int i = 0; i < joints.Num(); i++) {
    out.String(joints[i].name.c_str());
    // Pointers mean nothing in a file, so the parent is stored as its position in the joint list,
    // with -1 for a joint that has none.
    out.Int(joints[i].parent ? static_cast<int32_t>(joints[i].parent - &joints[0]) : -1);
    const kyJointQuat& p = defaultPose[i];
    for (float f : {p.q.x, p.q.y, p.q.z, p.q.w, p.t.x, p.t.y, p.t.z, 0.0f}) out.Float(f);
    for (int k = 0; k < 12; k++) out.Float(inverseBindPose[i].mat[k]);
  }
  for (int l = 0; l < numLods; l++) {
    out.Int(lods[l].Num());
    for (const kyMD5Mesh* m : lods[l]) {
      out.String(m->name.c_str());
      out.Int(m->meshIndex);
      out.Int(m->surfaceId);
      // Fills a slot the reader reads and discards; it sets instanceSurface to -1 by itself.
      out.Int(-1);
      out.Int(m->numSurfaceVerts);
      out.bytes.push_back(m->noAnimate);
      out.bytes.push_back(m->merged);
      out.bytes.push_back(m->singleWeight);
      out.String(m->material ? m->material->GetName() : "_default");
      out.Int(m->numVerts);
      out.Int(m->numTris);
      out.Int(m->numIndexes);
      for (int i = 0; i < m->numIndexes; i++) out.UShort(m->indexes[i]);
      out.Int(m->numSilEdges);
      for (int i = 0; i < m->numSilEdges; i++) {
        const silEdge_t& e = m->silEdges[i];
        for (uint16_t v : {e.tri1, e.tri2, e.vert1, e.vert2}) out.UShort(v);
      }
      // A merged mesh uses its holder's vertexes and has no offsets of its own. The reader tests
      // the same flag, which is why merged is written ahead of this.
      if (!m->merged) {
        for (int i = 0; i < m->numVerts; i++) out.UShort(static_cast<uint16_t>(m->firstJointOffsets[i]));
      }
      const deformInfo_t& d = m->deformInfo;
      out.Int(d.numSourceVerts);
      out.Int(d.numOutputVerts);
      out.Int(d.numMirroredVerts);
      for (int i = 0; i < d.numMirroredVerts; i++) out.Int(d.mirroredVerts[i]);
      out.Int(d.numIndexes);
      out.Int(d.numSilEdges);
      out.Int(m->jointPalette.Num());
      for (uint8_t j : m->jointPalette) out.bytes.push_back(j);
      // All vertexes come first and the skinning bytes follow in a second pass, so the reader can
      // check the room for the whole vertex block at once.
      for (int i = 0; i < d.numOutputVerts && m->bindVerts; i++) WriteVertex(out, m->bindVerts[i]);
      for (int i = 0; i < d.numOutputVerts; i++) {
        if (m->singleWeight) {
          // With a single weight the joint row travels in the vertex's pad byte, one byte a
          // vertex; otherwise each vertex has four pairs of row and weight, eight bytes.
          out.bytes.push_back(m->bindVerts ? m->bindVerts[i].pad : 0);
        } else if (m->gpuSkinData) {
          const md5SkinVert_t& s = m->gpuSkinData[i];
          for (int k = 0; k < 4; k++) {
            out.bytes.push_back(s.jointRows[k]);
            out.bytes.push_back(s.weights[k]);
          }
        }
      }
      out.bytes.push_back(m->closedHull);
      out.Float(m->surfaceArea);
    }
  }
  // The two corners are written one after the other: i = 4 is bounds[1][1], the y of the second.
  for (int i = 0; i < 6; i++) out.Float(bounds[i / 3][i % 3]);
  out.Int(guiSurfaces.Num());
  for (const guiSurface_t& g : guiSurfaces) {
    out.Int(g.guiNumber);
    for (int i = 0; i < 6; i++) out.Float(g.bounds[i / 3][i % 3]);
    for (int k = 0; k < 3; k++) out.Float(g.texCenter[k]);
    for (int a = 0; a < 3; a++) {
      for (int k = 0; k < 3; k++) out.Float(g.texAxes[a][k]);
    }
    out.Int(g.link);
    for (int k = 0; k < 4; k++) out.Float(g.plane[k]);
    out.Int(g.numTris);
    for (int t = 0; t < g.numTris; t++) {
      for (int e = 0; e < 2; e++) {
        for (int k = 0; k < 4; k++) out.Float(g.triPlanes[t][e][k]);
      }
    }
  }
  // A write that stored fewer bytes than the block holds counts as failed too.
  if (fileSystem->WriteFile(path.c_str(), out.bytes.data(), static_cast<int>(out.bytes.size()), "fs_savepath") !=
      static_cast<int>(out.bytes.size())) {
    common->Warning("Failed to write MD5 Binary file (%s).", name.c_str());
    return false;
  }
  return true;
}

bool kyRenderModelMD5::LoadBinary(const char* modelName) {
  const kyStr path = BinaryName(modelName);
  if (!fileSystem || !IsSafeRelativePath(path.c_str())) return false;
  // A cache older than its text was made before the text changed.
  const int cacheStamp = fileSystem->GetTimestamp(path.c_str());
  if (cacheStamp == -1) return false;
  const int sourceStamp = fileSystem->GetTimestamp(modelName);
  // Equal stamps are accepted: a cache stamped 100 loads beside a text stamped 100 but not 101. A
  // text that cannot be found, stamp -1, does not rule the cache out.
  if (sourceStamp != -1 && cacheStamp < sourceStamp) return false;
  kyFile* file = fileSystem->OpenFileReadDefault(path.c_str(), true, nullptr, true);
  if (!file) return false;
  const int length = file->Length();
  std::vector<uint8_t> data(static_cast<size_t>(length > 0 ? length : 0));
  const int got = data.empty() ? 0 : file->Read(data.data(), static_cast<int>(data.size()));
  fileSystem->CloseFile(file);
  // The count actually read is passed on, not the file's length, so a short read fails in the
  // parser instead of being taken for a tail of zeros.
  return ReadBinary(data.data(), got > 0 ? static_cast<size_t>(got) : 0, path.c_str());
}

bool kyRenderModelMD5::ReadBinary(const uint8_t* data, size_t size, const char* path) {
  // A wrong version is turned away before the model is touched, so that path needs no cleanup. A
  // file of fewer than four bytes skips this and fails as a bad header.
  if (size >= 4) {
    int32_t version = 0;
    std::memcpy(&version, data, 4);
    if (version != MD5B_VERSION) {
      common->Warning("Wrong version loading MD5Binary: %s (%i, expected %i)", path, version, MD5B_VERSION);
      return false;
    }
  }
  if (ReadBinaryBytes(data, size, path)) {
    purged = false;
    defaulted = false;
    return true;
  }
  // Whatever was read goes; the text files are read instead.
  FreeMergeGroups();
  PurgeModel();
  purged = false;
  // The parser stores the LOD count early, so it has to be set back together with the bounds for
  // the model to be empty again.
  numLods = 0;
  bounds.Clear();
  return false;
}

// Fills the model's own members as it goes, so a false return leaves it half built and ReadBinary
// must clear it. Where the bytes left were compared with a count beforehand, the results of the
// single reads in the loop are not tested.
bool kyRenderModelMD5::ReadBinaryBytes(const uint8_t* bytes, size_t size, const char* path) {
  kyByteCursor in(bytes, size);
  int where = -1;  // the mesh being read, for the message
  auto fail = [&](const char* what) {
    if (where >= 0) {
      common->Warning("MD5Binary '%s': mesh %d: %s", path, where, what);
    } else {
      common->Warning("MD5Binary '%s': %s", path, what);
    }
    return false;
  };
  int32_t version = 0, lodCount = 0, jointCount = 0;
  if (!in.Int(version) || version != MD5B_VERSION) return fail("bad header");
  if (!ReadCount(in, lodCount, 4) || lodCount < 1) return fail("bad LOD count");
  if (!ReadCount(in, jointCount, JOINT_BYTES)) return fail("bad joint count");
  numLods = lodCount;
  joints.SetNum(jointCount);
  defaultPose = AllocAligned<kyJointQuat>(jointCount);
  inverseBindPose = AllocAligned<kyJointMat>(jointCount);
  for (int i = 0; i < jointCount; i++) {
    std::string jointName;
    int32_t parent = 0;
    float f[8];
    if (!in.String(jointName) || !in.Int(parent) || !in.Floats(f, 8) || !in.Floats(inverseBindPose[i].mat, 12)) {
      return fail("short joint record");
    }
    joints[i].name = jointName.c_str();
    // Only an earlier joint can be a parent: the pose math walks parents first.
    joints[i].parent = (parent >= 0 && parent < i) ? &joints[parent] : nullptr;
    defaultPose[i].q.x = f[0];
    defaultPose[i].q.y = f[1];
    defaultPose[i].q.z = f[2];
    defaultPose[i].q.w = f[3];
    defaultPose[i].t.Set(f[4], f[5], f[6]);
    defaultPose[i].w = 0.0f;
  }
  FreeMergeGroups();
  lods.SetNum(lodCount);
  mergeGroups.SetNum(lodCount);
  for (int l = 0; l < lodCount; l++) {
    int32_t meshCount = 0;
    if (!ReadCount(in, meshCount, MESH_MIN_BYTES)) return fail("bad mesh count");
    lods[l].SetNum(meshCount);
    // Every slot gets its mesh before the first record is read, so a failure in the middle leaves
    // no slot without one for the cleanup to meet.
    for (int i = 0; i < meshCount; i++) lods[l][i] = new kyMD5Mesh;
    for (int i = 0; i < meshCount; i++) {
      kyMD5Mesh* m = lods[l][i];
      where = i;
      std::string text;
      int32_t unusedSurface = 0;
      if (!in.String(text) || !in.Int(m->meshIndex) || !in.Int(m->surfaceId) || !in.Int(unusedSurface) ||
          !in.Int(m->numSurfaceVerts) || !ReadBool(in, m->noAnimate) || !ReadBool(in, m->merged) ||
          !ReadBool(in, m->singleWeight)) {
        return fail("short mesh record");
      }
      m->name = text.c_str();
      m->instanceSurface = -1;
      if (!in.String(text)) return fail("short mesh record");
      m->material = R_FindMaterial(text.c_str(), true);
      // Three indexes for each triangle are required: 4 triangles need 12 indexes, or 24 bytes.
      // The limit on numVerts also bounds the joint offset array allocated from it.
      if (!in.Int(m->numVerts) || m->numVerts < 0 || m->numVerts > MAX_TRISURF_VERTEXES || !in.Int(m->numTris) ||
          !ReadCount(in, m->numIndexes, 2) || m->numTris < 0 || m->numTris > m->numIndexes ||
          m->numIndexes != 3 * m->numTris) {
        return fail("bad mesh counts");
      }
      m->indexes = AllocAligned<uint16_t>(m->numIndexes);
      for (int k = 0; k < m->numIndexes; k++) in.UShort(m->indexes[k]);
      if (!ReadCount(in, m->numSilEdges, 8)) return fail("bad edge count");
      if (m->numSilEdges > 0) {
        // The allocator works on a triSurface_t, so a temporary one receives the edge array and
        // the mesh takes over the pointer.
        triSurface_t t{};
        R_AllocStaticTriSurfSilEdges(&t, m->numSilEdges);
        m->silEdges = t.silEdges;
        if (!m->silEdges) return fail("bad edge count");
        for (int k = 0; k < m->numSilEdges; k++) {
          silEdge_t& e = m->silEdges[k];
          in.UShort(e.tri1);
          in.UShort(e.tri2);
          in.UShort(e.vert1);
          in.UShort(e.vert2);
          // The second triangle may also equal numTris, one past the last; the first may not. With
          // 12 triangles tri1 runs to 11 and tri2 to 12. The vertex numbers are tested later, once
          // the mesh's holder is known.
          if (e.tri1 >= m->numTris || e.tri2 > m->numTris) return fail("edge names a triangle out of range");
        }
      }
      if (!m->merged) {
        if (static_cast<size_t>(m->numVerts) * 2 > in.Remaining()) return fail("short joint offsets");
        m->firstJointOffsets = AllocAligned<int16_t>(m->numVerts);
        for (int k = 0; k < m->numVerts; k++) {
          uint16_t u = 0;
          in.UShort(u);
          m->firstJointOffsets[k] = static_cast<int16_t>(u);
          // An offset counts bytes into an array of 48-byte joint matrices: 96 is joint 2, and 100
          // is refused as it falls inside a matrix. Stored values above 32767 turn negative in the
          // cast and are refused too, so the highest joint an offset can name is 682.
          if (m->firstJointOffsets[k] < 0 || m->firstJointOffsets[k] % 48 != 0 ||
              m->firstJointOffsets[k] / 48 >= jointCount) {
            return fail("joint offset out of range");
          }
        }
      }
      deformInfo_t& d = m->deformInfo;
      if (!in.Int(d.numSourceVerts) || !in.Int(d.numOutputVerts) || !ReadCount(in, d.numMirroredVerts, 4)) {
        return fail("short deform counts");
      }
      // A merged mesh must have no vertexes of its own. For others the output is the source
      // vertexes followed by the mirrored ones, so 100 and 12 must give 112.
      const bool countsFit = m->merged ? (d.numSourceVerts == 0 && d.numOutputVerts == 0 && d.numMirroredVerts == 0)
                                       : (d.numSourceVerts == m->numVerts &&
                                          d.numOutputVerts == d.numSourceVerts + d.numMirroredVerts &&
                                          d.numOutputVerts <= MAX_TRISURF_VERTEXES);
      if (!countsFit || m->numSurfaceVerts < 0 || (!m->merged && m->numSurfaceVerts > m->numVerts)) {
        return fail("deform counts do not fit the mesh");
      }
      if (d.numMirroredVerts > 0) {
        R_AllocDeformInfoMirroredVerts(&d, d.numMirroredVerts);
        for (int k = 0; k < d.numMirroredVerts; k++) {
          // Each entry names the source vertex that is mirrored, so the mirrored ones themselves
          // are out of range.
          if (!in.Int(d.mirroredVerts[k]) || d.mirroredVerts[k] < 0 || d.mirroredVerts[k] >= d.numSourceVerts) {
            return fail("mirrored vertex out of range");
          }
        }
      }
      int32_t paletteSize = 0;
      if (!in.Int(d.numIndexes) || d.numIndexes < 0 || !in.Int(d.numSilEdges) || d.numSilEdges < 0 ||
          !ReadCount(in, paletteSize, 1) || paletteSize > MD5_MAX_GPU_PALETTE) {
        return fail("bad palette");
      }
      m->jointPalette.SetNum(paletteSize);
      for (int k = 0; k < paletteSize; k++) {
        in.Bytes(&m->jointPalette[k], 1);
        if (m->jointPalette[k] >= jointCount) return fail("palette joint out of range");
      }
      const int numOutput = d.numOutputVerts;
      if (numOutput > 0) {
        // Checks the whole block, 5200 bytes for 100 vertexes, before allocating; the results of
        // ReadVertex can then go untested.
        if (static_cast<size_t>(numOutput) * VERTEX_BYTES > in.Remaining()) return fail("short vertexes");
        m->bindVerts = AllocAligned<kyDrawVert>(numOutput);
        for (int k = 0; k < numOutput; k++) ReadVertex(in, m->bindVerts[k]);
      }
      // A joint row names a palette position (3 × position) or the missing-joint marker.
      auto rowFits = [&](uint8_t row) { return row == MD5_MISSING_JOINT_ROW || (row % 3 == 0 && row / 3 < paletteSize); };
      if (m->singleWeight) {
        for (int k = 0; k < numOutput; k++) {
          uint8_t row = 0;
          // The missing-joint marker passes rowFits but is refused here, since this row is the
          // vertex's only one. With a palette of 5 joints the accepted rows are 0, 3, 6, 9 and 12.
          if (!in.Bytes(&row, 1) || !rowFits(row) || row == MD5_MISSING_JOINT_ROW) return fail("bad joint row");
          m->bindVerts[k].pad = row;
        }
      } else if (numOutput > 0) {
        m->gpuSkinData = AllocAligned<md5SkinVert_t>(numOutput);
        for (int k = 0; k < numOutput; k++) {
          uint8_t b[8];
          if (!in.Bytes(b, 8)) return fail("short skinning bytes");
          for (int j = 0; j < 4; j++) {
            // Rows sit at the even bytes and their weights at the odd ones, as WriteBinary
            // interleaves them.
            if (!rowFits(b[2 * j])) return fail("bad joint row");
            m->gpuSkinData[k].jointRows[j] = b[2 * j];
            m->gpuSkinData[k].weights[j] = b[2 * j + 1];
          }
        }
      }
      if (!ReadBool(in, m->closedHull) || !in.Float(m->surfaceArea)) return fail("short mesh record");
      // Neither is part of the file, so a mesh read from the cache has none.
      m->texCoords.Clear();
      m->numWeights = 0;
    }
    where = -1;
    ClearMergeGroups(l);
    // Done once all meshes of the LOD are read, in file order; the first member of each group is
    // then its holder.
    for (kyMD5Mesh* m : lods[l]) AddToMergeGroup(l, m);
    // The groups formed again must be the ones the file was written from: holders own vertexes,
    // members index them.
    for (md5MergeGroup_t* group : mergeGroups[l]) {
      const kyMD5Mesh* H = group->members[0];
      if (H->merged) return fail("merged mesh without a holder");
      const int numOutput = H->deformInfo.numOutputVerts;
      for (const kyMD5Mesh* D : group->members) {
        if (D != H && !D->merged) return fail("merge groups do not match");
        for (int k = 0; k < D->numIndexes; k++) {
          // Measured against the holder's vertexes rather than the mesh's own numVerts, because a
          // merged mesh indexes the holder's array.
          if (D->indexes[k] >= numOutput) return fail("index out of range");
        }
        for (int k = 0; k < D->numSilEdges; k++) {
          // Edge vertexes may run to twice the holder's count: with 112 output vertexes, up to
          // 223.
          if (D->silEdges[k].vert1 >= 2 * numOutput || D->silEdges[k].vert2 >= 2 * numOutput) {
            return fail("edge vertex out of range");
          }
        }
      }
    }
  }
  float b[6];
  if (!in.Floats(b, 6)) return fail("short bounds");
  bounds = kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5]));
  int32_t guiCount = 0;
  // The fixed part of a GUI record is 100 bytes, without its triangle planes, so 300 bytes left
  // allow at most 3 records.
  if (!ReadCount(in, guiCount, 4 + 24 + 12 + 36 + 4 + 16 + 4)) return fail("bad GUI count");
  guiSurfaces.SetNum(guiCount);
  for (int i = 0; i < guiCount; i++) {
    guiSurface_t& g = guiSurfaces[i];
    float f[6 + 3 + 9];
    float plane[4];
    // The limits are tested before the values are used: numTris bounds the writes into triPlanes
    // below, and link must name a joint of this model.
    if (!in.Int(g.guiNumber) || !in.Floats(f, 18) || !in.Int(g.link) || !in.Floats(plane, 4) || !in.Int(g.numTris) ||
        g.numTris < 0 || g.numTris > 14 || g.link < 0 || g.link >= jointCount || g.guiNumber < 0 || g.guiNumber > 2) {
      return fail("bad GUI surface");
    }
    g.bounds = kyBounds(kyVec3(f[0], f[1], f[2]), kyVec3(f[3], f[4], f[5]));
    g.texCenter.Set(f[6], f[7], f[8]);
    // The first nine floats are bounds and centre, so the axes start at f[9]; axis 1 takes f[12]
    // to f[14].
    for (int a = 0; a < 3; a++) g.texAxes[a].Set(f[9 + 3 * a], f[10 + 3 * a], f[11 + 3 * a]);
    g.plane = kyPlane(plane[0], plane[1], plane[2], plane[3]);
    for (int t = 0; t < g.numTris; t++) {
      for (int e = 0; e < 2; e++) {
        float p[4];
        if (!in.Floats(p, 4)) return fail("short GUI surface");
        g.triPlanes[t][e] = kyPlane(p[0], p[1], p[2], p[3]);
      }
    }
  }
  // Bytes left over mean the file and this reader disagree about the layout, so the values read so
  // far cannot be relied on either.
  if (in.Remaining() != 0) return fail("bytes past the end of the model");
  // Uploading waits until the whole file has passed, so a rejected file uploads nothing. Merged
  // meshes are skipped, as their vertexes belong to the holder.
  for (kyList<kyMD5Mesh*>& meshes : lods) {
    for (kyMD5Mesh* m : meshes) {
      if (!m->merged) m->UploadVertexCaches();
    }
  }
  return true;
}
