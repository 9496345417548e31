// The UTF-8 codec's file side: writing wide text to a file and reading a whole file into a buffer.
#include "corelib/host/File.h"
#include "corelib/text/UTF8.h"

void UTF8_WriteToFile(kyFile* file, const kyWChar* text, int count) {
  for (int i = 0; i < count; i++) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c > 0xFFFF) {
      c = 0xFFFD;
    }
    if (c > 0x7FF) {
      file->WriteUnsignedChar(static_cast<unsigned char>(0xE0 | (c >> 12)));
      file->WriteUnsignedChar(static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F)));
      file->WriteUnsignedChar(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else if (c > 0x7F) {
      file->WriteUnsignedChar(static_cast<unsigned char>(0xC0 | (c >> 6)));
      file->WriteUnsignedChar(static_cast<unsigned char>(0x80 | (c & 0x3F)));
    } else {
      file->WriteUnsignedChar(static_cast<unsigned char>(c));
    }
  }
}

kyUTF8Buffer::kyUTF8Buffer(kyFile* file) : data(nullptr), length(0), allocated(0) {
  int size = file->Length();
  if (size < 0) {
    size = 0;
  }
  data = new uint8_t[static_cast<size_t>(size) + 1];
  allocated = size + 1;
  int got = size > 0 ? file->Read(data, size) : 0;
  // Only the bytes actually read are held.
  length = got < 0 ? 0 : got;
}

