// Sound shaders parsed from declaration files in memory, over the memory back end: the sound
// system is up with its back end attached and the declarations read what a test adds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "framework/commands/CVarSystemLocal.h"
#include "sound/SoundCVars.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "tests/sound/SoundFileTestEnv.h"
#include "tests/sound/TestAudioHardware.h"
#include "tests/support/DeclMemoryFiles.h"

class SoundDeclTest : public ::testing::Test {
protected:
  SoundDeclTest() {
    for (kyCVar* c : {&s_noSound, &s_realTimeDecoding, &s_useAdpcmCompression, &s_maxSoundsPerShader,
                      &s_loadSoundsOnDemand, &s_volume_dB, &s_force22kHz}) {
      env.Use(*c);
    }
    if (!kySIMD::activeProcessor) {
      kySIMD::Init();
    }
    savedLibFiles = kyLib::fileSystem;
    savedFiles = fileSystem;
    kyDeclMemoryFiles::Restart(decls, false);
    kyLib::fileSystem = &decls;
    s_useAdpcmCompression.SetBool(false);
    soundSystemLocal.Init();
    hardware->device = &device;
    soundSystemLocal.AttachHardware(hardware);
  }
  ~SoundDeclTest() override {
    decls.Stop();
    soundSystemLocal.Shutdown();
    kyLib::fileSystem = savedLibFiles;
    fileSystem = savedFiles;
    cvarSystem = &cvarSystemLocal;
  }
  // Parses "sound test/<name> { body }" and returns the shader.
  kySoundShader* Shader(const std::string& name, const std::string& body) {
    const std::string path = "sounds/" + name + ".sndshd";
    decls.AddFile(path, "sound test/" + name + "\n{\n" + body + "\n}\n");
    decls.LoadAndParse(path.c_str());
    return static_cast<kySoundShader*>(
        declManager->FindType(declManager->GetDeclTypeHandles().sound, ("test/" + name).c_str(), false));
  }

  kyFrameworkTestEnv env;
  kyDeclMemoryFiles decls;
  kyTestAudioDevice device;
  kyTestAudioHardware* hardware = new kyTestAudioHardware;  // owned by the sound system
  kyFileSystem* savedLibFiles;
  kyFileSystem* savedFiles;
};
