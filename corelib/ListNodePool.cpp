// Storage of the library's global list-node pool.
#include "corelib/ListNodePool.h"

kyListNodePool listNodePool;
