// The statistic overlays: right-aligned big and small text lines stacked from the top of the
// screen, each passing the next free y to the following one.
#include "framework/console/StatOverlays.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/memory/Heap.h"
#include "corelib/Lib.h"
#include "corelib/math/Vector.h"
#include "corelib/host/CVar.h"
#include "framework/common/CommonLocal.h"
#include "framework/game/Game.h"
#include "network/AsyncNetwork.h"
#include "sound/SoundSystem.h"
#include "corelib/host/Sys.h"
#include "renderer/DeviceContext.h"
#include "renderer/RenderSystem.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"

// Draws the statistics chosen by console variables, one block under the other.
// Con_DrawStatisticOverlays starts at y 0 and passes y through each enabled block; the blocks
// print with BigLine or SmallLine, which return a y 20 lower for the next line. The bot panel
// stands apart at a fixed place. The frame-rate state is kept between calls, and Con_ResetFPS
// clears it.
extern kyCVar com_showFPS;
extern kyCVar com_showBPS;
extern kyCVar com_showTPS;
extern kyCVar com_showMemoryUsage;
extern kyCVar net_showAsyncStats;
extern kyCVar com_showSoundDecoders;
extern kyCVar bot_hud;

// The last four durations form a ring: fpsSamples counts the samples taken and, modulo FPS_FRAMES,
// picks the slot.
static constexpr int FPS_FRAMES = 4;
static int previousTime;
static int fpsSamples;
static int fpsDurations[FPS_FRAMES];
static int lastFPS;

static const kyVec4 white(1.0f, 1.0f, 1.0f, 1.0f);
static const kyVec4 red(1.0f, 0.0f, 0.0f, 1.0f);

// Width in virtual units: an aspect ratio scale of 0.75 gives 640 / 0.75 = 853.
static int ScreenWidth() { return static_cast<int>(640.0f / deviceContext->GetAspectRatioScale()); }

// 3 and 4 are the positions of fmt and of the first value it formats.
static int BigLine(int y, const kyMaterial* charSet, const char* fmt, ...) KY_PRINTF_FMT(3, 4);
static int BigLine(int y, const kyMaterial* charSet, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // Big characters are 16 wide and the margin is 5: "60fps" on a width of 640 starts at 640 - 5 -
  // 80 = 555.
  int x = ScreenWidth() - 5 - 16 * static_cast<int>(strlen(text));
  renderSystem->DrawBigStringExt(x, y + 2, text, white, true, charSet);
  return y + 20;
}

static int SmallLine(int y, bool rightAligned, const kyMaterial* charSet, const char* fmt, ...) KY_PRINTF_FMT(4, 5);
static int SmallLine(int y, bool rightAligned, const kyMaterial* charSet, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  // Small characters are 8 wide; left-aligned text starts at x 0 without a margin.
  int x = rightAligned ? ScreenWidth() - 5 - 8 * static_cast<int>(strlen(text)) : 0;
  renderSystem->DrawSmallStringExt(x, y + 2, text, white, true, charSet);
  return y + 20;
}

void Con_ResetFPS() {
  previousTime = 0;
  fpsSamples = 0;
  memset(fpsDurations, 0, sizeof(fpsDurations));
  lastFPS = 0;
}

int Con_DrawFPS(int y, int timeMsec, const kyMaterial* charSet) {
  int d = timeMsec - previousTime;
  previousTime = timeMsec;
  // A duration of 0 has no rate to compute and counts in the top band.
  int band = 9;
  if (d != 0) {
    // Tenths are kept for rounding: 16 ms gives 10000 / 16 = 625, then 630 / 10 = 63 fps. Each
    // band spans 4 fps and the last takes 36 and above, so 33 ms (30 fps) falls in band 7. A
    // negative duration ends in band 0.
    int fps = (10000 / d + 5) / 10;
    band = fps / 4;
    band = band < 0 ? 0 : (band > 9 ? 9 : band);
  }
  commonLocal.fpsBands[band]++;
  fpsDurations[fpsSamples % FPS_FRAMES] = d;
  fpsSamples++;
  // After a reset the first duration is measured from time 0 and is no frame time. The fifth
  // sample overwrites its slot, so the average is drawn from then on.
  if (fpsSamples <= FPS_FRAMES) {
    return y;
  }
  int total = 0;
  for (int duration : fpsDurations) {
    total += duration;
  }
  // Four durations are in the sum, hence 40000: 16 + 17 + 17 + 16 = 66 gives 606, then 611 / 10 =
  // 61. A sum of 0 shows 4000 instead of dividing by zero.
  lastFPS = total == 0 ? 4000 : (40000 / total + 5) / 10;
  return BigLine(y, charSet, "%ifps", lastFPS);
}

static int DrawTerrainStreaming(int y, const kyMaterial* charSet) {
  int tiles = kyVonoTextureTileLoader::GetTilesPerSecond();
  y = BigLine(y, charSet, "%i tps", tiles);
  // Each tile counts as 16384 pixels: 100 tiles a second show as 1.6 MP/s.
  y = BigLine(y, charSet, "%1.1f MP/s", tiles * 16384 / 1000000.0f);
  y = BigLine(y, charSet, "%i kB/s Useful", kyVonoTextureTileLoader::GetUsefulKBPerSecond());
  y = BigLine(y, charSet, "%i kB/s Total", kyVonoTexture::GetTotalKBPerSecond());
  y = BigLine(y, charSet, "%i seeks/s", kyVonoTextureTileLoader::GetSeeksPerSecond());
  y = BigLine(y, charSet, "%i MB seeking/s", kyVonoTextureTileLoader::GetSeekMBPerSecond());
  y = BigLine(y, charSet, "%1.2f tiles/seek", kyVonoTextureTileLoader::GetTilesPerSeek());
  for (int level = 4; level >= 0; level--) {
    y = BigLine(y, charSet, "level %d: %3d%%", level, kyVonoTextureTileLoader::GetLevelUpToDatePercent(level));
  }
  return y;
}

static int DrawMemoryUsage(int y, const kyMaterial* charSet) {
  memoryStats_t all, allocs, frees;
  Mem_GetStats(all);
  Mem_GetFrameStats(allocs, frees);
  y = SmallLine(y, true, charSet, "total allocated memory: %4d, %4dkB", all.num, all.totalSize / 1024);
  y = SmallLine(y, true, charSet, "frame alloc: %4d, %4dkB  frame free: %4d, %4dkB", allocs.num,
                allocs.totalSize / 1024, frees.num, frees.totalSize / 1024);
  // Cleared after printing, so that the next call does not count the same allocations again.
  Mem_ClearFrameStats();
  return y;
}

static int DrawNetworkRates(int y, const kyMaterial* charSet) {
  asyncServerStats_t server;
  asyncClientStats_t client;
  // An active server takes precedence over the client figures; when its statistics cannot be had,
  // the client branch is tried.
  if (asyncNetwork->IsServerActive() && asyncNetwork->GetServerStats(server)) {
    y = SmallLine(y, true, charSet, "server delay = %d msec", server.delayMsec);
    y = SmallLine(y, true, charSet, "total outgoing rate = %d KB/s", server.outgoingRate / 1024);
    y = SmallLine(y, true, charSet, "total incoming rate = %d KB/s", server.incomingRate / 1024);
    y = SmallLine(y, true, charSet, "total outgoing voip rate = %d KB/s", server.outgoingVoiceRate / 1024);
    y = SmallLine(y, true, charSet, "total incoming voip rate = %d KB/s", server.incomingVoiceRate / 1024);
    for (int i = 0; i < asyncServerStats_t::MAX_CLIENTS; i++) {
      // -1 in either rate leaves the slot out; the lines printed still carry the slot number i.
      if (server.clientOutgoingRate[i] == -1 || server.clientIncomingRate[i] == -1) {
        continue;
      }
      y = SmallLine(y, true, charSet, "client %d: out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)", i,
                    server.clientOutgoingRate[i], server.clientOutgoingCompression[i], server.clientIncomingRate[i],
                    server.clientIncomingCompression[i]);
    }
  } else if (asyncNetwork->IsClientActive() && asyncNetwork->GetClientStats(client)) {
    if (client.outgoingRate != -1 && client.incomingRate != -1) {
      y = SmallLine(y, true, charSet, "out rate = %d B/s (% -2.1f%%), in rate = %d B/s (% -2.1f%%)", client.outgoingRate,
                    client.outgoingCompression, client.incomingRate, client.incomingCompression);
    }
    if (client.outgoingVoiceRate != -1 && client.incomingVoiceRate != -1) {
      y = SmallLine(y, true, charSet, "voice out rate = %d B/s, in rate = %d B/s", client.outgoingVoiceRate,
                    client.incomingVoiceRate);
    }
    y = SmallLine(y, true, charSet, "packet loss = %d%%, client prediction = %d",
                  static_cast<int>(client.incomingPacketLoss), client.predictionMsec);
    y = SmallLine(y, true, charSet, "predicted frames: %d", client.predictedFrames);
  }
  return y;
}

int Con_SoundPercentPlayed(const soundDecoderInfo_t& info) {
  // The sample count covers all channels, while the position is compared per channel: 88200
  // samples in stereo are 44100 long, and position 11025 is 25 percent.
  const int length = info.numChannels > 0 ? info.num44kHzSamples / info.numChannels : 0;
  if (length <= 0) {
    return 100;  // nothing to play: done
  }
  if (info.samplePosition <= length) {
    // Widened to 64 bits, because a 32-bit product would overflow past position 21474836.
    return static_cast<int>(static_cast<long long>(info.samplePosition) * 100 / length);
  }
  // The end itself still counts as 100; past it a looping sound starts over, so position 55125 of
  // 44100 gives 25.
  return info.looping ? static_cast<int>(static_cast<long long>(info.samplePosition % length) * 100 / length) : 100;
}

static int DrawSoundDecoders(int y, const kyMaterial* charSet) {
  soundDecoderInfo_t info = {};
  int n = 0;
  // -1 starts the walk and also ends it; each returned index is passed back to get the next
  // decoder. n numbers the printed lines and is not the decoder's index.
  for (int index = soundSystem->GetSoundDecoderInfo(-1, info); index != -1;
       index = soundSystem->GetSoundDecoderInfo(index, info), n++) {
    y = SmallLine(y, false, charSet, "%3d: %3d%% (%1.2f) %s: %s (%dkB)", n, Con_SoundPercentPlayed(info),
                  info.lastVolume, info.format ? info.format : "", info.name ? info.name : "", info.numBytes / 1024);
  }
  return y;
}

static void DrawBotPanel(kyGame* game, int clientNum, const kyMaterial* charSet) {
  // Zeroed first, so valid is false unless GetBotInfo sets it.
  botInfo_t info = {};
  game->GetBotInfo(clientNum, info);
  // Fixed on the screen: the panel takes no y from the stacked overlays and returns none.
  const int y = 325;
  if (!info.valid) {
    renderSystem->DrawSmallStringExt(85, y + 2, "Error! Bot client doesn't exist or bot_debug is set to 0!", red, true,
                                     charSet);
    return;
  }
  // Passing null to %s is undefined, so a missing string prints as empty.
  auto text = [](const char* s) { return s ? s : ""; };
  char left[6][256];
  char right[6][256];
  snprintf(left[0], sizeof(left[0]), "AI Goal State: %s", text(info.goalState));
  snprintf(right[0], sizeof(right[0]), "Enemy Client Num: %i", info.enemyClientNum);
  snprintf(left[1], sizeof(left[1]), "Action Number: %i", info.actionNumber);
  snprintf(right[1], sizeof(right[1]), "AI Goal Node: %s", text(info.goalNode));
  snprintf(left[2], sizeof(left[2]), "Target: %i", info.target);
  snprintf(right[2], sizeof(right[2]), "Combat Move Node: %s", text(info.combatMoveNode));
  snprintf(left[3], sizeof(left[3]), "Dist To Target: %.1f", info.distToTarget);
  snprintf(right[3], sizeof(right[3]), "Route Node: %i", info.routeNode);
  snprintf(left[4], sizeof(left[4]), "Tactical Action #: %i", info.tacticalAction);
  snprintf(right[4], sizeof(right[4]), "AAS Area Num: %i", info.aasAreaNum);
  snprintf(left[5], sizeof(left[5]), "Vehicle Path Node: %i", info.vehiclePathNode);
  snprintf(right[5], sizeof(right[5]), "Bot Client Number: %i", info.botClientNum);
  // Two columns share each row; rows are 20 apart, so the last one is drawn at 425.
  for (int row = 0; row < 6; row++) {
    renderSystem->DrawSmallStringExt(150, y + row * 20, left[row], white, true, charSet);
    renderSystem->DrawSmallStringExt(350, y + row * 20, right[row], white, true, charSet);
  }
}

void Con_DrawStatisticOverlays(const kyMaterial* charSet) {
  // Can be null; the overlays that ask the game are then skipped.
  kyGame* game = commonLocal.Game();
  int y = 0;
  if (com_showFPS.GetBool()) {
    y = Con_DrawFPS(y, Sys_Milliseconds(), charSet);
  }
  if (com_showBPS.GetBool() && game) {
    y = BigLine(y, charSet, "%ibps", game->GetBotThinkRate());
  }
  if (com_showTPS.GetBool()) {
    y = DrawTerrainStreaming(y, charSet);
  }
  if (com_showMemoryUsage.GetBool()) {
    y = DrawMemoryUsage(y, charSet);
  }
  if (net_showAsyncStats.GetBool()) {
    y = DrawNetworkRates(y, charSet);
  }
  if (com_showSoundDecoders.GetBool()) {
    y = DrawSoundDecoders(y, charSet);
  }
  // The variable is both the switch and the client number: 3 shows client 3, while 0 and below
  // show no panel.
  if (bot_hud.GetInteger() > 0 && game) {
    DrawBotPanel(game, bot_hud.GetInteger(), charSet);
  }
}
