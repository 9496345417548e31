// Area connectivity: numbers that make "are these areas connected" a comparison. Every flood
// takes the next value of the world's counter and writes it into each area it reaches; two areas
// are connected exactly when their numbers agree.
#include "corelib/containers/List.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Visits every area reached from the start through the portals `follow` lets through. `claim`
// marks an area and answers false when it was marked already. An explicit stack keeps a long chain
// of areas off the thread's stack.
template <typename Claim, typename Follow>
void Flood(worldArea_t* areas, int start, Claim claim, Follow follow) {
  if (!claim(areas[start])) return;
  kyList<int> stack(64);
  stack.Append(start);
  while (stack.Num() > 0) {
    const int areaNum = stack[stack.Num() - 1];
    stack.RemoveIndex(stack.Num() - 1);
    for (const areaPortal_t* p = areas[areaNum].portals; p; p = p->next) {
      if (follow(*p->doublePortal) && claim(areas[p->intoArea])) stack.Append(p->intoArea);
    }
  }
}

}  // namespace

void kyRenderWorldLocal::FloodStateConnections(int areaNum, int bit) {
  const int mark = connectedAreaNum;
  Flood(
      portalAreas, areaNum,
      [&](worldArea_t& a) {
        if (a.connectedAreaNum[bit] == mark) return false;
        a.connectedAreaNum[bit] = mark;
        return true;
      },
      [&](const interAreaPortal_t& p) { return !(p.blockingBits & (1 << bit)); });
}

void kyRenderWorldLocal::FloodAreaGroup(int areaNum) {
  const int mark = connectedAreaNum;
  Flood(
      portalAreas, areaNum,
      [&](worldArea_t& a) {
        if (a.connectedGroup == mark) return false;
        a.connectedGroup = mark;
        return true;
      },
      [](const interAreaPortal_t&) { return true; });
}

void kyRenderWorldLocal::FloodFlagRegion(int areaNum, int flag, bool mark) {
  const int number = connectedAreaNum;
  Flood(
      portalAreas, areaNum,
      [&](worldArea_t& a) {
        if (a.regionNums[flag - 1] == number) return false;
        a.regionNums[flag - 1] = number;
        if (mark) a.areaPortalFlags |= 1 << flag;
        return true;
      },
      [&](const interAreaPortal_t& p) { return !(p.flags & (1 << flag)); });
}

void kyRenderWorldLocal::SeedFlagRegions(const interAreaPortal_t& portal, int flag, bool firstSideUnmarked) {
  if (!(portal.flags & (1 << flag))) return;
  // The first one-sided portal leaves the record's first area, so it leads into the second.
  for (int side = 0; side < 2; side++) {
    connectedAreaNum++;
    const bool mark = side == 1 || !firstSideUnmarked;
    FloodFlagRegion(portal.portals[side]->intoArea, flag, mark);
  }
}

void kyRenderWorldLocal::ResetPortalConnectivity() {
  for (int i = 0; i < numInterAreaPortals; i++) doublePortals[i].blockingBits = 0;
  for (int i = 0; i < numPortalAreas; i++) {
    worldArea_t& area = portalAreas[i];
    for (int& n : area.connectedAreaNum) n = -1;
    for (int& n : area.regionNums) n = -1;
    area.connectedGroup = -1;
    area.areaPortalFlags = 0;
  }
  // Only equal numbers carry meaning, so an area already numbered by an earlier area's flood is
  // not flooded again: each component is numbered once and a long chain stays linear.
  for (int i = 0; i < numPortalAreas; i++) {
    worldArea_t& area = portalAreas[i];
    for (int bit = 0; bit < 3; bit++) {
      if (area.connectedAreaNum[bit] != -1) continue;
      connectedAreaNum++;
      FloodStateConnections(i, bit);
    }
    if (area.connectedGroup != -1) continue;
    connectedAreaNum++;
    FloodAreaGroup(i);
  }
  for (int i = 0; i < numInterAreaPortals; i++) {
    SeedFlagRegions(doublePortals[i], PORTALFLAG_OUTSIDE, true);
    for (int flag = PORTALFLAG_BLOCKAMBIENT; flag <= PORTALFLAG_PLAYZONE; flag++) {
      SeedFlagRegions(doublePortals[i], flag, false);
    }
  }
  for (int i = 0; i < numPortalAreas; i++) {
    for (int flag = 1; flag <= 5; flag++) {
      if (portalAreas[i].regionNums[flag - 1] == -1) {
        connectedAreaNum++;
        FloodFlagRegion(i, flag, false);
      }
    }
  }
}

int kyRenderWorldLocal::FindPortal(const kyBounds& bounds) const {
  for (int i = 0; i < numInterAreaPortals; i++) {
    const areaPortal_t* portal = doublePortals[i].portals[0];
    kyBounds wb;
    portal->w->GetBounds(wb);
    bool apart = false;
    for (int a = 0; a < 3; a++) apart |= wb[0][a] > bounds[1][a] || bounds[0][a] > wb[1][a];
    if (apart || bounds.PlaneSide(portal->plane, 0.1f) != kyPlane::SIDE_CROSS) continue;
    return i + 1;
  }
  return 0;
}

void kyRenderWorldLocal::SetPortalState(int portal, int blockingBits) {
  if (portal == 0) return;
  if (portal < 1 || portal > numInterAreaPortals) {
    common->Error("SetPortalState: bad portal number %i", portal);
  }
  interAreaPortal_t& dp = doublePortals[portal - 1];
  const int old = dp.blockingBits;
  if (old == blockingBits) return;
  dp.blockingBits = blockingBits;
  // Only the record's first area is numbered anew: the far side keeps its number, so the two
  // differ exactly when this portal was the only link.
  for (int bit = 0; bit < 3; bit++) {
    if (((old ^ blockingBits) >> bit) & 1) {
      connectedAreaNum++;
      FloodStateConnections(dp.portals[1]->intoArea, bit);
    }
  }
  if (kyDemoFile* demo = RD_RecordingDemo()) RD_WritePortalState(demo, portal, blockingBits);
}

int kyRenderWorldLocal::GetPortalState(int portal) {
  if (portal == 0) return 0;
  if (portal < 1 || portal > numInterAreaPortals) {
    common->Error("GetPortalState: bad portal number %i", portal);
  }
  return doublePortals[portal - 1].blockingBits;
}

void kyRenderWorldLocal::UpdatePortalOcclusionTests(int key) {
  for (int i = 0; i < numInterAreaPortals; i++) {
    if (doublePortals[i].occlusionTestHandle != -1) UpdateOcclusionTestDef(doublePortals[i].occlusionTestHandle, key);
  }
}

void kyRenderWorldLocal::CheckAreas(int areaA, int areaB) const {
  if (areaA < 0 || areaB < 0 || areaA >= numPortalAreas || areaB >= numPortalAreas) {
    common->Error("kyRenderWorldLocal::AreasAreConnected: bad areas: %i, %i", areaA, areaB);
  }
}

bool kyRenderWorldLocal::AreasAreConnected(int areaA, int areaB, portalConnection_t connection) {
  if (areaA == -1 || areaB == -1) return false;
  CheckAreas(areaA, areaB);
  int bit;
  switch (connection) {
    case PS_BLOCK_VIEW: bit = 0; break;
    case PS_BLOCK_LOCATION: bit = 1; break;
    case PS_BLOCK_AIR: bit = 2; break;
    default:
      common->Error("kyRenderWorldLocal::AreasAreConnected: bad connection number: %i", static_cast<int>(connection));
      return false;
  }
  return portalAreas[areaA].connectedAreaNum[bit] == portalAreas[areaB].connectedAreaNum[bit];
}

bool kyRenderWorldLocal::AreasAreConnected(int areaA, int areaB, portalFlagNum_t flag) {
  if (areaA == -1 || areaB == -1) return false;
  CheckAreas(areaA, areaB);
  if (flag < 1 || flag > 5) {
    common->Error("kyRenderWorldLocal::AreasAreConnected: bad flag: %i", static_cast<int>(flag));
  }
  return portalAreas[areaA].regionNums[flag - 1] == portalAreas[areaB].regionNums[flag - 1];
}

bool kyRenderWorldLocal::AreasAreConnected(int areaA, int areaB) {
  if (areaA == -1 || areaB == -1) return false;
  CheckAreas(areaA, areaB);
  return portalAreas[areaA].connectedGroup == portalAreas[areaB].connectedGroup;
}
