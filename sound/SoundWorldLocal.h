// The sound world: its emitters and their channels, the listener, pause, sound-class fades and
// the world's records in render demos.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "sound/SoundChannel.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

class kyRenderWorld;
class kyDemoFile;
class kySoundWorldLocal;

// Numbers of the sound records in a render demo.
enum soundDemoCommand_t {
  SCMD_STATE,
  SCMD_PLACE_LISTENER,
  SCMD_ALLOC_EMITTER,
  SCMD_FREE,
  SCMD_UPDATE,
  SCMD_START,
  SCMD_MODIFY,
  SCMD_STOP,
  SCMD_FADE,
};

// Removal states of an emitter.
enum { REMOVE_STATUS_ALIVE = 0, REMOVE_STATUS_WAITSAMPLEFINISHED = 1, REMOVE_STATUS_READY = 2 };

// One step of a portal search: the area entered and the step before it.
struct soundPortalTrace_t {
  int area;
  const soundPortalTrace_t* previous;
};

class kyWinding;
struct portalInfo_t;

// What clamping a crossing into a portal needs of each edge of its winding, kept between searches:
// the in-plane normal (the portal's normal crossed with the edge), the edge's end, the normal's
// approximate length and the normal scaled by its inverse. The render world's windings change
// only with its map; an entry is checked against the portal's winding, point count and plane
// before use, and the listener's reset before a new map drops them all.
class kySoundPortalEdges {
public:
  struct edge_t {
    kyVec3 normal;
    kyVec3 end;
    float length;
    kyVec3 unit;
  };
  // The edges of the portal's winding in the winding's order, valid until the next call; made when
  // the portal is new or its winding changed.
  const edge_t* Edges(const portalInfo_t& portal, int& numEdges);
  void Clear();

private:
  struct shape_t {
    const kyWinding* w;
    int numPoints;
    float plane[4];
    int first;
  };
  kyList<shape_t> shapes;  // by portal number
  kyList<edge_t> edges;
};

class kySoundEmitterLocal final : public kySoundEmitter {
public:
  static constexpr int SOUND_MAX_CHANNELS = 32;

  kySoundEmitterLocal();
  ~kySoundEmitterLocal() override;
  kySoundEmitterLocal(const kySoundEmitterLocal&) = delete;
  kySoundEmitterLocal& operator=(const kySoundEmitterLocal&) = delete;

  int Index() const override { return index; }
  void Free(bool immediate) override;
  void UpdateEmitter(const kyVec3& origin, int listenerId, const kySoundParms* parms) override;
  int StartSound(const kySoundShader* shader, int channel, int lastChannel, float startFraction, int flags) override;
  kySoundParms* GetSoundParms(int channel) override;
  void ModifySound(int channel, const kySoundParms* parms) override;
  void StopSound(int channel) override;
  void FadeSound(int channel, float toDB, float overSeconds) override;
  bool CurrentlyPlaying() const override { return playing; }
  float CurrentAmplitude() override;
  videoFrame_t GetVideoFrame() override;
  void SetChannelOffset(int channel, int position) override;

  // Every channel idle, the emitter freed and back at the origin.
  void Clear();
  // Ends the channels that have finished; clears an emitter freed while playing once no sound
  // that does not loop is left. Runs with the sound system's mutex held.
  void CheckForCompletion(int current44kHz);
  // Queues the audible channels for the next block; runs with the mutex held.
  void UpdateChannels(int current44kHz);
  // Drops every back-end voice; unless freeOnly, takes new ones from the back end.
  void ReallocHardwareChannels(bool freeOnly);
  // The direct distance to the listener (metres), and the spatialised distance and origin along
  // the shortest way through the render world's portals.
  void Spatialize(const kyVec3& listenerPos, int listenerArea, kyRenderWorld* renderWorld);
  // Whether some channel could be heard at that distance in a straight line at its loudest.
  bool AnyChannelAudibleAt(float distance) const;

  // The channel lists keep their members in order: active ones oldest started first, free ones
  // oldest freed first.
  void MoveToActive(kySoundChannel* channel);
  void MoveToFree(kySoundChannel* channel);
  const kyList<kySoundChannel*>& ActiveChannels() const { return activeChannels; }

  kySoundWorldLocal* soundWorld = nullptr;
  int index = 0;
  int removeStatus = REMOVE_STATUS_READY;
  kyVec3 origin{0, 0, 0};
  int listenerId = 0;
  kySoundParms parms = {};
  float maxDistance = 10.0f;
  int lastValidPortalArea = -1;
  kyVec3 spatializedOrigin{0, 0, 0};
  float directDistance = 0.0f;
  float realDistance = 0.0f;
  float portalPathLength = 0.0f;  // units, up to the last portal before the listener's area
  int lastListenerArea = -1;
  bool playing = false;
  kySoundChannel channels[SOUND_MAX_CHANNELS];
  int ampTime = 0;
  float amplitude = 0.0f;

private:
  void LeaveShakingList();

  kyList<kySoundChannel*> activeChannels{SOUND_MAX_CHANNELS};
  kyList<kySoundChannel*> freeChannels{SOUND_MAX_CHANNELS};
};

class kySoundWorldLocal final : public kySoundWorld {
public:
  kySoundWorldLocal() = default;
  ~kySoundWorldLocal() override;
  kySoundWorldLocal(const kySoundWorldLocal&) = delete;
  kySoundWorldLocal& operator=(const kySoundWorldLocal&) = delete;

  void ClearAllSoundEmitters() override;
  void StopAllSounds() override;
  kySoundEmitter* AllocSoundEmitter() override;
  // Null for 0 or a negative index; an index beyond the table is an error.
  kySoundEmitter* EmitterForIndex(int index) override;
  void UpdateChannels(int current44kHz) override;
  float CurrentShakeAmplitude(int unused, const kyVec3& position) override;
  void PlaceListener(const kyVec3& origin, const kyMat3& axis, int listenerId, int gameTime) override;
  const kyVec3& GetListenerOrigin() const override { return listenerPos; }
  const kyMat3& GetListenerAxis() const override { return listenerAxis; }
  void FadeSoundClasses(int soundClass, float toDB, float overSeconds) override;
  void PlayShaderDirectly(const kySoundShader* shader, int channel, int* lengthMs) override;
  void StartWritingDemo(kyDemoFile* demo) override;
  void StopWritingDemo() override { writeDemo = nullptr; }
  void ProcessDemoCommand(kyDemoFile* demo) override;
  void Pause() override;
  void UnPause() override;
  bool IsPaused() const override { return pause44kHz >= 0; }
  bool IsListenerOutsideWorld() const override { return listenerArea == -1; }
  void ResetListener() override;

  void Init(kyRenderWorld* renderWorld);
  void Shutdown();
  // The per-frame update: completion checks and spatialisation of the playing emitters.
  void ForegroundUpdate(int current44kHz);
  kySoundEmitterLocal* AllocLocalSoundEmitter();
  float GetEmitterAmplitude(kySoundEmitterLocal* emitter, int current44kHz, const kyVec3* position, int channel,
                            bool shakesOnly);
  void AddLowPriorityChannel(kySoundChannel* channel);
  void RemoveLowPriorityChannel(kySoundChannel* channel);
  // The shaking list holds the emitters with a playing channel that shakes, latest last.
  void SetShaking(kySoundEmitterLocal* emitter, bool shaking);
  float ClassFadeDbAt(int soundClass, int time) const { return soundClassFade[soundClass & 3].FadeDbAt44kHz(time); }
  int NumEmitters() const { return emitters.Num(); }
  // Null for an empty slot; index 0 is the reserved emitter.
  kySoundEmitterLocal* EmitterAt(int index) const { return emitters[index]; }
  // Drops (freeOnly) or renews the back-end voices of every emitter, for a restart of the back end.
  void ReallocHardwareChannels(bool freeOnly);
  int NumLowPriorityChannels() const { return lowPriorityChannels.Num(); }
  // Portal searches, at most ten portals deep, that shorten the emitter's spatialised distance
  // (units while they run): from the emitter's area along the line to the listener, and from the
  // listener through portal centres to a known area.
  void FloodPortalsToListener(int depth, const soundPortalTrace_t* previous, int area, float pathLength,
                              const kyVec3& point, kySoundEmitterLocal* emitter);
  void FloodPortalsToArea(int depth, const soundPortalTrace_t* previous, int targetArea, float pathLength, int area,
                          const kyVec3& point, kySoundEmitterLocal* emitter);

  kyRenderWorld* renderWorld = nullptr;
  kySoundPortalEdges portalEdges;
  kyDemoFile* writeDemo = nullptr;
  kyMat3 listenerAxis = mat3_identity;
  kyVec3 listenerPos{0, 0, 0};  // metres
  int listenerPrivateId = 0;
  kyVec3 listenerQU{0, 0, 0};  // game units
  int listenerArea = 0;
  int gameMsec = 0;
  int game44kHz = 0;
  int pause44kHz = -1;

private:
  void WriteParms(const kySoundParms& parms);
  // The emitter's box, the arrow to where it is heard from and its text lines, under s_drawSounds.
  void DrawEmitter(const kySoundEmitterLocal& emitter, int current44kHz);
  // The emitter a demo record names; a bad number is an error.
  kySoundEmitterLocal* DemoEmitter(int index);

  kyList<kySoundEmitterLocal*> emitters{16};
  kyList<kySoundEmitterLocal*> shakingEmitters;
  kyList<kySoundChannel*> lowPriorityChannels;
  kySoundFade soundClassFade[4] = {};
  kySoundEmitterLocal* localSound = nullptr;

  friend class kySoundEmitterLocal;
};
