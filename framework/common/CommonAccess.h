// What other subsystems reach of the common object beyond kyCommon: the loaded game module and the
// frame's render timing. Main thread only.
#pragma once

class kyGame;
class kyEntityInfo;

// The loaded game object; null without a game module.
kyGame* Com_Game();
// The game module's entity-info interface; null without a game or when it offers none.
kyEntityInfo* Com_EntityInfo();
// The render side's share of this frame's timing line ("com_speeds").
void Com_SetRenderTimes(int renderMsec, int swapMsec);
