/*
 * Works out how many demo frames a playback step reads, formats the result of a timed run, packs a
 * recorded demo and numbers the images of a video capture. The functions do not call one another
 * and keep no state here: the last played tic, the capture clock and the last image number live
 * with the caller, who passes them back at the next step. Compressing and writing the capture
 * parameters go through the file system and return false when a file cannot be opened.
 */
#include "framework/demo/DemoPlayback.h"

#include <string>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "framework/compressors/Compressor.h"

namespace {

constexpr int DEMO_FRAME_TICS = 2;
constexpr int MAX_SKIP_FRAMES = 4;

}  // namespace

demoFramePlan_t Demo_PlanFrames(int frameTic, int demoFrameTic, bool everyFrame) {
  demoFramePlan_t plan;
  if (demoFrameTic == -1) {
    // The difference is then one tic, which halves to 0, so the first step only latches the tic
    // unless every frame is asked for.
    demoFrameTic = frameTic - 1;
  }
  if (everyFrame) {
    plan.skipFrames = 0;
    plan.demoFrameTic = frameTic;
    plan.read = true;
    return plan;
  }
  const int numTics = (frameTic - demoFrameTic) / DEMO_FRAME_TICS;
  // The first due frame is the normal read, so only the rest count as skipped. From tic 4 to 10
  // three frames are due and this is 2; from 10 to 11 none is, and -1 leaves read false.
  plan.skipFrames = numTics - 1 < MAX_SKIP_FRAMES ? numTics - 1 : MAX_SKIP_FRAMES;
  // Keeps the odd tic for the next step: tic 11 latches 10, so the next frame is due at 12, not
  // 13.
  plan.demoFrameTic = frameTic - frameTic % DEMO_FRAME_TICS;
  plan.read = plan.skipFrames >= 0;
  return plan;
}

kyStr Demo_TimingLine(int framesPlayed, int elapsedMsec) {
  const float seconds = static_cast<float>(elapsedMsec) * 0.001f;
  kyStr line;
  line.Format("%i frames rendered in %3.1f seconds = %3.1f fps\n", framesPlayed, seconds,
              seconds > 0.0f ? framesPlayed / seconds : 0.0f);
  return line;
}

bool Demo_CompressFile(const char* scheme, const char* name) {
  kyCommon* common = kyLib::common;
  if (!scheme || kyStr::CompareNoCase(scheme, "huffman") != 0) {
    common->Printf("CompressDemoFile:  unknown scheme %s, known are 'huffman'.\n", scheme ? scheme : "");
    return false;
  }
  kyStr in = "demos/";
  in += name ? name : "";
  in.DefaultFileExtension(".demo");
  kyStr out = in;
  out += ".huff";
  kyFile* src = kyLib::fileSystem ? kyLib::fileSystem->OpenFileReadDefault(in.c_str(), true, nullptr, true) : nullptr;
  if (!src) {
    common->Printf("CompressDemoFile: Could not find %s\n", in.c_str());
    return false;
  }
  const int length = src->Length();
  std::string data(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  const int got = length > 0 ? src->Read(&data[0], length) : 0;
  kyLib::fileSystem->CloseFile(src);
  common->Printf("CompressDemoFile: Compressing %s to %s\n", in.c_str(), out.c_str());
  kyFile* dst = kyLib::fileSystem->OpenFileWrite(out.c_str(), "fs_savepath");
  if (!dst) {
    common->Printf("CompressDemoFile: Could not write %s\n", out.c_str());
    return false;
  }
  kyCompressor* coder = kyCompressor::AllocHuffman();
  coder->Init(dst, true, 8);
  if (got > 0) {
    coder->Write(data.data(), got);
  }
  // The coder writes into dst, so it has to finish and go before dst is closed.
  coder->FinishCompress();
  delete coder;
  kyLib::fileSystem->CloseFile(dst);
  return true;
}

demoCaptureStep_t Demo_CaptureStep(float& captureFrameClock, int& captureFileNumber, int aviDemoTics) {
  aviDemoTics = aviDemoTics < 1 ? 1 : aviDemoTics > 60 ? 60 : aviDemoTics;
  const bool firstFrame = captureFrameClock <= 0.0f;
  // Comes to about 0.99 images per tic. With two tics a frame the clock runs 1.98, 3.96, so the
  // steps cover images 0 to 1, then 2 to 3.
  captureFrameClock += 30.0f / (30.30303f / static_cast<float>(aviDemoTics));
  demoCaptureStep_t step;
  const int frameImage = static_cast<int>(captureFrameClock);
  // The numbers between the last frame's image and this one are filled with copies of this frame;
  // the last frame's own image is left as it was. A frame that did not move the clock past the
  // last image writes that image again. The first frame starts the timeline at image 0.
  if (firstFrame) {
    step.firstImage = 0;
  } else {
    step.firstImage = frameImage > captureFileNumber ? captureFileNumber + 1 : frameImage;
  }
  step.lastImage = frameImage;
  captureFileNumber = frameImage;
  return step;
}

bool Demo_WriteCaptureParams(const char* shortName, float captureFrameClock) {
  if (!kyLib::fileSystem || !shortName) {
    return false;
  }
  kyStr path;
  path.Format("demos/%s/%s.roqParam", shortName, shortName);
  kyFile* f = kyLib::fileSystem->OpenFileWrite(path.c_str(), "fs_savepath");
  if (!f) {
    return false;
  }
  f->Printf("INPUT_DIR demos/%s\n", shortName);
  f->Printf("FILENAME demos/%s/%s.RoQ\n", shortName, shortName);
  f->Printf("\nINPUT\n");
  f->Printf("%s_*.tga [00000-%05i]\n", shortName, static_cast<int>(captureFrameClock - 1));
  f->Printf("END_INPUT\n");
  kyLib::fileSystem->CloseFile(f);
  return true;
}
