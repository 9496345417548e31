// The file system's folder settings, for the start-ups and tests that point it at folders of their
// own before it starts.
#pragma once

#include "corelib/host/CVar.h"

extern kyCVar fs_basepath;
extern kyCVar fs_savepath;
extern kyCVar fs_userpath;
extern kyCVar fs_devpath;
extern kyCVar fs_cdpath;
