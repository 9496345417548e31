// The game object's services to running effects. Each is skipped when no game object is bound (a
// render demo replays effects without a game module): a skipped trace reports no hit.
#pragma once

#include "collision/CollisionModelManager.h"

class kyTraceModel;

// The contents particles collide with: solid and the effect-blocking bit.
constexpr int BSE_TRACE_CONTENTS = 0x801;

void BSE_ViewEffect(int kind, float a, float b);
// False, leaving the outputs alone, without a game object.
bool BSE_GetCurrentView(kyVec3& origin, kyMat3& axis, float& fov);
void BSE_PlayEffect(int declIndex, const kyVec3& color, const kyVec3& origin, const kyMat3& axis, float distanceOffset);
void BSE_TraceModel(trace_t& result, const kyVec3& start, const kyVec3& end, const kyTraceModel* model);
void BSE_TracePoint(trace_t& result, const kyVec3& start, const kyVec3& end);
void BSE_SpawnDebris(const char* entityDef, float lifeMsec, const kyVec3& origin, const kyMat3& axis,
                     const kyVec3& velocity, const kyVec3& angularVelocity);
