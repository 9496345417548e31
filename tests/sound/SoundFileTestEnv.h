// The framework's command and cvar systems with the sound variables, and the sound files of a test
// served from memory through the global file system.
#pragma once

#include <gtest/gtest.h>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "corelib/host/FileSystem.h"
#include "corelib/simd/SIMD.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundSystemLocal.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/sound/TestAudioHardware.h"
#include "tests/support/TestDoubles.h"

extern kyCVar com_makingBuild;
extern kyCVar com_makingRC;
extern kyCVar com_purgeAll;

class SoundFileTest : public ::testing::Test {
protected:
  SoundFileTest() {
    if (!kySIMD::activeProcessor) {
      kySIMD::Init();
    }
    for (kyCVar* c : {&com_makingBuild, &com_makingRC, &com_purgeAll, &s_noSound, &s_realTimeDecoding, &s_force22kHz,
                      &s_useAdpcmCompression, &s_maxSoundsPerShader, &s_loadSoundsOnDemand, &s_volume_dB}) {
      env.Use(*c);
    }
    savedFiles = fileSystem;
    savedLibFiles = kyLib::fileSystem;
    fileSystem = &files;
    kyLib::fileSystem = &files;
  }
  ~SoundFileTest() override {
    fileSystem = savedFiles;
    kyLib::fileSystem = savedLibFiles;
  }
  // Everything warned since the last call, one a line.
  std::string Warnings() { return kyTestEnv::common.TakeWarnings(); }

  kyFrameworkTestEnv env;
  soundFixtures::kySoundTestFiles files;
  kyFileSystem* savedFiles;
  kyFileSystem* savedLibFiles;
};

// The same with the sound system started over a test back end, whose samples are streaming ones;
// mono files stay PCM unless a test turns ADPCM storage on.
class SoundSystemFileTest : public SoundFileTest {
protected:
  SoundSystemFileTest() {
    s_useAdpcmCompression.SetBool(false);
    soundSystemLocal.Init();
    hardware->device = &device;
    soundSystemLocal.AttachHardware(hardware);
    cache = soundSystemLocal.GetCache();
    kyTestEnv::common.Clear();
  }
  ~SoundSystemFileTest() override { soundSystemLocal.Shutdown(); }

  kyTestAudioDevice device;
  kyTestAudioHardware* hardware = new kyTestAudioHardware;  // owned by the sound system
  kySoundCache* cache = nullptr;
};
