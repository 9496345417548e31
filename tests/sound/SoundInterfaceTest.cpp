// The game module calls sound worlds, emitters and the sound system through their virtual
// tables: each operation must sit in its slot. A pointer to a virtual member holds one more than
// the byte offset of its slot in the table (slots 0 and 1 are the two destructors).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

namespace {

// Reads the slot number out of a pointer to a virtual member, without needing an object. With
// 8-byte pointers, slot 5 lies at byte offset 40 and the word holds 41, so (41 - 1) / 8 gives 5.
// An even word is the plain address of a function that is not virtual; the result is then -1,
// which matches no expected slot.
template <typename F>
int Slot(F member) {
  // The decoding holds only for this two-word layout, so a compiler that lays member pointers out
  // differently stops here instead of giving wrong numbers.
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t), "a member pointer is a function word and an adjustment");
  uintptr_t word = 0;
  // A member pointer cannot be cast to an integer, so its first word is copied out; the adjustment
  // is ignored.
  std::memcpy(&word, &member, sizeof(word));
  return (word & 1) ? static_cast<int>((word - 1) / sizeof(void*)) : -1;
}

// Each array lists the operations in table order, so entry i must sit in slot i + 2, after the
// destructors. An operation inserted, removed or moved in a class shifts the ones behind it, and
// the first failing index shows where the order breaks.
TEST(SoundInterfaces, OperationsSitInTheirSlots) {
  typedef kySoundWorld W;
  // The number in a WorldHook name is its slot: WorldHook20 is entry 18, and 18 + 2 is 20.
  const int world[] = {
      Slot(&W::ClearAllSoundEmitters), Slot(&W::StopAllSounds),     Slot(&W::AllocSoundEmitter),
      Slot(&W::EmitterForIndex),       Slot(&W::UpdateChannels),    Slot(&W::CurrentShakeAmplitude),
      Slot(&W::PlaceListener),         Slot(&W::GetListenerOrigin), Slot(&W::GetListenerAxis),
      Slot(&W::FadeSoundClasses),      Slot(&W::PlayShaderDirectly), Slot(&W::StartWritingDemo),
      Slot(&W::StopWritingDemo),       Slot(&W::ProcessDemoCommand), Slot(&W::Pause),
      Slot(&W::UnPause),               Slot(&W::IsPaused),          Slot(&W::IsListenerOutsideWorld),
      Slot(&W::WorldHook20),           Slot(&W::AboutToClear),      Slot(&W::WriteState),
      Slot(&W::ReadState),             Slot(&W::ResetListener),     Slot(&W::WorldHook25),
      Slot(&W::WorldHook26),           Slot(&W::WorldHook27),       Slot(&W::WorldHook28),
  };
  // EXPECT rather than ASSERT lets the loop report every displaced entry, and the text names the
  // table.
  for (int i = 0; i < static_cast<int>(sizeof(world) / sizeof(world[0])); i++) EXPECT_EQ(world[i], i + 2) << "world";

  typedef kySoundEmitter E;
  const int emitter[] = {
      Slot(&E::Index),       Slot(&E::Free),         Slot(&E::UpdateEmitter), Slot(&E::StartSound),
      Slot(&E::GetSoundParms), Slot(&E::ModifySound), Slot(&E::StopSound),   Slot(&E::FadeSound),
      Slot(&E::CurrentlyPlaying), Slot(&E::CurrentAmplitude), Slot(&E::GetVideoFrame), Slot(&E::SetChannelOffset),
  };
  for (int i = 0; i < static_cast<int>(sizeof(emitter) / sizeof(emitter[0])); i++) EXPECT_EQ(emitter[i], i + 2) << "emitter";

  typedef kySoundSystem S;
  // GetDeviceNameHash is overloaded, so a cast picks each version; the wide one is expected in
  // slot 27 and the narrow one in 28.
  const int system[] = {
      Slot(&S::Init),
      Slot(&S::Shutdown),
      Slot(&S::ClearBuffer),
      Slot(&S::InitHW),
      Slot(&S::ShutdownHW),
      Slot(&S::GetMutex),
      Slot(&S::AsyncUpdate),
      Slot(&S::SetMute),
      Slot(&S::IsMuted),
      Slot(&S::GetLevelMeterImage),
      Slot(&S::GetSoundDecoderInfo),
      Slot(&S::AllocSoundWorld),
      Slot(&S::FreeSoundWorld),
      Slot(&S::SetPlayingSoundWorld),
      Slot(&S::GetPlayingSoundWorld),
      Slot(&S::BeginLevelLoad),
      Slot(&S::EndLevelLoad),
      Slot(&S::StartVoiceCapture),
      Slot(&S::StopVoiceCapture),
      Slot(&S::GetVoiceCaptureRate),
      Slot(&S::SupportsSpeakerCount),
      Slot(&S::RefreshDevices),
      Slot(&S::GetPlaybackDeviceList),
      Slot(&S::GetCaptureDeviceList),
      Slot(&S::FreeDeviceList),
      Slot(static_cast<int (S::*)(const wchar_t*)>(&S::GetDeviceNameHash)),
      Slot(static_cast<int (S::*)(const char*)>(&S::GetDeviceNameHash)),
  };
  for (int i = 0; i < static_cast<int>(sizeof(system) / sizeof(system[0])); i++) EXPECT_EQ(system[i], i + 2) << "system";
}

}  // namespace
