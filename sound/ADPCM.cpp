// IMA ADPCM block encoder and decoder with the standard step and index tables.
#include "sound/ADPCM.h"

namespace {

// The sign bit (8) doesn't affect adaptation, so both halves match. Magnitudes 0 to 3 lower the
// step index by one, while 4 to 7 raise it by 2 to 8.
const int indexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

const int stepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Keeps the index within the 89 entries of stepTable; every table access relies on this.
int ClampIndex(int index) { return index < 0 ? 0 : index > 88 ? 88 : index; }
int ClampSample(int value) { return value < -32768 ? -32768 : value > 32767 ? 32767 : value; }

// Decoding one code at one step index: the signed change of the prediction and the next index.
struct decodeStep_t {
  int32_t delta;
  int32_t next;
};

// Every (index, code) pair, so that the decoder does one look-up a sample.
const decodeStep_t* DecodeTable() {
  // A function-local static, so the table is built once, on the first call, and shared by later
  // ones.
  static const struct table_t {
    decodeStep_t steps[89 * 16];
    table_t() : steps() {
      for (int index = 0; index < 89; index++) {
        for (int code = 0; code < 16; code++) {
          // At index 8 the step is 16, so code 5 gives (16 * 11) >> 3 = 22 and next index 12; code
          // 13 gives -22 and the same index. The largest product, 32767 * 15, fits in an int.
          const int delta = (stepTable[index] * (2 * (code & 7) + 1)) >> 3;
          steps[index * 16 + code] = {(code & 8) ? -delta : delta, ClampIndex(index + indexTable[code])};
        }
      }
    }
  } table;
  return table.steps;
}

}  // namespace

// Writes the header, then one 4-bit code per sample, two to a byte with the earlier sample in the
// high nibble. The state is read on entry and updated on return, so consecutive blocks must be
// encoded in order.
void ADPCM_EncodeBlock(const int16_t* source, uint8_t* block, int numSamples, adpcmState_t& state) {
  int valPrev = state.valPrev;
  int index = ClampIndex(state.index);
  // The header holds the state before the first sample, so it has to be written before the loop
  // changes it. This lets a block be decoded without the ones before it.
  const uint16_t header0 = static_cast<uint16_t>(index);
  const uint16_t header1 = static_cast<uint16_t>(state.valPrev);
  block[0] = static_cast<uint8_t>(header0 & 0xFF);
  block[1] = static_cast<uint8_t>(header0 >> 8);
  block[2] = static_cast<uint8_t>(header1 & 0xFF);
  block[3] = static_cast<uint8_t>(header1 >> 8);
  uint8_t* out = block + ADPCM_BLOCK_HEADER;

  int step = stepTable[index];
  int pending = 0;
  bool havePending = false;
  for (int i = 0; i < numSamples; i++) {
    int diff = source[i] - valPrev;
    const int sign = diff < 0 ? 8 : 0;
    if (sign) {
      diff = -diff;
    }
    int code = 0;
    // The change starts at an eighth of the step, so even code 0 can move the prediction. With
    // step 16 and diff 23, vpdiff goes 2, 18, 22 and the code is 5.
    int vpdiff = step >> 3;
    if (diff >= step) {
      code = 4;
      diff -= step;
      vpdiff += step;
    }
    if (diff >= step >> 1) {
      code |= 2;
      diff -= step >> 1;
      vpdiff += step >> 1;
    }
    if (diff >= step >> 2) {
      code |= 1;
      vpdiff += step >> 2;
    }
    // The prediction follows the quantized change, not the source sample, so the next difference
    // includes this sample's error.
    valPrev = ClampSample(sign ? valPrev - vpdiff : valPrev + vpdiff);
    code |= sign;
    index = ClampIndex(index + indexTable[code]);
    step = stepTable[index];
    if (havePending) {
      *out++ = static_cast<uint8_t>((pending << 4) | code);
    } else {
      pending = code;
    }
    havePending = !havePending;
  }
  // An odd count leaves one code over; it takes the high nibble of a last byte whose low nibble is
  // zero.
  if (havePending) {
    *out = static_cast<uint8_t>(pending << 4);
  }
  state.valPrev = static_cast<int16_t>(valPrev);
  state.index = static_cast<int8_t>(index);
}

void ADPCM_DecodeBlock(const uint8_t* block, int16_t* output, int numSamples) {
  // A header from outside data may hold any index: only the table's range is used.
  int index = ClampIndex(static_cast<int8_t>(block[0]));
  int predicted = static_cast<int16_t>(static_cast<uint16_t>(block[2] | (block[3] << 8)));
  const uint8_t* in = block + ADPCM_BLOCK_HEADER;
  const decodeStep_t* table = DecodeTable();
  int i = 0;
  for (; i + 1 < numSamples; i += 2) {
    const int byte = in[i >> 1];
    // The index stays in 0 to 88 and a nibble in 0 to 15, so the look-up can't leave the table.
    const decodeStep_t high = table[index * 16 + (byte >> 4)];
    predicted = ClampSample(predicted + high.delta);
    output[i] = static_cast<int16_t>(predicted);
    const decodeStep_t low = table[high.next * 16 + (byte & 15)];
    predicted = ClampSample(predicted + low.delta);
    output[i + 1] = static_cast<int16_t>(predicted);
    index = low.next;
  }
  // The last sample of an odd count uses only the high nibble, and no next index is needed.
  if (i < numSamples) {
    output[i] = static_cast<int16_t>(ClampSample(predicted + table[index * 16 + (in[i >> 1] >> 4)].delta));
  }
}

int64_t ADPCM_CompressedSize(int64_t numSamples) {
  // Both divisions round up: a single sample takes a 4-byte header plus one byte, 5 in all.
  return 4 * ((numSamples + ADPCM_BLOCK_SAMPLES - 1) / ADPCM_BLOCK_SAMPLES) + (numSamples + 1) / 2;
}

void ADPCM_Compress(const int16_t* source, int numSamples, uint8_t* output) {
  // Seeding the prediction with the first sample makes its difference zero. With no samples, the
  // source isn't read.
  adpcmState_t state = {numSamples > 0 ? source[0] : static_cast<int16_t>(0), 0};
  for (int done = 0; done < numSamples; done += ADPCM_BLOCK_SAMPLES) {
    const int count = numSamples - done < ADPCM_BLOCK_SAMPLES ? numSamples - done : ADPCM_BLOCK_SAMPLES;
    ADPCM_EncodeBlock(source + done, output + (done / ADPCM_BLOCK_SAMPLES) * ADPCM_BLOCK_BYTES, count, state);
  }
}
