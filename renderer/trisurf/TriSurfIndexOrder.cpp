// Triangle order for the post-transform vertex cache: a score-driven ordering over a 32-entry LRU
// model and strip growing, whichever misses a 24-entry FIFO least.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/host/Common.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfCleanup.h"

namespace {

// Reorders whole triangles so that vertexes are reused while they are still cached.
// R_OptimizeIndexOrder runs two candidates on the same input: ScoreDrivenOrder, which greedily
// emits the triangle with the highest vertex scores, and R_OrderIndexes, which walks from
// neighbour to neighbour. R_CountCacheMisses judges both, and the input order survives if neither
// does at least as well. The index count must be a multiple of three, because triangle numbers are
// taken as the index position divided by three.
constexpr int LRU_CACHE_SIZE = 32;
constexpr int FIFO_CACHE_SIZE = 24;

struct cacheVertex_t {
  int numTris = 0;
  int trisLeft = 0;
  int cachePosition = -1;
  int firstTri = 0;  // slice of the shared triangle array
  float score = 0.0f;
};

// Adds a bonus for being cached to one for having few triangles left, so that nearly finished
// vertexes are used up. The second part is 2 for one waiting triangle and 1 for four. A vertex
// with none left gets -1.
float VertexCacheScore(const cacheVertex_t& v) {
  if (v.trisLeft <= 0) {
    return -1.0f;
  }
  float cache = 0.0f;
  if (v.cachePosition >= 0) {
    // Positions 0 to 2 hold the triangle just emitted. Their fixed 0.75 is below the 1.0 of
    // position 3, so the order is not drawn only to the newest edge.
    if (v.cachePosition < 3) {
      cache = 0.75f;
    } else {
      // Falls from 1.0 at position 3 to about 0.006 at position 31. Scoring happens after the
      // cache is trimmed, so the base of the power stays positive.
      cache = std::pow(1.0f - (v.cachePosition - 3) * 0.03448276f, 1.5f);
    }
  }
  return cache + 2.0f / std::sqrt(static_cast<float>(v.trisLeft));
}

// The score-driven order of indexes into out.
void ScoreDrivenOrder(int numIndexes, const uint16_t* indexes, uint16_t* out) {
  const int numTris = numIndexes / 3;
  int maxIndex = 0;
  for (int i = 0; i < numIndexes; i++) {
    maxIndex = std::max(maxIndex, static_cast<int>(indexes[i]));
  }
  std::vector<cacheVertex_t> verts(static_cast<size_t>(maxIndex + 1));
  for (int i = 0; i < numIndexes; i++) {
    verts[indexes[i]].numTris++;
  }
  int offset = 0;
  for (cacheVertex_t& v : verts) {
    // Running sums cut one shared array into a slice for each vertex: triangle counts 1, 2, 1 give
    // starts 0, 1, 3.
    v.firstTri = offset;
    offset += v.numTris;
    // Reset to serve as the fill position of the slice below; when the filling ends it equals
    // numTris again.
    v.trisLeft = 0;
  }
  std::vector<int> triLists(static_cast<size_t>(numIndexes));
  for (int i = 0; i < numIndexes; i++) {
    cacheVertex_t& v = verts[indexes[i]];
    triLists[v.firstTri + v.trisLeft++] = i / 3;
  }
  for (cacheVertex_t& v : verts) {
    v.score = VertexCacheScore(v);
  }
  std::vector<float> triScore(static_cast<size_t>(numTris));
  auto rescoreTri = [&](int t) {
    triScore[t] = verts[indexes[t * 3]].score + verts[indexes[t * 3 + 1]].score + verts[indexes[t * 3 + 2]].score;
  };
  for (int t = 0; t < numTris; t++) {
    rescoreTri(t);
  }
  // Every triangle whose vertexes changed score is rescored in the step that changed them, so the
  // best of all waiting triangles is either the best of those never rescored (their first scores,
  // in a fixed order) or the best of those rescored at least once (a list kept as they are met).
  std::vector<int> byFirstScore(static_cast<size_t>(numTris));
  for (int t = 0; t < numTris; t++) {
    byFirstScore[t] = t;
  }
  // A stable sort keeps the lower triangle number first among equal scores, the same tie rule as
  // in better.
  std::stable_sort(byFirstScore.begin(), byFirstScore.end(), [&](int a, int b) { return triScore[a] > triScore[b]; });
  size_t untouchedAt = 0;
  std::vector<uint8_t> rescored(static_cast<size_t>(numTris), 0);
  std::vector<int> rescoredList;
  auto better = [&](int a, int b) {
    return b < 0 || triScore[a] > triScore[b] || (triScore[a] == triScore[b] && a < b);
  };
  auto pickBest = [&]() {
    // Both conditions are permanent: a rescored mark is never cleared, and an emitted triangle
    // keeps its -1. The position can therefore only move forward, and the skipping costs one pass
    // over the whole run.
    while (untouchedAt < byFirstScore.size() &&
           (rescored[byFirstScore[untouchedAt]] || triScore[byFirstScore[untouchedAt]] < 0.0f)) {
      untouchedAt++;
    }
    int best = untouchedAt < byFirstScore.size() ? byFirstScore[untouchedAt] : -1;
    size_t kept = 0;
    for (int t : rescoredList) {
      if (triScore[t] < 0.0f) {
        continue;  // emitted
      }
      // Compacts the list while scanning it, so emitted triangles are met only once more.
      rescoredList[kept++] = t;
      if (better(t, best)) {
        best = t;
      }
    }
    rescoredList.resize(kept);
    return best;
  };

  std::vector<int> cache;
  cache.reserve(LRU_CACHE_SIZE + 3);
  std::vector<int> touched;
  int written = 0;
  // Each round emits t, updates the cache and the scores, and chooses the next triangle. It ends
  // when pickBest finds nothing waiting and returns -1.
  for (int t = pickBest(); t >= 0;) {
    const uint16_t* tri = indexes + t * 3;
    memcpy(out + written, tri, 3 * sizeof(uint16_t));
    written += 3;
    for (int k = 0; k < 3; k++) {
      const int v = tri[k];
      auto at = std::find(cache.begin(), cache.end(), v);
      if (at != cache.end()) {
        cache.erase(at);
      }
      // After triangle a b c the cache begins c b a. It may grow to 35 entries here, which the
      // reserve allows for.
      cache.insert(cache.begin(), v);
    }
    for (size_t i = 0; i < cache.size(); i++) {
      verts[cache[i]].cachePosition = static_cast<int>(i);
    }
    for (int k = 0; k < 3; k++) {
      cacheVertex_t& v = verts[tri[k]];
      // Takes out one entry for each corner. A triangle that uses a vertex twice is listed twice
      // there, and its two corners remove both entries.
      for (int j = 0; j < v.numTris; j++) {
        if (triLists[v.firstTri + j] == t) {
          triLists[v.firstTri + j] = -1;
          v.trisLeft--;
          break;
        }
      }
    }
    triScore[t] = -1.0f;
    // Copied before the trim, so the triangles of vertexes about to drop out are rescored too.
    touched.assign(cache.begin(), cache.end());
    while (cache.size() > LRU_CACHE_SIZE) {
      verts[cache.back()].cachePosition = -1;
      cache.pop_back();
    }
    for (int v : cache) {
      verts[v].score = VertexCacheScore(verts[v]);
    }
    int best = -1;
    for (int vi : touched) {
      const cacheVertex_t& v = verts[vi];
      for (int j = 0; j < v.numTris; j++) {
        const int other = triLists[v.firstTri + j];
        if (other < 0) {
          continue;
        }
        rescoreTri(other);
        if (!rescored[other]) {
          rescored[other] = 1;
          rescoredList.push_back(other);
        }
        if (best < 0 || triScore[other] > triScore[best]) {
          best = other;
        }
      }
    }
    // A good neighbour is taken without the full search. Three uncached vertexes with 49 waiting
    // triangles each sum to about 0.86, which is low enough to look at all waiting triangles
    // instead.
    if (best >= 0 && triScore[best] >= 1.0f) {
      t = best;
      continue;
    }
    t = pickBest();
  }
}

}  // namespace

// A hit does not move the entry, as first-in-first-out requires. The sequence 0 1 2 2 1 3 costs 4
// misses. The filler -1 can never equal a 16-bit index.
int R_CountCacheMisses(int numIndexes, const uint16_t* indexes) {
  int cache[FIFO_CACHE_SIZE];
  std::fill(cache, cache + FIFO_CACHE_SIZE, -1);
  int next = 0, misses = 0;
  for (int i = 0; i < numIndexes; i++) {
    const int v = indexes[i];
    if (std::find(cache, cache + FIFO_CACHE_SIZE, v) != cache + FIFO_CACHE_SIZE) {
      continue;
    }
    misses++;
    cache[next] = v;
    next = (next + 1) % FIFO_CACHE_SIZE;
  }
  return misses;
}

// Starts at the lowest triangle not yet emitted and keeps stepping to an unused one that shares an
// edge, until none is left; then it starts again. It reads from a copy because the result
// overwrites indexes.
void R_OrderIndexes(int numIndexes, uint16_t* indexes) {
  if (!r_orderIndexes.GetBool() || numIndexes <= 0) {
    return;
  }
  const int numTris = numIndexes / 3;
  std::vector<uint16_t> input(indexes, indexes + numIndexes);
  std::vector<uint8_t> emitted(static_cast<size_t>(numTris), 0);
  int maxIndex = 0;
  for (int i = 0; i < numIndexes; i++) {
    maxIndex = std::max(maxIndex, static_cast<int>(indexes[i]));
  }
  // Per vertex a list of its triangles, last use first.
  std::vector<int> head(static_cast<size_t>(maxIndex + 1), -1);
  std::vector<int> linkTri(static_cast<size_t>(numIndexes));
  std::vector<int> linkNext(static_cast<size_t>(numIndexes));
  for (int i = 0; i < numIndexes; i++) {
    linkTri[i] = i / 3;
    linkNext[i] = head[input[i]];
    head[input[i]] = i;
  }
  auto hasVertex = [&](int t, int v) { return input[t * 3] == v || input[t * 3 + 1] == v || input[t * 3 + 2] == v; };
  int written = 0, lowest = 0;
  while (written < numTris * 3) {
    while (lowest < numTris && emitted[lowest]) {
      lowest++;
    }
    if (lowest == numTris) {
      common->Error("R_OrderIndexes: ran out of unused tris");
    }
    int current = lowest;
    while (current >= 0) {
      emitted[current] = 1;
      memcpy(indexes + written, input.data() + current * 3, 3 * sizeof(uint16_t));
      written += 3;
      int found = -1;
      for (int e = 0; e < 3 && found < 0; e++) {
        const int a = input[current * 3 + e], b = input[current * 3 + (e + 1) % 3];
        // Walks the triangles of a and keeps the first unused one that also has b, in whichever
        // direction it uses the edge.
        for (int l = head[a]; l >= 0; l = linkNext[l]) {
          const int t = linkTri[l];
          if (!emitted[t] && hasVertex(t, b)) {
            found = t;
            break;
          }
        }
      }
      current = found;
    }
  }
  // The old order returns only if it misses strictly less, so a tie keeps the new one.
  if (R_CountCacheMisses(numIndexes, input.data()) < R_CountCacheMisses(numIndexes, indexes)) {
    memcpy(indexes, input.data(), static_cast<size_t>(numIndexes) * sizeof(uint16_t));
  }
}

void R_OptimizeIndexOrder(int numIndexes, uint16_t* indexes) {
  if (!r_orderIndexes.GetBool() || numIndexes <= 0) {
    return;
  }
  std::vector<uint16_t> scored(static_cast<size_t>(numIndexes));
  // Must come before R_OrderIndexes, which rewrites the indexes this reads.
  ScoreDrivenOrder(numIndexes, indexes, scored.data());
  R_OrderIndexes(numIndexes, indexes);
  if (R_CountCacheMisses(numIndexes, scored.data()) < R_CountCacheMisses(numIndexes, indexes)) {
    memcpy(indexes, scored.data(), static_cast<size_t>(numIndexes) * sizeof(uint16_t));
  }
}
