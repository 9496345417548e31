// The bottom of the library frame: the interface pointers, printf-style forwarding, assertions, byte
// order and colours. It calls nothing else of the library, so every part may use it.
#include "corelib/Lib.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"

// Forwards formatted text to the host, reports failed assertions, converts byte order and packs or
// blends colours. Printf, Warning and Error format into a local buffer and hand the result to the
// common interface, so that pointer must be set before they are called. AssertFailed also works
// without a host. The byte-order calls share one table of function pointers: Swap_Init picks its
// column once, and the thin wrappers then jump through it without testing the host again. The
// colour functions keep no state.
kySys* kyLib::sys = nullptr;
kyCommon* kyLib::common = nullptr;
kyCVarSystem* kyLib::cvarSystem = nullptr;
kyFileSystem* kyLib::fileSystem = nullptr;
int kyLib::frameNumber = 0;

// A null text becomes an empty message; a longer one is cut to fit the error array and stays
// terminated.
kyException::kyException(const char* text) {
  std::snprintf(error, sizeof(error), "%s", text ? text : "");
}

void kyLib::Printf(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // The text is already formatted, so it goes in as an argument. Used as the format itself, a
  // percent sign in it would be read as a new directive.
  common->Printf("%s", text);
}

void kyLib::Warning(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  common->Warning("%s", text);
}

void kyLib::Error(const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof(text), fmt, args);
  // The list has to be closed before the call below, because that call leaves by an exception and
  // nothing after it would run.
  va_end(args);
  common->Error("%s", text);
  // The common interface's Error never returns; should an implementation do so, stop here.
  std::abort();
}

void AssertFailed(const char* file, int line, const char* expression) {
  if (kyLib::sys) {
    kyLib::sys->Printf("\n\nASSERTION FAILED!\n%s(%d): '%s'\n", file, line, expression);
  } else {
    std::printf("\n\nASSERTION FAILED!\n%s(%d): '%s'\n", file, line, expression);
    // The trap may end the process, and text still in the stdout buffer would then be lost.
    std::fflush(stdout);
  }
  std::raise(SIGTRAP);
}

// ---------------------------------------------------------------------------------------------
// Byte order

namespace kyByteOrder {

namespace {

// The NoSwap functions fill the table slots where host and data order already agree, so the
// wrappers can call through the pointer without a branch.
int16_t ShortNoSwap(int16_t l) { return l; }
int32_t LongNoSwap(int32_t l) { return l; }
float FloatNoSwap(float f) { return f; }
double DoubleNoSwap(double d) { return d; }
void RevBytesNoSwap(void*, int, int) {}
void RevBitFieldNoSwap(void*, int) {}

}  // namespace

int16_t ShortSwap(int16_t l) {
  uint16_t u = static_cast<uint16_t>(l);
  // The operands are promoted to int, so the left shift leaves bits above 16; the inner cast drops
  // them. 0x1234 becomes 0x3412.
  return static_cast<int16_t>(static_cast<uint16_t>((u >> 8) | (u << 8)));
}

int32_t LongSwap(int32_t l) {
  uint32_t u = static_cast<uint32_t>(l);
  // Each term moves one byte to its mirrored place: 0x11223344 becomes 0x44332211. Working
  // unsigned keeps the right shift from copying the sign bit downwards.
  u = (u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24);
  return static_cast<int32_t>(u);
}

float FloatSwap(float f) {
  uint32_t u;
  // Copying the bytes reaches the bit pattern without breaking the aliasing rules; a cast would
  // convert the value instead.
  std::memcpy(&u, &f, sizeof(u));
  u = static_cast<uint32_t>(LongSwap(static_cast<int32_t>(u)));
  std::memcpy(&f, &u, sizeof(u));
  return f;
}

double DoubleSwap(double d) {
  unsigned char b[sizeof(double)];
  std::memcpy(b, &d, sizeof(b));
  // Half the length is enough, since each step exchanges a byte with its mirror; going the full
  // way would undo the swap.
  for (size_t i = 0; i < sizeof(b) / 2; i++) {
    unsigned char t = b[i];
    b[i] = b[sizeof(b) - 1 - i];
    b[sizeof(b) - 1 - i] = t;
  }
  std::memcpy(&d, b, sizeof(b));
  return d;
}

void RevBytesSwap(void* bp, int elsize, int elcount) {
  unsigned char* p = static_cast<unsigned char*>(bp);
  if (elsize <= 1 || elcount <= 0) {
    return;
  }
  for (int e = 0; e < elcount; e++, p += elsize) {
    // The two positions close in from both ends: for elsize 4 they exchange bytes 0 and 3, then 1
    // and 2. With an odd size the middle byte stays put.
    for (int i = 0, j = elsize - 1; i < j; i++, j--) {
      unsigned char t = p[i];
      p[i] = p[j];
      p[j] = t;
    }
  }
}

void RevBitFieldSwap(void* bp, int elsize) {
  if (elsize <= 0) {
    return;
  }
  // Reversing the byte order first and then the bits inside each byte mirrors the whole field, as
  // if it were one string of bits. The two bytes 01 00 become 00 01 here and 00 80 after the loop.
  RevBytesSwap(bp, elsize, 1);
  unsigned char* p = static_cast<unsigned char*>(bp);
  for (int i = 0; i < elsize; i++) {
    unsigned char v = p[i], r = 0;
    for (int bit = 0; bit < 8; bit++) {
      if (v & (1u << bit)) {
        r |= static_cast<unsigned char>(0x80u >> bit);
      }
    }
    p[i] = r;
  }
}

// Works on the bytes as they lie in memory and takes the high bits of the first byte first. On a
// little-endian host 0x00030201 lies as 01 02 03 00 and gives 0, 16, 8, 3. The fourth byte is not
// stored.
void SixtetsForIntLittle(unsigned char* out, int32_t src) {
  unsigned char b[4];
  std::memcpy(b, &src, 4);
  out[0] = static_cast<unsigned char>(b[0] >> 2);
  out[1] = static_cast<unsigned char>(((b[0] & 3) << 4) | (b[1] >> 4));
  out[2] = static_cast<unsigned char>(((b[1] & 15) << 2) | (b[2] >> 6));
  out[3] = static_cast<unsigned char>(b[2] & 63);
}

// Inverse of SixtetsForIntLittle: 0, 16, 8, 3 give the bytes 1, 2, 3 again. The top byte comes
// back as 0, so a negative value does not survive the round trip. Each input must be within 0..63.
int32_t IntForSixtetsLittle(const unsigned char* in) {
  unsigned char b[4];
  b[0] = static_cast<unsigned char>((in[0] << 2) | ((in[1] & 0x30) >> 4));
  b[1] = static_cast<unsigned char>(((in[1] & 15) << 4) | ((in[2] & 0x3c) >> 2));
  b[2] = static_cast<unsigned char>(((in[2] & 3) << 6) | in[3]);
  b[3] = 0;
  int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

// Works on the value rather than its bytes and puts the lowest six bits first, so 0x00030201 gives
// 1, 8, 48, 0. That differs from the little form, so only IntForSixtetsBig can join this output.
void SixtetsForIntBig(unsigned char* out, int32_t src) {
  uint32_t u = static_cast<uint32_t>(src);
  for (int i = 0; i < 4; i++) {
    out[i] = static_cast<unsigned char>((u >> (6 * i)) & 63);
  }
}

int32_t IntForSixtetsBig(const unsigned char* in) {
  uint32_t u = uint32_t(in[0]) | uint32_t(in[1]) << 6 | uint32_t(in[2]) << 12 | uint32_t(in[3]) << 18;
  return static_cast<int32_t>(u);
}

bool HostIsLittleEndian() {
  uint16_t probe = 0x0100;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  return first == 0;
}

}  // namespace kyByteOrder

namespace {

// One entry per byte-order operation; written only by Swap_Init.
struct swapTable_t {
  int16_t (*bigShort)(int16_t);
  int16_t (*littleShort)(int16_t);
  int32_t (*bigLong)(int32_t);
  int32_t (*littleLong)(int32_t);
  float (*bigFloat)(float);
  float (*littleFloat)(float);
  double (*littleDouble)(double);
  void (*bigRevBytes)(void*, int, int);
  void (*littleRevBytes)(void*, int, int);
  void (*littleBitField)(void*, int);
  void (*sixtetsForInt)(unsigned char*, int32_t);
  int32_t (*intForSixtets)(const unsigned char*);
};

// Static storage starts it with null pointers, so Swap_Init must run before the first call of a
// wrapper below.
swapTable_t swapTable;

}  // namespace

void Swap_Init() {
  using namespace kyByteOrder;
#ifdef KY_TOOL_BUILD
  // The editor plug-ins run only on little-endian hosts and skip the probe.
  const bool little = true;
#else
  const bool little = HostIsLittleEndian();
#endif
  if (little) {
    // The entries are matched to the struct's members by position. Neighbours often share a type,
    // so a changed order could still compile and silently swap the wrong data.
    swapTable = {ShortSwap, ShortNoSwap, LongSwap, LongNoSwap, FloatSwap, FloatNoSwap, DoubleNoSwap,
                 RevBytesSwap, RevBytesNoSwap, RevBitFieldNoSwap, SixtetsForIntLittle, IntForSixtetsLittle};
  } else {
    swapTable = {ShortNoSwap, ShortSwap, LongNoSwap, LongSwap, FloatNoSwap, FloatSwap, DoubleSwap,
                 RevBytesNoSwap, RevBytesSwap, RevBitFieldSwap, SixtetsForIntBig, IntForSixtetsBig};
  }
}

int16_t BigShort(int16_t l) { return swapTable.bigShort(l); }
int16_t LittleShort(int16_t l) { return swapTable.littleShort(l); }
int32_t BigLong(int32_t l) { return swapTable.bigLong(l); }
int32_t LittleLong(int32_t l) { return swapTable.littleLong(l); }
float BigFloat(float l) { return swapTable.bigFloat(l); }
float LittleFloat(float l) { return swapTable.littleFloat(l); }
double LittleDouble(double l) { return swapTable.littleDouble(l); }
void BigRevBytes(void* bp, int elsize, int elcount) { swapTable.bigRevBytes(bp, elsize, elcount); }
void LittleRevBytes(void* bp, int elsize, int elcount) { swapTable.littleRevBytes(bp, elsize, elcount); }
void LittleBitField(void* bp, int elsize) { swapTable.littleBitField(bp, elsize); }
void IntToSextets(unsigned char* out, int32_t i) { swapTable.sixtetsForInt(out, i); }
int32_t SextetsToInt(const unsigned char* in) { return swapTable.intForSixtets(in); }

// ---------------------------------------------------------------------------------------------
// Colours

const float colorBlack[4] = {0.00f, 0.00f, 0.00f, 1.00f};
// These constants are visible to other sources because Lib.h declares them extern; a
// namespace-scope const is otherwise local to its source file.
const float colorWhite[4] = {1.00f, 1.00f, 1.00f, 1.00f};
const float colorRed[4] = {1.00f, 0.00f, 0.00f, 1.00f};
const float colorGreen[4] = {0.00f, 1.00f, 0.00f, 1.00f};
const float colorBlue[4] = {0.00f, 0.00f, 1.00f, 1.00f};
const float colorYellow[4] = {1.00f, 1.00f, 0.00f, 1.00f};
const float colorMagenta[4] = {1.00f, 0.00f, 1.00f, 1.00f};
const float colorCyan[4] = {0.00f, 1.00f, 1.00f, 1.00f};
const float colorOrange[4] = {1.00f, 0.50f, 0.00f, 1.00f};
const float colorPurple[4] = {0.60f, 0.00f, 0.60f, 1.00f};
const float colorPink[4] = {0.73f, 0.40f, 0.48f, 1.00f};
const float colorBrown[4] = {0.40f, 0.35f, 0.08f, 1.00f};
const float colorLtGrey[4] = {0.75f, 0.75f, 0.75f, 1.00f};
const float colorMdGrey[4] = {0.50f, 0.50f, 0.50f, 1.00f};
const float colorDkGrey[4] = {0.25f, 0.25f, 0.25f, 1.00f};
const float colorLtBlue[4] = {0.40f, 0.70f, 1.00f, 1.00f};
const float colorDkRed[4] = {0.70f, 0.00f, 0.00f, 1.00f};

// Orange {1, 0.5, 0} packs to 0x00007FFF: 255 in the low byte, and 127.5 truncated to 127 in the
// next.
uint32_t PackColor(const float (&color)[3]) {
  return PackColorChannel(color[0]) | PackColorChannel(color[1]) << 8 | PackColorChannel(color[2]) << 16;
}

uint32_t PackColor(const float (&color)[3], float alpha) {
  // The three-channel form leaves the top byte clear, so the alpha can simply be ORed in.
  return PackColor(color) | PackColorChannel(alpha) << 24;
}

void UnpackColor(uint32_t color, float (&out)[4]) {
  const float scale = 1.0f / 255.0f;
  for (int i = 0; i < 4; i++) {
    // Channel i sits at bit 8 * i. Packing truncates, so a round trip can lose a little: 0.5 packs
    // to 127 and returns as about 0.498.
    out[i] = static_cast<float>((color >> (8 * i)) & 0xFF) * scale;
  }
}

void UnpackColor(uint32_t color, float (&out)[3]) {
  const float scale = 1.0f / 255.0f;
  for (int i = 0; i < 3; i++) {
    out[i] = static_cast<float>((color >> (8 * i)) & 0xFF) * scale;
  }
}

namespace {

// The ends are copied rather than computed, so they come out exact whatever the rounding. Each
// component is read before it is written, so out may be the same array as start or end.
void Lerp(float* out, const float* start, const float* end, float f, int n) {
  for (int i = 0; i < n; i++) {
    if (f <= 0.0f) {
      out[i] = start[i];
    } else if (f >= 1.0f) {
      out[i] = end[i];
    } else {
      out[i] = start[i] + f * (end[i] - start[i]);
    }
  }
}

}  // namespace

void LerpColor(float (&out)[4], const float (&start)[4], const float (&end)[4], float f) { Lerp(out, start, end, f, 4); }

void LerpColor(float (&out)[3], const float (&start)[3], const float (&end)[3], float f) { Lerp(out, start, end, f, 3); }
