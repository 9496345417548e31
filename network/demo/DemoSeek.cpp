// Around plain playback: key frames to jump by, jump-start files, cutting a stretch out of a demo
// and render demos that write every frame to disk.
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "framework/session/Session.h"
#include "network/client/AsyncClient.h"
#include "network/demo/Demo.h"
#include "network/demo/DemoState.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"
#include "sound/SoundSystem.h"

namespace {

// Moves about in a network demo by saving the playback state together with the demo position it
// belongs to, and later restoring both. Key frame files and jump-start files each hold that pair,
// written by WriteState and NextRecordPosition; going there means reading the state first and then
// seeking the demo file. Cutting is done in two steps: Cut checks the markers and restarts the
// source demo, and WriteCutDemo later writes the header, the current state and the marked bytes.
// Rendering sets a range and an optional frame buffer once, then saves a numbered picture for each
// captured frame inside that range.
constexpr const char* USER_PATH = "fs_userpath";

void WriteInt(kyFile* file, int32_t v) { file->Write(&v, 4); }

// Joins the folder, the stripped name and the extension, so a stripped name of "match" with ".kff"
// gives "demos/match.kff".
kyStr WithExtension(const char* name, const char* extension) {
  kyStr path = "demos/";
  path += zuDemo::StripName(name);
  path += extension;
  return path;
}

// Copies the bytes [from, to) of one file into another; false when a read or write falls short.
bool CopyRange(kyFile* in, int from, int to, kyFile* out) {
  if (in->Seek(from, FS_SEEK_SET) != 0) {
    return false;
  }
  std::vector<uint8_t> chunk(65536);
  // Works in pieces of at most 64 KB, so a large demo is not held in memory whole: 150000 bytes go
  // as 65536, 65536 and 18928. An empty range copies nothing and counts as success.
  for (int left = to - from; left > 0;) {
    const int n = left < static_cast<int>(chunk.size()) ? left : static_cast<int>(chunk.size());
    if (in->Read(chunk.data(), n) != n || out->Write(chunk.data(), n) != n) {
      return false;
    }
    left -= n;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Key frames

void zuDemo::WriteKeyFrame(int time) {
  // Key frames lie at least KEY_FRAME_MSEC apart; KeyFrameTarget makes its first guess from that
  // spacing.
  if (!keyFrameFile || time < lastKeyFrameTime + KEY_FRAME_MSEC) {
    return;
  }
  lastKeyFrameTime = time;
  const int start = keyFrameFile->Tell();
  // The link to the next record is not known until the state has been written, so a zero holds its
  // place.
  WriteInt(keyFrameFile, 0);
  WriteInt(keyFrameFile, time);
  WriteState(keyFrameFile);
  // The demo position follows the state, which is the order GotoKeyFrame reads them in.
  WriteInt(keyFrameFile, NextRecordPosition());
  const int end = keyFrameFile->Tell();
  // Fills in the link, then returns to the end so that the next key frame is appended and does not
  // overwrite this one. A record from 8 to 5008 stores 5008 at offset 8.
  keyFrameFile->Seek(start, FS_SEEK_SET);
  WriteInt(keyFrameFile, end);
  keyFrameFile->Seek(end, FS_SEEK_SET);
}

void zuDemo::ReadKeyFrames() {
  // Cleared before the file is looked for, so a demo without key frames ends up with an empty list
  // and not with the entries of an earlier one.
  keyFrames.Clear();
  const kyStr path = WithExtension(name.c_str(), ".kff");
  kyFile* file = fileSystem->OpenFileReadDefault(path.c_str());
  if (!file) {
    return;
  }
  ReadKeyFrameIndex(file, path.c_str(), keyFrames);
  fileSystem->CloseFile(file);
}

// Reads just the link and time at the head of each record and hops over the state, so building the
// index stays cheap. A wrong id or version leaves the list as it was passed in.
void zuDemo::ReadKeyFrameIndex(kyFile* file, const char* path, kyList<demoKeyFrame_t>& index) {
  int32_t id = 0;
  int32_t version = 0;
  if (!Demo_ReadInt(file, id) || id != KFF_ID) {
    common->Warning("zuDemo::ReadKeyFrames : unknown fileid on %s", path);
    return;
  }
  if (!Demo_ReadInt(file, version) || version != KFF_VERSION) {
    common->Warning("zuDemo::ReadKeyFrames : wrong version on %s (%d should be %d)", path, version, KFF_VERSION);
    return;
  }
  const int length = file->Length();
  // The first record starts at 8, behind the id and version of 4 bytes each.
  for (int position = 8; position < length;) {
    int32_t next = 0;
    int32_t time = 0;
    if (!Demo_ReadInt(file, next) || !Demo_ReadInt(file, time)) {
      break;
    }
    // Appended before the link is checked, so a last record whose link is still 0 ends the walk
    // but stays in the index.
    index.Append(demoKeyFrame_t{position, time});
    // Each record points past itself, so the walk always ends.
    if (next <= position || file->Seek(next, FS_SEEK_SET) != 0) {
      break;
    }
    position = next;
  }
}

bool zuDemo::BeginKeyFrameFile() {
  const kyStr path = WithExtension(name.c_str(), ".kff");
  keyFrameFile = fileSystem->OpenFileWrite(path.c_str(), USER_PATH);
  if (!keyFrameFile) {
    common->Printf("failed to open '%s'\n", path.c_str());
    return false;
  }
  // These 8 bytes must come first, because ReadKeyFrameIndex checks them and expects the first
  // record right behind them.
  WriteInt(keyFrameFile, KFF_ID);
  WriteInt(keyFrameFile, KFF_VERSION);
  makingKeyFrames = true;
  return true;
}

void zuDemo::StepKeyFrame(bool back) {
  if (state != DS_PLAYING) {
    common->Printf("Not playing a demo.\n");
    return;
  }
  if (timeDemo) {
    common->Printf("Can't step through a time demo.\n");
    return;
  }
  // A negative target means there is no other key frame to go to, and playback goes on
  // undisturbed.
  const int target = KeyFrameTarget(keyFrames, asyncClient->GetClientTime(), back);
  if (target >= 0) {
    GotoKeyFrame(target);
  }
}

// Finds the last key frame at or before t, then steps one forward or two back, held inside the
// list. With frames at 0, 10000, 20000 and 30000 and t at 25000, i settles on 2; back gives 0 and
// forward gives 3. Returns -1 for an empty list or when the held target is the current frame.
int zuDemo::KeyFrameTarget(const kyList<demoKeyFrame_t>& frames, int t, bool back) {
  const int count = frames.Num();
  if (count == 0) {
    return -1;
  }
  // Just a starting guess, as the real spacing may be wider than KEY_FRAME_MSEC. The two loops
  // below correct it in either direction, relying on times that rise through the list.
  int i = t / KEY_FRAME_MSEC;
  i = i < 0 ? 0 : (i > count - 1 ? count - 1 : i);
  while (i < count - 1 && frames[i].time < t) {
    i++;
  }
  while (i > 0 && frames[i].time > t) {
    i--;
  }
  int target = back ? i - 2 : i + 1;
  target = target < 0 ? 0 : (target > count - 1 ? count - 1 : target);
  return target != i ? target : -1;
}

void zuDemo::GotoKeyFrame(int index) {
  if (index < 0 || index >= keyFrames.Num()) {
    return;
  }
  const kyStr path = WithExtension(name.c_str(), ".kff");
  kyFile* file = fileSystem->OpenFileReadDefault(path.c_str());
  if (!file) {
    common->Printf("failed to open '%s'\n", path.c_str());
    return;
  }
  int32_t position = 0;
  // The 8 bytes skipped are the record's link and time. The position is read only if the state
  // loaded, since it lies directly behind it.
  const bool read = file->Seek(keyFrames[index].offset + 8, FS_SEEK_SET) == 0 && ReadState(file, true) &&
                    Demo_ReadInt(file, position);
  fileSystem->CloseFile(file);
  // Loading a state can leave playback no longer running, so this is tested before demoFile is
  // used again.
  if (!read || state != DS_PLAYING) {
    return;
  }
  // Positions before the first message are refused. The playback state has already been replaced
  // by now, so going on from the old position would mix two moments of the demo; the session is
  // stopped instead.
  if (position < messageStart || position > demoFile->Length()) {
    common->Warning("zuDemo::GotoKeyFrame : key frame %d of '%s' points outside the demo", index, path.c_str());
    gameSession->Stop();
    return;
  }
  demoFile->Seek(position, FS_SEEK_SET);
  // The user command stream starts over from its beginning, and the buffered command is reset
  // because it was read for the old position.
  if (userCmdOffset != 0) {
    userCmdFile->Seek(userCmdOffset, FS_SEEK_SET);
    bufferedCmd.gameFrame = 0;
  }
  // A time buffered at the old position means nothing at the new one.
  bufferedTime = -1;
}

// ---------------------------------------------------------------------------------------------
// Jump starts

void zuDemo::WriteJumpStart(const char* jumpName) {
  // The name becomes part of a path that is opened for writing, so it is checked before the path
  // is built.
  if (!IsSafeName(jumpName)) {
    common->Warning("zuDemo::WriteJumpStart : '%s' is not a demo name", jumpName);
    return;
  }
  const kyStr path = WithExtension(jumpName, ".jsd");
  kyFile* file = fileSystem->OpenFileWrite(path.c_str(), USER_PATH);
  if (!file) {
    common->Printf("failed to open '%s'\n", path.c_str());
    return;
  }
  WriteInt(file, JSD_ID);
  WriteInt(file, JSD_VERSION);
  // ReadJumpStartHead takes exactly this form apart again: the folder, the name and ".ndm". A
  // change here has to be made there too.
  file->WriteString(kyStr::FormatTemp("demos/%s.ndm", name.c_str()));
  WriteState(file);
  WriteInt(file, NextRecordPosition());
  fileSystem->CloseFile(file);
}

// On success the file stands just behind the demo path, where PlayJumpStart goes on to read the
// state.
bool zuDemo::ReadJumpStartHead(kyFile* jsd, const char* jsdPath, kyStr& demoPath, kyStr& demoName) {
  int32_t id = 0;
  int32_t version = 0;
  if (!Demo_ReadInt(jsd, id) || id != JSD_ID) {
    common->Warning("zuDemo::PlayJumpStart : unknown fileid on %s", jsdPath);
    return false;
  }
  if (!Demo_ReadInt(jsd, version) || version != JSD_VERSION) {
    common->Warning("zuDemo::PlayJumpStart : wrong version on %s (%d should be %d)", jsdPath, version, JSD_VERSION);
    return false;
  }
  // The demo it names must be one of "demos/" itself, named as a player could name it.
  int32_t pathLength = 0;
  demoPath = "";
  // The length is held to 256 and to what the file still has before anything is allocated from it.
  if (Demo_ReadInt(jsd, pathLength) && pathLength > 0 && pathLength <= 256 && pathLength <= Demo_Remaining(jsd)) {
    std::vector<char> text(static_cast<size_t>(pathLength) + 1, '\0');
    if (jsd->Read(text.data(), pathLength) == pathLength) {
      demoPath = text.data();
    }
  }
  demoName = "";
  // The folder takes 6 characters and the extension 4, so more than 10 means at least one is left
  // for the name. "demos/match.ndm" has 15, and the middle 5 are "match".
  const bool inDemos = demoPath.Length() > 10 && demoPath.CompareN("demos/", 6) == 0 &&
                       demoPath.Right(4).Compare(".ndm") == 0;
  if (inDemos) {
    demoName = demoPath.Mid(6, demoPath.Length() - 10);
  }
  if (!inDemos || !IsSafeName(demoName.c_str()) ||
      demoPath.Length() != demoName.Length() + 10) {
    common->Warning("zuDemo::PlayJumpStart : %s names no demo of the demos folder", jsdPath);
    return false;
  }
  return true;
}

bool zuDemo::PlayJumpStart(const char* jumpName) {
  // Stops the running session before any check, so a refused jump start ends the current playback
  // as well.
  gameSession->Stop();
  if (!IsSafeName(jumpName)) {
    common->Warning("zuDemo::PlayJumpStart : '%s' is not a demo name", jumpName);
    return false;
  }
  const kyStr jsdPath = WithExtension(jumpName, ".jsd");
  kyFile* jsd = fileSystem->OpenFileReadDefault(jsdPath.c_str());
  if (!jsd) {
    common->Printf("failed to open '%s'\n", jsdPath.c_str());
    return false;
  }
  kyStr demoPath;
  kyStr demoName;
  if (!ReadJumpStartHead(jsd, jsdPath.c_str(), demoPath, demoName)) {
    fileSystem->CloseFile(jsd);
    return false;
  }
  if (!OpenPlaybackFiles(demoPath.c_str())) {
    fileSystem->CloseFile(jsd);
    return false;
  }
  // Playback has not begun here, so closing the files is enough; failures after the state is set
  // to DS_PLAYING go through gameSession->Stop.
  if (!ReadHeader(demoFile, demoPath.c_str())) {
    CloseFiles();
    fileSystem->CloseFile(jsd);
    return false;
  }
  // Must be set before ReadKeyFrames, which builds its file name from it.
  name = demoName;
  common->Printf("Start network demo playback from '%s'\n", demoPath.c_str());
  state = DS_PLAYING;
  ReadKeyFrames();
  int32_t position = 0;
  const bool read = ReadState(jsd, false) && Demo_ReadInt(jsd, position);
  fileSystem->CloseFile(jsd);
  if (!read || state != DS_PLAYING) {
    // Warns and stops only if playback is still on; otherwise it has already ended while the state
    // was read.
    if (state == DS_PLAYING) {
      common->Warning("zuDemo::PlayJumpStart : %s is cut short", jsdPath.c_str());
      gameSession->Stop();
    }
    return false;
  }
  // The first 16 bytes are the demo header, so no record can begin there.
  if (position < 16 || position > demoFile->Length()) {
    common->Warning("zuDemo::PlayJumpStart : %s points outside its demo", jsdPath.c_str());
    gameSession->Stop();
    return false;
  }
  demoFile->Seek(position, FS_SEEK_SET);
  // The jump point becomes the lowest position GotoKeyFrame accepts and the default start for
  // PlaceCutEndMarker.
  messageStart = position;
  bufferedTime = -1;
  timeDemo = false;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Cutting

void zuDemo::PlaceCutStartMarker() {
  cutStart = NextRecordPosition();
  // An end that is unset or lies before the new start moves to the end of the demo. With the start
  // at 5000 and an old end of 3000, a demo of 90000 bytes gives 5000 to 90000.
  if (cutEnd == -1 || cutEnd < cutStart) {
    cutEnd = demoFile->Length();
  }
}

void zuDemo::PlaceCutEndMarker() {
  cutEnd = NextRecordPosition();
  // The mirror case: a start that is unset or behind the new end falls back to the first message.
  if (cutStart == -1 || cutStart > cutEnd) {
    cutStart = messageStart;
  }
}

// Writes no output itself. The new demo needs the state that belongs to the cut start, so the
// source is played again and cutPending is left set for the writing later.
void zuDemo::Cut(const char* source, const char* output) {
  if (cutStart == -1 || cutEnd == -1) {
    common->Printf("No cut markers set.\n");
    return;
  }
  if (!IsSafeName(source) || !IsSafeName(output)) {
    common->Warning("zuDemo::Cut : '%s' or '%s' is not a demo name", source, output);
    return;
  }
  const kyStr sourcePath = WithExtension(source, ".ndm");
  kyFile* file = fileSystem->OpenFileReadDefault(sourcePath.c_str());
  if (!file) {
    common->Printf("failed to open '%s'\n", sourcePath.c_str());
    return;
  }
  const int length = file->Length();
  fileSystem->CloseFile(file);
  // The markers are tested against the named source, which need not be the demo they were placed
  // in. The end is exclusive and may equal the length; an empty range is refused.
  if (!(cutStart >= 0 && cutStart < length && cutEnd >= 1 && cutEnd <= length && cutStart < cutEnd)) {
    common->Printf("Bad cut marker set.\n");
    return;
  }
  const kyStr target = WithExtension(output, ".ndm");
  if (kyFile* existing = fileSystem->OpenFileReadDefault(target.c_str())) {
    fileSystem->CloseFile(existing);
    common->Printf("Cut target file already exists.\n");
    return;
  }
  const int start = cutStart;
  const int end = cutEnd;
  if (!Play(source, false)) {
    return;
  }
  // The markers belong to this playback: kept through its start.
  cutStart = start;
  cutEnd = end;
  outputName = target;
  cutPending = true;
}

void zuDemo::WriteCutDemo() {
  kyFile* out = fileSystem->OpenFileWrite(outputName.c_str(), USER_PATH);
  if (!out) {
    common->Printf("failed to open '%s'\n", outputName.c_str());
    cutStart = cutEnd = -1;
    return;
  }
  WriteHeader(out);
  WriteState(out);
  // Copying moves the demo file's position, so it is kept here and put back below for playback to
  // continue.
  const int resume = demoFile->Tell();
  bool whole = CopyRange(demoFile, cutStart, cutEnd, out);
  WriteInt(out, 0);
  const int streamStart = out->Tell();
  if (userCmdOffset != 0) {
    // The copy stands to the left of the && so that the command stream is still copied when the
    // records fell short.
    whole = CopyRange(demoFile, userCmdOffset, demoFile->Length(), out) && whole;
    // The command stream sits at a new offset in the cut file, so the field in the header is
    // overwritten with it.
    out->Seek(offsetFieldPos, FS_SEEK_SET);
    WriteInt(out, streamStart);
  }
  if (!whole) {
    common->Warning("zuDemo::WriteCutDemo : '%s' could not be copied whole", outputName.c_str());
  }
  demoFile->Seek(resume, FS_SEEK_SET);
  fileSystem->CloseFile(out);
  cutStart = cutEnd = -1;
}

// ---------------------------------------------------------------------------------------------
// Render demos

void zuDemo::StartRenderDemo(int fps, int start, int end) {
  renderDemo = true;
  renderFps = fps > 0 ? fps : 1;  // the step is 1000 / fps
  renderStart = start;
  renderEnd = end;
  const int width = cvarSystem->GetCVarInteger("com_aviDemoWidth");
  const int height = cvarSystem->GetCVarInteger("com_aviDemoHeight");
  // A separate frame buffer is requested only when the picture exceeds the screen in width or
  // height, as 1920x1080 does on a 1280x720 screen.
  if (width > renderSystem->GetScreenWidth() || height > renderSystem->GetScreenHeight()) {
    frameBufferParms_t parms = {width, height, 3, 8, 9, 0, false, false, 1};
    frameBuffer = frameBufferManager.RequestFrameBuffer("_demoRenderFrameBuffer", parms);
    if (!frameBuffer || frameBuffer->GetGLName() < 0) {
      frameBuffer = nullptr;
      common->Printf("Failed to obtain a frame buffer for rendering at %dx%d\n", width, height);
      gameSession->Stop();
      return;
    }
  }
  soundSystem->SetMute(true);
  mutedSound = true;
}

void zuDemo::CaptureRenderDemoFrame(int gameTime) {
  if (state != DS_PLAYING || !renderDemo) {
    return;
  }
  const int elapsed = gameTime - demoStartTime;
  // A negative bound leaves that side open, and both bounds are inclusive: start 5000 with end -1
  // captures from 5000 onward.
  if ((renderStart >= 0 && elapsed < renderStart) || (renderEnd >= 0 && elapsed > renderEnd)) {
    return;
  }
  // Texture tiles still loading would otherwise be missing from the saved picture.
  kyVonoTextureTileLoader::WaitForPendingTiles();
  renderSystem->SetFrameBuffer(frameBuffer);
  // The number is padded to six digits so that names sort in frame order: frame 42 of "match"
  // becomes "demos/match/match_000042.tga".
  const kyStr file = kyStr::FormatTemp("demos/%s/%s_%06i.tga", name.c_str(), name.c_str(), frameCount);
  const bool taken = renderSystem->TakeScreenshot(cvarSystem->GetCVarInteger("com_aviDemoWidth"),
                                                  cvarSystem->GetCVarInteger("com_aviDemoHeight"), file.c_str(),
                                                  cvarSystem->GetCVarInteger("com_aviDemoSamples"), nullptr, false,
                                                  false);
  renderSystem->SetFrameBuffer(nullptr);
  if (!taken) {
    gameSession->Stop();
    common->Warning("zuDemo::CaptureRenderDemoFrame : Capture failed, out of disk space?");
    return;
  }
  // -1 means nothing has been captured yet, so the first number is kept while the last one moves
  // on.
  if (firstCapturedFrame == -1) {
    firstCapturedFrame = frameCount;
  }
  lastCapturedFrame = frameCount;
}
