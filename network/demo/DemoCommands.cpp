// The console commands and variables of network demos.
#include <cstdlib>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/session/Session.h"
#include "network/demo/Demo.h"
#include "network/demo/DemoCVars.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"

kyCVar demo_debug("demo_debug", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC | CVF_NOCHEAT, "debug demo replay system");
// The two trailing numbers are the limits, 0.01 to 100, which leave out zero and negative speeds.
kyCVar demo_scale("demo_scale", "1.0", CVF_FLOAT | CVF_SYSTEM | CVF_STATIC | CVF_NOCHEAT,
                  "speed scaling of demo replays", 0.01f, 100.0f);
kyCVar demo_snapshotDelay("demo_snapshotDelay", "50", CVF_INTEGER | CVF_SYSTEM | CVF_STATIC | CVF_NOCHEAT,
                          "delay between snapshots for server side demo recordings");
kyCVar demo_prediction("demo_prediction", "26", CVF_INTEGER | CVF_SYSTEM | CVF_STATIC | CVF_NOCHEAT,
                       "prediction when playing back a server demo in milliseconds");
kyCVar demo_forceVono("demo_forceVono", "0", CVF_BOOL | CVF_SYSTEM | CVF_STATIC | CVF_NOCHEAT,
                      "force the vonotexture to load in full when doing a timeNetDemo run");
// Read by zuDemo::ReadHeader when the offset in the header is 0, as it is after a recording whose
// commands could not be copied. By default such a demo still plays, with a warning.
kyCVar net_demoErrorOnInvalidUserCmds("net_demoErrorOnInvalidUserCmds", "0", CVF_BOOL | CVF_STATIC,
                                      "Will cause an error instead of a warning when playing back a demo with no usercmds");
// PlayMessage empties this variable when it reaches the end of the packets, so the text has to be
// set again for each playback. A playback ended by a damaged record leaves it in place.
kyCVar demo_finishCmd("demo_finishCmd", "", CVF_STATIC | CVF_NOCHEAT,
                      "commands to execute once demo playback has finished");

namespace {

void CompleteNetDemo(const kyCmdArgs& args, argCompletionCallback_t callback) {
  // Folder and extension match the path that zuDemo::Play builds, so the names offered are the
  // ones it can open.
  cmdSystem->ArgCompletion_FolderExtension(args, callback, "demos/", true, ".ndm", nullptr);
}

void CompleteJumpStartDemo(const kyCmdArgs& args, argCompletionCallback_t callback) {
  cmdSystem->ArgCompletion_FolderExtension(args, callback, "demos/", true, ".jsd", nullptr);
}

// True when the command has between min and max words; otherwise its usage is printed.
bool Words(const kyCmdArgs& args, int min, int max, const char* usage) {
  // The command itself counts as a word: "playNetDemo match" has an Argc of 2, so a command with
  // one required argument passes 2 for both limits.
  if (args.Argc() < min || args.Argc() > max) {
    common->Printf("%s", usage);
    return false;
  }
  return true;
}

bool Playing() {
  if (!netDemo->IsPlaying()) {
    common->Printf("Not playing a demo.\n");
    return false;
  }
  return true;
}

constexpr const char* RECORD_USAGE = "usage: recordNetDemo <demo name>\n";

void RecordNetDemo_f(const kyCmdArgs& args) {
  if (Words(args, 1, 2, RECORD_USAGE)) {
    // Without an argument null is passed on, and MakeDemoName then picks the first free "demo_"
    // number. The temporary string lives until Record returns, so its pointer stays valid for the
    // whole call.
    netDemo->Record(zuDemo::MakeDemoName(args.Argc() > 1 ? args.Argv(1) : nullptr).c_str());
  }
}

// A playback is ended through the session, which was started for the demo, while ending a
// recording leaves the running game alone. When idle, Stop only prints a warning.
void StopNetDemo_f(const kyCmdArgs&) {
  if (netDemo->IsPlaying()) {
    gameSession->Stop();
  } else {
    netDemo->Stop();
  }
}

void ToggleNetDemo_f(const kyCmdArgs& args) {
  // Does nothing during playback, so a key bound to this command cannot end a demo that is being
  // watched.
  if (netDemo->IsPlaying()) {
    return;
  }
  if (netDemo->IsRecording()) {
    netDemo->Stop();
  } else {
    // The arguments are passed on, so an optional demo name works here as it does for
    // recordNetDemo.
    RecordNetDemo_f(args);
  }
}

void PlayNetDemo_f(const kyCmdArgs& args) {
  if (Words(args, 2, 2, "usage: playNetDemo <demo name>\n")) {
    netDemo->Play(args.Argv(1), false);
  }
}

void PlayJumpStartDemo_f(const kyCmdArgs& args) {
  if (Words(args, 2, 2, "usage: playJumpStartDemo <demo name>\n")) {
    netDemo->PlayJumpStart(args.Argv(1));
  }
}

void TimeNetDemo_f(const kyCmdArgs& args) {
  if (Words(args, 2, 2, "usage: timeNetDemo <demo name>\n") && netDemo->Play(args.Argv(1), true)) {
    // Done after Play has succeeded, so the tile count printed at the end of the time demo leaves
    // out tiles loaded before this point.
    vonoTileLoader.ResetTilesLoaded();
  }
}

// Nothing more is started when the playback itself did not start.
void RenderNetDemo_f(const kyCmdArgs& args) {
  if (!Words(args, 2, 5, "usage: renderNetDemo <demo name> [fps] [start time in msec] [end time in msec]\n")) {
    return;
  }
  // atoi turns text that is not a number into 0. The -1 for a missing start or end is the value
  // both fields have after a Reset.
  const int fps = args.Argc() > 2 ? std::atoi(args.Argv(2)) : 30;
  const int start = args.Argc() > 3 ? std::atoi(args.Argv(3)) : -1;
  const int end = args.Argc() > 4 ? std::atoi(args.Argv(4)) : -1;
  if (netDemo->Play(args.Argv(1), false)) {
    netDemo->StartRenderDemo(fps, start, end);
  }
}

void GenerateKeyFrames_f(const kyCmdArgs& args) {
  // The order of the tests matters: the demo is played only with a correct word count, and the
  // key-frame file is begun only on a playback that has started.
  if (Words(args, 2, 2, "usage: generateNetDemoKeyFrames <demo name>\n") && netDemo->Play(args.Argv(1), false)) {
    netDemo->BeginKeyFrameFile();
  }
}

// The argument is the direction: false steps forward, true steps back.
void KeyFrameNext_f(const kyCmdArgs&) { netDemo->StepKeyFrame(false); }

void KeyFramePrev_f(const kyCmdArgs&) { netDemo->StepKeyFrame(true); }

void PauseNetDemo_f(const kyCmdArgs&) {
  if (Playing()) {
    netDemo->TogglePause();
  }
}

void PlaceCutStart_f(const kyCmdArgs&) {
  if (Playing()) {
    // The marker outlives this playback, because Reset does not touch it, and can still be used by
    // a later cutNetDemo.
    netDemo->PlaceCutStartMarker();
  }
}

void PlaceCutEnd_f(const kyCmdArgs&) {
  if (Playing()) {
    netDemo->PlaceCutEndMarker();
  }
}

void CutNetDemo_f(const kyCmdArgs& args) {
  // The source is given by name, so no playback has to be running, unlike for the commands that
  // place the markers.
  if (Words(args, 3, 3, "usage: cutNetDemo <demo name> <cut output name>\n")) {
    netDemo->Cut(args.Argv(1), args.Argv(2));
  }
}

void WriteJumpStart_f(const kyCmdArgs& args) {
  // The word count is tested first, so a wrong call prints the usage even when no demo is playing.
  if (Words(args, 2, 2, "usage: writeJumpStartDemo <jump start output name>\n") && Playing()) {
    netDemo->WriteJumpStart(args.Argv(1));
  }
}

struct demoCommand_t {
  const char* name;
  cmdFunction_t function;
  const char* help;
  // Null for commands without name completion.
  argCompletion_t completion;
};

// A new command needs only a row here, as RegisterCommands walks the whole table. recordNetDemo
// has no completion because its argument names a new file, not an existing one.
const demoCommand_t demoCommands[] = {
    {"recordNetDemo", RecordNetDemo_f, "records a network demo", nullptr},
    {"stopNetDemo", StopNetDemo_f, "stops network demo recording", nullptr},
    {"toggleNetDemo", ToggleNetDemo_f, "toggles demo recording status", nullptr},
    {"playNetDemo", PlayNetDemo_f, "plays back a network demo", CompleteNetDemo},
    {"playJumpStartDemo", PlayJumpStartDemo_f, "plays back a jump start demo", CompleteJumpStartDemo},
    {"timeNetDemo", TimeNetDemo_f, "times a network demo", CompleteNetDemo},
    {"renderNetDemo", RenderNetDemo_f, "plays back a network demo, capturing frames to disk", CompleteNetDemo},
    {"generateNetDemoKeyFrames", GenerateKeyFrames_f, "generate a keyframe file for a network demo", CompleteNetDemo},
    {"keyFrameNext", KeyFrameNext_f, "advances to the next key frame while playing back a network demo", nullptr},
    {"keyFramePrev", KeyFramePrev_f, "reverses to the previous key frame while playing back a network demo", nullptr},
    {"pauseNetDemo", PauseNetDemo_f, "toggles pause while playing back a network demo", nullptr},
    {"placeDemoCutStartMarker", PlaceCutStart_f, "places start marker for demo cutting", nullptr},
    {"placeDemoCutEndMarker", PlaceCutEnd_f, "places end marker for demo cutting", nullptr},
    {"cutNetDemo", CutNetDemo_f, "cuts a network demo if valid markers are set", CompleteNetDemo},
    {"writeJumpStartDemo", WriteJumpStart_f, "writes a jump start demo file, allows you to start further in a demo",
     nullptr},
};

}  // namespace

void zuDemo::RegisterCommands() {
  for (const demoCommand_t& c : demoCommands) {
    // The table has static storage, so the name and help pointers handed over stay valid for as
    // long as the program runs.
    cmdSystem->AddCommand(c.name, c.function, CMDF_SYSTEM, c.help, c.completion);
  }
}
