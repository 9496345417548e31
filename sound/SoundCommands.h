// The sound system's console commands.
#pragma once

class kySoundCache;

// Registers "listSounds", "listSoundDecoders", "reloadSounds", "testSound" and "s_restart".
void Sound_AddCommands();
// The listing of "listSounds": every sample whose file name holds the filter, ignoring case;
// "No sound." without a cache.
void Sound_ListSounds(const kySoundCache* cache, const char* filter);
