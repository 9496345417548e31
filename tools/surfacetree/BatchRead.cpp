// Batched positioned reads over the kernel's submission ring, with positioned reads where there is
// none. The ring is made on first use and kept for the life of the library (its descriptor and
// mappings go at unload); one lock keeps batches of different callers apart.
#include "tools/surfacetree/BatchRead.h"

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "corelib/sys/SpinLock.h"

namespace zuSurfaceTree {

namespace {

// Pieces in flight at once: one page of a window is at most a few thousand rows.
constexpr unsigned RING_ENTRIES = 512;

// The reads the kernel completes write into the callers' buffers; the ring's own memory is the
// three shared mappings.
class zuReadRing {
public:
  ~zuReadRing() { Close(); }

  bool Open() {
    if (tried) {
      return fd >= 0;
    }
    tried = true;
    io_uring_params params;
    std::memset(&params, 0, sizeof(params));
    // Completions of reads the kernel finishes in its workers (a picture not yet in the page cache)
    // need not interrupt the waiting caller: they are posted when it next enters the kernel, which
    // it does to wait for them. Older kernels refuse the flag; the ring then runs without it.
    params.flags = IORING_SETUP_COOP_TASKRUN;
    int ring = static_cast<int>(syscall(__NR_io_uring_setup, RING_ENTRIES, &params));
    if (ring < 0 && errno == EINVAL) {
      std::memset(&params, 0, sizeof(params));
      ring = static_cast<int>(syscall(__NR_io_uring_setup, RING_ENTRIES, &params));
    }
    if (ring < 0) {
      return false;
    }
    fd = ring;
    sqSize = params.sq_off.array + params.sq_entries * sizeof(uint32_t);
    cqSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
    single = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
    if (single) {
      sqSize = cqSize = sqSize > cqSize ? sqSize : cqSize;
    }
    sqRing = Map(sqSize, IORING_OFF_SQ_RING);
    cqRing = single ? sqRing : Map(cqSize, IORING_OFF_CQ_RING);
    sqes = static_cast<io_uring_sqe*>(Map(params.sq_entries * sizeof(io_uring_sqe), IORING_OFF_SQES));
    sqesSize = params.sq_entries * sizeof(io_uring_sqe);
    if (!sqRing || !cqRing || !sqes) {
      Close();
      return false;
    }
    char* sq = static_cast<char*>(sqRing);
    char* cq = static_cast<char*>(cqRing);
    sqHead = reinterpret_cast<std::atomic<uint32_t>*>(sq + params.sq_off.head);
    sqTail = reinterpret_cast<std::atomic<uint32_t>*>(sq + params.sq_off.tail);
    sqMask = *reinterpret_cast<uint32_t*>(sq + params.sq_off.ring_mask);
    sqArray = reinterpret_cast<uint32_t*>(sq + params.sq_off.array);
    cqHead = reinterpret_cast<std::atomic<uint32_t>*>(cq + params.cq_off.head);
    cqTail = reinterpret_cast<std::atomic<uint32_t>*>(cq + params.cq_off.tail);
    cqMask = *reinterpret_cast<uint32_t*>(cq + params.cq_off.ring_mask);
    cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
    entries = params.sq_entries < params.cq_entries ? params.sq_entries : params.cq_entries;
    // One registered slot holds the file of the batch in flight, so that no read of it looks the
    // file up and counts a reference to it on the way in and out. Without the slot (a kernel that
    // refuses it) every read names the descriptor.
    const int empty = -1;
    fixedSlot = syscall(__NR_io_uring_register, fd, IORING_REGISTER_FILES, &empty, 1u) == 0;
    return true;
  }

  // Submits up to Entries() pieces and waits for all of them; each piece's result goes to done[i]
  // (bytes read, or a negative error). False when the ring failed as a whole.
  bool Run(int file, const zuReadPiece* pieces, int count, int64_t* done) {
    const bool fixed = fixedSlot && SetSlot(file);
    uint32_t tail = sqTail->load(std::memory_order_relaxed);
    for (int i = 0; i < count; i++) {
      io_uring_sqe& e = NextEntry(tail);
      e.opcode = IORING_OP_READ;
      e.fd = fixed ? 0 : file;
      e.flags = fixed ? IOSQE_FIXED_FILE : 0;
      e.addr = reinterpret_cast<uint64_t>(pieces[i].buffer);
      e.len = static_cast<uint32_t>(pieces[i].size);
      e.off = static_cast<uint64_t>(pieces[i].offset);
      e.user_data = static_cast<uint64_t>(i);
      done[i] = INT64_MIN;
    }
    int total = count;
    if (fixed) {
      // The slot lets go of the file after the reads: each read issued before it keeps the file
      // it found until it completes, and the caller may close its descriptor when we return.
      io_uring_sqe& e = NextEntry(tail);
      e.opcode = IORING_OP_FILES_UPDATE;
      e.fd = -1;
      e.addr = reinterpret_cast<uint64_t>(&noFile);
      e.len = 1;
      e.off = 0;
      e.user_data = CLEAR_SLOT;
      total++;
    }
    sqTail->store(tail, std::memory_order_release);
    int submitted = 0, reaped = 0;
    bool cleared = !fixed;
    while (reaped < total) {
      const unsigned toSubmit = static_cast<unsigned>(total - submitted);
      // One call submits what is left and waits for everything in flight.
      const unsigned toWait = static_cast<unsigned>(total - reaped);
      const long r = syscall(__NR_io_uring_enter, fd, toSubmit, toWait, IORING_ENTER_GETEVENTS, nullptr, 0);
      if (r < 0) {
        if (errno == EINTR) {
          continue;
        }
        // What was submitted still completes: drain it before giving up on the ring.
        if (submitted == reaped) {
          if (!cleared) {
            SetSlot(-1);
          }
          return false;
        }
      } else {
        submitted += static_cast<int>(r);
      }
      uint32_t head = cqHead->load(std::memory_order_relaxed);
      const uint32_t end = cqTail->load(std::memory_order_acquire);
      for (; head != end; head++) {
        const io_uring_cqe& c = cqes[head & cqMask];
        if (c.user_data < static_cast<uint64_t>(count)) {
          done[c.user_data] = c.res;
        } else if (c.user_data == CLEAR_SLOT) {
          cleared = c.res >= 0;
        }
        reaped++;
      }
      cqHead->store(head, std::memory_order_release);
    }
    if (!cleared) {
      SetSlot(-1);
    }
    return true;
  }

  // Pieces a batch may hold (one entry is kept for letting go of the file).
  unsigned Entries() const { return entries - 1; }
  // Closes the ring for good: later batches use positioned reads.
  void Shut() {
    Close();
    tried = true;
  }

private:
  static constexpr uint64_t CLEAR_SLOT = UINT64_MAX;

  io_uring_sqe& NextEntry(uint32_t& tail) {
    const uint32_t slot = tail & sqMask;
    io_uring_sqe& e = sqes[slot];
    std::memset(&e, 0, sizeof(e));
    sqArray[slot] = slot;
    tail++;
    return e;
  }
  // Puts a descriptor (or -1, none) in the registered slot; false when the kernel refused it.
  bool SetSlot(int file) {
    io_uring_files_update update;
    std::memset(&update, 0, sizeof(update));
    update.offset = 0;
    update.fds = reinterpret_cast<uint64_t>(&file);
    return syscall(__NR_io_uring_register, fd, IORING_REGISTER_FILES_UPDATE, &update, 1u) == 1;
  }
  void* Map(size_t size, uint64_t offset) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(offset));
    return p == MAP_FAILED ? nullptr : p;
  }
  void Close() {
    if (sqes) munmap(sqes, sqesSize);
    if (cqRing && !single) munmap(cqRing, cqSize);
    if (sqRing) munmap(sqRing, sqSize);
    sqes = nullptr;
    sqRing = cqRing = nullptr;
    fixedSlot = false;
    if (fd >= 0) close(fd);
    fd = -1;
  }

  bool tried = false;
  bool single = false;
  bool fixedSlot = false;
  const int noFile = -1;
  int fd = -1;
  size_t sqSize = 0, cqSize = 0, sqesSize = 0;
  void* sqRing = nullptr;
  void* cqRing = nullptr;
  io_uring_sqe* sqes = nullptr;
  std::atomic<uint32_t>* sqHead = nullptr;
  std::atomic<uint32_t>* sqTail = nullptr;
  std::atomic<uint32_t>* cqHead = nullptr;
  std::atomic<uint32_t>* cqTail = nullptr;
  uint32_t sqMask = 0, cqMask = 0;
  uint32_t* sqArray = nullptr;
  io_uring_cqe* cqes = nullptr;
  unsigned entries = 0;
};

zuSpinLock ringLock;
zuReadRing ring;
bool forcePositioned = false;

// The rest of a piece from `from` bytes on, by positioned reads.
bool ReadRest(int fd, const zuReadPiece& piece, size_t from) {
  char* out = static_cast<char*>(piece.buffer);
  while (from < piece.size) {
    const ssize_t n =
        pread(fd, out + from, piece.size - from, static_cast<off_t>(piece.offset + static_cast<int64_t>(from)));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    from += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool zuBatchRead::ReadPieces(int fd, const zuReadPiece* pieces, int count) {
  if (fd < 0 || count < 0 || (count > 0 && !pieces)) {
    return false;
  }
  zuScopedSpinLock hold(ringLock);
  bool ok = true;
  int at = 0;
  if (!forcePositioned && count > 1 && ring.Open()) {
    int64_t done[RING_ENTRIES];
    while (at < count) {
      const int batch = count - at < static_cast<int>(ring.Entries()) ? count - at : static_cast<int>(ring.Entries());
      if (!ring.Run(fd, pieces + at, batch, done)) {
        // Nothing of the batch is in flight; the ring goes, with whatever it had not taken, so
        // that no later batch can start a read into this caller's buffers.
        ring.Shut();
        break;
      }
      for (int i = 0; i < batch; i++) {
        const zuReadPiece& piece = pieces[at + i];
        // A short or failed answer (or none) is finished, or found failing, by positioned reads.
        const size_t got = done[i] > 0 ? static_cast<size_t>(done[i]) : 0;
        if (got < piece.size) {
          ok = ReadRest(fd, piece, got) && ok;
        }
      }
      at += batch;
    }
  }
  for (; at < count; at++) {
    ok = ReadRest(fd, pieces[at], 0) && ok;
  }
  return ok;
}

bool zuBatchRead::UsesRing() {
  zuScopedSpinLock hold(ringLock);
  return !forcePositioned && ring.Open();
}

void zuBatchRead::ForcePositionedReads(bool force) {
  zuScopedSpinLock hold(ringLock);
  forcePositioned = force;
}

}  // namespace zuSurfaceTree
