// Forwarding of the effects' calls to the bound game object.
#include "effects/GameServices.h"

#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"

namespace {

// Passes effect requests to the game object that Com_Game returns, looked up anew on each call,
// and drops them when there is none. Traces are first filled in as misses, so callers can read the
// result either way.
void Miss(trace_t& result, const kyVec3& end) {
  result.fraction = 1.0f;
  result.endpos = end;
}

}  // namespace

void BSE_ViewEffect(int kind, float a, float b) {
  if (kyGame* game = Com_Game()) {
    game->ViewEffect(kind, a, b);
  }
}

// The return value has to be tested, because without a game the three outputs keep whatever the
// caller had in them.
bool BSE_GetCurrentView(kyVec3& origin, kyMat3& axis, float& fov) {
  kyGame* game = Com_Game();
  if (!game) {
    return false;
  }
  game->GetCurrentView(origin, axis, fov);
  return true;
}

void BSE_PlayEffect(int declIndex, const kyVec3& color, const kyVec3& origin, const kyMat3& axis, float distanceOffset) {
  if (kyGame* game = Com_Game()) {
    game->PlayEffect(declIndex, color, origin, axis, 0, kyVec3(0.0f, 0.0f, 0.0f), distanceOffset);
  }
}

void BSE_TraceModel(trace_t& result, const kyVec3& start, const kyVec3& end, const kyTraceModel* model) {
  // Set before the game is asked: with no game, fraction stays 1, which woParticle::CheckCollision
  // takes as no hit.
  Miss(result, end);
  if (kyGame* game = Com_Game()) {
    game->TraceModel(result, start, end, model, BSE_TRACE_CONTENTS);
  }
}

void BSE_TracePoint(trace_t& result, const kyVec3& start, const kyVec3& end) {
  Miss(result, end);
  if (kyGame* game = Com_Game()) {
    game->TracePoint(result, start, end, BSE_TRACE_CONTENTS);
  }
}

void BSE_SpawnDebris(const char* entityDef, float lifeMsec, const kyVec3& origin, const kyMat3& axis,
                     const kyVec3& velocity, const kyVec3& angularVelocity) {
  if (kyGame* game = Com_Game()) {
    game->SpawnDebris(entityDef, lifeMsec, origin, axis, velocity, angularVelocity, 0);
  }
}
