// Reads of many pieces of one file at once: a window of a large picture is one short piece of each
// of its rows, and one system call a piece costs more than the copying. Where the kernel offers a
// submission ring the pieces go to it in batches, one call a batch; elsewhere each piece is one
// positioned read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zuSurfaceTree {

struct zuReadPiece {
  void* buffer;
  size_t size;
  int64_t offset;
};

class zuBatchRead {
public:
  // Reads every piece whole from the open file descriptor; false when one of them could not be
  // (an error, or the file ends inside it). A short answer of the ring is completed by positioned
  // reads, so the result does not depend on which path ran.
  static bool ReadPieces(int fd, const zuReadPiece* pieces, int count);
  // Whether batches go through the submission ring (false when the kernel refused one, or after
  // ForcePositionedReads).
  static bool UsesRing();
  // Every later batch by positioned reads (tests compare the two paths).
  static void ForcePositionedReads(bool force);
};

}  // namespace zuSurfaceTree
