// Machine-spec detection, the quality tier's cvars and settings files, and the device settings
// files that adjust cvars for particular video-card vendors and devices.
#include <strings.h>

#include <cmath>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/GLimp.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonConfig.h"

// Rates the machine as one of four tiers and turns that tier into cvar values and settings files.
// Com_SetMachineSpec drives the work: it takes measured or supplied facts, picks the tier, writes
// the common and then the tier's cvars, and runs the tier's settings text. For an automatic choice
// it then applies the device rules, and the foliage settings come last because they depend on the
// resulting com_gpuSpec. A detect-only call still writes the common cvars and records the tier,
// but stops before the device rules and foliage.
extern kyCVar com_machineSpec;
extern kyCVar com_gpuSpec;
extern kyCVar com_videoRam;

// The AMD bit of the processor feature word.
static constexpr int CPU_AMD_BIT = 0x8;

// Just type -1 looks at the facts. Type 2 gives Ultra, 1 gives Normal and other values give Low,
// so High is reached by measurement alone.
machineTier_t Com_ChooseMachineTier(int type, const machineFacts_t& f) {
  if (type == 2) {
    return MACHINE_ULTRA;
  }
  if (type == 1) {
    return MACHINE_NORMAL;
  }
  if (type != -1) {
    return MACHINE_LOW;
  }
  // At most two processors count: four at 2.4 GHz score 4.8, the same as two, while a single one
  // at 3.2 GHz scores 3.2.
  float score = static_cast<float>(f.physicalCpus < 2 ? f.physicalCpus : 2) * f.ghz;
  bool amd = (f.cpuId & CPU_AMD_BIT) != 0;
  bool optimal = !f.lessThanOptimalVideo;
  if (score >= 3.0f && f.videoRamMB > 700 && f.systemRamMB > 2047 && optimal) {
    return MACHINE_ULTRA;
  }
  // AMD processors pass with a lower score here and for Normal, but not for Ultra. Two at 1.4 GHz
  // score 2.8: with 512 MB of video and 2048 MB of system memory that is High on AMD, but Normal
  // otherwise.
  if (score >= (amd ? 2.7f : 3.0f) && f.videoRamMB > 255 && f.systemRamMB > 1023 && optimal) {
    return MACHINE_HIGH;
  }
  // The video architecture is not asked for here, so a less than optimal one limits a machine to
  // Normal at best.
  if (score >= (amd ? 2.0f : 2.6f) && f.videoRamMB > 255 && f.systemRamMB > 1023) {
    return MACHINE_NORMAL;
  }
  return MACHINE_LOW;
}

// 0 is both the index for 4:3 shapes such as 1024x768 and the answer for sizes that are invalid or
// match nothing.
int Com_AspectRatioIndex(int width, int height) {
  if (width <= 0 || height <= 0) {
    return 0;
  }
  double ratio = static_cast<double>(width) / height;
  // The tolerance admits sizes that are not exact: 1366x768 is 1.7786 against 1.7778 and still
  // gives 1. 1920x1200 gives 2 and 1280x1024 gives 3.
  if (std::fabs(ratio - 16.0 / 9.0) < 0.01) {
    return 1;
  }
  if (std::fabs(ratio - 1.6) < 0.01) {
    return 2;
  }
  if (std::fabs(ratio - 1.25) < 0.01) {
    return 3;
  }
  return 0;
}

machineFacts_t Com_MeasureMachine() {
  machineFacts_t f;
  f.cpuId = Sys_GetProcessorId();
  f.ghz = static_cast<float>(Sys_ClockTicksPerSecond() * 1e-9);
  Sys_GetCPUCount(f.logicalCpus, f.physicalCpus);
  f.videoRamMB = Sys_GetVideoRam();
  f.systemRamMB = Sys_GetSystemRam();
  f.lessThanOptimalVideo = false;  // the render system reports no such architecture on this platform
  GLimp_GetDesktopResolution(f.desktopWidth, f.desktopHeight);
  return f;
}

void Com_SetMachineSpec(int type, bool detectOnly) { Com_SetMachineSpec(type, detectOnly, Com_MeasureMachine()); }

void Com_SetMachineSpec(int type, bool detectOnly, const machineFacts_t& f) {
  common->Printf("Detected\n \t%i %.2f GHz CPU\n\t%i MB of System memory\n\t%i MB of Video memory on %s\n\n",
                 f.physicalCpus, static_cast<double>(f.ghz), f.systemRamMB, f.videoRamMB,
                 f.lessThanOptimalVideo ? "a less than optimal video architecture" : "an optimal video architecture");
  // Read before the tier overwrites it; -1 here is what later allows the display mode to be
  // chosen.
  int oldSpec = com_machineSpec.GetInteger();
  // Asked once, before any settings text is run, so the tier's text and the foliage text are
  // handled the same way.
  bool now = Com_ConfigTextRunsNow();

  static const struct {
    const char* name;
    int value;
  } baseSettings[] = {{"image_lodbias", 0},           {"image_roundDown", 1},
                      {"image_useAllFormats", 1},     {"image_usePrecompressedTextures", 1},
                      {"image_useCompression", 1},    {"image_ignoreHighQuality", 0},
                      {"s_maxSoundsPerShader", 0},    {"image_useNormalCompression", 2},
                      {"r_multiSamples", 0},          {"r_vonoTilesPerSecond", 9999}};
  // Written before the tier's values so that those win: s_maxSoundsPerShader is 0 here and becomes
  // 3 for Low.
  for (const auto& s : baseSettings) {
    cvarSystem->SetCVarInteger(s.name, s.value, CVF_ARCHIVE);
  }
  cvarSystem->SetCVarString("image_filter", "GL_LINEAR_MIPMAP_LINEAR", CVF_ARCHIVE);

  // Indexed directly by machineTier_t, so the rows must keep the enum's order. The last two rows
  // store the same machineSpec and gpuSpec, so those two cvars cannot tell High from Ultra; the
  // picmip and sound values can.
  static const struct {
    const char* message;
    int machineSpec, gpuSpec, bump, diffuse, specular, maxSounds, anisotropy;
    const char* settings;
  } tiers[] = {
      {"This system qualifies for Low quality.\n", 0, 0, -1, -1, -1, 3, 1, "exec specs/minspec.dat\n"},
      {"This system qualifies for Normal quality.\n", 1, 1, 0, -1, -1, 3, 8, "exec specs/recspec.dat\n"},
      {"This system qualifies for High quality!\n", 2, 3, 0, 0, 0, 3, 8, "exec specs/highspec.dat\n"},
      {"This system qualifies for High quality!\n", 2, 3, 1, 1, 1, 0, 8, "exec specs/highspec.dat\n"},
  };
  machineTier_t tierIndex = Com_ChooseMachineTier(type, f);
  const auto& tier = tiers[tierIndex];
  common->Printf("%s", tier.message);
  com_machineSpec.SetInteger(tier.machineSpec);
  com_gpuSpec.SetInteger(tier.gpuSpec);
  if (!detectOnly) {
    cvarSystem->SetCVarInteger("image_bumpPicMip", tier.bump, 0);
    cvarSystem->SetCVarInteger("image_diffusePicMip", tier.diffuse, 0);
    cvarSystem->SetCVarInteger("image_specularPicMip", tier.specular, 0);
    cvarSystem->SetCVarInteger("s_maxSoundsPerShader", tier.maxSounds, CVF_ARCHIVE);
    cvarSystem->SetCVarInteger("image_anisotropy", tier.anisotropy, CVF_ARCHIVE);
  }
  com_videoRam.SetInteger(f.videoRamMB);
  // Ultra is not exempt, because type 2 can ask for it on any machine: with 512 MB of system
  // memory the reduced animations are still turned on.
  cvarSystem->SetCVarBool("anim_reduced", tierIndex != MACHINE_HIGH && f.systemRamMB < 768, 0);
  // Happens just when no spec had been stored, so running the detection again keeps the aspect
  // ratio and mode already set. Low gets mode 3, the other tiers mode 4.
  if (oldSpec == -1 && !detectOnly) {
    cvarSystem->SetCVarInteger("r_aspectRatio", Com_AspectRatioIndex(f.desktopWidth, f.desktopHeight), CVF_ARCHIVE);
    cvarSystem->SetCVarInteger("r_mode", com_machineSpec.GetInteger() != 0 ? 4 : 3, CVF_ARCHIVE);
  }
  Com_RunConfigText(detectOnly ? "" : tier.settings, now);
  if (detectOnly) {
    return;
  }
  // Comes after the tier's own cvar writes, so a matching rule can replace them. An explicitly
  // requested tier is left without device rules.
  if (type == -1) {
    Com_ApplyDeviceSettings("device.info");
  }
  const char* foliage;
  // Memory is tested first, so a 512 MB machine gets the recspec foliage even with a gpuSpec of 3.
  if (f.systemRamMB < 768) {
    foliage = "exec specs/recspec_foliage.dat\n";
  } else if (com_gpuSpec.GetInteger() > 2) {
    // The cvar is read again instead of the tier row because a device rule may have changed it; no
    // row stores 2, so that case depends on such a change.
    foliage = "exec specs/highspec_foliage.dat\n";
  } else if (com_gpuSpec.GetInteger() == 2) {
    foliage = "exec specs/recspec_foliage.dat\n";
  } else {
    foliage = "exec specs/minspec_foliage.dat\n";
  }
  Com_RunConfigText(foliage, now);
}

void Com_ApplyDeviceSettings(const char* fileName) {
  // Room for any identifier the platform reports; it answers empty texts here.
  char vendor[256] = "";
  char device[256] = "";
  Sys_GetVideoDeviceIds(vendor, device);
  Com_ApplyDeviceSettings(fileName, vendor, device);
}

// Rules apply while both match flags hold, and both start false, so statements ahead of the first
// vendor line do nothing. After "vendor A", "cvar x 1", "device B C", "cvar y 2", each A card gets
// x, but just B and C get y. Names compare without regard to case. A file that cannot be read is
// skipped silently.
void Com_ApplyDeviceSettings(const char* fileName, const char* vendor, const char* device) {
  // Nothing to say on platforms that cannot name the video card.
  if (vendor[0] || device[0]) {
    common->Printf("Vendor:%s Device:%s\n", vendor, device);
  }
  void* buffer = nullptr;
  int length = fileSystem->ReadFile(fileName, &buffer);
  if (length < 0 || !buffer) {
    return;
  }
  kyLexer lexer(0x4130);
  lexer.LoadMemory(static_cast<const char*>(buffer), length, fileName);
  bool vendorMatch = false;
  bool deviceMatch = false;
  kyToken token;
  bool failed = false;
  int statementLine = 0;
  while (!failed && lexer.ReadToken(&token)) {
    // Noted at the keyword, so the warning names the line of the statement that failed.
    statementLine = lexer.GetLineNum();
    if (strcasecmp(token.c_str(), "vendor") == 0) {
      kyToken name;
      if (!lexer.ReadTokenOnLine(&name)) {
        failed = true;
        break;
      }
      vendorMatch = strcasecmp(name.c_str(), vendor) == 0;
      // A vendor line opens the rules to all of its devices until a device line narrows them.
      deviceMatch = true;
    } else if (strcasecmp(token.c_str(), "device") == 0) {
      deviceMatch = false;
      kyToken name;
      int names = 0;
      // Reads on after a match, since names left on the line would otherwise be taken as
      // statements.
      while (lexer.ReadTokenOnLine(&name)) {
        names++;
        if (strcasecmp(name.c_str(), device) == 0) {
          deviceMatch = true;
        }
      }
      failed = names == 0;
    } else if (strcasecmp(token.c_str(), "cvar") == 0 || strcasecmp(token.c_str(), "lockcvar") == 0) {
      bool lock = strcasecmp(token.c_str(), "lockcvar") == 0;
      kyToken name, value;
      if (!lexer.ReadTokenOnLine(&name) || !lexer.ReadTokenOnLine(&value)) {
        failed = true;
        break;
      }
      // The arguments were read before this test, so a skipped rule is still consumed and an
      // incomplete one is reported on every machine.
      if (vendorMatch && deviceMatch) {
        cvarSystem->SetCVarString(name.c_str(), value.c_str(), lock ? CVF_DEVICELOCK : 0);
      }
    } else if (strcasecmp(token.c_str(), "exec") == 0) {
      kyToken name;
      if (!lexer.ReadTokenOnLine(&name)) {
        failed = true;
        break;
      }
      if (vendorMatch && deviceMatch) {
        kyStr file = name.c_str();
        // A name that exists is used as written; otherwise ".cfg" is tried before ".dat". If none
        // exists, the plain name still goes to exec.
        if (!fileSystem->FileExists(file.c_str())) {
          if (fileSystem->FileExists((file + ".cfg").c_str())) {
            file += ".cfg";
          } else if (fileSystem->FileExists((file + ".dat").c_str())) {
            file += ".dat";
          }
        }
        // The quotes keep a file name with blanks together as one argument.
        kyStr command = "exec \"";
        command += file;
        command += "\"";
        cmdSystem->BufferCommandText(CMD_EXEC_NOW, command.c_str());
      }
    }
  }
  if (failed) {
    common->Warning("Failed to parse device and vendor settings, line %d", statementLine);
  }
  // Reached after a parse failure too, so the buffer is released either way; rules applied before
  // the failure stay in effect.
  fileSystem->FreeFile(buffer);
}
