// The network demo object: recording a game into a ".ndm" with its ".ucmd", and playing one back
// through the client, record by record and command by command.
#include "network/demo/Demo.h"

#include <cstring>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonAccess.h"
#include "framework/game/Game.h"
#include "framework/session/Session.h"
#include "network/AsyncNetwork.h"
#include "network/client/AsyncClient.h"
#include "network/demo/DemoCVars.h"
#include "network/demo/DemoState.h"
#include "network/front/NetTexts.h"
#include "network/server/AsyncServer.h"
#include "renderer/Image.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"
#include "sound/SoundSystem.h"

namespace {

constexpr const char* USER_PATH = "fs_userpath";

// The four bytes go out as they lie in memory, so the file takes the machine's byte order and each
// integer field is exactly 4 bytes wide. NextRecordPosition counts on that width.
void WriteInt(kyFile* file, int32_t v) { file->Write(&v, 4); }

// Without a running game there is nowhere to show the notice, and it is dropped silently.
void Notify(const char* key) {
  if (kyGame* game = Com_Game()) {
    game->ShortNotice(NetLocalized(key, nullptr).c_str());
  }
}

// A file exists for naming when it opens and holds something.
bool DemoFileExists(const char* path) {
  kyFile* f = fileSystem->OpenFileReadDefault(path);
  // An empty file counts as absent, so MakeDemoName may hand out its name again and the next
  // recording overwrites it.
  const bool exists = f && f->Length() > 0;
  fileSystem->CloseFile(f);
  return exists;
}

}  // namespace

zuDemo::zuDemo() : keyFrames(16) { bufferedCmd = usercmd_t{}; }

zuDemo::~zuDemo() = default;

// A null name becomes an empty string, which IsSafeName then refuses by its length. Paths are
// built from the stripped name, so "match.ndm" and "match" both lead to "demos/match.ndm".
kyStr zuDemo::StripName(const char* text) {
  kyStr n = text ? text : "";
  n.StripFileExtension();
  return n;
}

bool zuDemo::IsSafeName(const char* text) {
  const kyStr n = StripName(text);
  // The first character is read only after the length test has ruled out an empty string.
  if (n.Length() == 0 || n.Length() > 200 || n[0] == '.') {
    return false;
  }
  for (int i = 0; i < n.Length(); i++) {
    const char c = n[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.';
    if (!ok) {
      return false;
    }
  }
  return n.FindText("..") < 0;
}

// The player's own name is kept while no such demo exists. Otherwise a five-digit number is
// appended: with "demos/match.ndm" present, "match" becomes "match_00000", then "match_00001" and
// so on. Without an argument the base is "demo" and it is numbered from the start, so a plain
// "demo" is never returned.
kyStr zuDemo::MakeDemoName(const char* argument) {
  const bool given = argument && argument[0] != '\0';
  const kyStr base = given ? StripName(argument) : kyStr("demo");
  if (given && !DemoFileExists(kyStr::FormatTemp("demos/%s.ndm", base.c_str()))) {
    return base;
  }
  kyStr candidate;
  for (int n = 0; n < 99999; n++) {
    // Each %i prints one decimal digit, which keeps the leading zeros: n = 42 gives 0, 0, 0, 4, 2
    // and so "_00042".
    candidate = kyStr::FormatTemp("%s_%i%i%i%i%i", base.c_str(), n / 10000 % 10, n / 1000 % 10, n / 100 % 10,
                                  n / 10 % 10, n % 10);
    if (!DemoFileExists(kyStr::FormatTemp("demos/%s.ndm", candidate.c_str()))) {
      break;
    }
  }
  return candidate;
}

// Returns the object to idle but closes nothing: the file pointers are simply dropped, so
// CloseFiles or FinishRecording has to run first or the handles leak. cutStart and cutEnd are left
// alone on purpose of use: markers placed during one playback are still there once it has ended.
void zuDemo::Reset() {
  state = DS_IDLE;
  name = "";
  demoFile = nullptr;
  messageStart = 0;
  offsetFieldPos = 0;
  userCmdOffset = 0;
  userCmdFile = nullptr;
  bufferedCmd = usercmd_t{};
  timeDemoStart = -1;
  demoStartTime = -1;
  bufferedTime = -1;
  paused = false;
  frameCount = 0;
  timeDemo = false;
  renderDemo = false;
  makingKeyFrames = false;
  cutPending = false;
  savedUserInfo.Clear();
  frameBuffer = nullptr;
  renderFps = 30;
  renderStart = -1;
  renderEnd = -1;
  firstCapturedFrame = -1;
  lastCapturedFrame = -1;
  keyFrameFile = nullptr;
  // Lies 3001 ms before time zero, which is just over one KEY_FRAME_MSEC interval of 3000.
  lastKeyFrameTime = -3001;
  keyFrames.Clear();
  outputName = "";
}

void zuDemo::CloseFiles() {
  // The loop walks over the addresses of the members so that each one can be nulled after closing.
  // This makes a second call harmless.
  for (kyFile** f : {&keyFrameFile, &demoFile, &userCmdFile}) {
    if (*f) {
      fileSystem->CloseFile(*f);
      *f = nullptr;
    }
  }
}

int zuDemo::GetFilePosition() const { return demoFile ? demoFile->Tell() : -1; }

int zuDemo::GetFileLength() const { return demoFile ? demoFile->Length() : -1; }

// Zero means that no fixed step applies. A render demo is tested first and so wins over the other
// modes: 30 fps gives 1000 / 30 = 33 ms after truncation, 60 fps gives 16. A rate of zero or less
// is taken as 1 fps, which avoids the division by zero.
int zuDemo::FixedStepMsec() const {
  if (renderDemo) {
    return static_cast<int>(1000.0f / static_cast<float>(renderFps > 0 ? renderFps : 1));
  }
  if (timeDemo || makingKeyFrames || cutPending) {
    return USERCMD_MSEC;
  }
  return 0;
}

// When bufferedTime is set, PlayMessage has already consumed the 4-byte time of a record that is
// not yet due. For a record starting at 1000 Tell() then says 1004, and the subtraction leads back
// to 1000. Needs an open demoFile.
int zuDemo::NextRecordPosition() const { return demoFile->Tell() - (bufferedTime != -1 ? 4 : 0); }

// ---------------------------------------------------------------------------------------------
// Headers and state blocks

void zuDemo::WriteHeader(kyFile* file) {
  WriteInt(file, NDM_ID);
  WriteInt(file, NDM_VERSION);
  WriteInt(file, ASYNC_PROTOCOL_VERSION);
  // The position is remembered because the offset of the user commands is known only when
  // recording ends. FinishRecording seeks back here and overwrites the zero; a zero that stays
  // means the demo has no command stream.
  offsetFieldPos = file->Tell();
  WriteInt(file, 0);
}

bool zuDemo::CheckHeader(kyFile* file, const char* fileName, bool report) {
  int32_t id = 0;
  int32_t version = 0;
  int32_t protocol = 0;
  // Reading stops at the first failure, and a file too short for the three fields is reported like
  // one with a foreign identifier. On success the file stands right behind the protocol number,
  // where ReadHeader goes on with the offset.
  const bool whole = Demo_ReadInt(file, id) && Demo_ReadInt(file, version) && Demo_ReadInt(file, protocol);
  if (!whole || id != NDM_ID) {
    if (report) common->Warning("zuDemo::ReadHeader : unknown fileid on %s", fileName);
    return false;
  }
  if (version != NDM_VERSION) {
    if (report) common->Warning("zuDemo::ReadHeader : wrong version on %s (%d should be %d)", fileName, version, NDM_VERSION);
    return false;
  }
  if (protocol != ASYNC_PROTOCOL_VERSION) {
    if (report) {
      common->Warning("zuDemo::ReadHeader : wrong protocol version on %s (%d should be %d)", fileName, protocol,
                      ASYNC_PROTOCOL_VERSION);
    }
    return false;
  }
  return true;
}

// Both playback handles must be open: the header is read through one, while userCmdFile is moved
// to the command stream. From then on packets and commands advance independently.
bool zuDemo::ReadHeader(kyFile* file, const char* fileName) {
  if (!CheckHeader(file, fileName, true)) {
    return false;
  }
  int32_t offset = 0;
  if (!Demo_ReadInt(file, offset)) {
    common->Warning("zuDemo::ReadHeader : %s is cut short", fileName);
    return false;
  }
  userCmdOffset = offset;
  if (offset != 0) {
    userCmdFile->Seek(offset, FS_SEEK_SET);
    // A gameFrame of 0 means that nothing is buffered yet, so the first NextUserCmd call reads
    // from the stream. The value -1 set further down means that there is no stream to read.
    bufferedCmd.gameFrame = 0;
    return true;
  }
  bufferedCmd.gameFrame = -1;
  if (net_demoErrorOnInvalidUserCmds.GetBool()) {
    // The handles are closed before the error is raised, so none stays open whatever that call
    // does with the control flow.
    CloseFiles();
    common->Error("zuDemo::ReadHeader Usercmd Offset was 0");
  }
  common->Warning("zuDemo::ReadHeader Usercmd Offset was 0");
  return true;
}

// The order written here is the order ReadState expects: connection state, one user info per
// client slot, server info, synced variables, game state. Whichever side records, playback reads
// the first part with the client's ReadConnectionState, so both branches have to yield a block it
// understands.
void zuDemo::WriteState(kyFile* file) {
  if (asyncClient->IsActive()) {
    asyncClient->WriteConnectionState(file);
  } else {
    asyncServer->WriteJumpStartState(file);
  }
  const kyDict empty;
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    const kyDict* info = gameSession->UserInfoDict(i);
    // An absent dictionary is written as an empty one. The number of dictionaries is therefore
    // fixed, and the reader needs no count.
    Demo_WriteDictionary(file, info ? *info : empty);
  }
  const kyDict* serverInfo = gameSession->ServerInfoDict();
  Demo_WriteDictionary(file, serverInfo ? *serverInfo : empty);
  const kyDict* synced = gameSession->SyncedCVarsDict();
  Demo_WriteDictionary(file, synced ? *synced : empty);
  if (kyGame* game = Com_Game()) {
    game->WriteGameState(file);
  }
}

void zuDemo::RefuseState(const char* fileName, const char* reason) {
  common->Warning("zuDemo::ReadState : refused the state block of '%s': %s", fileName, reason);
  gameSession->Stop();
  // If stopping the session has already ended the playback, the state is idle and this does
  // nothing. Otherwise it closes the files and restores the user info.
  StopIfActive();
}

bool zuDemo::ReadState(kyFile* file, bool isSeek) {
  if (!isSeek) {
    // The player's own user info variables are saved before anything can refuse the block, since
    // StopPlayback writes savedUserInfo back even after a failed start. A seek must not save
    // again, or it would replace the values kept at the start of the playback.
    const kyDict* userVars = cvarSystem->MoveCVarsToDict(CVF_USERINFO);
    savedUserInfo = userVars ? *userVars : kyDict();
  }
  // Held as a copy because RefuseState ends the playback and closes the file that the name comes
  // from.
  const kyStr fileName = file->GetName();
  int gameTime = 0;
  const char* reason = "";
  if (!asyncClient->ReadConnectionState(file, gameTime, reason)) {
    RefuseState(fileName.c_str(), reason);
    return false;
  }
  if (!isSeek) {
    demoStartTime = gameTime;
    asyncClient->SetPlayingDemo(true);
  }
  // Every dictionary is read and checked before any reaches the session.
  std::vector<kyDict> dicts(MAX_ASYNC_CLIENTS + 2);
  for (kyDict& d : dicts) {
    if (!Demo_ReadDictionary(file, d, reason)) {
      RefuseState(fileName.c_str(), reason);
      return false;
    }
  }
  kyGame* game = Com_Game();
  for (int i = 0; i < MAX_ASYNC_CLIENTS; i++) {
    if (kyDict* info = gameSession->UserInfoDict(i)) {
      *info = dicts[i];
    }
    if (game) {
      game->UserInfoChanged(i);
    }
  }
  const kyDict& serverInfo = dicts[MAX_ASYNC_CLIENTS];
  const kyDict& synced = dicts[MAX_ASYNC_CLIENTS + 1];
  if (kyDict* info = gameSession->ServerInfoDict()) {
    *info = serverInfo;
  }
  if (kyDict* s = gameSession->SyncedCVarsDict()) {
    *s = synced;
  }
  if (game) {
    game->ServerInfoChanged(serverInfo);
  }
  // Only the variables a server may set: a demo file never reaches commands, libraries or paths.
  kyAsyncNetwork::SetFlaggedCVarsFromDict(synced, CVF_NETWORKSYNC);
  if (!isSeek) {
    asyncClient->StartServerMap(serverInfo, demoStartTime, false, false);
    // Starting the map can end the playback from inside the call. The files are then closed, so
    // the game state must not be read from this handle any more.
    if (state != DS_PLAYING) {
      return false;  // the map was refused
    }
  }
  if (game) {
    game->ReadGameState(file, isSeek);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Recording

bool zuDemo::Record(const char* demoName) {
  // A running recording is finished and replaced by the new one, whereas a playback keeps the
  // system busy and the request is refused.
  if (state == DS_RECORDING) {
    Stop();
  }
  if (state != DS_IDLE) {
    common->Printf("Failed to start recording, demo system busy.\n");
    return false;
  }
  if (!asyncServer->IsActive() && !asyncClient->IsActive()) {
    common->Printf("A network game must be active to start recording.\n");
    return false;
  }
  const kyStr base = StripName(demoName);
  if (!IsSafeName(base.c_str())) {
    common->Warning("zuDemo::Record : '%s' is not a demo name", base.c_str());
    return false;
  }
  const kyStr path = kyStr::FormatTemp("demos/%s.ndm", base.c_str());
  const kyStr cmdPath = kyStr::FormatTemp("demos/%s.ucmd", base.c_str());
  demoFile = fileSystem->OpenFileWrite(path.c_str(), USER_PATH);
  // The second file is opened only if the first one was, so a null demoFile tells the warning
  // below which of the two paths failed.
  userCmdFile = demoFile ? fileSystem->OpenFileWrite(cmdPath.c_str(), USER_PATH) : nullptr;
  if (!demoFile || !userCmdFile) {
    common->Warning("failed to open '%s'", demoFile ? cmdPath.c_str() : path.c_str());
    CloseFiles();
    return false;
  }
  if (cvarSystem->GetCVarBool("developer")) {
    demoFile->ForceFlush();
    userCmdFile->ForceFlush();
  }
  // FinishRecording rebuilds the path of the ".ucmd" from this name, so it must stay unchanged
  // until the recording has ended.
  name = base;
  state = DS_RECORDING;
  common->Printf("start recording %s network demo to '%s'\n", asyncClient->IsActive() ? "client side" : "server side",
                 path.c_str());
  Notify("engine/demos/start_record");
  WriteHeader(demoFile);
  WriteState(demoFile);
  return true;
}

// A record is time, prediction and size, 4 bytes each, followed by the packet: 100 bytes of data
// take 112 in the file. PlayMessage reads the fields in this same order.
void zuDemo::WriteMessage(int time, const kyBitMsg& packet, int prediction) {
  if (state != DS_RECORDING || !demoFile) {
    return;
  }
  WriteInt(demoFile, time);
  WriteInt(demoFile, prediction);
  WriteInt(demoFile, packet.GetSize());
  demoFile->Write(packet.GetReadData(), packet.GetSize());
}

void zuDemo::WriteUserCmd(const usercmd_t& cmd) {
  if (state == DS_RECORDING && userCmdFile) {
    Demo_WriteUserCmd(userCmdFile, cmd);
  }
}

// A command stream that cannot be read back leaves the demo without one (offset 0, which playback
// accepts), rather than ending the program.
void zuDemo::FinishRecording() {
  // A zero in place of a record's time is the end mark that PlayMessage looks for.
  WriteInt(demoFile, 0);
  WriteInt(userCmdFile, -1);
  // Taken behind the end mark, where the commands will be appended. If the last packet record ends
  // at 5000, the mark fills 5000 to 5003 and the offset is 5004.
  const int offset = demoFile->Tell();
  const kyStr cmdPath = kyStr::FormatTemp("demos/%s.ucmd", name.c_str());
  // The command file is closed before it is opened again for reading, so that everything written
  // to it is there to be read back.
  fileSystem->CloseFile(userCmdFile);
  userCmdFile = nullptr;
  bool copied = false;
  if (kyFile* in = fileSystem->OpenFileReadDefault(cmdPath.c_str())) {
    const int length = in->Length();
    std::vector<uint8_t> bytes(static_cast<size_t>(length > 0 ? length : 0));
    // Counts as copied only when the whole length was both read and written. After a partial write
    // the offset field keeps its zero, and playback ignores the bytes that did get appended.
    copied = length > 0 && in->Read(bytes.data(), length) == length &&
             demoFile->Write(bytes.data(), length) == length;
    fileSystem->CloseFile(in);
  }
  if (copied) {
    demoFile->Seek(offsetFieldPos, FS_SEEK_SET);
    WriteInt(demoFile, offset);
    demoFile->Seek(0, FS_SEEK_END);
  } else {
    common->Warning("zuDemo::Stop : could not read back '%s'; the demo keeps no user commands", cmdPath.c_str());
  }
  kyStr size;
  size.FormatBestUnit("%.2f", static_cast<float>(demoFile->Length()), MEASURE_SIZE);
  fileSystem->CloseFile(demoFile);
  demoFile = nullptr;
  fileSystem->RemoveFile(cmdPath.c_str());
  // Said once the files are final, so whoever reads the line finds the demo whole and no stream beside it.
  common->Printf("Stopped demo recording of '%s'. (Size: %s)\n", name.c_str(), size.c_str());
}

void zuDemo::Stop() {
  switch (state) {
    case DS_RECORDING:
      // Runs before Reset because it still needs the name, both file handles and the position of
      // the offset field.
      FinishRecording();
      Reset();
      Notify("engine/demos/stop_record");
      break;
    case DS_PLAYING:
      StopPlayback();
      break;
    default:
      common->Warning("Network demo system is not doing anything.");
      break;
  }
}

void zuDemo::StopIfActive() {
  if (state != DS_IDLE) {
    Stop();
  }
}

void zuDemo::Shutdown() {
  StopIfActive();
  CloseFiles();
  Reset();
  // Reset keeps the cut markers, so they are cleared separately here.
  cutStart = cutEnd = -1;
}

// ---------------------------------------------------------------------------------------------
// Playback

bool zuDemo::OpenPlaybackFiles(const char* path) {
  demoFile = fileSystem->OpenFileReadDefault(path);
  if (!demoFile) {
    common->Printf("failed to open '%s'\n", path);
    return false;
  }
  // A second handle on the same file gives the user commands a read position of their own, next to
  // that of the packets.
  userCmdFile = fileSystem->OpenFileReadDefault(path);
  if (!userCmdFile) {
    common->Printf("failed to open a second handle on '%s'\n", path);
    CloseFiles();
    return false;
  }
  return true;
}

bool zuDemo::Play(const char* demoName, bool asTimeDemo) {
  // Comes first, so that an old session or playback is ended before the new files are stored in
  // the members.
  gameSession->Stop();
  const kyStr base = StripName(demoName);
  if (!IsSafeName(base.c_str())) {
    common->Warning("zuDemo::Play : '%s' is not a demo name", base.c_str());
    return false;
  }
  const kyStr path = kyStr::FormatTemp("demos/%s.ndm", base.c_str());
  if (!OpenPlaybackFiles(path.c_str())) {
    return false;
  }
  if (!ReadHeader(demoFile, path.c_str())) {
    CloseFiles();
    return false;
  }
  name = base;
  common->Printf("Start network demo playback from '%s'\n", path.c_str());
  // Set before ReadState, which takes any other state after the map start as a sign that the
  // playback was stopped. RefuseState also relies on it, since StopIfActive does nothing while
  // idle.
  state = DS_PLAYING;
  ReadKeyFrames();
  // No CloseFiles is needed on this path: a refused block or map has already stopped the playback,
  // which closed the handles.
  if (!ReadState(demoFile, false)) {
    return false;
  }
  // Behind the state block the packet records begin.
  messageStart = demoFile->Tell();
  bufferedTime = -1;
  timeDemo = asTimeDemo;
  if (timeDemo) {
    // The clock starts after the state block was read and the map started, so loading does not
    // count towards the measured frame rate.
    timeDemoStart = Sys_Milliseconds();
  }
  return true;
}

void zuDemo::StopPlayback() {
  common->Printf("Stopped demo playback of '%s'.\n", name.c_str());
  if (timeDemo) {
    const int elapsed = Sys_Milliseconds() - timeDemoStart;
    // Guards the division. As an example, 600 frames in 10000 ms are reported as 10.0 seconds and
    // 60.0 fps.
    if (elapsed > 0 && frameCount > 0) {
      common->Printf("%d frames in %3.1f seconds = %3.1f fps\n", frameCount, elapsed / 1000.0f,
                     frameCount * 1000.0f / elapsed);
      common->Printf("processed %d VonoTexture tiles\n", vonoTileLoader.TilesLoaded());
    }
  }
  if (renderDemo) {
    if (frameBuffer) {
      frameBufferManager.ReleaseFrameBuffer(frameBuffer);
      frameBuffer = nullptr;
      for (const char* image : {"_scratch", "_scratch2", "_currentRender", "_currentDepth"}) {
        if (kyImage* i = imageManager ? imageManager->GetImage(image) : nullptr) {
          i->Reload(false, true);
        }
      }
    }
    if (frameCount > 0) {
      common->Printf("captured %i frames at %i fps for %s.\n", frameCount, renderFps, name.c_str());
    }
  }
  CloseFiles();
  // Stopped from within (a capture failure, a cut), the client must not go on as if connected.
  if (asyncClient->IsActive() && asyncClient->IsPlayingDemo()) {
    asyncClient->DisconnectFromServer();
  }
  asyncClient->SetPlayingDemo(false);
  // Gives the player back the user info saved by ReadState. It has to precede Reset, which clears
  // savedUserInfo.
  kyAsyncNetwork::SetFlaggedCVarsFromDict(savedUserInfo, CVF_USERINFO);
  Reset();
  gameSession->PurgeSplashScreen();
  soundSystem->SetMute(false);
  mutedSound = false;
}

void zuDemo::TogglePause() {
  common->Printf(paused ? "Unpaused demo.\n" : "Paused demo.\n");
  paused = !paused;
}

// Delivers at most one packet per call. The time of the next record is read once and kept in
// bufferedTime while the record is not due, so repeated calls do not move the file. The output
// parameters are set only after a complete record was read.
bool zuDemo::PlayMessage(int now, uint8_t* buffer, int& length, int bufferSize, int window, int& prediction) {
  if (state != DS_PLAYING) {
    common->Warning("zuDemo::PlayMessage: called with state %d != DS_PLAYING", state);
    return false;
  }
  if (!demoFile) {
    return false;
  }
  if (bufferedTime == -1) {
    // Checked only between records, before the next time is read, so the cut begins when cutStart
    // equals the start of a record.
    if (cutPending && demoFile->Tell() == cutStart) {
      WriteCutDemo();
      gameSession->Stop();
      return false;
    }
    int32_t time = 0;
    if (!Demo_ReadInt(demoFile, time) || time == 0) {
      // The finish command is taken and cleared before it is queued, so it runs for one playback
      // only. It is appended to the command buffer instead of being executed in the middle of this
      // call.
      kyStr finish = demo_finishCmd.GetString();
      finish += "\n";
      demo_finishCmd.SetString("");
      cmdSystem->BufferCommandText(CMD_EXEC_APPEND, finish.c_str());
      gameSession->Stop();
      return false;
    }
    bufferedTime = time;
  }
  // With now = 1000 and window = 50, a record of time 1049 is delivered and one of 1050 waits for
  // a later call.
  if (bufferedTime >= now + window) {
    return false;
  }
  int32_t recordPrediction = 0;
  // The length comes from the file, so the tests below reject a negative one or one beyond
  // bufferSize before Read touches the buffer.
  int32_t recordLength = 0;
  if (!Demo_ReadInt(demoFile, recordPrediction) || !Demo_ReadInt(demoFile, recordLength) || recordLength < 0 ||
      recordLength > bufferSize || demoFile->Read(buffer, recordLength) != recordLength) {
    common->Warning("zuDemo::PlayMessage : damaged packet record in '%s'", demoFile->GetName());
    gameSession->Stop();
    return false;
  }
  prediction = recordPrediction;
  length = recordLength;
  bufferedTime = -1;
  return true;
}

// gameFrame of the buffered command doubles as the state: -1 for an ended stream, 0 for an empty
// buffer, anything else for a command waiting for its frame. If 103 is buffered, a request for 100
// leaves it there and a request for 103 hands it over.
void zuDemo::NextUserCmd(int frame) {
  if (bufferedCmd.gameFrame == -1 || !userCmdFile) {
    return;
  }
  const bool debug = demo_debug.GetBool();
  if (bufferedCmd.gameFrame != 0) {
    if (bufferedCmd.gameFrame == frame) {
      asyncClient->SetOwnUsercmd(bufferedCmd);
      bufferedCmd.gameFrame = 0;
      return;
    }
    if (bufferedCmd.gameFrame > frame) {
      if (debug) common->Printf("requested usercmd %d, next in stream is %d\n", frame, bufferedCmd.gameFrame);
      return;
    }
    if (debug) common->Printf("requested usercmd %d, jump buffered %d\n", frame, bufferedCmd.gameFrame);
    // The buffered command is older than the requested frame, so the buffer is marked empty and
    // the stream is read further.
    bufferedCmd.gameFrame = 0;
  }
  const auto readNext = [&]() {
    if (!Demo_ReadUserCmd(userCmdFile, bufferedCmd)) {
      bufferedCmd.gameFrame = -1;
      if (debug) common->Printf("reached end of usercmd stream\n");
      return false;
    }
    return true;
  };
  if (!readNext()) {
    return;
  }
  if (bufferedCmd.gameFrame < frame) {
    int skipped = 0;
    // Reads on until the requested frame is reached or passed. A command read in this loop that is
    // still too old goes to the client under its own frame number, not as the current one.
    while (bufferedCmd.gameFrame < frame) {
      if (!readNext()) {
        return;
      }
      skipped++;
      if (bufferedCmd.gameFrame < frame) {
        asyncClient->SetOwnUsercmdAtFrame(bufferedCmd);
      }
    }
    if (debug) {
      common->Printf("skipped %d usercmds from the stream, to %d in request for %d\n", skipped, bufferedCmd.gameFrame,
                     frame);
    }
  }
  // An exact match is handed over and the buffer emptied; a later command stays buffered for its
  // own frame.
  if (bufferedCmd.gameFrame == frame) {
    asyncClient->SetOwnUsercmd(bufferedCmd);
    bufferedCmd.gameFrame = 0;
  } else if (debug) {
    common->Printf("requested usercmd %d, next in stream is %d, buffered\n", frame, bufferedCmd.gameFrame);
  }
}

bool zuDemo::IsValidDemo(const char* demoName) {
  if (!IsSafeName(demoName)) {
    return false;
  }
  const kyStr path = kyStr::FormatTemp("demos/%s.ndm", StripName(demoName).c_str());
  // Uses a handle of its own, so a recording or playback in progress is not disturbed. A bad
  // header gives no warning, only the result.
  kyFile* file = fileSystem->OpenFileReadDefault(path.c_str());
  if (!file) {
    common->Printf("failed to open '%s'\n", path.c_str());
    return false;
  }
  const bool valid = CheckHeader(file, path.c_str(), false);
  fileSystem->CloseFile(file);
  return valid;
}

void zuDemo::WaitForVonoTiles() {
  if (demo_forceVono.GetBool()) {
    kyVonoTextureTileLoader::WaitForPendingTiles();
  }
}
