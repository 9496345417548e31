// Pieces of the scalar math self-tests that can run on their own.
#pragma once

namespace kyMathTest {

// The two-way check over every bit pattern and the walk over the value range of kyMath::PackFloat and
// kyMath::UnpackFloat for one exponent and mantissa width; true when both hold.
bool PackFloatWidthPasses(int exponentBits, int mantissaBits);

}  // namespace kyMathTest
