// Batched positioned reads over the kernel's submission ring, with positioned reads where there is
// none, and helper threads reading parts of a large batch beside the caller. The ring and the
// helpers are made on first use and kept for the life of the library (they go at unload); one lock
// keeps batches of different callers apart.
#include "tools/surfacetree/BatchRead.h"

#include <linux/io_uring.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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
    const int empty = -1;
    fixedSlot = syscall(__NR_io_uring_register, fd, IORING_REGISTER_FILES, &empty, 1u) == 0;
    return true;
  }

  // Submits up to Entries() pieces and waits for all of them; each piece's result goes to done[i]
  // (bytes read, or a negative error). False when the ring failed as a whole; it has then nothing
  // of the batch in flight, and the pieces are read again by the caller.
  bool Run(int file, const zuReadPiece* pieces, int count, int64_t* done) {
    const bool fixed = slotFile == file && file >= 0;
    const uint32_t first = sqTail->load(std::memory_order_relaxed);
    uint32_t tail = first;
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
    sqTail->store(tail, std::memory_order_release);
    int reaped = 0;
    bool broken = false;
    for (;;) {
      uint32_t head = cqHead->load(std::memory_order_relaxed);
      const uint32_t end = cqTail->load(std::memory_order_acquire);
      for (; head != end; head++) {
        const io_uring_cqe& c = cqes[head & cqMask];
        if (c.user_data < static_cast<uint64_t>(count)) {
          done[c.user_data] = c.res;
        }
        reaped++;
      }
      cqHead->store(head, std::memory_order_release);
      // The kernel's head of the submissions counts what it took, whatever a failed call said.
      const int taken = static_cast<int>(sqHead->load(std::memory_order_acquire) - first);
      if (broken) {
        // Every read the kernel took still writes into the caller's buffer when it completes, and
        // closing the ring does not wait for that: the call returns only once all have completed.
        if (reaped >= taken) {
          return false;
        }
        // Completions are posted when this thread next returns from the kernel; the ring's own
        // call is not trusted any more, so a short wait on its descriptor stands in for it.
        pollfd ready{fd, POLLIN, 0};
        poll(&ready, 1, 1);
        continue;
      }
      if (reaped >= count) {
        return true;
      }
      // One call submits what is left and waits for everything in flight.
      if (Enter(static_cast<unsigned>(count - taken), static_cast<unsigned>(count - reaped)) < 0 && errno != EINTR) {
        // A failure may repeat for ever: nothing more is submitted, and once what was taken has
        // completed the ring goes.
        broken = true;
      }
    }
  }

  // The file of the batches of one call goes in the registered slot, so that no read of them looks
  // it up and counts a reference to it on the way in and out; Release lets go of it, so that the
  // caller may close its descriptor. Without the slot (a kernel that refuses it) every read names
  // the descriptor.
  void Hold(int file) { slotFile = fixedSlot && SetSlot(file) ? file : -1; }
  void Release() {
    if (slotFile >= 0) {
      SetSlot(-1);
      slotFile = -1;
    }
  }

  unsigned Entries() const { return entries; }
  // Closes the ring for good: later batches use positioned reads.
  void Shut() {
    Close();
    tried = true;
  }

private:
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
  long Enter(unsigned toSubmit, unsigned toWait) {
    if (enterFailures.load(std::memory_order_relaxed) > 0) {
      enterFailures.fetch_sub(1, std::memory_order_relaxed);
      // As a call whose wait broke down after it submitted: the reads are taken and left in flight.
      syscall(__NR_io_uring_enter, fd, toSubmit, 0u, 0u, nullptr, 0);
      errno = EIO;
      return -1;
    }
    return syscall(__NR_io_uring_enter, fd, toSubmit, toWait, IORING_ENTER_GETEVENTS, nullptr, 0);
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
    slotFile = -1;
    if (fd >= 0) close(fd);
    fd = -1;
  }

  bool tried = false;
  bool single = false;
  bool fixedSlot = false;
  int slotFile = -1;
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

public:
  // Calls into the ring still to fail (tests).
  static std::atomic<int> enterFailures;
};

std::atomic<int> zuReadRing::enterFailures{0};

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

// Pieces a share of a batch: a caller waits at most for the share a helper is reading when the
// caller runs out of its own, and claiming shares stays rare next to reading them.
constexpr int SHARE = 8;
// Batches shorter than this are read by the caller alone: waking a helper costs more.
constexpr int SHARED_BATCH = 4 * SHARE;

// Microseconds each helper waits before reading a share it claimed (tests).
std::atomic<int> helperDelay{0};

// One batch open to the helpers. There is one, reused: a helper that looked at it late touches
// only this object, never a finished caller's memory.
struct readJob_t {
  int fd = -1;
  const zuReadPiece* pieces = nullptr;
  int count = 0;
  std::atomic<int> next{0};       // the next share to claim
  std::atomic<int> inside{0};     // helpers between joining and leaving the batch
  std::atomic<bool> failed{false};
};

// A page-in reads hundreds of short pieces, and each read costs the kernel about a microsecond
// of looking up and copying, which one thread cannot overlap; helpers reading shares of the same
// batch divide it. They sleep between batches.
class zuReadHelpers {
public:
  ~zuReadHelpers() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) {
      // A forked child has none of the threads it was handed: it lets them go without waiting.
      if (getpid() == owner) {
        t.join();
      } else {
        t.detach();
      }
    }
  }

  // Starts the helpers once; none on a machine of few processors, or when threads cannot be made.
  void Start() {
    if (started) {
      return;
    }
    started = true;
    owner = getpid();
    const unsigned processors = std::thread::hardware_concurrency();
    const int wanted = processors >= 8 ? 2 : processors >= 4 ? 1 : 0;
    try {
      for (int i = 0; i < wanted; i++) threads.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // Fewer helpers (or none): the caller reads what they do not.
    }
  }
  bool Any() const { return !threads.empty(); }
  int Count() const { return static_cast<int>(threads.size()); }

  // Opens the batch to the helpers; the caller then reads shares with ReadShares as they do.
  readJob_t& Post(int fd, const zuReadPiece* pieces, int count) {
    job.fd = fd;
    job.pieces = pieces;
    job.count = count;
    job.next.store(0, std::memory_order_relaxed);
    job.failed.store(false, std::memory_order_relaxed);
    posted.store(&job);
    bool sleeping;
    {
      std::lock_guard<std::mutex> hold(lock);
      generation++;
      sleeping = sleepers > 0;
    }
    if (sleeping) {
      wake.notify_all();
    }
    return job;
  }
  // Closes the batch and waits for the helpers still reading a share of it; after this no helper
  // touches the caller's pieces or buffers.
  void Withdraw() {
    posted.store(nullptr);
    for (int spins = 0; job.inside.load() != 0; spins++) {
      if (spins < 4096) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      } else {
        // A helper was put aside by the scheduler in the middle of its share.
        std::this_thread::yield();
      }
    }
  }

private:
  void Serve() {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock);
        sleepers++;
        wake.wait(hold, [&] { return stopping || generation != seen; });
        sleepers--;
        if (stopping) {
          return;
        }
        seen = generation;
      }
      readJob_t* open = posted.load();
      if (!open) {
        continue;
      }
      open->inside.fetch_add(1);
      // The caller may have closed the batch between the two looks; it then waits for none.
      if (posted.load() == open) {
        ReadSharesPositioned(*open);
      }
      open->inside.fetch_sub(1);
    }
  }

public:
  // Reads shares of the batch until none is left to claim (helpers and the caller alike).
  template <typename Reader>
  static void ReadShares(readJob_t& j, Reader&& read) {
    for (;;) {
      const int first = j.next.fetch_add(1, std::memory_order_relaxed) * SHARE;
      if (first >= j.count) {
        return;
      }
      const int n = j.count - first < SHARE ? j.count - first : SHARE;
      if (!read(j.pieces + first, n)) {
        j.failed.store(true, std::memory_order_relaxed);
      }
    }
  }

private:
  static void ReadSharesPositioned(readJob_t& j) {
    ReadShares(j, [&](const zuReadPiece* pieces, int n) {
      if (const int delay = helperDelay.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
      }
      bool ok = true;
      for (int i = 0; i < n; i++) ok = ReadRest(j.fd, pieces[i], 0) && ok;
      return ok;
    });
  }

  std::vector<std::thread> threads;
  bool started = false;
  pid_t owner = 0;
  readJob_t job;
  std::atomic<readJob_t*> posted{nullptr};
  std::mutex lock;
  std::condition_variable wake;
  uint64_t generation = 0;
  int sleepers = 0;
  bool stopping = false;
};

zuSpinLock ringLock;
zuReadRing ring;
bool forcePositioned = false;
// Made after the ring, so gone before it at unload.
zuReadHelpers helpers;

// Reads pieces through the ring in batches its size, finishing short answers by positioned reads;
// once the ring fails it is closed for good and the rest goes by positioned reads.
bool ReadThroughRing(int fd, const zuReadPiece* pieces, int count) {
  bool ok = true;
  int at = 0;
  if (!forcePositioned && count > 1 && ring.Open()) {
    int64_t done[RING_ENTRIES];
    while (at < count) {
      const int batch = count - at < static_cast<int>(ring.Entries()) ? count - at : static_cast<int>(ring.Entries());
      if (!ring.Run(fd, pieces + at, batch, done)) {
        // Nothing of the batch is in flight; the ring goes, with whatever it had not taken, so
        // that no later batch can start a read into this caller's buffers, and the whole batch
        // is read again below.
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

}  // namespace

bool zuBatchRead::ReadPieces(int fd, const zuReadPiece* pieces, int count) {
  if (fd < 0 || count < 0 || (count > 0 && !pieces)) {
    return false;
  }
  zuScopedSpinLock hold(ringLock);
  const bool viaRing = !forcePositioned && ring.Open();
  if (viaRing) {
    ring.Hold(fd);
  }
  bool ok;
  helpers.Start();
  if (count >= SHARED_BATCH && helpers.Any()) {
    readJob_t& job = helpers.Post(fd, pieces, count);
    zuReadHelpers::ReadShares(job, [&](const zuReadPiece* share, int n) { return ReadThroughRing(fd, share, n); });
    helpers.Withdraw();
    ok = !job.failed.load(std::memory_order_relaxed);
  } else {
    ok = ReadThroughRing(fd, pieces, count);
  }
  if (viaRing) {
    ring.Release();
  }
  return ok;
}

bool zuBatchRead::UsesRing() {
  zuScopedSpinLock hold(ringLock);
  return !forcePositioned && ring.Open();
}

int zuBatchRead::Helpers() {
  zuScopedSpinLock hold(ringLock);
  helpers.Start();
  return helpers.Count();
}

void zuBatchRead::DelayHelpers(int microseconds) { helperDelay.store(microseconds, std::memory_order_relaxed); }

void zuBatchRead::FailRingCalls(int calls) { zuReadRing::enterFailures.store(calls, std::memory_order_relaxed); }

void zuBatchRead::ForcePositionedReads(bool force) {
  zuScopedSpinLock hold(ringLock);
  forcePositioned = force;
}

}  // namespace zuSurfaceTree
