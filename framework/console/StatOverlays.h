// The on-screen statistic overlays drawn over the frame after the console: frame rate, bot think
// rate, terrain-texture streaming, memory and the bot debug panel.
#pragma once

class kyMaterial;
struct soundDecoderInfo_t;

// The whole chain, each overlay switched on by its console variable.
void Con_DrawStatisticOverlays(const kyMaterial* charSet);
// One frame-rate sample taken at timeMsec, drawn from the fifth sample on; returns the next y.
int Con_DrawFPS(int y, int timeMsec, const kyMaterial* charSet);
// Forgets the frame-rate samples.
void Con_ResetFPS();
// How much of a decoder's sound has played, in percent; a looping sound wraps.
int Con_SoundPercentPlayed(const soundDecoderInfo_t& info);
