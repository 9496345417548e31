// Fuzz entry for sound shader declarations: the bytes are the body of one shader; a text that does
// not parse becomes the default shader. A parsed shader is written back as text and listed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sound/SoundShader.h"
#include "tests/support/DeclMemoryFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kyDeclMemoryFiles files;
  files.Clear();
  kyDeclMemoryFiles::Restart(files);
  std::string body(reinterpret_cast<const char*>(data), size);
  body = body.substr(0, body.find('\0'));
  files.AddFile("sounds/alt.sndshd", "sound fuzz/alt { }\n");
  files.AddFile("sounds/fuzz.sndshd", "sound fuzz/shader " + body + "\n");
  files.LoadAndParse("sounds/alt.sndshd");
  files.LoadAndParse("sounds/fuzz.sndshd");
  files.Guard([] {
    auto* shader = dynamic_cast<kySoundShader*>(
        declManager->FindType(declManager->GetDeclTypeHandles().sound, "fuzz/shader", false));
    if (!shader) {
      return;
    }
    if (shader->GetNumSounds() != 0 || shader->GetParms()->soundClass < 0 || shader->GetParms()->soundClass > 3) {
      abort();  // without a sample cache no sample is added
    }
    if (shader->GetState() == DS_PARSED) {
      shader->WriteText();
      shader->List();
    }
  });
  files.Stop();
  return 0;
}
