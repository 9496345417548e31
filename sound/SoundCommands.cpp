// The sound system's console commands, registered by its start-up.
#include "sound/SoundCommands.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "sound/SampleDecoder.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"

namespace {

// The default sound has tag 0 and so prints an empty format column.
const char* FormatName(int formatTag) {
  switch (formatTag) {
    case SOUND_FORMAT_WAV:
      return "WAV";
    case SOUND_FORMAT_ADPCM:
      return "APM";
    case SOUND_FORMAT_OGG:
      return "OGG";
    case SOUND_FORMAT_THEORA:
      return "THR";
    default:
      return "";
  }
}

void ListSounds_f(const kyCmdArgs& args) { Sound_ListSounds(soundSystemLocal.GetCache(), args.Argv(1)); }

void ListSoundDecoders_f(const kyCmdArgs&) {
  kyCommon* common = kyLib::common;
  const kySoundWorldLocal* world = dynamic_cast<const kySoundWorldLocal*>(soundSystemLocal.GetPlayingSoundWorld());
  // Without a world of this type the count is 0, so both loops are skipped and world is never
  // dereferenced; the totals are still printed.
  const int emitters = world ? world->NumEmitters() : 0;
  // Everything but Ogg is shown as WAV, ADPCM and a null sample included.
  auto formatOf = [](const kySoundSample* sample) {
    return sample && sample->objectInfo.formatTag == SOUND_FORMAT_OGG ? "OGG" : "WAV";
  };
  // The mixer changes the channels and their decoders under the mutex: the lines are made under it
  // and printed once it is let go.
  kyList<kyStr> lines;
  kyStr line;
  int waiting = 0;
  int active = 0;
  {
    // One lock spans both passes, so a decoder cannot go from waiting to decoding between them and
    // be listed twice.
    zuScopedLock lock(soundSystemLocal.GetMutex());
    // Waiting decoders first (taken, nothing decoded yet), then the ones decoding.
    for (int e = 0; e < emitters; e++) {
      const kySoundEmitterLocal* emitter = world->EmitterAt(e);
      if (!emitter) continue;
      for (const kySoundChannel& channel : emitter->channels) {
        if (channel.decoder && !channel.decoder->GetSample()) {
          line.Format("%3d waiting %s: %s\n", waiting++, formatOf(channel.leadinSample),
                      channel.leadinSample ? channel.leadinSample->name.c_str() : "");
          lines.Append(line);
        }
      }
    }
    const int now = soundSystemLocal.GetCurrent44kHzTime();
    for (int e = 0; e < emitters; e++) {
      const kySoundEmitterLocal* emitter = world->EmitterAt(e);
      if (!emitter) continue;
      for (const kySoundChannel& channel : emitter->channels) {
        const kySoundSample* sample = channel.decoder ? channel.decoder->GetSample() : nullptr;
        if (!sample) continue;
        const int elapsed = now - channel.start44kHzTime;
        const int total = sample->LengthIn44kHzSamples() * sample->objectInfo.channels;
        // 100 stands for a sample that has no length or has played past its end without looping. A
        // looping one wraps: with a total of 44100 and 66150 elapsed, 22050 remain and it shows
        // 50%.
        int percent = 100;
        if (total > 0 && elapsed <= total) {
          percent = elapsed * 100 / total;
        } else if (total > 0 && (channel.parms.soundShaderFlags & SSF_LOOPING)) {
          percent = (elapsed % total) * 100 / total;
        }
        line.Format("%3d decoding %3d%% %s: %s\n", active++, percent, formatOf(sample), sample->name.c_str());
        lines.Append(line);
      }
    }
  }
  for (const kyStr& printed : lines) {
    // Passed as an argument rather than as the format, so a percent sign in a sample name is
    // printed as it is.
    common->Printf("%s", printed.c_str());
  }
  common->Printf("%d decoders\n", waiting + active);
  common->Printf("%d waiting decoders\n", waiting);
  common->Printf("%d active decoders\n", active);
  common->Printf("%d kB decoder memory in %d blocks\n", kySampleDecoder::GetUsedBlockMemory() >> 10,
                 kySampleDecoder::GetNumUsedBlocks());
}

void ReloadSounds_f(const kyCmdArgs& args) {
  kySoundCache* cache = soundSystemLocal.GetCache();
  // Tested before muting, so that this early return cannot leave the sound system muted.
  if (!cache) {
    return;
  }
  soundSystemLocal.SetMute(true);
  {
    // A reload deletes and replaces the playable form a step already mixing still reads.
    zuScopedLock lock(soundSystemLocal.GetMutex());
    // Exactly one argument, whatever its text, forces every sample to be read again; otherwise
    // Reload compares time stamps.
    cache->ReloadSounds(args.Argc() == 2);
  }
  soundSystemLocal.SetMute(false);
  kyLib::common->Printf("sound: changed sounds reloaded\n");
}

void TestSound_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    kyLib::common->Printf("Usage: testSound <file>\n");
    return;
  }
  kySoundWorld* world = soundSystemLocal.GetPlayingSoundWorld();
  if (!world) {
    return;
  }
  // The lookup is limited to sound declarations, which is what the static_cast below relies on.
  const kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().sound, args.Argv(1), true);
  world->PlayShaderDirectly(static_cast<const kySoundShader*>(decl), 0, nullptr);
}

void TestSoundCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  cmdSystem->ArgCompletion_DeclName(args, callback, "sound");
}

void Restart_f(const kyCmdArgs&) { soundSystemLocal.Restart(); }

}  // namespace

// The lines cover each sample whose fileName contains the filter, purged ones too, but the sample
// and memory totals add up loaded ones only. A purged sample keeps its sizes, so its line shows
// what it took when loaded.
void Sound_ListSounds(const kySoundCache* cache, const char* filter) {
  kyCommon* common = kyLib::common;
  if (!cache) {
    common->Printf("No sound.\n");
    return;
  }
  int count = 0;
  int samplesLoaded = 0;
  int bytesUsed = 0;
  for (int i = 0; i < cache->NumEntities(); i++) {
    const kySoundSample* sample = cache->EntityAt(i);
    if (!sample || kyStr::FindText(sample->fileName.c_str(), filter ? filter : "", false) == -1) {
      continue;
    }
    // Defaulted is tested first because a sample can be both: Reload purges one whose file
    // vanished and then gives it the default sound.
    const char* state = sample->defaultSound ? " (DEFAULTED)" : sample->purged ? " (PURGED)" : "";
    // Whole-number division makes these figures approximate: 22050 Hz prints as 22kHz, and a mono
    // second of 44100 samples as 1002ms.
    common->Printf("%s %dkHz %6dms %5dkB %4s %s%s\n", sample->objectInfo.channels == 2 ? "ST" : "  ",
                   static_cast<int>(sample->objectInfo.samplesPerSec / 1000u), sample->LengthIn44kHzSamples() / 44,
                   sample->objectMemSize >> 10, FormatName(sample->objectInfo.formatTag), sample->fileName.c_str(),
                   state);
    count++;
    if (!sample->purged) {
      samplesLoaded += sample->objectSize;
      // Summed in bytes and shifted once at the end. Two samples of 1536 bytes each print as 1kB,
      // yet the total says 3.
      bytesUsed += sample->objectMemSize;
    }
  }
  common->Printf("%8d total sounds\n", count);
  common->Printf("%8d total samples loaded\n", samplesLoaded);
  common->Printf("%8d kB total memory used\n", bytesUsed >> 10);
}

// The handlers are local to this file, so the command system reaches them only through these
// registrations. Reloading and testing also carry the cheat flag, and testSound alone has argument
// completion.
void Sound_AddCommands() {
  cmdSystem->AddCommand("listSounds", ListSounds_f, CMDF_SOUND, "lists all sounds");
  cmdSystem->AddCommand("listSoundDecoders", ListSoundDecoders_f, CMDF_SOUND, "list active sound decoders");
  cmdSystem->AddCommand("reloadSounds", ReloadSounds_f, CMDF_SOUND | CMDF_CHEAT, "reloads all sounds");
  cmdSystem->AddCommand("testSound", TestSound_f, CMDF_SOUND | CMDF_CHEAT, "tests a sound", TestSoundCompletion);
  cmdSystem->AddCommand("s_restart", Restart_f, CMDF_SOUND, "restarts the sound system");
}
