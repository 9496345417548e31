// Construction defaults, list helpers and the frees of the in-memory LightWave object.
#include "renderer/model/lwo/LWOModel.h"

#include <cmath>

#include "corelib/memory/Heap.h"

namespace {

// Provides the intrusive list helpers, ordering callbacks, lookups and frees for the object's
// records. Head reinterprets a list's address as a pointer to an lwoNode_t head, which works only
// while next and prev stay the first two fields of every listed record. Frees run from the top
// down: lwReleaseObject releases each list through lwChainRelease, whose callbacks cast the node
// and call the matching release function, which frees the strings, arrays and sublists before the
// record itself. Cross-references, such as a face's surface or a link's vertex map, are borrowed
// and are not freed through the referring record.
lwoNode_t*& Head(void* list) { return *static_cast<lwoNode_t**>(list); }

void ReleaseLayerNode(void* node) { lwReleaseLayer(static_cast<lwoLayer_t*>(node)); }
void ReleaseEnvelopeNode(void* node) { lwReleaseEnvelope(static_cast<lwoEnvelope_t*>(node)); }
void ReleaseClipNode(void* node) { lwReleaseImageClip(static_cast<lwoImageClip_t*>(node)); }
void ReleaseSurfaceNode(void* node) { lwReleaseSurface(static_cast<lwoSurface_t*>(node)); }
void ReleaseVertexMapNode(void* node) { lwReleaseVertexMap(static_cast<lwoVertexMap_t*>(node)); }
void ReleaseTextureNode(void* node) { lwReleaseTextureLayer(static_cast<lwoTextureLayer_t*>(node)); }
void ReleasePluginNode(void* node) { lwReleasePluginRef(static_cast<lwoPluginRef_t*>(node)); }
void ReleaseKeyNode(void* node) { Mem_Free(node); }

// One entry per point or corner, each with its own refs array. The count must be the one the array
// was built with, and the vertex maps the refs point to belong to the layer's list.
void ReleaseMapLinks(lwoMapLinks_t* links, int count) {
  if (!links) return;
  for (int i = 0; i < count; i++) Mem_Free(links[i].refs);
  Mem_Free(links);
}

// Ordinals compare byte by byte with each byte taken as signed.
int CompareOrdinals(const char* a, const char* b) {
  // A null ordinal sorts before any string, and two nulls are equal.
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  for (;; a++, b++) {
    // The sign matters for high bytes: 0x80 becomes -128, so it sorts before "A" (65) and even
    // before the terminator, where an unsigned compare would put it last.
    const int ca = static_cast<signed char>(*a), cb = static_cast<signed char>(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

}  // namespace

void lwChainAppend(void* list, void* node) {
  lwoNode_t* added = static_cast<lwoNode_t*>(node);
  lwoNode_t*& head = Head(list);
  added->next = nullptr;
  if (!head) {
    added->prev = nullptr;
    head = added;
    return;
  }
  // The list keeps no tail pointer, so each append walks the whole list; file order is preserved.
  lwoNode_t* tail = head;
  while (tail->next) tail = tail->next;
  tail->next = added;
  added->prev = tail;
}

void lwChainInsertSorted(void* list, void* node, int (*compare)(void* existing, void* added)) {
  lwoNode_t* added = static_cast<lwoNode_t*>(node);
  lwoNode_t*& head = Head(list);
  lwoNode_t* prev = nullptr;
  lwoNode_t* at = head;
  // Passing equal nodes is what keeps the order stable: adding a second key at time 2 to times 1,
  // 2, 3 stops at 3 and lands after the first 2.
  while (at && compare(at, added) <= 0) {
    prev = at;
    at = at->next;
  }
  added->prev = prev;
  added->next = at;
  // With no predecessor the new node comes first, so the head itself has to change; this also
  // covers the empty list.
  if (prev) {
    prev->next = added;
  } else {
    head = added;
  }
  if (at) at->prev = added;
}

void lwChainRelease(void* list, void (*release)(void* node)) {
  lwoNode_t* at = Head(list);
  while (at) {
    // The link must be read before the callback runs, because the callback frees the node that
    // holds it.
    lwoNode_t* next = at->next;
    release(at);
    at = next;
  }
  // Clearing the head leaves the owner with an empty list rather than a pointer to freed nodes.
  Head(list) = nullptr;
}

int lwCompareTextures(void* a, void* b) {
  return CompareOrdinals(static_cast<lwoTextureLayer_t*>(a)->ord, static_cast<lwoTextureLayer_t*>(b)->ord);
}

int lwCompareShaders(void* a, void* b) {
  return CompareOrdinals(static_cast<lwoPluginRef_t*>(a)->ord, static_cast<lwoPluginRef_t*>(b)->ord);
}

// Orders keys by ascending time. A NaN time compares as equal to everything, so it does not stop
// the insertion walk.
int lwCompareKeys(void* a, void* b) {
  const float ta = static_cast<lwoEnvelopeKey_t*>(a)->time, tb = static_cast<lwoEnvelopeKey_t*>(b)->time;
  return ta > tb ? 1 : (ta < tb ? -1 : 0);
}

void lwReleasePluginRef(lwoPluginRef_t* plugin) {
  if (!plugin) return;
  Mem_Free(plugin->ord);
  Mem_Free(plugin->name);
  Mem_Free(plugin->data);
  Mem_Free(plugin);
}

void lwReleaseTextureLayer(lwoTextureLayer_t* tex) {
  if (!tex) return;
  // The type tells which union member is live, and so which pointers are owned. It must match what
  // was stored, since the members overlap and another one's numbers would be freed as pointers.
  switch (tex->type) {
    case LWID('I', 'M', 'A', 'P'):
      Mem_Free(tex->param.imap.vertexMapName);
      break;
    case LWID('P', 'R', 'O', 'C'):
      Mem_Free(tex->param.proc.name);
      Mem_Free(tex->param.proc.data);
      break;
    case LWID('G', 'R', 'A', 'D'):
      Mem_Free(tex->param.grad.paramName);
      Mem_Free(tex->param.grad.itemName);
      Mem_Free(tex->param.grad.key);
      Mem_Free(tex->param.grad.keyIndex);
      break;
    default:
      break;
  }
  Mem_Free(tex->ord);
  Mem_Free(tex->placement.referenceObject);
  Mem_Free(tex);
}

void lwReleaseSurface(lwoSurface_t* surf) {
  if (!surf) return;
  Mem_Free(surf->name);
  Mem_Free(surf->sourceName);
  // Addresses of the list heads, not the heads, so that lwChainRelease can clear each one. A new
  // textured channel in lwoSurface_t has to be added here or its layers leak.
  lwoTextureLayer_t** channels[] = {&surf->color.tex,        &surf->luminosity.tex,   &surf->diffuse.tex,
                                    &surf->specularity.tex,  &surf->glossiness.tex,   &surf->reflection.tex,
                                    &surf->transparency.tex, &surf->eta.tex,          &surf->translucency.tex,
                                    &surf->bump.tex};
  for (lwoTextureLayer_t** list : channels) lwChainRelease(list, ReleaseTextureNode);
  lwChainRelease(&surf->shader, ReleasePluginNode);
  Mem_Free(surf);
}

void lwReleaseImageClip(lwoImageClip_t* clip) {
  if (!clip) return;
  // As with texture layers, the type selects the live union member. For XREF only the string is
  // owned; the clip it points to is another record and is left alone.
  switch (clip->type) {
    case LWID('S', 'T', 'I', 'L'):
      Mem_Free(clip->source.still.name);
      break;
    case LWID('I', 'S', 'E', 'Q'):
      Mem_Free(clip->source.seq.prefix);
      Mem_Free(clip->source.seq.suffix);
      break;
    case LWID('A', 'N', 'I', 'M'):
      Mem_Free(clip->source.anim.name);
      Mem_Free(clip->source.anim.server);
      Mem_Free(clip->source.anim.data);
      break;
    case LWID('X', 'R', 'E', 'F'):
      Mem_Free(clip->source.xref.string);
      break;
    case LWID('S', 'T', 'C', 'C'):
      Mem_Free(clip->source.cycle.name);
      break;
    default:
      break;
  }
  lwChainRelease(&clip->imageFilters, ReleasePluginNode);
  lwChainRelease(&clip->pixelFilters, ReleasePluginNode);
  Mem_Free(clip);
}

void lwReleaseEnvelope(lwoEnvelope_t* env) {
  if (!env) return;
  Mem_Free(env->name);
  lwChainRelease(&env->key, ReleaseKeyNode);
  lwChainRelease(&env->channelFilters, ReleasePluginNode);
  Mem_Free(env);
}

void lwReleaseVertexMap(lwoVertexMap_t* vmap) {
  if (!vmap) return;
  Mem_Free(vmap->name);
  Mem_Free(vmap->pointIndexes);
  Mem_Free(vmap->faceIndexes);
  // All values are freed as one block through the first row, so the rows must share a single
  // allocation. This has to come before the row table is freed.
  if (vmap->val) Mem_Free(vmap->val[0]);
  Mem_Free(vmap->val);
  Mem_Free(vmap);
}

// The table must not be null. Each pols entry's pol pointer is not freed separately, since the
// indexes are held in polPool; nulling both fields allows a later lwReleasePointArrays on the same
// table.
void lwReleasePointPolygonRefs(lwoPointTable_t* points) {
  Mem_Free(points->pols);
  Mem_Free(points->polPool);
  points->pols = nullptr;
  points->polPool = nullptr;
}

void lwReleasePointArrays(lwoPointTable_t* points) {
  if (!points) return;
  Mem_Free(points->pos);
  // Needs points->count, so it has to run before the table is reset.
  ReleaseMapLinks(points->vmaps, points->count);
  lwReleasePointPolygonRefs(points);
  *points = lwoPointTable_t{};
}

void lwReleasePolygonArrays(lwoPolygonTable_t* polygons) {
  if (!polygons) return;
  Mem_Free(polygons->pol);
  Mem_Free(polygons->vert);
  // Links are kept per corner, not per face, hence cornerCount.
  ReleaseMapLinks(polygons->vmaps, polygons->cornerCount);
  *polygons = lwoPolygonTable_t{};
}

// Frees the strings and their array, then resets the table, which is embedded in the object and so
// is not freed itself.
void lwReleaseTagTable(lwoTagTable_t* tags) {
  if (!tags) return;
  if (tags->tag) {
    for (int i = 0; i < tags->count; i++) Mem_Free(tags->tag[i]);
    Mem_Free(tags->tag);
  }
  *tags = lwoTagTable_t{};
}

void lwReleaseLayer(lwoLayer_t* layer) {
  if (!layer) return;
  Mem_Free(layer->name);
  lwReleasePointArrays(&layer->point);
  lwReleasePolygonArrays(&layer->polygon);
  lwChainRelease(&layer->vmap, ReleaseVertexMapNode);
  Mem_Free(layer);
}

void lwReleaseObject(lwoModel_t* object) {
  if (!object) return;
  lwChainRelease(&object->layer, ReleaseLayerNode);
  lwChainRelease(&object->env, ReleaseEnvelopeNode);
  lwChainRelease(&object->clip, ReleaseClipNode);
  lwChainRelease(&object->surf, ReleaseSurfaceNode);
  lwReleaseTagTable(&object->tags);
  Mem_Free(object);
}

// The first record with the index wins; a null list or an unknown index gives null.
lwoImageClip_t* lwLookupClip(lwoImageClip_t* list, int index) {
  for (; list; list = list->next) {
    if (list->index == index) return list;
  }
  return nullptr;
}

lwoEnvelope_t* lwLookupEnvelope(lwoEnvelope_t* list, int index) {
  for (; list; list = list->next) {
    if (list->index == index) return list;
  }
  return nullptr;
}

// The record starts zeroed, so only the nonzero defaults are set. smoothCos is 1 because smooth is
// 0 and cos(0) is 1.
lwoSurface_t* lwMakeDefaultSurface() {
  lwoSurface_t* surf = static_cast<lwoSurface_t*>(Mem_ClearedAlloc(sizeof(lwoSurface_t)));
  if (!surf) return nullptr;
  surf->color.rgb[0] = surf->color.rgb[1] = surf->color.rgb[2] = 0.78431f;
  surf->diffuse.val = 1.0f;
  surf->glossiness.val = 0.4f;
  surf->bump.val = 1.0f;
  surf->eta.val = 1.0f;
  surf->sidedness = 1;
  surf->smoothCos = 1.0f;
  return surf;
}

void lwApplyDefaultSmoothing(lwoSurface_t* list, float angle) {
  // Written as a negated test so that a NaN angle is rejected along with zero and negative ones.
  if (!(angle > 0.0f)) return;
  for (; list; list = list->next) {
    if (list->smooth <= 0.0f) {
      list->smooth = angle;
      // The cosine is stored with the angle and the two must change together: 0.5 radians gives
      // about 0.878.
      list->smoothCos = std::cos(angle);
    }
  }
}

// Looks at the resolved surf pointers, not at tagIndex, so faces without a surface yet count as
// unsmoothed.
bool lwHasSmoothedSurface(const lwoPolygonTable_t* polygons) {
  for (int i = 0; i < polygons->count; i++) {
    if (polygons->pol[i].surf && polygons->pol[i].surf->smooth > 0.0f) return true;
  }
  return false;
}
