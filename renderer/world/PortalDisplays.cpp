// The render world's displays of its portal structure for the back end's debug tools: the portals
// of the areas the current view reached, the cull sectors, the environment volumes and the
// atmosphere light projections.
#include <GL/gl.h>

#include "corelib/geometry/Winding.h"
#include "corelib/host/GLTable.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The boxes drawn below are already in world coordinates, so they go to DebugBounds with no
// rotation and no offset.
const kyMat3 identityAxis(1, 0, 0, 0, 1, 0, 0, 0, 1);
const kyVec3 zeroOrigin(0, 0, 0);

// The flag is a mask tested directly against a portal record's flags, not a bit number to shift
// by.
struct portalLabel_t {
  int flag;
  const char* text;
};
const portalLabel_t portalLabels[] = {{PORTAL_VIS, "vis"},           {PORTAL_OUTSIDE, "outside"},
                                      {PORTAL_BLOCKAMBIENT, "blockAmbient"}, {PORTAL_AUDIO, "audio"},
                                      {PORTAL_PLAYZONE, "playZone"}, {PORTAL_OCCLUSIONQUERY, "occlusionTest"}};

}  // namespace

// Each reached area draws its own portals, so a portal between two reached areas is drawn once
// from either side. Mode 2 of r_showPortals adds spokes and a normal, mode 3 the names of the
// flags set.
void kyRenderWorldLocal::ShowPortals() {
  const glTable_t& gl = glActiveTable;
  const viewDef_t* view = rbState.drawnView;
  if (!gl.glBegin || !view) {
    return;
  }
  const int mode = r_showPortals.GetInteger();
  const int stamp = renderSystemLocal.viewCount;
  const renderView_t& rv = view->renderView;
  const kyMat3 viewAxis(rv.axis[0][0], rv.axis[0][1], rv.axis[0][2], rv.axis[1][0], rv.axis[1][1], rv.axis[1][2],
                        rv.axis[2][0], rv.axis[2][1], rv.axis[2][2]);
  for (int a = 0; a < numPortalAreas; a++) {
    // AddAreaRefsToView writes the view count into every area it enters, so a different number
    // means this view did not reach the area.
    if (portalAreas[a].viewCount != stamp) continue;
    for (const areaPortal_t* p = portalAreas[a].portals; p; p = p->next) {
      if (!p->w) continue;
      const kyWinding& w = *p->w;
      // Green when the area behind the portal was reached too, red when the flow stopped here.
      if (portalAreas[p->intoArea].viewCount == stamp) {
        gl.glColor3f(0, 1, 0);
      } else {
        gl.glColor3f(1, 0, 0);
      }
      gl.glBegin(GL_LINE_LOOP);
      for (int i = 0; i < w.GetNumPoints(); i++) gl.glVertex3f(w[i].x, w[i].y, w[i].z);
      gl.glEnd();
      const interAreaPortal_t* pair = p->doublePortal;
      if (!pair) continue;
      if (mode == 2) {
        gl.glBegin(GL_LINES);
        for (int i = 0; i < w.GetNumPoints(); i++) {
          gl.glVertex3fv(pair->center.ToFloatPtr());
          gl.glVertex3f(w[i].x, w[i].y, w[i].z);
        }
        // The normal's length tells the record's two sides apart: 16 units for its second portal,
        // 64 for its first.
        const float length = pair->portals[1] == p ? 16.0f : 64.0f;
        const kyVec3 tip = pair->center + w.GetNormal() * length;
        gl.glVertex3fv(pair->center.ToFloatPtr());
        gl.glVertex3fv(tip.ToFloatPtr());
        gl.glEnd();
      }
      // Labels are drawn only for a portal whose plane has the viewer more than 0.1 in front.
      if (mode == 3 && p->plane.Distance(view->viewOrigin) > 0.1f) {
        GL_State(GLSTATE_POLYMODE_LINE);
        int k = 0;
        for (const portalLabel_t& label : portalLabels) {
          if (!(pair->flags & label.flag)) continue;
          // k counts only the labels drawn, so the lines stack without gaps: the third one sits 24
          // units from the centre along the view's third axis.
          DrawText(label.text, pair->center - viewAxis[2] * (static_cast<float>(k) * 12.0f), 0.35f,
                   kyVec4(1, 1, 1, 1), viewAxis, 1, 0);
          k++;
        }
      }
    }
  }
}

void kyRenderWorldLocal::ShowAreaGrid() {
  if (!cullSectors) {
    return;
  }
  const int stamp = renderSystemLocal.viewCount;
  const bool effectsOnly = r_showCullSectors.GetInteger() == 2;
  for (int i = 0; i < numCullSectors; i++) {
    const cullSector_t& s = cullSectors[i];
    if (effectsOnly && !s.effectRefs) continue;
    // AddCullSectorEffectsToView stamps frustumCount only on sectors that hold effects, were
    // reached and passed the frustum, so a sector without effects stays yellow even in plain
    // sight.
    const kyVec4 color = s.frustumCount == stamp ? kyVec4(1, 0, 1, 1) : kyVec4(1, 1, 0, 1);
    DebugBounds(color, s.bounds, zeroOrigin, identityAxis, 0);
  }
}

// Areas are not checked against the view: the volumes of unreached areas are drawn as well.
void kyRenderWorldLocal::ShowAmbientCubeMapVolumes() {
  for (int a = 0; a < numPortalAreas; a++) {
    for (const envVolume_t* v = portalAreas[a].envVolumes; v; v = v->next) {
      DebugBounds(kyVec4(1, 1, 0, 1), v->bounds, zeroOrigin, identityAxis, 0);
    }
  }
}

// Draws each projection's samples as flat outlined cells, each at the height its byte gives along
// the local x axis.
void kyRenderWorldLocal::ShowAtmosLightProjections() {
  const glTable_t& gl = glActiveTable;
  if (!gl.glBegin) {
    return;
  }
  for (int i = 0; i < atmosLightProjections.Num(); i++) {
    const atmosLightProjection_t* p = atmosLightProjections[i];
    if (!p || !p->samples) continue;
    const int n = p->gridSize;
    const kyVec3& lo = p->bounds[0];
    const kyVec3& hi = p->bounds[1];
    gl.glColor4f(1, 1, 1, 1);
    for (int r = 0; r < n; r++) {
      gl.glBegin(GL_LINES);
      for (int c = 0; c + 1 < n; c++) {
        // A byte spans the box in x: with lo.x 0 and hi.x 510, a sample of 51 gives 102.
        const float h = lo.x + static_cast<float>(p->samples[r * n + c]) / 255.0f * (hi.x - lo.x);
        auto corner = [&](int cc, int rr) {
          const kyVec3 local(h, lo.y + static_cast<float>(cc) * (hi.y - lo.y) / static_cast<float>(n),
                             lo.z + static_cast<float>(rr) * (hi.z - lo.z) / static_cast<float>(n));
          // Each world coordinate is the dot product of one axis row with the local point.
          return kyVec3(p->axis[0] * local, p->axis[1] * local, p->axis[2] * local);
        };
        const kyVec3 q[4] = {corner(c, r), corner(c + 1, r), corner(c + 1, r + 1), corner(c, r + 1)};
        // The mask wraps the last edge from corner 3 back to corner 0.
        for (int e = 0; e < 4; e++) {
          gl.glVertex3fv(q[e].ToFloatPtr());
          gl.glVertex3fv(q[(e + 1) & 3].ToFloatPtr());
        }
      }
      gl.glEnd();
    }
  }
}
