// The session's interface: the running game, its tic pacing, map changes and screens.
#pragma once

struct sysEvent_t;
class kyDemoFile;
class kyDict;
class kyRenderWorld;
class kySoundWorld;

class kySession {
public:
  virtual ~kySession() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // Ends whatever runs and leaves the session without a map.
  virtual void Stop() = 0;
  // Draws and shows one screen; outOfSequence when called from inside a load or a print.
  virtual void UpdateScreen(bool outOfSequence) = 0;
  // Called from long loading loops: keeps the loading screen and the network alive.
  virtual void LoadingUpdate() = 0;
  // One session frame: waits for the tics it needs, then runs the game once per tic.
  virtual void Frame() = 0;
  // A network server or client is active.
  virtual bool IsMultiplayer() = 0;
  // True when the session consumed the event.
  virtual bool ProcessEvent(const sysEvent_t* event) = 0;
  virtual void ShowMainMenu() = 0;
  virtual void NotifyWorldChange() = 0;
  virtual void NotifyFrame(bool outOfSequence) = 0;
  virtual void ShowLocalizedMessage(int kind, const wchar_t* text, const char* titleName) = 0;
  // The sound system plays the menus' world while the main menu is up, else the game's.
  virtual void SetPlayingSoundWorld() = 0;
  virtual void AddToCounter(int n) = 0;
  // A map runs, so input goes to the game.
  virtual bool IsGameInputActive() = 0;
  virtual const char* GetCurrentMapName() = 0;
  // The operations below follow the ones a game module sees, so they never move its slots.
  // The render demo being recorded, or null: the render and sound sides append their records.
  virtual kyDemoFile* RecordingDemo() const { return nullptr; }
  // The game's render and sound worlds and the menus' sound world; null before Init.
  virtual kyRenderWorld* GameRenderWorld() const { return nullptr; }
  virtual kySoundWorld* GameSoundWorld() const { return nullptr; }
  virtual kySoundWorld* FrontEndSoundWorld() const { return nullptr; }
  // One server-information key, and the server information taken again from the cvars.
  virtual void SetServerInfoKey(const char* key, const char* value) { (void)key, (void)value; }
  virtual void UpdateServerInfo() {}
  // Loads a map for the network server (the server has decided which).
  virtual void ExecuteMapChange(const char* mapName, int spawnId, bool wipe, bool waitForWipe, bool userMap) {
    (void)mapName, (void)spawnId, (void)wipe, (void)waitForWipe, (void)userMap;
  }
  // The dictionaries the network server reads and writes: server information, each client's user
  // information (0 to 31), the network-synced variables. Null in a session that keeps none.
  virtual kyDict* ServerInfoDict() { return nullptr; }
  virtual kyDict* UserInfoDict(int clientNum) {
    (void)clientNum;
    return nullptr;
  }
  virtual kyDict* SyncedCVarsDict() { return nullptr; }
  // The network client's screens: the connect screen while it joins or changes map, the reload
  // screen while a pure server's map change waits; while either shows it runs no game frames.
  virtual void SetConnectScreen(bool set) { (void)set; }
  virtual void SetReloadScreen(bool set) { (void)set; }
  virtual bool IsConnectScreenShown() const { return false; }
  virtual bool IsReloadScreenShown() const { return false; }
  // Captures the screen and starts a wipe with that material (nothing without OpenGL).
  virtual void StartWipe(const char* materialName, bool hold) { (void)materialName, (void)hold; }
  // Renders the current screen into the named image; false without OpenGL.
  virtual bool CaptureToImage(const char* imageName, int width, int height) {
    (void)imageName, (void)width, (void)height;
    return false;
  }
  // The one-bit flag a network server sends with each map start; the game module reads it here.
  virtual void SetGameInitFlag(bool set) { (void)set; }
  virtual bool GetGameInitFlag() const { return false; }
  // Releases the images the start-up splash screen used (those the material "splashScreenPurge"
  // lists): they are not needed once the player is past the first screen.
  virtual void PurgeSplashScreen() {}
};

// A map name that may come from a server or a demo: one relative path (subfolders allowed), with
// no "..", no absolute or drive form and nothing a command line would split.
bool Session_IsSafeMapName(const char* name);

extern kySession* gameSession;
