// One second of voice chat: the voice manager encoding the local player's second of speech and
// decoding and mixing a second from each of 32 speakers, against the same Speex calls made
// directly on the same frames.
#include <benchmark/benchmark.h>
#include <speex/speex.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/sys/SysLock.h"
#include "network/voice/VoIPManager.h"

namespace {

// Samples in one frame of Speex's wideband mode, the mode the direct calls below use. Both sides
// must cut speech at this length.
constexpr int FRAME = 320;
constexpr int FRAMES_PER_SECOND = 69;  // 22050 / 320, rounded up
constexpr int SPEAKERS = 32;

// A tone whose loudness swells three times a second between 0.2 and 1.0 of 6000, which fits 16-bit
// samples. The seed sets the pitch: 0 gives 180 Hz and 31 gives 800 Hz.
std::vector<float> Speech(int n, int seed) {
  std::vector<float> s(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) {
    const double t = i / 22050.0;
    s[i] = static_cast<float>(6000.0 * std::sin(2.0 * M_PI * (180.0 + 20.0 * seed) * t) *
                              (0.6 + 0.4 * std::sin(2.0 * M_PI * 3.0 * t)));
  }
  return s;
}

// The coded frames every speaker sends: one second of its own tone.
struct Frames {
  std::vector<std::vector<uint8_t>> packets[SPEAKERS];
  std::vector<int16_t> capture;
  Frames() {
    zuSpeexStream coder;
    for (int s = 0; s < SPEAKERS; s++) {
      const std::vector<float> speech = Speech(FRAME * FRAMES_PER_SECOND, s);
      // Taken for each speaker after the tone has been computed, so the lock covers just the coder
      // calls.
      zuScopedLock hold(Speex_VoiceLock());
      for (int f = 0; f < FRAMES_PER_SECOND; f++) {
        zuSpeexPacket* p = coder.EncodeFrame(speech.data() + f * FRAME, s);
        // Copies the bytes out of the returned packet, so the stored frames do not depend on the
        // coder, which is cleared afterwards.
        packets[s].emplace_back(p->data, p->data + p->size);
      }
    }
    coder.Clear();
    // Seed 40 lies outside the speakers' 0 to 31, so the local voice has a pitch of its own.
    const std::vector<float> own = Speech(22050, 40);
    for (float v : own) capture.push_back(static_cast<int16_t>(v));
  }
  // The server's voice block with every speaker's second, interleaved as they arrive.
  std::vector<uint8_t> RelayBlock() const {
    // Allows 260 bytes a packet for the size byte, the data and the speaker number, plus 16 for
    // the leading count. The surplus is cut off once the message is written.
    std::vector<uint8_t> bytes(SPEAKERS * FRAMES_PER_SECOND * 260 + 16);
    kyBitMsg msg;
    msg.Init(bytes.data(), static_cast<int>(bytes.size()));
    msg.WriteLong(SPEAKERS * FRAMES_PER_SECOND);
    for (int f = 0; f < FRAMES_PER_SECOND; f++) {
      for (int s = 0; s < SPEAKERS; s++) {
        const std::vector<uint8_t>& p = packets[s][f];
        msg.WriteByte(static_cast<int>(p.size()));
        msg.WriteData(p.data(), static_cast<int>(p.size()));
        // Six bits hold 0 to 63, enough for 32 speakers; raising SPEAKERS above 64 would need a
        // wider field.
        msg.WriteBits(s, 6);
      }
    }
    bytes.resize(static_cast<size_t>(msg.GetSize()));
    return bytes;
  }
};

const Frames& TheFrames() {
  static const Frames frames;
  return frames;
}

void VoiceSecondManager(benchmark::State& state) {
  const Frames& frames = TheFrames();
  const std::vector<uint8_t> relay = frames.RelayBlock();
  auto voice = std::make_unique<zuVoIPManager>();
  voice->StartTransmit(0);
  std::vector<float> out(4096 * 2);
  std::vector<uint8_t> sent(32768);
  for (auto _ : state) {
    voice->AddCaptureSamples(frames.capture.data(), static_cast<int>(frames.capture.size()));
    kyBitMsg toServer;
    // Initialised anew in each iteration, so every second of speech is written from the start of
    // the same buffer.
    toServer.Init(sent.data(), static_cast<int>(sent.size()));
    voice->WriteVoice(toServer);
    kyBitMsg in;
    in.InitRead(relay.data(), static_cast<int>(relay.size()));
    in.SetSize(static_cast<int>(relay.size()));
    voice->ReadVoice(in);
    // Mixes 4096 stereo frames at a time until nothing is left, so the decoded speech is consumed
    // within the iteration that queued it.
    while (voice->MixVoice(out.data(), 2, 4096, 1.0f) > 0) {
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (SPEAKERS + 1) * FRAMES_PER_SECOND);
}

void VoiceSecondSpeex(benchmark::State& state) {
  const Frames& frames = TheFrames();
  SpeexBits encBits;
  speex_bits_init(&encBits);
  void* encoder = speex_encoder_init(&speex_wb_mode);
  // Speex reads control values through untyped pointers, so the variable types matter: VBR quality
  // is a float, the others here are ints.
  int rate = 11025, vbr = 1, enhance = 1;
  float quality = 6.0f;
  speex_encoder_ctl(encoder, SPEEX_SET_SAMPLING_RATE, &rate);
  speex_encoder_ctl(encoder, SPEEX_SET_VBR, &vbr);
  speex_encoder_ctl(encoder, SPEEX_SET_VBR_QUALITY, &quality);
  // Speex predicts each frame from the ones before it, so every speaker needs a decoder of its
  // own; a shared one would carry one voice's state into another.
  SpeexBits decBits[SPEAKERS];
  void* decoders[SPEAKERS];
  for (int s = 0; s < SPEAKERS; s++) {
    speex_bits_init(&decBits[s]);
    decoders[s] = speex_decoder_init(&speex_wb_mode);
    speex_decoder_ctl(decoders[s], SPEEX_SET_ENH, &enhance);
    speex_decoder_ctl(decoders[s], SPEEX_SET_SAMPLING_RATE, &rate);
  }
  std::vector<float> frame(FRAME), decoded(FRAME);
  char coded[256];
  for (auto _ : state) {
    // Takes full frames only: 22050 samples hold 68, and the last 290 are not read.
    for (size_t i = 0; i + FRAME <= frames.capture.size(); i += FRAME) {
      // Refilled for each frame, because speex_encode may overwrite its input. Samples keep their
      // 16-bit scale, which the float interface expects.
      for (int j = 0; j < FRAME; j++) frame[j] = frames.capture[i + j];
      // Without the reset, each frame's bits would be appended to those of the frames before it.
      speex_bits_reset(&encBits);
      speex_encode(encoder, frame.data(), &encBits);
      benchmark::DoNotOptimize(speex_bits_write(&encBits, coded, sizeof(coded)));
    }
    for (int f = 0; f < FRAMES_PER_SECOND; f++) {
      for (int s = 0; s < SPEAKERS; s++) {
        const std::vector<uint8_t>& p = frames.packets[s][f];
        speex_bits_read_from(&decBits[s], reinterpret_cast<const char*>(p.data()), static_cast<int>(p.size()));
        speex_decode(decoders[s], &decBits[s], decoded.data());
        benchmark::DoNotOptimize(decoded.data());
      }
    }
  }
  for (int s = 0; s < SPEAKERS; s++) {
    speex_decoder_destroy(decoders[s]);
    speex_bits_destroy(&decBits[s]);
  }
  speex_encoder_destroy(encoder);
  speex_bits_destroy(&encBits);
  // The same formula as in the manager's benchmark, 33 * 69 = 2277 items an iteration, so the two
  // item rates compare directly.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (SPEAKERS + 1) * FRAMES_PER_SECOND);
}

}  // namespace

BENCHMARK(VoiceSecondManager)->Name("VoiceSecond32Speakers/ky")->Unit(benchmark::kMillisecond);
BENCHMARK(VoiceSecondSpeex)->Name("VoiceSecond32Speakers/ref")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
