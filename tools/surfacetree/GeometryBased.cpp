// The geometry-based mask: the terrain drawn from above into the library's scratch target through
// the distribution program, read back and, when the mask has another size, resampled.
#include "tools/surfacetree/GeometryBased.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "corelib/geometry/PackedUnit.h"
#include "corelib/simd/SIMD.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

namespace zuSurfaceTree {

namespace {

// Depth function always, source factor one, destination factor zero.
constexpr uint32_t STATE_NO_BLEND = 0x10000;
// Has the same effect as the glDisable(GL_CULL_FACE) of RenderMask's path without a render system:
// triangles are drawn whichever way they wind.
constexpr int CULL_TWO_SIDED = 2;
// The generic attribute indexes RenderMask fills; they must match the inputs the bound vertex
// program reads.
constexpr int NORMAL_ATTRIB = 11;
constexpr int TEXCOORD_ATTRIB = 8;

// The scale of a limit's soft edge; each inner value is a float before the subtraction, as the
// program's inputs are.
float LowerScale(float lo, float hi, float fuzziness) {
  // With lo 0, hi 100 and fuzziness 0.25, inner is 25 and the scale 1/25 = 0.04, so (value - lo) *
  // scale climbs from 0 at the limit to 1 at inner. The inner value must differ from lo, since
  // their difference is the divisor.
  const float inner = lo + (hi - lo) * fuzziness;
  return 1.0f / (inner - lo);
}

float UpperScale(float lo, float hi, float fuzziness) {
  // The mirror of LowerScale: for 0 to 100 and fuzziness 0.25, inner is 75 and the scale again
  // +0.04, the distance being measured downwards from hi.
  const float inner = hi - (hi - lo) * fuzziness;
  return 1.0f / (hi - inner);
}

// Prefers the document's stored bounds and walks the vertices only when those are cleared, by the
// SIMD processor if one is active, else by the plain loop.
void TerrainBounds(const zuRootNode& document, kyVec3& mins, kyVec3& maxs) {
  const kyBounds& bounds = document.GetBounds();
  if (!bounds.IsCleared()) {
    mins = bounds[0];
    maxs = bounds[1];
    return;
  }
  const kyList<kyDrawVert>& verts = document.GetTerrainMesh().verts;
  if (kySIMD::activeProcessor) {
    kySIMD::activeProcessor->MinMax(mins, maxs, verts.Ptr(), verts.Num());
    return;
  }
  kyBounds computed;
  computed.Clear();
  for (int i = 0; i < verts.Num(); i++) {
    computed.AddPoint(verts[i].position);
  }
  mins = computed[0];
  maxs = computed[1];
}

}  // namespace

// Leaves data alone, and PageInWhole binds whatever data it finds, so a mask already drawn stays
// in use until FreeData is called.
void zuGeometryBased::ResetParameters() {
  resolution = 256;
  minAltitude = maxAltitude = minSlope = maxSlope = limit_t();
}

void zuGeometryBased::GetProgramParameters(float minZ, float maxZ, float parms[4][4]) const {
  // A disabled limit falls back to the end of the full range: the terrain's own altitudes, or 0 to
  // 180 for the slope. The enabled limit opposite it still needs that value, as its fuzziness is a
  // fraction of hi - lo.
  struct pair_t {
    const limit_t& low;
    const limit_t& high;
    float defaultLow, defaultHigh;
  } pairs[2] = {{minAltitude, maxAltitude, minZ, maxZ}, {minSlope, maxSlope, 0.0f, 180.0f}};
  for (int p = 0; p < 2; p++) {
    const pair_t& pair = pairs[p];
    const float lo = pair.low.enabled ? pair.low.value : pair.defaultLow;
    const float hi = pair.high.enabled ? pair.high.value : pair.defaultHigh;
    // Zero fuzziness counts as a hard edge, which also keeps LowerScale and UpperScale from
    // dividing by zero for it.
    const bool softLow = pair.low.enabled && pair.low.fuzziness > 0.0f;
    const bool softHigh = pair.high.enabled && pair.high.fuzziness > 0.0f;
    float* low = parms[p * 2];
    float* high = parms[p * 2 + 1];
    low[0] = lo;
    // Example: minimum altitude 100 with fuzziness 0.5, no maximum, terrain top 300. Then lo is
    // 100, hi 300 and inner 200, giving the row (100, 0.01, 0, 0); the upper row is the hard (300,
    // 1, 0, -1).
    low[1] = softLow ? LowerScale(lo, hi, pair.low.fuzziness) : 1.0f;
    low[2] = 0.0f;
    low[3] = softLow ? 0.0f : -1.0f;
    high[0] = hi;
    high[1] = softHigh ? UpperScale(lo, hi, pair.high.fuzziness) : 1.0f;
    high[2] = 0.0f;
    high[3] = softHigh ? 0.0f : -1.0f;
  }
}

bool zuGeometryBased::PageInRect(int, int, int, int, int repeat, int tag) { return PageInWhole(repeat, tag); }

bool zuGeometryBased::PageInWindow(const float[4], int repeat, int tag) { return PageInWhole(repeat, tag); }

bool zuGeometryBased::PageInWhole(int repeat, int tag) {
  zuImageManager& cache = zuImageManager::GetInstance();
  if (data) {
    // BindSourceTexture renews only the texture entry's age, so the pixel buffer has to be marked
    // as recently used here.
    cache.TouchImageData(this);
    cache.BindSourceTexture(this, repeat, tag);
    return true;
  }
  // The page must be described before the bind below, because BindSourceTexture builds its key and
  // the upload size from these fields.
  SetPage(0, 0, resolution, resolution, true);
  window[0] = window[1] = 0.0f;
  window[2] = window[3] = 1.0f;
  pageChannels = 1;
  if (!RenderMask()) {
    // RenderMask can fail after it has allocated data; without this release the next call would
    // take the unfinished buffer for a drawn mask.
    FreeData();
    return false;
  }
  cache.BindSourceTexture(this, repeat, tag);
  return true;
}

bool zuGeometryBased::RenderMask() {
  FreeData();
  zuSurfaceTreeManager& library = zuSurfaceTreeManager::GetInstance();
  const zuRootNode* document = library.currentDocument;
  // These checks and the target lookup come before any allocation or GL state change, so an early
  // return has nothing to undo.
  if (!document || document->GetTerrainMesh().verts.Num() == 0 || document->GetTerrainMesh().indexes.Num() == 0 ||
      resolution < 1 || !qgl.gl.glReadPixels) {
    return false;
  }
  zuRenderTarget* target = library.GetScratchTarget();
  if (!target) {
    return false;
  }
  zuImageManager& cache = zuImageManager::GetInstance();
  const size_t bytes = static_cast<size_t>(resolution) * static_cast<size_t>(resolution);
  // One byte a pixel, 65536 for resolution 256. The buffer may be a recycled one with old
  // contents, so the read-back or the resampling has to fill all of it.
  data = cache.AllocImageData(this, bytes);
  const zuTerrainMesh& mesh = document->GetTerrainMesh();
  const int targetWidth = target->GetWidth();
  const int targetHeight = target->GetHeight();
  target->Bind();

  kyVec3 mins, maxs;
  TerrainBounds(*document, mins, maxs);

  const glTable_t& gl = qgl.gl;
  const glExtTable_t& ext = qgl.ext;
  kyRenderSystem* renderer = zuToolLib::import.renderSystem;
  if (renderer) {
    renderer->GL_State(STATE_NO_BLEND);
    renderer->GL_Cull(CULL_TWO_SIDED);
  } else {
    gl.glDisable(GL_BLEND);
    gl.glDisable(GL_CULL_FACE);
    gl.glDepthFunc(GL_ALWAYS);
  }
  // Pixels that no triangle covers keep this zero and so read back as 0 in the mask.
  gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  gl.glClear(GL_COLOR_BUFFER_BIT);
  // The drawing fills the whole target whatever the resolution; a difference in size is settled by
  // resampling after the read-back.
  gl.glViewport(0, 0, targetWidth, targetHeight);
  gl.glScissor(0, 0, targetWidth, targetHeight);
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadIdentity();
  // The terrain's minimum y at the top of the target, its maximum at the bottom.
  gl.glOrtho(mins.x, maxs.x, maxs.y, mins.y, -1000000.0, 1000000.0);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();

  // The draw vertex packs its normal and texture coordinates; the program takes them as floats.
  const int numVerts = mesh.verts.Num();
  // GL reads client arrays only when the draw call runs, so both vectors must outlive
  // glDrawElements.
  std::vector<float> normals(static_cast<size_t>(numVerts) * 3);
  std::vector<float> texCoords(static_cast<size_t>(numVerts) * 2);
  for (int i = 0; i < numVerts; i++) {
    const kyVec3 n = kyPackedUnit::Unpack(mesh.verts[i].packedNormal, mesh.verts[i].normalSign);
    normals[static_cast<size_t>(i) * 3 + 0] = n.x;
    normals[static_cast<size_t>(i) * 3 + 1] = n.y;
    normals[static_cast<size_t>(i) * 3 + 2] = n.z;
    texCoords[static_cast<size_t>(i) * 2 + 0] = mesh.verts[i].GetTexCoordS();
    texCoords[static_cast<size_t>(i) * 2 + 1] = mesh.verts[i].GetTexCoordT();
  }
  // If the program or one of these entry points is missing, the mesh is still drawn, but by the
  // fixed pipeline and without the altitude and slope limits.
  const bool programs = program && program->program && ext.glVertexAttribPointerARB &&
                        ext.glEnableVertexAttribArrayARB && ext.glProgramLocalParameter4fvARB;
  gl.glEnableClientState(GL_VERTEX_ARRAY);
  // Positions are read in place from the mesh, hence the stride of a whole draw vertex; the
  // unpacked arrays below are tight and use stride 0.
  gl.glVertexPointer(3, GL_FLOAT, sizeof(kyDrawVert), &mesh.verts[0].position);
  if (programs) {
    ext.glVertexAttribPointerARB(NORMAL_ATTRIB, 3, GL_FLOAT, GL_FALSE, 0, normals.data());
    ext.glEnableVertexAttribArrayARB(NORMAL_ATTRIB);
    ext.glVertexAttribPointerARB(TEXCOORD_ATTRIB, 2, GL_FLOAT, GL_FALSE, 0, texCoords.data());
    ext.glEnableVertexAttribArrayARB(TEXCOORD_ATTRIB);
    gl.glEnable(GL_VERTEX_PROGRAM_ARB);
    gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
    program->program->Bind();
    float parms[4][4];
    GetProgramParameters(mins.z, maxs.z, parms);
    // Parameter 2 is skipped, so row 2, the lower slope, goes to parameter 3 and row 3 to
    // parameter 4.
    const int slots[4] = {0, 1, 3, 4};
    for (int i = 0; i < 4; i++) {
      ext.glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(slots[i]), parms[i]);
    }
  }
  gl.glDrawElements(GL_TRIANGLES, mesh.indexes.Num(), GL_UNSIGNED_INT, mesh.indexes.Ptr());
  if (programs) {
    gl.glDisable(GL_VERTEX_PROGRAM_ARB);
    gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
    ext.glDisableVertexAttribArrayARB(NORMAL_ATTRIB);
    ext.glDisableVertexAttribArrayARB(TEXCOORD_ATTRIB);
  }
  gl.glDisableClientState(GL_VERTEX_ARRAY);

  const bool direct = targetWidth == resolution && targetHeight == resolution;
  std::vector<uint8_t> readBack;
  if (!direct) {
    readBack.resize(static_cast<size_t>(targetWidth) * static_cast<size_t>(targetHeight));
  }
  GLint packAlignment = 4;
  gl.glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
  // With the default alignment of 4, a target 254 wide would be written in rows of 256 bytes and
  // run past a buffer of width * height. The earlier setting is put back after the read.
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Reading starts at the target's bottom row, so the first row of the mask holds the terrain's
  // maximum y.
  gl.glReadPixels(0, 0, targetWidth, targetHeight, GL_RED, GL_UNSIGNED_BYTE, direct ? data : readBack.data());
  gl.glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
  // Done before the resampling, so that its failure return also leaves the render target ended.
  if (zuToolLib::import.renderTargets) {
    zuToolLib::import.renderTargets->EndRenderTargets();
  }
  if (!direct) {
    zuRenderSystemUtilities* utilities = renderer ? renderer->GetUtilities() : nullptr;
    // A mask of another size than the target needs the render system's utilities; without them the
    // call fails and PageInWhole frees the buffer.
    if (!utilities || !utilities->ResampleImage("bspline", readBack.data(), targetWidth, targetHeight, &data,
                                                resolution, resolution, 1)) {
      return false;
    }
  }
  return true;
}

}  // namespace zuSurfaceTree
