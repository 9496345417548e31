// Number values of tokens, computed from the text as the lexer wrote it.
#include "corelib/parse/Token.h"

#include <cstring>

#include "corelib/memory/PoolAllocator.h"
#include "corelib/sys/SpinLock.h"

// Turns a number token's text into values on demand and hands out pooled memory for tokens. The
// getters check the type, then run ComputeNumberValue unless NUMBER_VALUES_VALID is set in
// subtype; that call fills intvalue and floatvalue together and sets the bit, so later reads use
// the stored results. Text changed after that point is not converted again while the bit stays
// set. Alloc and Free share one pool, and both take tokenPoolLock around it.
void kyToken::ClearTokenWhiteSpace() {
  whiteSpaceStart_p = nullptr;
  whiteSpaceEnd_p = nullptr;
  linesCrossed = 0;
}

double kyToken::GetDoubleValue() {
  if (type != TOKEN_NUMBER) {
    return 0.0;
  }
  if (!(subtype & NUMBER_VALUES_VALID)) {
    ComputeNumberValue();
  }
  return floatvalue;
}

// A NaN fails both range tests and passes through the final cast as a NaN.
float kyToken::GetFloatValue() {
  double d = GetDoubleValue();
  // out-of-range doubles become infinities instead of an undefined conversion
  if (d > 3.4028234663852886e38) {
    return __builtin_inff();
  }
  if (d < -3.4028234663852886e38) {
    return -__builtin_inff();
  }
  return static_cast<float>(d);
}

// The result holds the low 32 bits, so GetIntValue returns -1 for the decimal text "4294967295".
unsigned int kyToken::GetUnsignedIntValue() {
  if (type != TOKEN_NUMBER) {
    return 0;
  }
  if (!(subtype & NUMBER_VALUES_VALID)) {
    ComputeNumberValue();
  }
  return intvalue;
}

namespace {

// Truncation toward zero of a single-precision value, keeping the low 32 bits; values outside
// the 64-bit range (and NaNs) give 0 rather than undefined behaviour.
unsigned int TruncateToUnsigned(double d) {
  // Written as a negated range test so that a NaN, for which both comparisons are false, also
  // lands here.
  if (!(d > -9.2233715e18 && d < 9.2233715e18)) {
    return 0;
  }
  // The step through float rounds first: 16777217.0 becomes 16777216.
  return static_cast<unsigned int>(static_cast<long long>(static_cast<float>(d)));
}

}  // namespace

// The branches are tried in order and the first matching subtype bit decides, with float ahead of
// the integer bases. Both values start at zero and stay there if no branch applies.
void kyToken::ComputeNumberValue() {
  intvalue = 0;
  floatvalue = 0.0;
  const char* p = c_str();
  if (subtype & NUMBER_FLOAT) {
    if (subtype & (NUMBER_INFINITE | NUMBER_INDEFINITE | NUMBER_NAN)) {
      if (subtype & NUMBER_INFINITE) {
        unsigned int inf = 0x7f800000;
        float f;
        // Copying the bits gives the exact single-precision pattern without a pointer cast that
        // would break aliasing rules.
        std::memcpy(&f, &inf, sizeof(f));
        floatvalue = f;
      } else if (subtype & NUMBER_INDEFINITE) {
        unsigned int ind = 0xffc00000;
        float f;
        std::memcpy(&f, &ind, sizeof(f));
        floatvalue = f;
      } else {
        unsigned int nan = 0x7fc00000;
        float f;
        std::memcpy(&f, &nan, sizeof(f));
        floatvalue = f;
      }
      intvalue = 0;
    } else {
      // For "12.5e-1" this loop gives 12, the fraction adds 5 times 0.1 for about 12.5, and the
      // exponent divides by 10 for about 1.25, so intvalue becomes 1.
      while (*p && *p != '.' && *p != 'e') {
        floatvalue = floatvalue * 10.0 + static_cast<double>(*p - '0');
        p++;
      }
      if (*p == '.') {
        p++;
        // The first fraction digit is scaled by 0.1 rounded to single precision, about
        // 0.1000000015; starting from the double 0.1 would change the values produced.
        double m = static_cast<float>(0.1f);
        while (*p && *p != 'e') {
          floatvalue = floatvalue + static_cast<double>(*p - '0') * m;
          m *= 0.1;
          p++;
        }
      }
      if (*p == 'e') {
        p++;
        bool div = false;
        if (*p == '-') {
          div = true;
          p++;
        } else if (*p == '+') {
          p++;
        }
        int pow = 0;
        while (*p >= '0' && *p <= '9') {
          // exponents beyond any double's range saturate the same way
          if (pow < 1000) {
            // From 999 one more digit is still taken, so pow stops at 9999 at most and the
            // multiplying loop stays bounded.
            pow = pow * 10 + (*p - '0');
          }
          p++;
        }
        double m = 1.0;
        for (int i = 0; i < pow; i++) {
          m *= 10.0;
        }
        if (div) {
          floatvalue /= m;
        } else {
          floatvalue *= m;
        }
      }
      intvalue = TruncateToUnsigned(floatvalue);
    }
  } else if (subtype & NUMBER_DECIMAL) {
    while (*p) {
      // The integer wraps at 32 bits while the double keeps the magnitude: "4294967296" gives
      // intvalue 0 and floatvalue 4294967296.0.
      intvalue = intvalue * 10 + static_cast<unsigned int>(*p - '0');
      floatvalue = floatvalue * 10.0 + static_cast<double>(*p - '0');
      p++;
    }
  } else if (subtype & NUMBER_IP_ADDRESS) {
    int c = 0;
    // Scanning ends at ':', so a port does not affect the value.
    while (*p && *p != ':') {
      if (*p == '.') {
        while (c < 3) {
          intvalue = intvalue * 10;
          c++;
        }
        c = 0;
      } else {
        intvalue = intvalue * 10 + static_cast<unsigned int>(*p - '0');
        c++;
      }
      p++;
    }
    while (c < 3) {
      intvalue = intvalue * 10;
      c++;
    }
    floatvalue = intvalue;
  } else if (subtype & NUMBER_OCTAL) {
    // Steps over the leading 0; "017" then gives 1 * 8 + 7 = 15.
    p += 1;
    while (*p) {
      intvalue = (intvalue << 3) + static_cast<unsigned int>(*p - '0');
      p++;
    }
    floatvalue = intvalue;
  } else if (subtype & NUMBER_HEX) {
    // Steps over the two-character prefix; "0x1F" then gives 1 * 16 + 15 = 31.
    p += 2;
    while (*p) {
      unsigned int d;
      if (*p >= 'a' && *p <= 'f') {
        d = *p - 'a' + 10;
      } else if (*p >= 'A' && *p <= 'F') {
        d = *p - 'A' + 10;
      } else {
        d = *p - '0';
      }
      intvalue = (intvalue << 4) + d;
      p++;
    }
    // Taken from the finished integer, so digits shifted out beyond 32 bits are missing from both
    // values.
    floatvalue = intvalue;
  } else if (subtype & NUMBER_BINARY) {
    p += 2;
    while (*p) {
      intvalue = (intvalue << 1) + static_cast<unsigned int>(*p - '0');
      p++;
    }
    floatvalue = intvalue;
  }
  // Set whichever branch ran, even none, so the text is not scanned again.
  subtype |= NUMBER_VALUES_VALID;
}

namespace {

// Parsers on several threads (image programs read by loader threads while materials are parsed)
// share the one token pool; each use holds it for a few instructions.
zuSpinLock tokenPoolLock;

}  // namespace

void* kyToken::Alloc() {
  zuScopedSpinLock hold(tokenPoolLock);
  return zuPoolAllocator<kyToken, &zuPoolAllocator_kyToken, 128u>::Alloc();
}

void kyToken::Free(void* memory) {
  // Null returns before the lock is touched.
  if (memory) {
    zuScopedSpinLock hold(tokenPoolLock);
    zuPoolAllocator<kyToken, &zuPoolAllocator_kyToken, 128u>::Free(memory);
  }
}
