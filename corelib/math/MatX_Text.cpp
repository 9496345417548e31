// Text forms of the variable-size vectors and matrices.
#include "corelib/math/MatX.h"
#include "corelib/text/Str.h"

const char* kyVecX::ToString(int precision) const { return kyStr::FloatArrayToString(data, size, precision); }

const char* kyMatX::ToString(int precision) const { return kyStr::FloatArrayToString(data, rows * columns, precision); }
