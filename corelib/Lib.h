// The library frame: binds the core library to its host's interfaces, forwards printing and errors,
// and carries the assertion handler, the byte-order operations and the library colours. Every part
// of the library uses this bottom (Lib.cpp); the start-up and shutdown of those parts, declared
// here too, sit above them (LibStartup.cpp).
#pragma once

#include <cstdint>

#include "corelib/Defines.h"

class kySys;
class kyCommon;
class kyCVarSystem;
class kyFileSystem;

class kyLib {
public:
  static kySys* sys;
  static kyCommon* common;
  static kyCVarSystem* cvarSystem;
  static kyFileSystem* fileSystem;
  static int frameNumber;

  // The four interface pointers must be set before Init. Fills the byte-order table, then starts the heap.
  static void Init();
  // Deletes the heap object last; nothing of the library may be used afterwards.
  static void ShutDown();

  // Bounded to 1023 characters; the text is passed on through "%s". Callable from any thread.
  static void Printf(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
  static void Warning(const char* fmt, ...) KY_PRINTF_FMT(1, 2);
  // Raises kyException through the common interface; never returns.
  static void Error(const char* fmt, ...) KY_PRINTF_FMT(1, 2) KY_NORETURN;
};

// Prints the failed expression through kyLib::sys and executes a breakpoint trap; returns when resumed.
void AssertFailed(const char* file, int line, const char* expression);

// Assertions are checked in debug and test builds (NDEBUG unset) or when KY_ENABLE_ASSERTS is defined.
#if !defined(NDEBUG) || defined(KY_ENABLE_ASSERTS)
#define KY_ASSERTS_ENABLED 1
#define KY_ASSERT(x) ((x) ? (void)0 : AssertFailed(__FILE__, __LINE__, #x))
#else
#define KY_ASSERTS_ENABLED 0
#define KY_ASSERT(x) ((void)0)
#endif
// Checked in every build: for a caller's fault that would otherwise corrupt memory (a block released
// twice), where no refusal path exists.
#define KY_ASSERT_ALWAYS(x) ((x) ? (void)0 : AssertFailed(__FILE__, __LINE__, #x))

// Byte order. Every call goes through the table that Swap_Init (run by kyLib::Init) fills for the host.
void Swap_Init();
int16_t BigShort(int16_t l);
int16_t LittleShort(int16_t l);
int32_t BigLong(int32_t l);
int32_t LittleLong(int32_t l);
float BigFloat(float l);
float LittleFloat(float l);
double LittleDouble(double l);
// Reverses the bytes of each of elcount elements of elsize bytes, in place, when the host order differs.
void BigRevBytes(void* bp, int elsize, int elcount);
void LittleRevBytes(void* bp, int elsize, int elcount);
void LittleBitField(void* bp, int elsize);
// Splits the low three bytes of a value into four 6-bit values, and joins them back.
void IntToSextets(unsigned char* out, int32_t i);
int32_t SextetsToInt(const unsigned char* in);

// The building blocks the table is filled with, exposed so both columns can be checked on any host.
namespace kyByteOrder {
int16_t ShortSwap(int16_t l);
int32_t LongSwap(int32_t l);
float FloatSwap(float f);
double DoubleSwap(double d);
void RevBytesSwap(void* bp, int elsize, int elcount);
void RevBitFieldSwap(void* bp, int elsize);
void SixtetsForIntLittle(unsigned char* out, int32_t src);
int32_t IntForSixtetsLittle(const unsigned char* in);
void SixtetsForIntBig(unsigned char* out, int32_t src);
int32_t IntForSixtetsBig(const unsigned char* in);
// True when the 16-bit value 0x0100 stores its low byte first.
bool HostIsLittleEndian();
}  // namespace kyByteOrder

// Library colours: red, green, blue, alpha.
extern const float colorBlack[4];
extern const float colorWhite[4];
extern const float colorRed[4];
extern const float colorGreen[4];
extern const float colorBlue[4];
extern const float colorYellow[4];
extern const float colorMagenta[4];
extern const float colorCyan[4];
extern const float colorOrange[4];
extern const float colorPurple[4];
extern const float colorPink[4];
extern const float colorBrown[4];
extern const float colorLtGrey[4];
extern const float colorMdGrey[4];
extern const float colorDkGrey[4];
extern const float colorLtBlue[4];
extern const float colorDkRed[4];

// One channel of a packed colour: scaled by 255, truncated and clamped to 0..255 (NaN gives 0).
inline uint32_t PackColorChannel(float c) {
  const float scaled = c * 255.0f;
  // Compare before converting: a float outside int's range must not reach the conversion.
  if (!(scaled > 0.0f)) {
    return 0;
  }
  if (scaled >= 255.0f) {
    return 255;
  }
  return static_cast<uint32_t>(static_cast<int>(scaled));
}
// Packed colour: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31. Inline: particles pack one
// for every particle they draw.
inline uint32_t PackColor(const float (&color)[4]) {
  return PackColorChannel(color[0]) | PackColorChannel(color[1]) << 8 | PackColorChannel(color[2]) << 16 |
         PackColorChannel(color[3]) << 24;
}
// The alpha byte is 0.
uint32_t PackColor(const float (&color)[3]);
uint32_t PackColor(const float (&color)[3], float alpha);
void UnpackColor(uint32_t color, float (&out)[4]);
// Ignores the alpha byte.
void UnpackColor(uint32_t color, float (&out)[3]);
// Clamped at the ends: f <= 0 gives start, f >= 1 gives end.
void LerpColor(float (&out)[4], const float (&start)[4], const float (&end)[4], float f);
void LerpColor(float (&out)[3], const float (&start)[3], const float (&end)[3], float f);
