// The debug displays of geometric facts: open edges, dominant triangles, texture vectors, face
// planes, normals, unsmoothed tangents, texture polarity, bounds trees, the view's entities and
// instances, light volumes and light information, and the world displays the render world draws.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

// Draws or prints geometric facts about the view in rbState.drawnView, on top of the finished
// picture. The surface displays set the GL state, pass a callback to RB_DrawSurfsWithFunction,
// which runs it with the surface's own space current, and end through FinishDisplay. Values the
// callback signature has no room for, such as line length, label flag and light direction, travel
// in file-level variables that must be set before the walk. Labels are gathered during the walk
// and written afterwards by FlushLabels. The other displays read the view's entities and lights or
// its render world, and those that need a world return at once without one.
kyCVar r_showParentFrustum("r_showParentFrustum", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                           "Shows the frustum of the parent view in subview and shadow renders.");
// Compared with the position in the declaration's light list, which starts at 0, so the default of
// -1 selects nothing.
kyCVar r_selectedAmbientLight("r_selectedAmbientLight", "-1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                              "Which ambient light should be drawn as selected");
// Only 0 and 2 are tested for: any other value gives the outline drawing.
kyCVar r_ambientLightDrawMode("r_ambientLightDrawMode", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                              "0 is blended sphere, 1 is circle outline, 2 is completely off");

namespace {

const float kOneThird = 0.33333334f;
// Lengths and texture areas below this count as zero, which keeps them out of divisions and
// normalisation.
const float kEpsilon = 1.1920929e-7f;

// Here i is a place in the index list, not a vertex number, so triangle n has its corners at 3n,
// 3n + 1 and 3n + 2. Callers must have checked verts and indexes for null.
kyVec3 Pos(const triSurface_t* tri, int i) { return tri->verts[tri->indexes[i]].position; }
// The second coordinate is stored scaled by 4096, so a stored 2048 reads as 0.5; the first is
// decoded by its accessor.
kyVec2 St(const triSurface_t* tri, int i) {
  const kyDrawVert& v = tri->verts[tri->indexes[i]];
  return kyVec2(v.GetTexCoordS(), v.texCoord[1] / 4096.0f);
}

void Unbind() {
  if (imageManager) imageManager->UnbindCurrentUnit();
}

void Line(const kyVec3& a, const kyVec3& b) {
  glActiveTable.glVertex3fv(a.ToFloatPtr());
  glActiveTable.glVertex3fv(b.ToFloatPtr());
}

void WorldSpace() { RB_DebugWorldSpace(); }

// The drawn view's axis as a matrix, passed to the text drawing so that labels are oriented with
// the viewer.
const kyMat3 ViewAxis() {
  const renderView_t& r = rbState.drawnView->renderView;
  return kyMat3(r.axis[0][0], r.axis[0][1], r.axis[0][2], r.axis[1][0], r.axis[1][1], r.axis[1][2], r.axis[2][0],
                r.axis[2][1], r.axis[2][2]);
}

// Entity space to world space. The matrix is stored by columns with the translation in elements 12
// to 14: without rotation and with a translation of (10, 0, 0), the point (1, 2, 3) becomes (11,
// 2, 3).
kyVec3 ToWorld(const viewEntity_t* space, const kyVec3& p) {
  const float* m = space->modelMatrix;
  return kyVec3(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

// The labels of the face-plane and normal displays, written in world space once every surface's
// lines are drawn.
struct pendingLabel_t {
  // World space, because the surface's own matrix is no longer current when the label is written.
  kyVec3 at;
  // Sized for the longest label, four 32-bit integers: 4 x 11 characters, 3 spaces and the ending
  // zero make 48.
  char text[48];
  kyVec4 color;
};
// Emptied by BeginLabelledLines, filled by the callbacks and emptied again by FlushLabels.
std::vector<pendingLabel_t> labels;

// Runs after the surface walk, since it replaces the last surface's space with world space. With
// no labels it leaves the GL state alone.
void FlushLabels() {
  if (labels.empty()) return;
  WorldSpace();
  for (const pendingLabel_t& l : labels) RB_DrawVectorText(l.text, l.at, 0.01f, l.color, ViewAxis(), 1);
  labels.clear();
}

void DepthTestByCVar() {
  if (r_debugLineDepthTest.GetBool()) {
    glActiveTable.glEnable(GL_DEPTH_TEST);
  } else {
    glActiveTable.glDisable(GL_DEPTH_TEST);
  }
}

// An edge is open when no triangle runs along it in the opposite direction. Triangles (0, 1, 2)
// and (2, 1, 3) share the edge 1-2, walked as 1 to 2 and as 2 to 1, so it is left out and the
// other four edges are drawn yellow. Each edge is searched for in the whole index list, so the
// cost grows with the square of the triangle count.
void EdgesOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  const triSurface_t* tri = surf->geo;
  if (!tri->verts || !tri->indexes) return;
  const glTable_t& gl = glActiveTable;
  gl.glBegin(GL_LINES);
  gl.glColor3f(1, 1, 0);
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    for (int j = 0; j < 3; j++) {
      const int a = tri->indexes[i + j], b = tri->indexes[i + (j + 1) % 3];
      bool matched = false;
      for (int k = 0; k + 2 < tri->numIndexes && !matched; k += 3) {
        for (int l = 0; l < 3; l++) {
          // The comparison is by vertex number, not position: two triangles that meet at
          // duplicated vertices both show an open edge there.
          if (tri->indexes[k + l] == b && tri->indexes[k + (l + 1) % 3] == a) {
            matched = true;
            break;
          }
        }
      }
      if (!matched) Line(tri->verts[a].position, tri->verts[b].position);
    }
  }
  if (tri->silEdges) {
    gl.glColor3f(1, 0, 0);
    for (int i = 0; i < tri->numSilEdges; i++) {
      const silEdge_t& e = tri->silEdges[i];
      // Triangles are numbered from 0, so a number equal to the triangle count refers to none:
      // with 12 indexes the triangles are 0 to 3, and 4 means this side of the edge has no
      // triangle. Such edges go over the yellow ones in red.
      if (e.tri1 == tri->numIndexes / 3 || e.tri2 == tri->numIndexes / 3) {
        Line(tri->verts[e.vert1].position, tri->verts[e.vert2].position);
      }
    }
  }
  gl.glEnd();
}

// Joins each vertex to the centre of its dominant triangle, which is made of the vertex itself and
// the two others recorded for it. The index list is not needed.
void DominantTrisOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  const triSurface_t* tri = surf->geo;
  if (!tri->verts || !tri->dominantTris) return;
  const glTable_t& gl = glActiveTable;
  gl.glColor3f(1, 1, 0);
  gl.glBegin(GL_LINES);
  for (int v = 0; v < tri->numVerts; v++) {
    const dominantTri_t& d = tri->dominantTris[v];
    const kyVec3 mid =
        (tri->verts[v].position + tri->verts[d.vert2].position + tri->verts[d.vert3].position) * kOneThird;
    Line(mid, tri->verts[v].position);
  }
  gl.glEnd();
}

// Set by RB_ShowTextureVectors before the walk; TextureVectorsOf reads it for its line lengths.
float textureVectorLength = 0.0f;

// Solves for the directions in which s (red) and t (green) grow across a triangle. With corners
// (0, 0, 0), (2, 0, 0), (0, 2, 0) and texture coordinates (0, 0), (1, 0), (0, 1), area is 1, first
// is (2, 0, 0) and second is (0, 2, 0); normalised, they point along x and y.
void TextureVectorsOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  const triSurface_t* tri = surf->geo;
  if (!tri->verts || !tri->facePlanes || !tri->indexes) return;
  const glTable_t& gl = glActiveTable;
  gl.glBegin(GL_LINES);
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const kyVec3 a = Pos(tri, i), b = Pos(tri, i + 1), c = Pos(tri, i + 2);
    const kyVec2 d0 = St(tri, i + 1) - St(tri, i), d1 = St(tri, i + 2) - St(tri, i);
    const float area = d1.y * d0.x - d0.y * d1.x;
    // A triangle whose texture coordinates fall on one line or point has no such directions, and
    // the divisions below would be by zero.
    if (std::fabs(area) < kEpsilon) continue;
    // Raised a little along the face normal so that the lines do not lie in the triangle's own
    // plane.
    const kyVec3 center = (a + b + c) * kOneThird + tri->facePlanes[i / 3].Normal() * 0.1f;
    kyVec3 first = (d1.y * (b - a) - d0.y * (c - a)) / area;
    kyVec3 second = (d0.x * (c - a) - d1.x * (b - a)) / area;
    if (first.Length() >= kEpsilon) first.Normalize();
    if (second.Length() >= kEpsilon) second.Normalize();
    gl.glColor3f(1, 0, 0);
    Line(center, center + first * textureVectorLength);
    gl.glColor3f(0, 1, 0);
    Line(center, center + second * textureVectorLength);
  }
  gl.glEnd();
}

// This and withLabels are set by BeginLabelledLines for both the face-plane and the normal
// callback.
float lineLength = 0.0f;
bool withLabels = false;
// Set by RB_ShowFacePlanes before its walk and read by FacePlanesOf to choose the colour.
kyVec3 lightDirection(0, 0, 1);

// One line per triangle along its stored plane normal: blue when the normal is within 90 degrees
// of lightDirection, the right angle included, and green when it points away.
void FacePlanesOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  const triSurface_t* tri = surf->geo;
  if (!tri->facePlanes || !tri->verts || !tri->indexes) return;
  const glTable_t& gl = glActiveTable;
  gl.glBegin(GL_LINES);
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const kyPlane& plane = tri->facePlanes[i / 3];
    const kyVec3 n = plane.Normal();
    const kyVec3 center = (Pos(tri, i) + Pos(tri, i + 1) + Pos(tri, i + 2)) * 0.3333f;
    if (lightDirection * n >= 0.0f) {
      gl.glColor3f(0, 0, 1);
    } else {
      gl.glColor3f(0, 1, 0);
    }
    Line(center, center + n * lineLength);
    if (withLabels) {
      pendingLabel_t l;
      l.at = ToWorld(surf->space, center + n * 0.2f);
      // The casts drop the fraction, so a normal component of 0.7 is written as 0 while an
      // axis-aligned 1 or -1 shows in full.
      snprintf(l.text, sizeof(l.text), "%d %d %d %d", static_cast<int>(plane.a), static_cast<int>(plane.b),
               static_cast<int>(plane.c), static_cast<int>(plane.d));
      l.color = kyVec4(0, 1, 1, 1);
      labels.push_back(l);
    }
  }
  gl.glEnd();
}

// Draws each vertex's normal in blue, tangent in red and bitangent in green, and collects white
// vertex numbers and cyan triangle numbers when labels are on.
void NormalsOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  const triSurface_t* tri = surf->geo;
  if (!tri->verts) return;
  const glTable_t& gl = glActiveTable;
  gl.glBegin(GL_LINES);
  for (int v = 0; v < tri->numVerts; v++) {
    const kyDrawVert& dv = tri->verts[v];
    const kyVec3 p = dv.position;
    const kyVec3 n = R_UnpackNormal(dv), t = R_UnpackTangent(dv);
    // The stored value 2 stands for a positive bitangent and any other for a negative one; the
    // sign flips the cross product of normal and tangent below.
    const float sign = dv.bitangentSign == 2 ? 1.0f : -1.0f;
    // A vertex without a normal gets a single yellow line along the surface's z axis instead, and
    // no number.
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
      gl.glColor3f(1, 1, 0);
      Line(p, p + kyVec3(0, 0, lineLength));
      continue;
    }
    gl.glColor3f(0, 0, 1);
    Line(p, p + n * lineLength);
    gl.glColor3f(1, 0, 0);
    Line(p, p + t * lineLength);
    gl.glColor3f(0, 1, 0);
    Line(p, p + n.Cross(t) * (sign * lineLength));
    if (withLabels) {
      pendingLabel_t l;
      l.at = ToWorld(surf->space, p + t + n * 0.2f);
      snprintf(l.text, sizeof(l.text), "%d", v);
      l.color = kyVec4(1, 1, 1, 1);
      labels.push_back(l);
    }
  }
  gl.glEnd();
  if (withLabels && tri->indexes) {
    for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
      pendingLabel_t l;
      // The normal of the triangle's first corner lifts the label off the face, so this display
      // works without facePlanes.
      const kyVec3 n = R_UnpackNormal(tri->verts[tri->indexes[i]]);
      l.at = ToWorld(surf->space, (Pos(tri, i) + Pos(tri, i + 1) + Pos(tri, i + 2)) * kOneThird + n * 0.2f);
      snprintf(l.text, sizeof(l.text), "%d", i / 3);
      l.color = kyVec4(0, 1, 1, 1);
      labels.push_back(l);
    }
  }
}

// A filter only: the colour and blending come from RB_ShowUnsmoothedTangents, and surfaces of
// other materials are passed over.
void UnsmoothedTangentsOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  if (!surf->material || !surf->material->unsmoothedTangents) return;
  RB_DrawElementsImmediate(surf->geo);
}

// The sign of the triangle's area in texture space tells its winding there. Coordinates (0, 0),
// (1, 0), (0, 1) give 1 and draw green; with the last two swapped the result is -1, a mirrored
// mapping, drawn red.
void TexturePolarityOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  const triSurface_t* tri = surf->geo;
  if (!tri->verts || !tri->indexes) return;
  const glTable_t& gl = glActiveTable;
  gl.glBegin(GL_TRIANGLES);
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
    const kyVec2 a = St(tri, i), b = St(tri, i + 1), c = St(tri, i + 2);
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    // Tested before the sign, so that a nearly collapsed mapping shows blue instead of a colour
    // chosen by rounding.
    if (std::fabs(area) < 0.0001f) {
      gl.glColor4f(0, 0, 1, 0.5f);
    } else if (area < 0.0f) {
      gl.glColor4f(1, 0, 0, 0.5f);
    } else {
      gl.glColor4f(0, 1, 0, 0.5f);
    }
    gl.glVertex3fv(Pos(tri, i).ToFloatPtr());
    gl.glVertex3fv(Pos(tri, i + 1).ToFloatPtr());
    gl.glVertex3fv(Pos(tri, i + 2).ToFloatPtr());
  }
  gl.glEnd();
}

// Walks the tree from node 0 with a stack of its own instead of recursion, and draws the bounds of
// the leaves only.
void IndexTreeBoundsOf(const drawSurf_t* surf, const zuDeclRenderProgram*, int, int, int) {
  const triSurface_t* tri = surf->geo;
  if (!tri->verts || !tri->boundsNodes || tri->numBoundsNodes < 1) return;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    // Child numbers outside the node array are dropped here, before they are used as an index.
    if (n < 0 || n >= tri->numBoundsNodes) continue;
    const triBoundsNode_t& node = tri->boundsNodes[n];
    // A first child of -1 marks a leaf; its second child is not looked at.
    if (node.child0 == -1) {
      RB_DrawBounds(node.bounds);
      continue;
    }
    // The second child goes in first so that the first one is taken out, and drawn, before it.
    stack.push_back(node.child1);
    stack.push_back(node.child0);
  }
}

void AlphaOverlay() {
  Unbind();
  glActiveTable.glDisable(GL_STENCIL_TEST);
  GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);
}

void FinishDisplay() { RB_EndDebugDisplay(); }

// Gives -1 for a view light without a definition, which the displays then print in place of a
// number.
int LightIndex(const viewLight_t* vl) { return vl->lightDef ? vl->lightDef->index : -1; }

}  // namespace

// Built from quads of 15 by 15 degrees, 24 around and 12 from pole to pole, 288 in all. At the
// poles two corners of a quad coincide and it becomes a triangle. Colour, blending and fill mode
// are the caller's; the centre is in whatever space is current.
void RB_DrawSphere(const kyVec3& center, float radius) {
  const glTable_t& gl = glActiveTable;
  const float deg = static_cast<float>(M_PI) / 180.0f;
  auto point = [&](int t, int p) {
    const float th = static_cast<float>(t) * deg, ph = static_cast<float>(p) * deg;
    return center + radius * kyVec3(std::cos(th) * std::sin(ph), std::sin(th) * std::sin(ph), std::cos(ph));
  };
  gl.glBegin(GL_QUADS);
  for (int t = 0; t < 360; t += 15) {
    for (int p = 0; p < 180; p += 15) {
      gl.glVertex3fv(point(t, p).ToFloatPtr());
      gl.glVertex3fv(point(t + 15, p).ToFloatPtr());
      gl.glVertex3fv(point(t + 15, p + 15).ToFloatPtr());
      gl.glVertex3fv(point(t, p + 15).ToFloatPtr());
    }
  }
  gl.glEnd();
}

void RB_ShowEdges(drawSurf_t** surfaces, int count) {
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  Unbind();
  glActiveTable.glDisable(GL_DEPTH_TEST);
  RB_DrawSurfsWithFunction(surfaces, count, EdgesOf, nullptr, 0, CT_FRONT_SIDED);
  FinishDisplay();
}

void RB_ShowDominantTris(drawSurf_t** surfaces, int count) {
  GL_State(0);
  glActiveTable.glPolygonOffset(-1.0f, -2.0f);
  glActiveTable.glEnable(GL_POLYGON_OFFSET_LINE);
  Unbind();
  RB_DrawSurfsWithFunction(surfaces, count, DominantTrisOf, nullptr, 0, CT_FRONT_SIDED);
  FinishDisplay();
}

void RB_ShowTextureVectors(drawSurf_t** surfaces, int count) {
  // Must be read before the walk, which hands the callback no length.
  textureVectorLength = r_showTextureVectors.GetFloat();
  GL_State(0);
  Unbind();
  RB_DrawSurfsWithFunction(surfaces, count, TextureVectorsOf, nullptr, 0, CT_FRONT_SIDED);
  FinishDisplay();
}

// The state the face-plane and normal displays share; a negative length asks for labels.
static void BeginLabelledLines(float length) {
  GL_State(GLSTATE_POLYMODE_LINE);
  Unbind();
  glActiveTable.glDisable(GL_STENCIL_TEST);
  DepthTestByCVar();
  withLabels = length < 0.0f;
  lineLength = std::fabs(length);
  labels.clear();
}

void RB_ShowFacePlanes(drawSurf_t** surfaces, int count) {
  BeginLabelledLines(r_showFacePlanes.GetFloat());
  // Straight up is the direction used when the view has no parallel light.
  lightDirection = kyVec3(0, 0, 1);
  for (const viewLight_t* vl = rbState.drawnView->viewLights; vl; vl = vl->next) {
    // The loop does not stop at a match, so the last parallel light in the list decides. Its
    // centre is taken as a direction.
    if (vl->lightDef && (vl->lightDef->record.flags & LIGHTFLAG_PARALLEL)) {
      const float* c = vl->lightDef->record.center;
      lightDirection = kyVec3(c[0], c[1], c[2]);
    }
  }
  // A centre at zero is left as it is; the dot product is then 0 for any normal and the faces come
  // out blue.
  if (lightDirection.Length() >= kEpsilon) lightDirection.Normalize();
  RB_DrawSurfsWithFunction(surfaces, count, FacePlanesOf, nullptr, 0, CT_FRONT_SIDED);
  FlushLabels();
  // Undoes the disable in BeginLabelledLines.
  glActiveTable.glEnable(GL_STENCIL_TEST);
  FinishDisplay();
}

void RB_ShowNormals(drawSurf_t** surfaces, int count) {
  BeginLabelledLines(r_showNormals.GetFloat());
  RB_DrawSurfsWithFunction(surfaces, count, NormalsOf, nullptr, 0, CT_FRONT_SIDED);
  FlushLabels();
  glActiveTable.glEnable(GL_STENCIL_TEST);
  FinishDisplay();
}

void RB_ShowUnsmoothedTangents(drawSurf_t** surfaces, int count) {
  AlphaOverlay();
  // Set once for the whole walk, as UnsmoothedTangentsOf sets no colour.
  glActiveTable.glColor4f(0, 1, 0, 0.5f);
  RB_DrawSurfsWithFunction(surfaces, count, UnsmoothedTangentsOf, nullptr, 0, CT_FRONT_SIDED);
  FinishDisplay();
}

void RB_ShowTexturePolarity(drawSurf_t** surfaces, int count) {
  AlphaOverlay();
  RB_DrawSurfsWithFunction(surfaces, count, TexturePolarityOf, nullptr, 0, CT_FRONT_SIDED);
  FinishDisplay();
}

void RB_ShowIndexTreeBounds(drawSurf_t** surfaces, int count) {
  AlphaOverlay();
  glActiveTable.glColor3f(1, 1, 1);
  RB_DrawSurfsWithFunction(surfaces, count, IndexTreeBoundsOf, nullptr, 0, CT_FRONT_SIDED);
  FinishDisplay();
}

// A setting of 2 prints the entities' index numbers to the console and draws nothing; other values
// draw wire boxes.
void RB_ShowViewEntitys() {
  const viewDef_t* view = rbState.drawnView;
  if (r_showviewEntities.GetInteger() == 2) {
    common->Printf("view entities: ");
    for (const viewEntity_t* e = view->viewEntitys; e; e = e->next) {
      if (e->entityDef) common->Printf("%i ", e->entityDef->index);
    }
    common->Printf("\n");
    return;
  }
  const glTable_t& gl = glActiveTable;
  Unbind();
  gl.glDisable(GL_TEXTURE_2D);
  gl.glDisable(GL_STENCIL_TEST);
  gl.glColor3f(1, 1, 1);
  GL_State(GLSTATE_POLYMODE_LINE);
  GL_Cull(CT_TWO_SIDED);
  gl.glDisable(GL_DEPTH_TEST);
  // Boxes may reach outside the view's scissor, so it is off while they are drawn and turned on
  // again after the loop.
  gl.glDisable(GL_SCISSOR_TEST);
  for (const viewEntity_t* e = view->viewEntitys; e; e = e->next) {
    const kyRenderEntityLocal* def = e->entityDef;
    if (!def) continue;
    // The bounds below are in the entity's own space, so its matrix has to be loaded first. Yellow
    // is the box from the entity's record, white the one its model reports.
    gl.glLoadMatrixf(e->modelViewMatrix);
    gl.glColor3f(1, 1, 0);
    RB_DrawBounds(R_EntityRecordBounds(def->record));
    if (def->record.model) {
      gl.glColor3f(1, 1, 1);
      RB_DrawBounds(def->record.model->Bounds(&def->record));
    }
  }
  gl.glEnable(GL_SCISSOR_TEST);
  FinishDisplay();
}

// For surfaces whose entity has visible instances, shows the entity's bounds in white and, at each
// instance's origin, its axes and a label with the origin and the model name.
void RB_ShowInstanceInfo(drawSurf_t** surfaces, int count) {
  const viewDef_t* view = rbState.drawnView;
  kyRenderWorldLocal* world = view->renderWorld;
  if (!world) return;
  const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  for (int i = 0; i < count; i++) {
    const viewEntity_t* e = surfaces[i]->space;
    if (!e || !e->entityDef || e->numInstances <= 0 || !e->instances) continue;
    const renderEntity_t& r = e->entityDef->record;
    // The box is moved to the entity's origin but not turned with the entity, since the axis
    // passed is the identity.
    world->DebugBounds(kyVec4(1, 1, 1, 1), kyBounds(kyVec3(r.bounds[0][0], r.bounds[0][1], r.bounds[0][2]), kyVec3(r.bounds[1][0], r.bounds[1][1], r.bounds[1][2])),
                       kyVec3(r.origin[0], r.origin[1], r.origin[2]), identity, 0);
    for (int k = 0; k < e->numInstances; k++) {
      const visibleInstance_t& inst = e->instances[k];
      const kyVec3 origin(inst.origin[0], inst.origin[1], inst.origin[2]);
      const kyMat3 axis(inst.axis[0][0], inst.axis[0][1], inst.axis[0][2], inst.axis[1][0], inst.axis[1][1],
                        inst.axis[1][2], inst.axis[2][0], inst.axis[2][1], inst.axis[2][2]);
      char text[256];
      snprintf(text, sizeof(text), "(%s)\n%s", origin.ToString(2), r.model ? r.model->Name() : "");
      world->DebugAxis(origin, axis, 0);
      world->DrawText(text, origin, 0.3f, kyVec4(0, 1, 1, 1), ViewAxis(), 1, 0);
    }
  }
}

// The levels add up: the light list is printed at any setting, above 1 the volumes are also filled
// in translucent blue, and above 2 they are outlined in white too.
void RB_ShowLights() {
  const viewDef_t* view = rbState.drawnView;
  const glTable_t& gl = glActiveTable;
  const int m = r_showLights.GetInteger();
  WorldSpace();
  common->Printf("volumes: ");
  int count = 0;
  for (const viewLight_t* vl = view->viewLights; vl; vl = vl->next, count++) {
    if (m > 1 && vl->frustumTris) {
      GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHMASK);
      gl.glColor4f(0, 0, 1, 0.25f);
      gl.glEnable(GL_DEPTH_TEST);
      RB_DrawElementsImmediate(vl->frustumTris);
    }
    if (m > 2 && vl->frustumTris) {
      GL_State(GLSTATE_POLYMODE_LINE | GLSTATE_DEPTHMASK);
      // Off for the outlines, so that edges behind walls show, while the blue fill is still hidden
      // by nearer surfaces.
      gl.glDisable(GL_DEPTH_TEST);
      gl.glColor3f(1, 1, 1);
      RB_DrawElementsImmediate(vl->frustumTris);
    }
    // Brackets mark a light whose volume holds the eye. Three lights could print as "3 [7] -1"
    // with a total of 3.
    common->Printf(vl->viewInsideLight ? "[%i] " : "%i ", LightIndex(vl));
  }
  common->Printf(" = %i total\n", count);
  FinishDisplay();
}

void RB_ShowLightInfo() {
  const viewDef_t* view = rbState.drawnView;
  const int k = r_showLightInfo.GetInteger();
  kyRenderWorldLocal* world = view->renderWorld;
  // -1 stands for every light of the view, 0 and up for the light of that index; anything lower
  // shows nothing.
  if (k < -1 || !world) return;
  const glTable_t& gl = glActiveTable;
  WorldSpace();
  gl.glDisable(GL_STENCIL_TEST);
  gl.glDisable(GL_DEPTH_TEST);
  GL_Cull(CT_TWO_SIDED);
  for (const viewLight_t* vl = view->viewLights; vl; vl = vl->next) {
    const int i = LightIndex(vl);
    if (k != -1 && k != i) continue;
    const renderLight_t* r = vl->lightDef ? &vl->lightDef->record : nullptr;
    kyVec4 color(0, 1, 0, 1);
    // Later choices win: green by default, blue for a light without shadows, red for one hidden in
    // some view even if it also has no shadows, and yellow over them all when occluded.
    if (r && r->hideInViewId != 0) {
      color = kyVec4(1, 0, 0, 1);
    } else if (r && (r->flags & LIGHTFLAG_NO_SHADOWS)) {
      color = kyVec4(0, 0, 1, 1);
    }
    if (vl->occluded) color = kyVec4(1, 1, 0, 1);
    // With all lights shown the spheres are a fixed 20 units, to act as markers. A chosen light
    // uses the length of its radius vector: (300, 400, 0) gives 500.
    const float radius = k == -1 || !r ? 20.0f : kyVec3(r->radius[0], r->radius[1], r->radius[2]).Length();
    world->DebugSphere(color, kySphere(vl->lightOrigin, radius), 0, false);
    if (k == -1) {
      char text[16];
      snprintf(text, sizeof(text), "%d", i);
      world->DrawText(text, vl->lightOrigin, 0.1f, kyVec4(1, 1, 1, 1), ViewAxis(), 1, 0);
    } else if (vl->frustumTris) {
      GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHMASK);
      gl.glColor4f(0, 0, 1, 0.25f);
      gl.glEnable(GL_DEPTH_TEST);
      RB_DrawElementsImmediate(vl->frustumTris);
      // Off again, as it was set before the loop, for any light that follows.
      gl.glDisable(GL_DEPTH_TEST);
    }
  }
  FinishDisplay();
}

void RB_ShowNodePlanes() {
  kyRenderWorldLocal* world = rbState.drawnView->renderWorld;
  if (!world) return;
  WorldSpace();
  // Negative offsets pull filled polygons slightly towards the eye, so that a plane lying exactly
  // on a wall does not flicker against it.
  glActiveTable.glPolygonOffset(-1.0f, -2.0f);
  glActiveTable.glEnable(GL_POLYGON_OFFSET_FILL);
  GL_Cull(CT_TWO_SIDED);
  GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);
  world->ShowAreaNodes();
  FinishDisplay();
}

// The render world's portal-structure displays run with the depth test off.
static void WorldDisplay(void (kyRenderWorldLocal::*show)()) {
  // Checked before any GL call, so a view without a world leaves the state as it was.
  kyRenderWorldLocal* world = rbState.drawnView->renderWorld;
  if (!world) return;
  WorldSpace();
  glActiveTable.glDisable(GL_DEPTH_TEST);
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  (world->*show)();
  glActiveTable.glEnable(GL_DEPTH_TEST);
  FinishDisplay();
}

void RB_ShowEnvBounds() { WorldDisplay(&kyRenderWorldLocal::ShowAmbientCubeMapVolumes); }
void RB_ShowCullSectors() { WorldDisplay(&kyRenderWorldLocal::ShowAreaGrid); }
void RB_ShowPortals() { WorldDisplay(&kyRenderWorldLocal::ShowPortals); }

void RB_ShowAtmosLightProjections() {
  kyRenderWorldLocal* world = rbState.drawnView->renderWorld;
  if (!world) return;
  WorldSpace();
  GL_State(GLSTATE_DEPTHFUNC_ALWAYS);
  // Unlike in WorldDisplay the depth test stays on; with the depth function at always it still
  // rejects nothing.
  glActiveTable.glEnable(GL_DEPTH_TEST);
  world->ShowAtmosLightProjections();
  FinishDisplay();
}

void RB_ShowVonoTextureSTGrid() {
  kyRenderWorldLocal* world = rbState.drawnView->renderWorld;
  if (!world) return;
  const vonoTextureInfo_t& grid = world->vonoTextureInfo;
  const int w = grid.numColumns, h = grid.numRows;
  // Quads need two rows of points. A grid with fewer than two columns passes this test but gives
  // the inner loop below nothing to do.
  if (!grid.points || h < 2) return;
  const glTable_t& gl = glActiveTable;
  WorldSpace();
  GL_State(GLSTATE_POLYMODE_LINE | GLSTATE_DEPTHFUNC_ALWAYS);
  GL_Cull(CT_TWO_SIDED);
  gl.glDisable(GL_TEXTURE_2D);
  gl.glDisable(GL_STENCIL_TEST);
  gl.glColor3f(0, 0, 1);
  const kyBounds& b = grid.bounds;
  auto at = [&](int r, int c) {
    const kyVec2& p = grid.points[r * w + c];
    // Grid points are fractions of the bounds, with the second one counted from the top: with y
    // from -100 to 100, a fraction of 0.25 lands at 50. The grid is laid flat at z = 0.
    return kyVec3(b[0].x + (b[1].x - b[0].x) * p.x, b[0].y + (1.0f - p.y) * (b[1].y - b[0].y), 0.0f);
  };
  gl.glBegin(GL_QUADS);
  // Both loops start at 1 and look back one row and one column, so 3 x 3 points make 4 quads.
  for (int r = 1; r < h; r++) {
    for (int c = 1; c < w; c++) {
      gl.glVertex3fv(at(r - 1, c - 1).ToFloatPtr());
      gl.glVertex3fv(at(r - 1, c).ToFloatPtr());
      gl.glVertex3fv(at(r, c).ToFloatPtr());
      gl.glVertex3fv(at(r, c - 1).ToFloatPtr());
    }
  }
  gl.glEnd();
  FinishDisplay();
}

void RB_ShowParentFrustum() {
  const viewDef_t* parent = rbState.drawnView->superView;
  // Needs a parent view with its five planes; a view that was not started from another has nothing
  // to show.
  if (!parent || parent->numFrustumPlanes < 5) return;
  // The parent's five frustum planes (outward) closed 4000 units ahead of its eye.
  kyPlane planes[6];
  for (int i = 0; i < 5; i++) planes[i] = parent->frustum[i];
  const renderView_t& rv = parent->renderView;
  const kyVec3 forward(rv.axis[0][0], rv.axis[0][1], rv.axis[0][2]);
  const kyVec3 far = kyVec3(rv.origin[0], rv.origin[1], rv.origin[2]) + forward * 4000.0f;
  planes[5].SetNormal(forward);
  planes[5].FitThroughPoint(far);
  std::vector<kyVec3> points;
  kyWinding w;
  for (int i = 0; i < 6; i++) {
    // Each face starts as a very large polygon on its plane, which the other five planes then cut
    // down. The plane stores d with the sign opposite to a distance along the normal, hence the
    // minus.
    w.BaseForPlane(planes[i].Normal(), -planes[i].d, 131072.0f);
    for (int j = 0; j < 6 && w.GetNumPoints() > 0; j++) {
      // The planes point outward, so each is negated to keep the part inside the frustum. The
      // loop's condition stops once nothing of the polygon is left.
      if (j != i) w.ClipInPlace(-planes[j], 0.1f, true);
    }
    // Copied out because w is reused for the next face.
    for (int k = 0; k < w.GetNumPoints(); k++) points.emplace_back(w[k].x, w[k].y, w[k].z);
  }
  const glTable_t& gl = glActiveTable;
  WorldSpace();
  gl.glDisable(GL_TEXTURE_2D);
  gl.glDisable(GL_STENCIL_TEST);
  gl.glDisable(GL_DEPTH_TEST);
  gl.glBegin(GL_LINES);
  // Joins every point with every other, so the diagonals appear along with the frustum's edges.
  for (size_t a = 0; a < points.size(); a++) {
    for (size_t b = 0; b < points.size(); b++) {
      if (a != b) Line(points[a], points[b]);
    }
  }
  gl.glEnd();
  FinishDisplay();
}

void RB_ShowAmbientLights() {
  const int mode = r_ambientLightDrawMode.GetInteger();
  const zuDeclAmbientCubeMap* decl = R_FrameSettings().ambientLights;
  if (mode == 2 || !decl) return;
  const viewDef_t* view = rbState.drawnView;
  const glTable_t& gl = glActiveTable;
  // The scene's depth is thrown away so that the globe is not hidden by walls between it and the
  // eye.
  gl.glClear(GL_DEPTH_BUFFER_BIT);
  WorldSpace();
  gl.glDisable(GL_STENCIL_TEST);
  GL_State(0);
  GL_Cull(CT_TWO_SIDED);
  const renderView_t& rv = view->renderView;
  // Placed 1024 units ahead of the eye, so the globe of radius 300 stays in front of the viewer
  // wherever the view turns.
  const kyVec3 center =
      kyVec3(rv.origin[0], rv.origin[1], rv.origin[2]) + kyVec3(rv.axis[0][0], rv.axis[0][1], rv.axis[0][2]) * 1024.0f;
  for (int i = 0; i < decl->lights.Num(); i++) {
    const zuAmbientLight& light = decl->lights[i];
    const kyVec3 d(light.direction[0], light.direction[1], light.direction[2]);
    // For a direction of length 1 this puts the marker's centre on the globe's surface. The
    // second, smaller sphere sits on the marker's outer side and shows which way the direction
    // points.
    const kyVec3 p = center + d * 300.0f;
    gl.glColor3fv(light.color);
    RB_DrawSphere(p, 50.0f);
    RB_DrawSphere(p + d * 50.0f, 25.0f);
    if (i == r_selectedAmbientLight.GetInteger()) {
      gl.glColor3f(1, 0, 0);
      RB_DrawBounds(kyBounds(p - kyVec3(50, 50, 50), p + kyVec3(50, 50, 50)));
    }
  }
  // The globe comes after the markers because it is blended: drawn first, it could not let their
  // colours show through.
  if (mode == 0) {
    GL_State(GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);
    gl.glColor4f(1, 1, 1, 0.25f);
    GL_Cull(CT_FRONT_SIDED);
  } else {
    GL_State(GLSTATE_POLYMODE_LINE | GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA);
    gl.glColor4f(1, 1, 1, 0.05f);
  }
  RB_DrawSphere(center, 300.0f);
  FinishDisplay();
}
