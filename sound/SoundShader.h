// Sound shader declarations ("sound"): the samples one sound event may play, their lead-ins, and
// the sound's default distances, volume, flags, speaker mask and class.
#pragma once

#include "framework/decls/DeclManager.h"
#include "corelib/text/Str.h"

class kyDict;
class kyParser;
class kySoundSample;

// Bits of kySoundParms::soundShaderFlags.
enum {
  SSF_PRIVATE_SOUND = 0x1,
  SSF_ANTI_PRIVATE_SOUND = 0x2,
  SSF_NO_OCCLUSION = 0x4,
  SSF_GLOBAL = 0x8,
  SSF_OMNIDIRECTIONAL = 0x10,
  SSF_LOOPING = 0x20,
  SSF_PLAY_ONCE = 0x40,
  SSF_UNCLAMPED = 0x80,
  SSF_NO_FLICKER = 0x100,
  SSF_NO_DUPS = 0x200,
  SSF_RANDOMIZE = 0x400,
  SSF_OCCLUDE_ONCE = 0x800,
};

// Speaker mask bits.
enum {
  SPEAKER_MASK_LEFT = 0x1,
  SPEAKER_MASK_RIGHT = 0x2,
  SPEAKER_MASK_CENTER = 0x4,
  SPEAKER_MASK_LFE = 0x8,
  SPEAKER_MASK_BACKLEFT = 0x10,
  SPEAKER_MASK_BACKRIGHT = 0x20,
  SPEAKER_MASK_SIDELEFT = 0x40,
  SPEAKER_MASK_SIDERIGHT = 0x80,
};

// How a sound plays: distances in metres, volume in dB, the class 0 to 3.
struct kySoundParms {
  float minDistance;
  float maxDistance;
  float farDistance;
  float volume;
  float shakes;
  int soundShaderFlags;
  float pitchScale;
  int soundClass;
  int knownArea;
};

class kySoundShader : public kyDecl {
public:
  static constexpr int MAX_SOUNDS = 32;

  kySoundShader();

  const char* DefaultDefinition() const override { return "{\n}"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(kySoundShader); }
  void List() const override;

  const char* GetDescription() const { return description.c_str(); }
  float GetMinDistance() const { return parms.minDistance; }
  float GetMaxDistance() const { return parms.maxDistance; }
  // The longest entry in milliseconds; 0 without entries.
  int GetLength() const;
  const kySoundShader* GetAltSound() const { return altSound; }
  bool HasDefaultSound() const;
  const kySoundParms* GetParms() const { return &parms; }
  int GetNumSounds() const { return numLeadins + numEntries; }
  // Lead-ins first, then entries; "" for an index outside them.
  const char* GetSound(int index) const;
  // Warns of every sample in Ogg Vorbis form; whether there was one.
  bool CheckShakesAndOgg() const;
  bool UsesOggCompression() const { return compression == 3; }

  bool IsOnDemand() const { return onDemand; }
  bool IsLowPriority() const { return lowPriority; }
  int GetSpeakerMask() const { return speakerMask; }
  float GetLeadinVolume() const { return leadinVolume; }
  int GetNumLeadins() const { return numLeadins; }
  int GetNumEntries() const { return numEntries; }
  kySoundSample* GetLeadin(int index) const { return leadins[index]; }
  kySoundSample* GetEntry(int index) const { return entries[index]; }

  // The body after "{"; false makes the shader default.
  bool ParseShader(kyParser& src);
  // Replaces the declaration's text with one made from the fields.
  void WriteText();
  // Looks up, without making a default, the shaders named by an entity's non-empty "snd" keys.
  static void CacheFromDict(const kyDict& dict);

private:
  // Adds a lead-in or entry through the sample cache; false when the sample is missing or default.
  bool AddSample(kySoundSample** list, int& count, int maxSamples, const char* name);

  kySoundParms parms = {};
  bool onDemand = false;
  bool lowPriority = false;
  int speakerMask = 0;
  const kySoundShader* altSound = nullptr;
  kyStr description;
  float leadinVolume = 0.0f;
  kySoundSample* leadins[MAX_SOUNDS] = {};
  int numLeadins = 0;
  kySoundSample* entries[MAX_SOUNDS] = {};
  int numEntries = 0;
  int compression = 3;
};
