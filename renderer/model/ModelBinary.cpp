// The ".modelb" reader and writer. The file may come from a downloaded pack, so every count and
// index is checked against what the rest of the file can hold before anything is allocated.
#include "renderer/model/ModelBinary.h"

#include <cmath>
#include <cstring>
#include <string>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/model/ByteStream.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Sizes of the stored records: the header, a surface's fixed part and one vertex.
constexpr int HEADER_BYTES = 4 + 6 * 4 + 4;
constexpr int SURFACE_BYTES = 6 * 4 + 4 + 4 + 4;
// Twelve floats, then four colour bytes: position, texture coordinate, normal, tangent and the
// bitangent's sign. ReadVertex and R_BinaryModelBytes both follow this order, so a change to one
// needs the other and MODELB_VERSION changed too.
constexpr int VERTEX_BYTES = 3 * 4 + 2 * 4 + 3 * 4 + 4 * 4 + 4;
static_assert(HEADER_BYTES == 32 && SURFACE_BYTES == 36 && VERTEX_BYTES == 52, "modelb record sizes");

// The float that packs back into v with the scale, the nearest to v / scale.
float Unpack(int16_t v, float scale) {
  // The quotient is rounded to a float, so f * scale can land a hair off v and pack to a
  // neighbouring integer. The loop corrects that, so a model that is saved and loaded keeps its
  // packed values.
  float f = v / scale;
  int16_t back = 0;
  for (int i = 0; i < 4 && R_PackInt16(f * scale, back) && back != v; i++) {
    // Steps to the next float away from zero. With a positive scale the target lies beyond f:
    // above it for positive v, below it for negative v.
    f = std::nextafter(f, v > 0 ? 2.0f * f + 1.0f : 2.0f * f - 1.0f);
  }
  return f;
}

bool ReadVertex(kyByteCursor& in, float stScale, kyDrawVert& v) {
  float f[12];
  uint8_t color[4];
  if (!in.Floats(f, 12) || !in.Bytes(color, 4)) return false;
  // Only x and y of the tangent are packed; its z survives just as the sign byte set below.
  if (!R_PackModelVertex(v, f, f + 3, stScale, f + 5) || !R_PackInt16(f[8] * 32767.0f, v.packedTangent[0]) ||
      !R_PackInt16(f[9] * 32767.0f, v.packedTangent[1])) {
    return false;
  }
  std::memcpy(v.color, color, 4);
  // Zero counts as the negative side here, which is why UnpackedZ never gives zero for a sign of
  // 2.
  v.tangentSign = f[10] > 0.0f ? 2 : 0;
  v.bitangentSign = f[11] > 0.0f ? 2 : 0;
  return true;
}

// The z of a unit vector from its packed x and y, on the side its sign byte gives.
float UnpackedZ(float x, float y, uint8_t sign) {
  // Rounding in the packed x and y can push their squares past 1, so the root is taken only of a
  // positive rest. For x = 0.6, y = 0 the rest is 0.64 and z is 0.8, or -0.8 with sign 0.
  const float zz = 1.0f - x * x - y * y;
  const float z = zz > 0.0f ? std::sqrt(zz) : 0.0f;
  return sign == 2 ? (z > 0.0f ? z : 1e-6f) : -z;
}

// Reads every surface into the model; a fault leaves the message in `fault`.
bool ReadSurfaces(kyRenderModelStatic* model, kyByteCursor& in, std::string& fault) {
  float b[6];
  int32_t numSurfaces = 0;
  if (!in.Floats(b, 6) || !in.Int(numSurfaces)) {
    fault = "file too short for its header";
    return false;
  }
  // Dividing what remains by the fixed part avoids a product that could overflow: with 100 bytes
  // left, at most 2 surfaces pass.
  if (numSurfaces < 0 || static_cast<size_t>(numSurfaces) > in.Remaining() / SURFACE_BYTES) {
    fault = "bad surface count " + std::to_string(numSurfaces);
    return false;
  }
  for (int s = 0; s < numSurfaces; s++) {
    float sb[6];
    int32_t numVerts = 0, numIndexes = 0;
    std::string materialName;
    if (!in.Floats(sb, 6) || !in.Int(numVerts) || !in.Int(numIndexes) || !in.String(materialName)) {
      fault = "surface " + std::to_string(s) + " is cut short";
      return false;
    }
    // Indexes are 16 bits: no surface can use more vertexes than they can name.
    if (numVerts < 0 || numVerts > MAX_SURFACE_VERTEXES || numIndexes < 0 || numIndexes % 3 != 0 ||
        static_cast<size_t>(numVerts) > in.Remaining() / VERTEX_BYTES ||
        static_cast<size_t>(numIndexes) > (in.Remaining() - static_cast<size_t>(numVerts) * VERTEX_BYTES) / 2) {
      fault = "surface " + std::to_string(s) + " has bad counts (" + std::to_string(numVerts) + " vertexes, " +
              std::to_string(numIndexes) + " indexes)";
      return false;
    }
    // The file holds unscaled texture coordinates, so the material must be found before any vertex
    // can be packed with its scale.
    const kyMaterial* material = R_FindMaterial(materialName.c_str(), true);
    const float stScale = R_TexCoordScale(material);
    // The model owns the surface from here, so a fault below frees it with the others.
    triSurface_t* tri = R_AddModelSurface(model, 0, material, numVerts, numIndexes);
    tri->bounds[0].Set(sb[0], sb[1], sb[2]);
    tri->bounds[1].Set(sb[3], sb[4], sb[5]);
    for (int i = 0; i < numVerts; i++) {
      if (!ReadVertex(in, stScale, tri->verts[i])) {
        fault = "surface " + std::to_string(s) + " vertex " + std::to_string(i) + " is not finite";
        return false;
      }
    }
    for (int i = 0; i < numIndexes; i++) {
      // The result needs no test, because the count check has shown that these bytes are present.
      in.UShort(tri->indexes[i]);
      if (tri->indexes[i] >= numVerts) {
        fault = "surface " + std::to_string(s) + " index " + std::to_string(i) + " is out of range";
        return false;
      }
    }
  }
  model->SetBounds(kyBounds(kyVec3(b[0], b[1], b[2]), kyVec3(b[3], b[4], b[5])));
  return true;
}

}  // namespace

// "models/box.obj" gives "generated/modelb/models/box.modelb"; a null name is taken as empty.
kyStr R_BinaryModelName(const char* modelName) {
  kyStr stripped = modelName ? modelName : "";
  stripped.StripFileExtension();
  kyStr out = "generated/modelb/";
  out += stripped;
  out += ".modelb";
  return out;
}

bool LoadBinaryModel(kyRenderModelStatic* model, const char* fileName) {
  if (!fileSystem || !IsSafeRelativePath(fileName)) return false;
  kyFile* file = fileSystem->OpenFileReadDefault(fileName, true, nullptr, true);
  if (!file) return false;
  const int length = file->Length();
  std::vector<uint8_t> data(static_cast<size_t>(length > 0 ? length : 0));
  const int got = data.empty() ? 0 : file->Read(data.data(), static_cast<int>(data.size()));
  fileSystem->CloseFile(file);

  // The cursor covers only the bytes actually read, so a short read shows up as a file cut short
  // and not as trailing zeros.
  kyByteCursor in(data.data(), got > 0 ? static_cast<size_t>(got) : 0);
  int32_t version = 0;
  if (!in.Int(version)) {
    common->Warning("LoadBinaryModel: '%s' is too short for its header", fileName);
    return false;
  }
  // Another version is treated like an absent file: no warning, and the model is still untouched.
  if (version != MODELB_VERSION) return false;
  std::string fault;
  if (!ReadSurfaces(model, in, fault)) {
    common->Warning("LoadBinaryModel: '%s': %s", fileName, fault.c_str());
    // Surfaces read before the fault already belong to the model, so they are dropped here and no
    // partial model is left.
    model->FreeSurfaces();
    return false;
  }
  model->FinishSurfaces(false, false, false);
  return true;
}

std::vector<uint8_t> R_BinaryModelBytes(const kyRenderModel* model) {
  kyByteWriter out;
  const kyBounds bounds = model->Bounds();
  out.Int(MODELB_VERSION);
  // i / 3 picks the corner and i % 3 the axis, so i = 4 is the y of the second corner.
  for (int i = 0; i < 6; i++) out.Float(bounds[i / 3][i % 3]);
  const int numSurfaces = model->NumBaseSurfaces();
  out.Int(numSurfaces);
  for (int s = 0; s < numSurfaces; s++) {
    const modelSurface_t* surface = model->Surface(s);
    const triSurface_t* tri = surface->geometry;
    // A surface without geometry is still written, with zero counts and bounds, so that the
    // records match the surface count above.
    const int numVerts = tri ? tri->numVerts : 0;
    const int numIndexes = tri ? tri->numIndexes : 0;
    for (int i = 0; i < 6; i++) out.Float(tri ? tri->bounds[i / 3][i % 3] : 0.0f);
    out.Int(numVerts);
    out.Int(numIndexes);
    out.String(surface->material ? surface->material->GetName() : "_default");
    const float stScale = R_TexCoordScale(surface->material);
    for (int i = 0; i < numVerts; i++) {
      const kyDrawVert& v = tri->verts[i];
      for (int k = 0; k < 3; k++) out.Float(v.position[k]);
      out.Float(Unpack(v.texCoord[0], stScale));
      out.Float(Unpack(v.texCoord[1], stScale));
      const float nx = Unpack(v.packedNormal[0], 32767.0f), ny = Unpack(v.packedNormal[1], 32767.0f);
      out.Float(nx);
      out.Float(ny);
      // The vertex keeps no z, so it is rebuilt from x, y and the sign byte; ReadVertex then needs
      // only its sign.
      out.Float(UnpackedZ(nx, ny, v.normalSign));
      const float tx = Unpack(v.packedTangent[0], 32767.0f), ty = Unpack(v.packedTangent[1], 32767.0f);
      out.Float(tx);
      out.Float(ty);
      out.Float(UnpackedZ(tx, ty, v.tangentSign));
      out.Float(v.bitangentSign == 2 ? 1.0f : -1.0f);
      out.bytes.insert(out.bytes.end(), v.color, v.color + 4);
    }
    for (int i = 0; i < numIndexes; i++) out.UShort(tri->indexes[i]);
  }
  return out.bytes;
}

bool R_WriteBinaryModel(const char* fileName, const kyRenderModel* model) {
  if (!fileSystem || !IsSafeRelativePath(fileName)) {
    common->Warning("R_WriteBinaryModel: unsafe name '%s'", fileName ? fileName : "");
    return false;
  }
  const std::vector<uint8_t> bytes = R_BinaryModelBytes(model);
  // Anything but the full byte count is a failure, a partial write included.
  if (fileSystem->WriteFile(fileName, bytes.data(), static_cast<int>(bytes.size()), "fs_savepath") !=
      static_cast<int>(bytes.size())) {
    common->Warning("R_WriteBinaryModel: could not write '%s'", fileName);
    return false;
  }
  return true;
}
