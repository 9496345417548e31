// View entities and their surfaces: the model each entity draws this frame (dynamic models
// instantiated once a frame in each of the two frame-data sets), the entity's screen rectangle,
// and the entity pass that adds one draw surface for each drawable surface of each model.
#pragma once

#include "renderer/RenderSystem.h"
#include "renderer/frontend/ScreenRect.h"

class kyMaterial;
class kyRenderEntityLocal;
class kyRenderModel;
class woRenderEffectLocal;
struct renderEntity_t;
struct viewEntity_t;

// The frame-data set of the calling thread: 1 on the render thread while it runs a frame, else 0.
// The two never share a cached dynamic model.
inline int R_FrameDataSet() { return renderSideMarker != 0 ? 1 : 0; }

// The material a surface is drawn with: the entity's custom shader over everything, else its
// skin's remapping of the surface's own.
const kyMaterial* R_RemapShaderBySkin(const kyMaterial* material, const renderEntity_t& r);
// The def's record for the current view, made once a view (frame memory, at the head of the
// view's list) with its placement, distances and fade.
viewEntity_t* R_ViewEntityForDef(kyRenderEntityLocal* def);
// Calls the entity's callback; an entity left without a model is an error. Returns whether the
// callback reported a change.
bool R_IssueEntityDefCallback(kyRenderEntityLocal* def);
// The model to draw: the def's own for a static model, else the calling set's cached
// instantiation, made again when it is stale. A def without a model is an error.
kyRenderModel* R_EntityDefDynamicModel(kyRenderEntityLocal* def);
// Drops the calling set's cached dynamic model, before a new one is made.
void R_ReleaseEntityDynamicModel(kyRenderEntityLocal* def);
// The screen rectangle of the entity's reference bounds placed by its axis and origin.
kyScreenRect R_EntityScissorRect(const viewEntity_t* v);
// The entity pass of the current view: empties surfList, then adds the surfaces of every visible
// view entity, farthest first.
void R_AddEntitySurfaces();
// The effect def's record for the current view (linked at the head of the view's effect list), or
// null when its distance limits leave it out.
viewEntity_t* R_ViewEntityForEffect(woRenderEffectLocal* def);
// The effect def whose view record this is (a record of a view's effects list).
woRenderEffectLocal* R_EffectDefOfViewEntity(const viewEntity_t* v);
// The effect's model drawn for this frame (once a frame however many views draw it), or null.
kyRenderModel* R_EffectModelForView(woRenderEffectLocal* def);
// Effects and the queued imposters of the current view.
void R_AddEffectSurfaces();
void R_AddImposterSurfaces();
