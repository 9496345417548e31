// Reads of many pieces of one file at once: a window of a large picture is one short piece of each
// of its rows, and one system call a piece costs more than the copying. Where the kernel offers a
// submission ring the pieces go to it in batches, one call a batch; elsewhere each piece is one
// positioned read. Helper threads read shares of a large batch beside the caller, by positioned
// reads, so that the kernel's work for the pieces runs on several processors at once.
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
  // reads, so the result does not depend on which path ran. Any thread may call; calls take turns.
  // When it returns no helper reads into the pieces' buffers any more.
  static bool ReadPieces(int fd, const zuReadPiece* pieces, int count);
  // Whether batches go through the submission ring (false when the kernel refused one, or after
  // ForcePositionedReads).
  static bool UsesRing();
  // Every later batch by positioned reads (tests compare the two paths).
  static void ForcePositionedReads(bool force);
  // Each of the next `calls` calls into the ring submits what it is given without waiting and then
  // fails with EIO, as a call whose wait broke down (tests of a ring that fails with reads in
  // flight: it is closed for good and the batch read by positioned reads).
  static void FailRingCalls(int calls);
  // The helper threads (started on the first call): none on a machine of fewer than four
  // processors, or where no thread could be made.
  static int Helpers();
  // Each helper waits this long before reading a share it claimed (tests hold a share in flight
  // while the caller runs out of its own).
  static void DelayHelpers(int microseconds);
};

}  // namespace zuSurfaceTree
