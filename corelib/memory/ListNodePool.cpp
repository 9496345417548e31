// Storage of the library's global list-node pool.
#include "corelib/memory/ListNodePool.h"

kyListNodePool listNodePool;
