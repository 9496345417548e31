// The renderer's console variables: every r_ switch, tuning value and debug aid, declared as static
// records that register with the variable system when it starts. Generated table; keep the order.
#include "renderer/system/RenderCVars.h"

#include "renderer/system/RenderInit.h"

// GL driver, errors and workarounds.
kyCVar r_glDriver("r_glDriver", "", CVF_RENDERER, "the GL library to load, for example opengl32; empty loads libGL.so.1");
// Starts as the word "unknown" and not as empty text, so a test for an unset vendor has to compare
// with that word.
kyCVar r_glDriverVendor("r_glDriverVendor", "unknown", CVF_RENDERER, "OpenGL driver vendor");
// The inhibit switches are negative: 0 leaves the extension available and 1 turns it off.
kyCVar r_inhibitFBO("r_inhibitFBO", "0", CVF_BOOL | CVF_RENDERER, "Disable the fbo extension.");
// Unlike the two inhibit switches around it, this one carries the archive flag.
kyCVar r_inhibitEXTGPP("r_inhibitEXTGPP", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "Disable the GPU program params extension.");
kyCVar r_inhibitGLSL("r_inhibitGLSL", "0", CVF_BOOL | CVF_RENDERER, "Disable glsl extensions.");
// Ignoring is the default, so anyone hunting a GL error has to set this to 0 first.
kyCVar r_ignoreGLErrors("r_ignoreGLErrors", "1", CVF_BOOL | CVF_RENDERER, "ignore GL errors");
// glFinish blocks the caller until the GL has completed its pending commands, so turning this on
// removes the overlap between processor and graphics work at the frame's end.
kyCVar r_finish("r_finish", "0", CVF_BOOL | CVF_RENDERER, "force a call to glFinish() every frame");
// The same stall as r_finish but after each draw, so its cost grows with the number of draws;
// useful for tying a slow or failing command to the draw that issued it.
kyCVar r_forceGLFinish("r_forceGLFinish", "0", CVF_BOOL | CVF_RENDERER, "force a call to glFinish() after each draw");
// The interval counts vertical blanks: 0 swaps without waiting, 1 waits for one blank and so caps
// the frame rate at the display's refresh rate.
kyCVar r_swapInterval("r_swapInterval", "0", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "changes wglSwapInterval");
// A state cache holds true only while changes go through the GL_*() calls. Code that calls GL
// directly can leave it out of step, and turning this off helps to tell such a fault from others.
kyCVar r_useStateCaching("r_useStateCaching", "1", CVF_BOOL | CVF_RENDERER, "avoid redundant state changes in GL_*() calls");
// Drawing to the front buffer becomes visible without a buffer swap, so a frame can be watched as
// it builds up.
kyCVar r_frontBuffer("r_frontBuffer", "0", CVF_BOOL | CVF_RENDERER, "draw to front buffer for debugging");
kyCVar r_useCombinerDisplayLists("r_useCombinerDisplayLists", "1", CVF_BOOL | CVF_RENDERER, "use combiner display lists");
kyCVar r_useTripleTextureARB("r_useTripleTextureARB", "1", CVF_BOOL | CVF_RENDERER, "use triple texture a r b");
kyCVar r_useNV20MonoLights("r_useNV20MonoLights", "1", CVF_BOOL | CVF_RENDERER, "use n v20 mono lights");
kyCVar r_useVisDebugARBPrograms("r_useVisDebugARBPrograms", "1", CVF_BOOL | CVF_RENDERER, "use vertex/fragment programs to visualize debugging tools");

// Threading and frame timing.
kyCVar r_useThreadedRenderer("r_useThreadedRenderer", "0", CVF_RENDERER | CVF_ARCHIVE, "Enabled multi-threaded renderer.\n 1 = Locked to game frames.\n 2 = Unlocked from game frames");
// Concerns timings of both the render and the game side, which overlap in time when the renderer
// is threaded; the two figures are then not to be added up as the frame's length.
kyCVar r_showFrameTimings("r_showFrameTimings", "0", CVF_BOOL | CVF_RENDERER, "displays threaded render and game cpu timings");
// With a threaded renderer the slower end makes the other wait, so this tells which of the two is
// worth speeding up.
kyCVar r_showSmp("r_showSmp", "0", CVF_BOOL | CVF_RENDERER, "show which end (front or back) is blocking");

// Display, screen and projection.
kyCVar r_gamma("r_gamma", "1", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "changes gamma tables", 0.5f, 3.0f);
// The range starts at 0.5, which keeps out a zero that would turn the whole table black, and it
// ends at 2, lower than the 3 allowed for r_gamma.
kyCVar r_brightness("r_brightness", "1", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "changes gamma tables", 0.5f, 2.0f);
// Both a switch and a level: 0 is off, and a value up to the declared 195 is the level to test.
kyCVar r_testGamma("r_testGamma", "0", CVF_FLOAT | CVF_RENDERER, "if > 0 draw a grid pattern to test gamma levels", 0.0f, 195.0f);
kyCVar r_testGammaBias("r_testGammaBias", "0", CVF_FLOAT | CVF_RENDERER, "if > 0 draw a grid pattern to test gamma levels");
kyCVar r_testStepGamma("r_testStepGamma", "0", CVF_FLOAT | CVF_RENDERER, "if > 0 draw a grid pattern to test gamma levels");
kyCVar r_screenFraction("r_screenFraction", "100", CVF_INTEGER | CVF_RENDERER, "for testing fill rate, the resolution of the entire screen can be changed");
// Kept as text because it takes several forms, which ClearColor in FrameSettings.cpp tells apart.
// Exactly "0" can leave the old picture; "0.0" is two characters longer, fails that test and
// clears to purple. "2" clears to black, and "1 0 0" is read as three numbers and clears to red.
kyCVar r_clear("r_clear", "0", CVF_RENDERER, "force screen clear every frame, 1 = purple, 2 = black, 'r g b' = custom");
// The lower bound stays above zero because a perspective projection breaks down with the near
// plane at 0. Smaller values also cost depth precision, as most of the depth range is spent close
// to the near plane.
kyCVar r_znear("r_znear", "3", CVF_FLOAT | CVF_RENDERER, "near Z clip plane distance", 0.001f, 200.0f);
kyCVar r_jitter("r_jitter", "0", CVF_BOOL | CVF_RENDERER, "randomly subpixel jitter the projection matrix");
kyCVar r_jitterRadial("r_jitterRadial", "0", CVF_FLOAT | CVF_RENDERER, "radial jitter view matrix around the specified distance");
kyCVar r_jitterRadius("r_jitterRadius", "1", CVF_FLOAT | CVF_RENDERER, "offset from screen origin for jitter");
kyCVar r_jitterBias("r_jitterBias", "0.5", CVF_FLOAT | CVF_RENDERER, "jitter radius bias");
// Zero means no override, so a far distance of 0 cannot be asked for.
kyCVar r_useFrustumFarDistance("r_useFrustumFarDistance", "0", CVF_FLOAT | CVF_RENDERER, "if != 0 force the view frustum far distance to this distance");
kyCVar r_useOffscreenScreenshotBuffer("r_useOffscreenScreenshotBuffer", "1", CVF_BOOL | CVF_RENDERER, "1 = use offscreen buffer for screenshots to support post-processing");
// Three angles in one text value, in the order pitch, yaw, roll; a reader has to split it.
kyCVar r_mapShotAngles("r_mapShotAngles", "0 0 0", CVF_RENDERER, "Pitch Yaw Roll of mapshot angles");
kyCVar r_useMinimalGuiDraw("r_useMinimalGuiDraw", "0", CVF_BOOL | CVF_RENDERER, "draw the GUI with the fewest state changes");
kyCVar r_forceLoadImages("r_forceLoadImages", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "draw all images to screen after registration");

// Geometry, buffers and materials.
kyCVar r_useVertexBuffers("r_useVertexBuffers", "1", CVF_INTEGER | CVF_RENDERER, "use ARB_vertex_buffer_object for vertexes", 0.0f, 1.0f, R_ArgCompletion_Integer0To1);
// An integer with the range 0 to 1 where other switches are booleans; the bounds and the
// completion function go together. It is archived, while r_useVertexBuffers is not.
kyCVar r_useIndexBuffers("r_useIndexBuffers", "1", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "use ARB_vertex_buffer_object for indexes", 0.0f, 1.0f, R_ArgCompletion_Integer0To1);
// A choice of three usages and not a switch: the default 1 means dynamic, and stream has to be
// chosen with 2. In GL the usage is a hint about how often data changes, so it affects speed and
// not the picture.
kyCVar r_useVertexBufferStream("r_useVertexBufferStream", "1", CVF_INTEGER | CVF_RENDERER, "Use stream instead of dynamic vbo's ( 0 = static 1 = dynamic 2 = stream");
kyCVar r_useCachedDynamicModels("r_useCachedDynamicModels", "1", CVF_BOOL | CVF_RENDERER, "cache snapshots of dynamic models");
kyCVar r_useDeferredTangents("r_useDeferredTangents", "1", CVF_BOOL | CVF_RENDERER, "defer tangents calculations after deform");
// Reordering brings triangles that share vertices closer together, so the graphics card can reuse
// vertices it has just transformed. The set of triangles stays the same.
kyCVar r_orderIndexes("r_orderIndexes", "1", CVF_BOOL | CVF_RENDERER, "perform index reorganization to optimize vertex use");
// A texture seam duplicates vertices that share a position. Treated as different they would make
// the seam look like an open edge, and shadow silhouettes would gain false edges there; only the
// position matters to a shadow.
kyCVar r_useSilRemap("r_useSilRemap", "1", CVF_BOOL | CVF_RENDERER, "consider verts with the same XYZ, but different ST the same for shadows");
kyCVar r_singleTriangle("r_singleTriangle", "0", CVF_INTEGER | CVF_RENDERER, "only draw a single triangle per primitive");
// Compares against stored bounds, so it finds surfaces whose geometry changed without their bounds
// being recalculated.
kyCVar r_checkBounds("r_checkBounds", "0", CVF_BOOL | CVF_RENDERER, "compare all surface bounds with precalculated ones");
// Applies where a material's registers do not depend on changing input such as time; others still
// have to be evaluated as they are drawn.
kyCVar r_useConstantMaterials("r_useConstantMaterials", "1", CVF_BOOL | CVF_RENDERER, "use pre-calculated material registers if possible");
// Holds a material name, and empty means no override. R_TakeFrameSettings looks the name up when
// it takes the frame's settings, so the render side gets a material pointer and does not read this
// text while the console may be replacing it.
kyCVar r_materialOverride("r_materialOverride", "", CVF_RENDERER, "overrides all materials", R_ArgCompletion_MaterialName);
// Turning this off trades the saving of deferral for a callback that runs inside the update, which
// makes it easier to trace back to its cause.
kyCVar r_useEntityCallbacks("r_useEntityCallbacks", "1", CVF_BOOL | CVF_RENDERER, "if 0, issue the callback immediately at update time, rather than defering");

// Culling, scissors and portals.
kyCVar r_useLightPortalFlow("r_useLightPortalFlow", "1", CVF_BOOL | CVF_RENDERER, "use light portal flow");
kyCVar r_useNodeCommonChildren("r_useNodeCommonChildren", "1", CVF_BOOL | CVF_RENDERER, "use node common children");
// The levels build on each other: 2 keeps the sphere test and adds the box test. A sphere is
// cheaper to reject, while a box fits more closely.
kyCVar r_useCulling("r_useCulling", "2", CVF_INTEGER | CVF_RENDERER, "0 = none, 1 = sphere, 2 = sphere + box", 0.0f, 2.0f, R_ArgCompletion_Integer0To2);
// The default is the highest level, so lowering it step by step shows which test wrongly drops a
// light.
kyCVar r_useLightCulling("r_useLightCulling", "3", CVF_INTEGER | CVF_RENDERER, "0 = none, 1 = box, 2 = exact clip of polyhedron faces, 3 = also areas", 0.0f, 3.0f, R_ArgCompletion_Integer0To3);
kyCVar r_useLightScissors("r_useLightScissors", "1", CVF_BOOL | CVF_RENDERER, "use light scissors");
// The default 1 is the middle choice: the exact rectangle is used when the light is near clipped,
// where 0 would fall back to the full screen. Value 2 extends the exact calculation to the other
// lights.
kyCVar r_useClippedLightScissors("r_useClippedLightScissors", "1", CVF_INTEGER | CVF_RENDERER, "0 = full screen when near clipped, 1 = exact when near clipped, 2 = exact always", 0.0f, 2.0f, R_ArgCompletion_Integer0To2);
kyCVar r_useEntityCulling("r_useEntityCulling", "1", CVF_BOOL | CVF_RENDERER, "use entity culling");
kyCVar r_useEntityScissors("r_useEntityScissors", "1", CVF_BOOL | CVF_RENDERER, "use entity scissors");
kyCVar r_useInteractionCulling("r_useInteractionCulling", "1", CVF_BOOL | CVF_RENDERER, "use interaction culling");
// The declared range is signed, -2 to 2, and has a completion function of its own to match. The
// default 2 adds the portal crop to the rectangle of value 1.
kyCVar r_useInteractionScissors("r_useInteractionScissors", "2", CVF_INTEGER | CVF_RENDERER, "1 = use a custom scissor rectangle for each shadow interaction, 2 = also crop using portal scissors", -2.0f, 2.0f, R_ArgCompletion_IntegerMinus2To2);
kyCVar r_useShadowCulling("r_useShadowCulling", "1", CVF_BOOL | CVF_RENDERER, "use shadow culling");
kyCVar r_useInteractionTable("r_useInteractionTable", "1", CVF_BOOL | CVF_RENDERER, "use interaction table");
// Scissoring limits which pixels are touched and not which geometry is submitted, so turning it
// off costs fill rate.
kyCVar r_useScissor("r_useScissor", "1", CVF_BOOL | CVF_RENDERER, "scissor clip as portals and lights are processed");
kyCVar r_usePortals("r_usePortals", "1", CVF_BOOL | CVF_RENDERER, "use portals");
// The GL depth bounds test looks at the depth already stored at the pixel and not at the
// fragment's own. Shadow volume fragments can thus be dropped where the surface behind them lies
// outside the light's depth range.
kyCVar r_useDepthBoundsTest("r_useDepthBoundsTest", "1", CVF_BOOL | CVF_RENDERER, "use depth bounds test");
kyCVar r_useDestinationScissor("r_useDestinationScissor", "1", CVF_BOOL | CVF_RENDERER, "use destination scissor");
kyCVar r_useMaxVisDist("r_useMaxVisDist", "1", CVF_BOOL | CVF_RENDERER, "cull entities beyond their maximum visibility distance");
// Off by default: clipping settles the doubtful triangles exactly but costs processor time,
// whereas leaving them in merely lights a few triangles to no effect.
kyCVar r_usePreciseTriangleInteractions("r_usePreciseTriangleInteractions", "0", CVF_BOOL | CVF_RENDERER, "1 = do winding clipping to determine if each ambiguous tri should be lit");
// ClearColor also reads this: a non-zero value has the frame cleared even with r_clear at "0",
// because a view moved away from its locked surfaces leaves parts of the screen undrawn.
kyCVar r_lockSurfaces("r_lockSurfaces", "0", CVF_BOOL | CVF_RENDERER, "allow moving the view point without changing the composition of the scene, including culling");
// Here and in the two variables below, -1 is the off value, since 0 would be the index of a real
// light, entity or surface.
kyCVar r_singleLight("r_singleLight", "-1", CVF_INTEGER | CVF_RENDERER, "suppress all but one light");
kyCVar r_singleEntity("r_singleEntity", "-1", CVF_INTEGER | CVF_RENDERER, "suppress all but one entity");
kyCVar r_singleSurface("r_singleSurface", "-1", CVF_INTEGER | CVF_RENDERER, "suppress all but one surface on each entity");
// Unlike the index variables above, this is a plain switch with 0 as off. It also forces the clear
// in ClearColor, since the areas left out would otherwise show the previous picture.
kyCVar r_singleArea("r_singleArea", "0", CVF_BOOL | CVF_RENDERER, "only draw the portal area the view is actually in");

// Shadows.
kyCVar r_shadows("r_shadows", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "enable shadows");
// The default 0 covers both passes; 1 and 2 isolate the near or the far one.
kyCVar r_shadowPass("r_shadowPass", "0", CVF_INTEGER | CVF_RENDERER, "0 = all, 1 = near, 2 = far shadow pass");
// Changing this at run time is not enough: declarations have to be reloaded and the map restarted,
// and stencil shadows remain the fallback.
kyCVar r_useShadowMaps("r_useShadowMaps", "0", CVF_BOOL | CVF_RENDERER, "enable shadow mapped shadows (will fall back to stencil shadows, reloadDecls + map restart needed)");
kyCVar r_useShadowProjectedCull("r_useShadowProjectedCull", "1", CVF_BOOL | CVF_RENDERER, "use shadow projected cull");
kyCVar r_useShadowFastParallel("r_useShadowFastParallel", "1", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "use optimized shadow rendering for parallel light sources (doesn't make a speed difference and gives render errors)");
kyCVar r_useShadowInfinite("r_useShadowInfinite", "1", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "use infinite shadows");
kyCVar r_useShadowSurfaceScissor("r_useShadowSurfaceScissor", "1", CVF_BOOL | CVF_RENDERER, "use shadow surface scissor");
// Stencil shadow volumes need different stencil operations for front and back faces. With this
// off, the same volume has to be drawn twice with opposite culling, which doubles its vertex work.
kyCVar r_useTwoSidedStencil("r_useTwoSidedStencil", "1", CVF_BOOL | CVF_RENDERER, "do stencil shadows in one pass with different ops on each side");
kyCVar r_useExternalShadows("r_useExternalShadows", "1", CVF_INTEGER | CVF_RENDERER, "use external shadows (2: no caps, counted where the depth test fails)");
kyCVar r_useOptimizedShadows("r_useOptimizedShadows", "1", CVF_BOOL | CVF_RENDERER, "use optimized shadows");
// In GL the depth offset is factor * slope + units * r, with r the smallest depth step the buffer
// resolves. The defaults, factor 0 and bias -1, give -1 * r: one step toward the viewer, whatever
// the slope.
kyCVar r_shadowPolygonOffset("r_shadowPolygonOffset", "-1", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "bias value added to depth test for stencil shadow drawing");
kyCVar r_shadowPolygonFactor("r_shadowPolygonFactor", "0", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "scale value for stencil shadow drawing");
// This pair stands in for the two variables above under draw method 3, which is the default of
// r_vonoDrawMethod. Tuning the plain pair may therefore show no change until the method is
// changed.
kyCVar r_shadowPolygonOffsetMT("r_shadowPolygonOffsetMT", "-1", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "bias value added to depth test for stencil shadow drawing (vonodraw method 3)");
kyCVar r_shadowPolygonFactorMT("r_shadowPolygonFactorMT", "0", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "scale value for stencil shadow drawing (vonodraw method 3)");
// The slope part of the offset. At its default 0 a steep surface is shifted no more than one
// facing the viewer.
kyCVar r_offsetfactor("r_offsetfactor", "0", CVF_FLOAT | CVF_RENDERER, "polygon offset parameter");
// With r_offsetfactor at 0, the default shifts depth by -600 smallest steps, toward the viewer.
// The range is symmetric, so a positive value can push surfaces away instead.
kyCVar r_offsetunits("r_offsetunits", "-600", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "polygon offset parameter", -2000.0f, 2000.0f);
// Zero describes a point light, which has hard shadow edges; a larger radius spreads the samples.
kyCVar r_lightSourceRadius("r_lightSourceRadius", "0", CVF_FLOAT | CVF_RENDERER, "for soft-shadow sampling");
kyCVar r_useShadowDitherMask("r_useShadowDitherMask", "1", CVF_BOOL | CVF_RENDERER, "use shadow dither mask");
// A multiplier, so 1 leaves the distance unchanged and 0.5 halves it.
kyCVar r_useShadowVisDistMult("r_useShadowVisDistMult", "1", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "multiplier of the shadow visibility distance");
kyCVar r_lightAllBackFaces("r_lightAllBackFaces", "0", CVF_BOOL | CVF_RENDERER, "light all the back faces, even when they would be shadowed");

// Lighting, ambient and shading programs.
kyCVar r_lightScale("r_lightScale", "2", CVF_FLOAT | CVF_RENDERER, "all light intensities are multiplied by this");
kyCVar r_flareSize("r_flareSize", "1", CVF_FLOAT | CVF_RENDERER, "scale the flare deforms from the material def");
kyCVar r_ambientMap("r_ambientMap", "0", CVF_BOOL | CVF_RENDERER, "");
kyCVar r_ambientMapNoUpdate("r_ambientMapNoUpdate", "0", CVF_BOOL | CVF_RENDERER, "");
// Also a multiplier: 1 leaves ambient light as authored and 0 removes it.
kyCVar r_ambientScale("r_ambientScale", "1", CVF_FLOAT | CVF_RENDERER, "scale of the ambient light");
kyCVar r_ambientARB("r_ambientARB", "0", CVF_BOOL | CVF_RENDERER, "");
kyCVar r_glowbase("r_glowbase", "0", CVF_FLOAT | CVF_RENDERER, "base of the glow");
kyCVar r_atmosScale("r_atmosScale", "1", CVF_FLOAT | CVF_RENDERER, "scale of the atmosphere");
// Without the fade, a flat particle shows a hard line where it cuts through a wall or the ground.
// Fading it needs the scene's depth at that pixel.
kyCVar r_softParticles("r_softParticles", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "fade particles where they meet geometry");
kyCVar r_useDitherMask("r_useDitherMask", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "dither fading surfaces");
// Sample coverage works on multisampled targets: with 4 samples, a coverage of 0.5 writes about 2
// of them. An entity can fade this way without blending or sorting.
kyCVar r_useSampleCoverage("r_useSampleCoverage", "1", CVF_BOOL | CVF_RENDERER, "Use multisample coverage to fade entities.");
// Here the coverage comes from the fragment's alpha and not from one value for the draw, which
// softens the edges of alpha-tested surfaces. Without multisampling it has no such effect.
kyCVar r_useAlphaToCoverage("r_useAlphaToCoverage", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "Use alpha to coverage.");
// An offscreen target is not visible by itself, so its picture has to be brought to the window
// before it can be seen.
kyCVar r_useFBODestinationBuffer("r_useFBODestinationBuffer", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "render into a frame buffer object instead of the window");
// The scale is inverted: 0 is the best quality, and larger numbers ask for less detail.
kyCVar r_shaderQuality("r_shaderQuality", "0", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "Sets the level of detail to use for shaders, 0 = highest");
// Trades texture fetches for arithmetic, so which setting is faster depends on the graphics card.
// Terrain textures have a separate switch, r_vonotexturePreferALU, whose default is the opposite.
kyCVar r_shaderPreferALU("r_shaderPreferALU", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "compute in shader instructions rather than lookup textures");
// Filtering averages neighbouring normals and leaves the result shorter than one unit, which dims
// highlights. Normalising restores the length at the price of extra shader instructions.
kyCVar r_normalizeNormalMaps("r_normalizeNormalMaps", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "normalize normal maps in the shaders");
kyCVar r_shaderSkipSpecCubeMaps("r_shaderSkipSpecCubeMaps", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "skip specular cube maps in the shaders");
kyCVar r_refractOffset("r_refractOffset", "0.05", CVF_FLOAT | CVF_RENDERER, "offset of refraction");
kyCVar r_notchDir("r_notchDir", "0", CVF_FLOAT | CVF_RENDERER, "notch direction");
kyCVar r_refractFovChange("r_refractFovChange", "0", CVF_FLOAT | CVF_RENDERER, "field of view change of refraction");

// Streamed terrain texture.
kyCVar r_vonoDrawMethod("r_vonoDrawMethod", "3", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "");
kyCVar r_vonotexturePreferALU("r_vonotexturePreferALU", "1", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "");
// Counts uploads and binds separately, as a texture may be bound often but uploaded once.
kyCVar r_showVonoTexture("r_showVonoTexture", "0", CVF_BOOL | CVF_RENDERER, "report vonotexture upload/bind counts");
kyCVar r_showVonoTextureSTGrid("r_showVonoTextureSTGrid", "0", CVF_BOOL | CVF_RENDERER, "Show vonoTexture ST grid");
// This and r_skipNotVonoTextureSurfaces are complements: with one of them on, the picture splits
// into terrain-textured surfaces or the rest; with both on, neither group remains.
kyCVar r_skipVonoTextureSurfaces("r_skipVonoTextureSurfaces", "0", CVF_BOOL | CVF_RENDERER, "skip rendering of vono texture surfaces");
kyCVar r_skipNotVonoTextureSurfaces("r_skipNotVonoTextureSurfaces", "0", CVF_BOOL | CVF_RENDERER, "skip not vono texture surfaces");

// Skipping parts of the frame.
kyCVar r_skipSuppress("r_skipSuppress", "0", CVF_BOOL | CVF_RENDERER, "skip suppress");
// Value 2 is not a stronger skip: it brings the shadow volumes back while the lighting stays out,
// which shows their cost by itself.
kyCVar r_skipInteractions("r_skipInteractions", "0", CVF_INTEGER | CVF_RENDERER, "1 = skip interactions, 2 = draw their shadow volumes only");
// The one variable in this list with the CVF_NOCHEAT flag.
kyCVar r_skipAtmosInteractions("r_skipAtmosInteractions", "0", CVF_INTEGER | CVF_RENDERER | CVF_NOCHEAT, "skip all light/surface interaction drawing");
kyCVar r_skipDynamicTextures("r_skipDynamicTextures", "0", CVF_BOOL | CVF_RENDERER, "skip dynamic textures");
// Everything but the copy still runs, so the change in frame time is the price of the copy.
// Effects that sample the copied image then see old contents.
kyCVar r_skipCopyTexture("r_skipCopyTexture", "0", CVF_BOOL | CVF_RENDERER, "do all rendering, but don't actually copyTexSubImage2D");
// Turns off drawing but not the work that prepares it; r_skipFrontEnd is the switch for the other
// half.
kyCVar r_skipBackEnd("r_skipBackEnd", "0", CVF_BOOL | CVF_RENDERER, "don't draw anything");
kyCVar r_skipRender("r_skipRender", "0", CVF_BOOL | CVF_RENDERER, "skip render");
// Without a current context GL commands reach no graphics card, while the engine's own loops still
// run. The remaining time is therefore mostly the engine's.
kyCVar r_skipRenderContext("r_skipRenderContext", "0", CVF_BOOL | CVF_RENDERER, "NULL the rendering context during backend 3D rendering");
kyCVar r_skipTranslucent("r_skipTranslucent", "0", CVF_BOOL | CVF_RENDERER, "skip translucent");
kyCVar r_skipAmbient("r_skipAmbient", "0", CVF_BOOL | CVF_RENDERER, "skip ambient");
kyCVar r_skipBlendLights("r_skipBlendLights", "0", CVF_BOOL | CVF_RENDERER, "skip blend lights");
kyCVar r_skipFogLights("r_skipFogLights", "0", CVF_BOOL | CVF_RENDERER, "skip fog lights");
kyCVar r_skipDeforms("r_skipDeforms", "0", CVF_BOOL | CVF_RENDERER, "skip deforms");
kyCVar r_skipFrontEnd("r_skipFrontEnd", "0", CVF_BOOL | CVF_RENDERER, "skip front end");
kyCVar r_skipUpdates("r_skipUpdates", "0", CVF_BOOL | CVF_RENDERER, "skip updates");
kyCVar r_skipOverlays("r_skipOverlays", "0", CVF_BOOL | CVF_RENDERER, "skip overlays");
// The one variable in this list with the CVF_CHEAT flag. Black specular adds nothing, so the
// diffuse part is left to be judged alone.
kyCVar r_skipSpecular("r_skipSpecular", "0", CVF_BOOL | CVF_RENDERER | CVF_CHEAT, "use black for specular");
// A flat surface means the unperturbed vertex normal, so shading faults that remain come from
// geometry or tangents and not from the map.
kyCVar r_skipBump("r_skipBump", "0", CVF_BOOL | CVF_RENDERER, "uses a flat surface instead of the bump map");
// The two values answer different questions: black leaves specular alone in view, white shows the
// lighting without the texture's colour.
kyCVar r_skipDiffuse("r_skipDiffuse", "0", CVF_INTEGER | CVF_RENDERER, "1 = use black for diffuse, 2 = use white for diffuse");
kyCVar r_skipAtmosphere("r_skipAtmosphere", "0", CVF_BOOL | CVF_RENDERER, "skips atmosphere pass");
kyCVar r_skipROQ("r_skipROQ", "0", CVF_BOOL | CVF_RENDERER, "skip r o q");
kyCVar r_skipSubviews("r_skipSubviews", "0", CVF_BOOL | CVF_RENDERER, "skip subviews");
kyCVar r_skipParticles("r_skipParticles", "0", CVF_BOOL | CVF_RENDERER, "skip particles");
// The opposite of r_skipSubviews: that one leaves out the mirrors and other inner views, this one
// leaves out the main view. With both set, neither is drawn.
kyCVar r_subviewOnly("r_subviewOnly", "0", CVF_BOOL | CVF_RENDERER, "1 = don't render main view, allowing subviews to be debugged");
kyCVar r_skipDepthAmbient("r_skipDepthAmbient", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "skip depth ambient");
kyCVar r_skipRefractCopy("r_skipRefractCopy", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "skip refract copy");
kyCVar r_skipInstances("r_skipInstances", "0", CVF_BOOL | CVF_RENDERER, "skip instances");
kyCVar r_skipLWOSurfaces("r_skipLWOSurfaces", "0", CVF_BOOL | CVF_RENDERER, "skip l w o surfaces");
kyCVar r_skipMD5Surfaces("r_skipMD5Surfaces", "0", CVF_BOOL | CVF_RENDERER, "skip m d5 surfaces");
kyCVar r_skipAreaSurfaces("r_skipAreaSurfaces", "0", CVF_BOOL | CVF_RENDERER, "skip area surfaces");
kyCVar r_skipLodEntitySurfaces("r_skipLodEntitySurfaces", "0", CVF_BOOL | CVF_RENDERER, "skip lod entity surfaces");

// Statistics reports.
kyCVar r_showUpdates("r_showUpdates", "0", CVF_BOOL | CVF_RENDERER, "show updates");
// Covers both directions, recording as well as playback.
kyCVar r_showDemo("r_showDemo", "0", CVF_BOOL | CVF_RENDERER, "report reads and writes to the demo file");
kyCVar r_showDynamic("r_showDynamic", "0", CVF_BOOL | CVF_RENDERER, "show dynamic");
kyCVar r_showLightScale("r_showLightScale", "0", CVF_BOOL | CVF_RENDERER, "show light scale");
kyCVar r_showDefs("r_showDefs", "0", CVF_BOOL | CVF_RENDERER, "show defs");
kyCVar r_showMemory("r_showMemory", "0", CVF_BOOL | CVF_RENDERER, "show memory");
// Counts the two tests apart, which shows whether the box test still rejects much after the sphere
// test of r_useCulling.
kyCVar r_showCull("r_showCull", "0", CVF_BOOL | CVF_RENDERER, "report sphere and box culling stats");
kyCVar r_showInteractions("r_showInteractions", "0", CVF_BOOL | CVF_RENDERER, "show interactions");
kyCVar r_showSurfaces("r_showSurfaces", "0", CVF_BOOL | CVF_RENDERER, "report surface/light/shadow counts");
// Any non-zero value reports; 2 adds the detail, so it is declared as an integer and not as a
// switch.
kyCVar r_showPrimitives("r_showPrimitives", "0", CVF_INTEGER | CVF_RENDERER, "report drawsurf/index/vertex counts; 2 = in detail");
kyCVar r_showBatchInfo("r_showBatchInfo", "0", CVF_BOOL | CVF_RENDERER, "show batch info");
kyCVar r_showGUISpeeds("r_showGUISpeeds", "0", CVF_BOOL | CVF_RENDERER, "show g u i speeds");
kyCVar r_showBackendSpeeds("r_showBackendSpeeds", "0", CVF_BOOL | CVF_RENDERER, "show backend speeds");
kyCVar r_showAlloc("r_showAlloc", "0", CVF_BOOL | CVF_RENDERER, "show alloc");
// Timer queries measure time on the graphics card and deliver it later, so a figure may belong to
// an earlier frame.
kyCVar r_showQueryTimers("r_showQueryTimers", "0", CVF_BOOL | CVF_RENDERER, "Show the query_timer extension results.");
// The total shows what is resident, while the per-frame figure shows what a frame really uses; a
// large gap points at textures loaded but not drawn.
kyCVar r_showTextureMemory("r_showTextureMemory", "0", CVF_INTEGER | CVF_RENDERER, "Show texture memory usage: 1 = total; 2 = per frame");
kyCVar r_showInstanceInfo("r_showInstanceInfo", "0", CVF_INTEGER | CVF_RENDERER, "Show Instance Info");
kyCVar r_listMissingInstanceProgs("r_listMissingInstanceProgs", "0", CVF_BOOL | CVF_RENDERER, "list instanced models without a program");

// Debug drawing.
kyCVar r_showPortals("r_showPortals", "0", CVF_INTEGER | CVF_RENDERER, "draw portal outlines in color based on passed / not passed");
kyCVar r_showAtmosLightProjections("r_showAtmosLightProjections", "0", CVF_BOOL | CVF_RENDERER, "show shadow clipping maps");
kyCVar r_showUnsmoothedTangents("r_showUnsmoothedTangents", "0", CVF_BOOL | CVF_RENDERER, "if 1, put all nvidia register combiner programming in display lists");
kyCVar r_showQuadTrees("r_showQuadTrees", "0", CVF_BOOL | CVF_RENDERER, "show quad trees");
kyCVar r_showSilhouette("r_showSilhouette", "0", CVF_BOOL | CVF_RENDERER, "highlight edges that are casting shadow planes");
kyCVar r_showVertexColor("r_showVertexColor", "0", CVF_BOOL | CVF_RENDERER, "show vertex color");
kyCVar r_showTexelDensity("r_showTexelDensity", "0", CVF_BOOL | CVF_RENDERER, "show the texel density of surfaces");
kyCVar r_showDynamicDefs("r_showDynamicDefs", "0", CVF_BOOL | CVF_RENDERER, "show dynamic defs");
// A completion function is given without a minimum and maximum, so the declaration itself states
// no range.
kyCVar r_showTrace("r_showTrace", "0", CVF_INTEGER | CVF_RENDERER, "show the intersection of an eye trace with the world", R_ArgCompletion_Integer0To2);
kyCVar r_showIntensity("r_showIntensity", "0", CVF_BOOL | CVF_RENDERER, "draw the screen colors based on intensity, red = 0, green = 128, blue = 255");
kyCVar r_showImages("r_showImages", "0", CVF_INTEGER | CVF_RENDERER, "1 = show all images instead of rendering, 2 = show in proportional size");
// The levels add up: 3 prints the numbers and draws planes as well as edges.
kyCVar r_showLights("r_showLights", "0", CVF_INTEGER | CVF_RENDERER, "1 = just print volumes numbers, highlighting ones covering the view, 2 = also draw planes of each volume, 3 = also draw edges of each volume");
// The off value is -2 here, not the -1 used by r_singleLight.
kyCVar r_showLightInfo("r_showLightInfo", "-2", CVF_INTEGER | CVF_RENDERER, "print the light information of the light with this index, -2 = none");
// Holds the name of an ambient cube map and not a number: empty is off, and even "0" would be
// taken as a name. R_TakeFrameSettings looks it up, and the pointer it stores is null when no such
// cube map results, although the flag is still set.
kyCVar r_showAmbientLights("r_showAmbientLights", "", CVF_RENDERER, "show ambient light sources");
kyCVar r_showShadows("r_showShadows", "0", CVF_INTEGER | CVF_RENDERER, "1 = visualize the stencil shadow volumes, 2 = draw filled in", 0.0f, 4.0f, R_ArgCompletion_Integer0To4);
// From 2 upward the overdraw count is printed as well; 3 and 4 then restrict the view to one kind
// of shadow.
kyCVar r_showShadowCount("r_showShadowCount", "0", CVF_INTEGER | CVF_RENDERER, "colors screen based on shadow volume depth complexity, >= 2 = print overdraw count based on stencil index values, 3 = only show turboshadows, 4 = only show static shadows");
kyCVar r_showLightScissors("r_showLightScissors", "0", CVF_BOOL | CVF_RENDERER, "show light scissors");
kyCVar r_showEntityScissors("r_showEntityScissors", "0", CVF_BOOL | CVF_RENDERER, "show entity scissors");
kyCVar r_showInteractionFrustums("r_showInteractionFrustums", "0", CVF_BOOL | CVF_RENDERER, "show interaction frustums");
kyCVar r_showInteractionScissors("r_showInteractionScissors", "0", CVF_BOOL | CVF_RENDERER, "show interaction scissors");
// Level 2 also counts surfaces hidden behind walls, so its figures can be higher than those of
// level 1 in the same view.
kyCVar r_showLightCount("r_showLightCount", "0", CVF_INTEGER | CVF_RENDERER, "1 = colors surfaces based on light count, 2 = also count everything through walls, 3 = also print overdraw");
kyCVar r_showviewEntities("r_showviewEntities", "0", CVF_INTEGER | CVF_RENDERER, "1 = displays the bounding boxes of all view models, 2 = print index numbers");
// Each step draws more: visible triangles, then hidden front-facing ones, then back faces too.
kyCVar r_showTris("r_showTris", "0", CVF_INTEGER | CVF_RENDERER, "enables wireframe rendering of the world, 1 = only draw visible ones, 2 = draw all front facing, 3 = draw all");
// Accepts two notations, so white is either "1.0 1.0 1.0 1.0" or 0xFFFFFFFF. R_TakeFrameSettings
// parses it once per hand-over, and drawing reads the four floats from there.
kyCVar r_trisColor("r_trisColor", "1.0 1.0 1.0 1.0", CVF_RENDERER | CVF_ARCHIVE, "sets color of wireframe rendering in RGBA float format or 0xRRGGBBAA hex format");
kyCVar r_showSurfaceInfo("r_showSurfaceInfo", "0", CVF_INTEGER | CVF_RENDERER, "show surface material name under crosshair");
kyCVar r_showModelTypes("r_showModelTypes", "0", CVF_INTEGER | CVF_RENDERER, "show model types, red - md5, blue - area, green - lodentity, white - other");
kyCVar r_showSurfaceAllocated("r_showSurfaceAllocated", "0", CVF_INTEGER | CVF_RENDERER, "show surface allocated 1 - planes, 2 - silIndexes, 3 - silEdges, 4 - shadowVertexes, 5 - weightCache");
kyCVar r_showNormals("r_showNormals", "0", CVF_FLOAT | CVF_RENDERER, "draws wireframe normals");
kyCVar r_showFacePlanes("r_showFacePlanes", "0", CVF_FLOAT | CVF_RENDERER, "shows shadow volume face planes");
kyCVar r_showDepth("r_showDepth", "0", CVF_BOOL | CVF_RENDERER, "display the contents of the depth buffer and the depth range");
kyCVar r_showEdges("r_showEdges", "0", CVF_BOOL | CVF_RENDERER, "draw the sil edges");
kyCVar r_showTexturePolarity("r_showTexturePolarity", "0", CVF_BOOL | CVF_RENDERER, "shade triangles by texture area polarity");
// The number picks the vector whose components become the colour; 0 is off.
kyCVar r_showTangentSpace("r_showTangentSpace", "0", CVF_INTEGER | CVF_RENDERER, "shade triangles by tangent space, 1 = use 1st tangent vector, 2 = use 2nd tangent vector, 3 = use normal vector");
kyCVar r_showDominantTri("r_showDominantTri", "0", CVF_BOOL | CVF_RENDERER, "draw lines from vertexes to center of dominant triangles");
kyCVar r_showTextureVectors("r_showTextureVectors", "0", CVF_FLOAT | CVF_RENDERER, "if > 0 draw each triangles texture (tangent) vectors");
// The values combine like bits: 1 is geometry, 2 is light interactions, and 1 + 2 = 3 is both.
// Non-zero also forces a clear, which is white unless r_clear holds three numbers or 2.
kyCVar r_showOverDraw("r_showOverDraw", "0", CVF_INTEGER | CVF_RENDERER, "1 = geometry overdraw, 2 = light interaction overdraw, 3 = geometry and light interaction overdraw");
kyCVar r_showNodePlanes("r_showNodePlanes", "0", CVF_BOOL | CVF_RENDERER, "enables portal plane drawing");
kyCVar r_showCullSectors("r_showCullSectors", "0", CVF_INTEGER | CVF_RENDERER, "Show cull sectors");
kyCVar r_showEnvBounds("r_showEnvBounds", "0", CVF_INTEGER | CVF_RENDERER, "Show env bounds");
kyCVar r_showIndexTreeBounds("r_showIndexTreeBounds", "0", CVF_INTEGER | CVF_RENDERER, "Show index tree bounds");
kyCVar r_showBatches("r_showBatches", "0", CVF_BOOL | CVF_RENDERER, "draw each batch with a different color");
kyCVar r_showBatchSize("r_showBatchSize", "0", CVF_INTEGER | CVF_RENDERER, "show the batch size of surfaces");
kyCVar r_showDrawOrder("r_showDrawOrder", "0", CVF_INTEGER | CVF_RENDERER, "");
// Value 1 keeps the model in view around its skeleton; 2 hides it, which helps when the mesh
// covers the joints.
kyCVar r_showSkel("r_showSkel", "0", CVF_INTEGER | CVF_RENDERER, "draw the skeleton when model animates, 1 = draw model with skeleton, 2 = draw skeleton only");
kyCVar r_jointNameScale("r_jointNameScale", "0.02", CVF_FLOAT | CVF_RENDERER, "size of joint names");
kyCVar r_jointNameOffset("r_jointNameOffset", "0.5", CVF_FLOAT | CVF_RENDERER, "offset of joint names");
kyCVar r_debugAxisLength("r_debugAxisLength", "2", CVF_FLOAT | CVF_RENDERER, "length of debug axis");
// Off by default, so debug lines show through walls; with the test on, geometry in front hides
// them.
kyCVar r_debugLineDepthTest("r_debugLineDepthTest", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "perform depth test on debug lines");
kyCVar r_debugLineWidth("r_debugLineWidth", "1", CVF_FLOAT | CVF_RENDERER | CVF_ARCHIVE, "width of debug lines");
// The step decides how many lines form the cone: 360 / 120 = 3, the fewest within the range, while
// 30 gives 12. The bounds are written as floats although the value is an integer.
kyCVar r_debugArrowStep("r_debugArrowStep", "120", CVF_INTEGER | CVF_RENDERER | CVF_ARCHIVE, "step size of arrow cone line rotation in degrees", 0.0f, 120.0f);
kyCVar r_debugPolygonFilled("r_debugPolygonFilled", "1", CVF_BOOL | CVF_RENDERER, "draw a filled polygon");

// Other switches.
kyCVar r_elevateForceClear("r_elevateForceClear", "0", CVF_BOOL | CVF_RENDERER | CVF_ARCHIVE, "force a screen clear when elevated");
// Plain text without a type flag, so an experiment can read it as a number or as a string.
kyCVar r_ignore("r_ignore", "0", CVF_RENDERER, "used for random debugging without defining new vars");
kyCVar r_ignore2("r_ignore2", "0", CVF_RENDERER, "used for random debugging without defining new vars");
kyCVar r_matey("r_matey", "0", CVF_BOOL | CVF_RENDERER, "");

// Has no flags, not even the renderer's, and is not listed in rendererCVars below, so code that
// walks that table does not see it.
kyCVar bse_effectsStats("bse_effectsStats", "0", 0, "");

// Lets code walk the renderer's variables without naming them. The entries are addresses, which
// are fixed before any constructor runs, so the table is valid during static start-up even while a
// variable it points at is not yet constructed. Adding a variable above means adding it here and
// raising NUM_RENDERER_CVARS: too many entries fail to compile, but too few leave null pointers at
// the end for a loop to trip over.
kyCVar* const rendererCVars[NUM_RENDERER_CVARS] = {
    &r_glDriver, &r_glDriverVendor, &r_inhibitFBO, &r_inhibitEXTGPP, &r_inhibitGLSL, &r_ignoreGLErrors,
    &r_finish, &r_forceGLFinish, &r_swapInterval, &r_useStateCaching, &r_frontBuffer, &r_useCombinerDisplayLists,
    &r_useTripleTextureARB, &r_useNV20MonoLights, &r_useVisDebugARBPrograms, &r_useThreadedRenderer, &r_showFrameTimings, &r_showSmp,
    &r_gamma, &r_brightness, &r_testGamma, &r_testGammaBias, &r_testStepGamma, &r_screenFraction,
    &r_clear, &r_znear, &r_jitter, &r_jitterRadial, &r_jitterRadius, &r_jitterBias,
    &r_useFrustumFarDistance, &r_useOffscreenScreenshotBuffer, &r_mapShotAngles, &r_useMinimalGuiDraw, &r_forceLoadImages, &r_useVertexBuffers,
    &r_useIndexBuffers, &r_useVertexBufferStream, &r_useCachedDynamicModels, &r_useDeferredTangents, &r_orderIndexes, &r_useSilRemap,
    &r_singleTriangle, &r_checkBounds, &r_useConstantMaterials, &r_materialOverride, &r_useEntityCallbacks, &r_useLightPortalFlow,
    &r_useNodeCommonChildren, &r_useCulling, &r_useLightCulling, &r_useLightScissors, &r_useClippedLightScissors, &r_useEntityCulling,
    &r_useEntityScissors, &r_useInteractionCulling, &r_useInteractionScissors, &r_useShadowCulling, &r_useInteractionTable, &r_useScissor,
    &r_usePortals, &r_useDepthBoundsTest, &r_useDestinationScissor, &r_useMaxVisDist, &r_usePreciseTriangleInteractions, &r_lockSurfaces,
    &r_singleLight, &r_singleEntity, &r_singleSurface, &r_singleArea, &r_shadows, &r_shadowPass,
    &r_useShadowMaps, &r_useShadowProjectedCull, &r_useShadowFastParallel, &r_useShadowInfinite, &r_useShadowSurfaceScissor, &r_useTwoSidedStencil,
    &r_useExternalShadows, &r_useOptimizedShadows, &r_shadowPolygonOffset, &r_shadowPolygonFactor, &r_shadowPolygonOffsetMT, &r_shadowPolygonFactorMT,
    &r_offsetfactor, &r_offsetunits, &r_lightSourceRadius, &r_useShadowDitherMask, &r_useShadowVisDistMult, &r_lightAllBackFaces,
    &r_lightScale, &r_flareSize, &r_ambientMap, &r_ambientMapNoUpdate, &r_ambientScale, &r_ambientARB,
    &r_glowbase, &r_atmosScale, &r_softParticles, &r_useDitherMask, &r_useSampleCoverage, &r_useAlphaToCoverage,
    &r_useFBODestinationBuffer, &r_shaderQuality, &r_shaderPreferALU, &r_normalizeNormalMaps, &r_shaderSkipSpecCubeMaps, &r_refractOffset,
    &r_notchDir, &r_refractFovChange, &r_vonoDrawMethod, &r_vonotexturePreferALU, &r_showVonoTexture, &r_showVonoTextureSTGrid,
    &r_skipVonoTextureSurfaces, &r_skipNotVonoTextureSurfaces, &r_skipSuppress, &r_skipInteractions, &r_skipAtmosInteractions, &r_skipDynamicTextures,
    &r_skipCopyTexture, &r_skipBackEnd, &r_skipRender, &r_skipRenderContext, &r_skipTranslucent, &r_skipAmbient,
    &r_skipBlendLights, &r_skipFogLights, &r_skipDeforms, &r_skipFrontEnd, &r_skipUpdates, &r_skipOverlays,
    &r_skipSpecular, &r_skipBump, &r_skipDiffuse, &r_skipAtmosphere, &r_skipROQ, &r_skipSubviews,
    &r_skipParticles, &r_subviewOnly, &r_skipDepthAmbient, &r_skipRefractCopy, &r_skipInstances, &r_skipLWOSurfaces,
    &r_skipMD5Surfaces, &r_skipAreaSurfaces, &r_skipLodEntitySurfaces, &r_showUpdates, &r_showDemo, &r_showDynamic,
    &r_showLightScale, &r_showDefs, &r_showMemory, &r_showCull, &r_showInteractions, &r_showSurfaces,
    &r_showPrimitives, &r_showBatchInfo, &r_showGUISpeeds, &r_showBackendSpeeds, &r_showAlloc, &r_showTextureMemory, &r_showQueryTimers,
    &r_showInstanceInfo, &r_listMissingInstanceProgs, &r_showPortals, &r_showAtmosLightProjections, &r_showUnsmoothedTangents, &r_showQuadTrees,
    &r_showSilhouette, &r_showVertexColor, &r_showTexelDensity, &r_showDynamicDefs, &r_showTrace, &r_showIntensity,
    &r_showImages, &r_showLights, &r_showLightInfo, &r_showAmbientLights, &r_showShadows, &r_showShadowCount,
    &r_showLightScissors, &r_showEntityScissors, &r_showInteractionFrustums, &r_showInteractionScissors, &r_showLightCount, &r_showviewEntities,
    &r_showTris, &r_trisColor, &r_showSurfaceInfo, &r_showModelTypes, &r_showSurfaceAllocated, &r_showNormals,
    &r_showFacePlanes, &r_showDepth, &r_showEdges, &r_showTexturePolarity, &r_showTangentSpace, &r_showDominantTri,
    &r_showTextureVectors, &r_showOverDraw, &r_showNodePlanes, &r_showCullSectors, &r_showEnvBounds, &r_showIndexTreeBounds,
    &r_showBatches, &r_showBatchSize, &r_showDrawOrder, &r_showSkel, &r_jointNameScale, &r_jointNameOffset,
    &r_debugAxisLength, &r_debugLineDepthTest, &r_debugLineWidth, &r_debugArrowStep, &r_debugPolygonFilled, &r_elevateForceClear,
    &r_ignore, &r_ignore2, &r_matey,
};
