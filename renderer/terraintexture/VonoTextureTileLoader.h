// The streamed terrain texture's tile loader statistics, read by the on-screen overlays. Until the
// streamed terrain texture exists nothing is read, so every figure is 0.
#pragma once

class kyVonoTextureTileLoader {
public:
  // Each over the last second: tiles read, useful kilobytes read, reads that needed a seek, seek
  // distance in MB.
  static int GetTilesPerSecond() { return 0; }
  static int GetUsefulKBPerSecond() { return 0; }
  static int GetSeeksPerSecond() { return 0; }
  static int GetSeekMBPerSecond() { return 0; }
  // Over the whole history.
  static float GetTilesPerSeek() { return 0.0f; }
  // Returns once every pending tile is read and uploaded; nothing is ever pending yet.
  static void WaitForPendingTiles() {}
  // Percent of the level's tiles not waiting for upload; 0 without a texture or for a missing level.
  static int GetLevelUpToDatePercent(int level) {
    (void)level;
    return 0;
  }
};

class kyVonoTexture {
public:
  // Kilobytes read from the texture file in the last second.
  static int GetTotalKBPerSecond() { return 0; }
};
