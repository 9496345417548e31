// The console variables of network demos, declared with the demo commands.
#pragma once

#include "corelib/host/CVar.h"

extern kyCVar demo_debug;
extern kyCVar demo_scale;
extern kyCVar demo_snapshotDelay;
extern kyCVar demo_prediction;
extern kyCVar demo_forceVono;
extern kyCVar net_demoErrorOnInvalidUserCmds;
extern kyCVar demo_finishCmd;
