// What other subsystems reach of the common object beyond kyCommon: the loaded game module and the
// frame's timing. Main thread only.
#pragma once

class kyGame;
class kyEntityInfo;

// The loaded game object; null without a game module.
kyGame* Com_Game();
// The game module's entity-info interface; null without a game or when it offers none.
kyEntityInfo* Com_EntityInfo();
// The render side's share of this frame's timing line ("com_speeds").
void Com_SetRenderTimes(int renderMsec, int swapMsec);
// The network server's share of the frame's timing: milliseconds it waited for packets and spent
// in game frames (the latter returns the counter's new value), and one more game frame run.
void Com_AddGameSleepMsec(int msec);
int Com_AddGameMsec(int msec);
void Com_CountGameFrame();
// The sound world's per-frame update time, printed as "snd:".
void Com_AddSoundMsec(int msec);
// The render time of the last com_unlock_avgFrames frames, summed.
int Com_RenderMsecSum();
