// The demo file's switches; it reads them through the console-variable system by name.
#include "corelib/host/CVar.h"

kyCVar com_logDemos("com_logDemos", "0", CVF_SYSTEM | CVF_BOOL, "");
kyCVar com_compressDemos("com_compressDemos", "0", CVF_SYSTEM | CVF_BOOL, "");
kyCVar com_preloadDemos("com_preloadDemos", "1", CVF_SYSTEM | CVF_BOOL, "");
