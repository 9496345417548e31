// The declaration record: its text, its parse on first use, defaults and saving into its file.
#include <cstring>

#include "corelib/hashing/MD5.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/StrAllocator.h"
#include "framework/decls/DeclType.h"
#include "framework/decls/manager/DeclManagerLocal.h"

// Keeps one declaration's text, its parse state and the object its type makes from it, and writes
// edited text back into the source file. ParseLocal is the centre: it gets the object from
// GetDecl, parses the binary stream or the text into it, and falls back to a default on failure.
// declManagerLocal supplies the types and the shared depth counter that limits nested parses.
// ReplaceSourceFileText relies on the offsets, size, time and checksum held by the record and its
// file, and updates them after a successful write.
kyDeclLocal::kyDeclLocal() : name("unnamed") {}

kyDeclBase* Decl_NewStandaloneRecord(const char* name) {
  auto* record = new kyDeclLocal;
  record->name = name;
  return record;
}

kyDeclLocal::~kyDeclLocal() {
  delete self;
  FreeText();
  CloseBinaryFile();
}

// Creates the object on the first request; a type without an interface gets a plain kyDecl. The
// record owns the object and deletes it in its destructor.
kyDecl* kyDeclLocal::GetDecl() {
  if (!self) {
    kyDeclTypeInterface* object = declManagerLocal.GetDeclType(type);
    self = object ? object->AllocDecl() : new kyDecl;
    self->base = this;
  }
  return self;
}

void kyDeclLocal::FreeText() {
  delete[] textSource;
  textSource = nullptr;
  textLength = 0;
}

void kyDeclLocal::SetTextLocal(const char* text, int length) {
  // The copy is made before the old text is freed, so text may point into textSource. The checksum
  // isn't touched, unlike in SetText, so a template expansion stored by SetTemplateText leaves it
  // as it was.
  char* copy = new char[static_cast<size_t>(length) + 1];
  memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = '\0';
  delete[] textSource;
  textSource = copy;
  textLength = length;
}

void kyDeclLocal::SetText(const char* text) {
  const int length = text ? static_cast<int>(strlen(text)) : 0;
  SetTextLocal(text ? text : "", length);
  checksum = MD5_BlockChecksum(textSource, textLength);
}

void kyDeclLocal::CloseBinaryFile() {
  delete binaryFile;
  binaryFile = nullptr;
  binarySize = 0;
}

const char* kyDeclLocal::GetFileName() const { return sourceFile ? sourceFile->name.c_str() : "*invalid*"; }

void kyDeclLocal::GetText(char* out) const {
  if (textSource) {
    memcpy(out, textSource, static_cast<size_t>(textLength) + 1);
  } else {
    out[0] = '\0';
  }
}

const kyStrList* kyDeclLocal::GetFileDependencies() const { return sourceFile ? &sourceFile->includeNames : nullptr; }

bool kyDeclLocal::Parse(const char* text, int textLength) {
  // The record's own parse accepts a braced section anywhere in the text.
  (void)text, (void)textLength;
  return true;
}

size_t kyDeclLocal::Size() const {
  return 8 + static_cast<size_t>(name.Allocated()) + 32 * static_cast<size_t>(dependencyNames.NumAllocated());
}

void kyDeclLocal::List() const { common->Printf("%s %s %i\n", name.c_str(), GetFileName(), sourceLine); }

void kyDeclLocal::Purge() {
  flags &= ~(DECL_PARSED_OUTSIDE_LEVEL_LOAD | DECL_REFERENCED | DECL_REFERENCED_THIS_LEVEL);
  state = DS_UNPARSED;
  declRecordsUnparsed++;
}

void kyDeclLocal::MakeDefault() { declManagerLocal.MakeDefaultRecord(this); }

void kyDeclLocal::EnsureParsed() {
  if (state == DS_UNPARSED) {
    ParseLocal();
  }
}

void kyDeclLocal::Reload() {
  if (sourceFile) {
    sourceFile->Reload(false);
  }
}

namespace {

// Stores each template expansion as the record's text.
class SetTemplateText : public kyDeclTextSink {
public:
  explicit SetTemplateText(kyDeclLocal& owner) : record(owner) {}
  void Take(const char* text, int length) override { record.SetTextLocal(text, length); }

private:
  kyDeclLocal& record;
};

// Counts one nested parse for as long as it lives, whichever way the parse ends.
struct ParseDepth {
  explicit ParseDepth(const kyDeclLocal* decl) {
    if (declManagerLocal.parseDepth++ == 0) {
      declManagerLocal.outermostParse = decl;
    }
  }
  ~ParseDepth() { declManagerLocal.parseDepth--; }
};

}  // namespace

void kyDeclLocal::ParseLocal() {
  // Checked before ParseDepth is created, so a record at the limit gets a default instead of
  // opening another level. outermostParse names the record that began the chain.
  if (declManagerLocal.parseDepth >= kyDeclManagerLocal::MAX_PARSE_DEPTH) {
    const kyDeclLocal* start = declManagerLocal.outermostParse;
    common->Warning("declaration '%s' not parsed: declarations need each other more than %d levels deep, from '%s'",
                    name.c_str(), kyDeclManagerLocal::MAX_PARSE_DEPTH, start ? start->name.c_str() : "");
    MakeDefault();
    return;
  }
  kyDecl* object = GetDecl();
  object->FreeData();
  kyDeclTypeInterface* typeObject = declManagerLocal.GetDeclType(type);
  declManagerLocal.DebugPrint("parsing %s %s\n", typeObject ? typeObject->GetName() : "Unknown", name.c_str());
  bool generated = false;
  if (!textSource && !HasBinarySource()) {
    generated = object->SetDefaultText();
  }
  if (textSource && binaryFile) {
    CloseBinaryFile();  // text wins over a stream recorded earlier
  }
  ParseDepth depth(this);
  if (!textSource && !HasBinarySource()) {
    MakeDefault();
    return;
  }
  // Set before parsing, so a declaration that looks itself up while parsing is not parsed twice.
  state = DS_PARSED;
  try {
    if (!HasBinarySource() && typeObject && typeObject->InfoFlag0() && textSource) {
      // The sink replaces textSource during the evaluation and frees the old buffer, so the
      // templates have to be read from a copy.
      kyStr copy(textSource);
      if (copy.FindText("useTemplate", false) >= 0) {
        SetTemplateText sink(*this);
        if (!declManagerLocal.EvaluateTemplates(object, copy.c_str(), sink, true)) {
          MakeDefault();
          return;
        }
      }
    }
    bool parsed = false;
    // A binary stream is tried first, with empty text. If that fails and the record has text, the
    // text is parsed instead, after FreeData has been called on the object once more.
    if (HasBinarySource()) {
      parsed = object->Parse("", 0);
    }
    if (!parsed && textLength > 0) {
      kyStr copy(textSource);
      object->FreeData();
      parsed = object->Parse(copy.c_str(), copy.Length());
    }
    if (!parsed) {
      MakeDefault();
      common->Warning("kyDeclLocal::ParseLocal Failed to Parse decl '%s' in file '%s' line %i", name.c_str(),
                      GetFileName(), sourceLine);
    }
  } catch (...) {
    // An error out of the type's parse leaves a usable default behind before it travels on.
    state = DS_DEFAULTED;
    throw;
  }
  if (generated) {
    FreeText();
  }
  // Reached after a failed parse too, so the callbacks also run for an object that was just
  // defaulted; the early returns above skip them.
  if (typeObject) {
    typeObject->CallReloadCallbacks(object);
  }
}

bool kyDeclLocal::SourceFileChanged() const {
  if (!sourceFile || sourceFile->fileSize < 1) {
    return false;
  }
  unsigned int time = 0;
  const int length = fileSystem->ReadFile(sourceFile->name.c_str(), nullptr, &time);
  // Either difference is enough. A file that is gone gives a negative length, which can't equal
  // the recorded size, so it counts as changed.
  return length != sourceFile->fileSize || static_cast<int32_t>(time) != sourceFile->timestamp;
}

bool kyDeclLocal::ReplaceSourceFileText() {
  common->Printf("Writing '%s' to '%s'...\n", name.c_str(), GetFileName());
  if (!sourceFile) {
    common->Warning("Can't save implicit declaration %s.", name.c_str());
    return false;
  }
  kyDeclSourceFile& file = *sourceFile;
  const int oldSize = file.fileSize;
  // With a file of 1000 bytes, an old text of 100 at offset 200 and a new one of 150, newSize is
  // 1050, oldEnd is 300 and the 700 bytes behind it move to 350. The buffer takes the larger size,
  // as it must hold the whole old file even when the text shrinks.
  const int newSize = oldSize - sourceTextLength + textLength;
  kyList<char> buffer(1);
  buffer.SetNum(newSize > oldSize ? newSize : oldSize);
  if (oldSize != 0) {
    kyFile* f = fileSystem->OpenFileReadDefault(file.name.c_str());
    if (!f) {
      common->Warning("Couldn't open %s for reading.", file.name.c_str());
      return false;
    }
    // Length, time and checksum must all match the last read, because the record's offsets hold
    // for exactly those contents.
    bool same = f->Length() == oldSize && static_cast<int32_t>(f->Timestamp()) == file.timestamp &&
                f->Read(buffer.Ptr(), oldSize) == oldSize && MD5_BlockChecksum(buffer.Ptr(), oldSize) == file.checksum;
    fileSystem->CloseFile(f);
    if (!same) {
      common->Warning("The file %s has been modified outside of the engine.", file.name.c_str());
      return false;
    }
  } else if (fileSystem->ReadFile(file.name.c_str(), nullptr) > 0) {
    // A file the manager never read is somebody else's; writing would destroy it.
    common->Warning("The file %s has been modified outside of the engine.", file.name.c_str());
    return false;
  }
  const int oldEnd = sourceTextOffset + sourceTextLength;
  if (sourceTextOffset < 0 || oldEnd > oldSize) {
    common->Warning("Couldn't open %s for writing.", file.name.c_str());
    return false;
  }
  memmove(buffer.Ptr() + sourceTextOffset + textLength, buffer.Ptr() + oldEnd, static_cast<size_t>(oldSize - oldEnd));
  if (textLength > 0) {
    memcpy(buffer.Ptr() + sourceTextOffset, textSource, static_cast<size_t>(textLength));
  }
  // The file system writes a temporary file and renames it over the old one only once all of it
  // is on disk, so a failed save leaves the old file whole.
  if (fileSystem->WriteFile(file.name.c_str(), buffer.Ptr(), newSize, "fs_devpath") != newSize) {
    common->Warning("Couldn't open %s for writing.", file.name.c_str());
    return false;
  }
  // The bookkeeping changes only after the write succeeded, so a failed save leaves it matching
  // the old file. The time is read back so that the next check doesn't take this save for an
  // outside edit.
  file.fileSize = newSize;
  file.checksum = MD5_BlockChecksum(buffer.Ptr(), newSize);
  unsigned int time = 0;
  fileSystem->ReadFile(file.name.c_str(), nullptr, &time);
  file.timestamp = static_cast<int32_t>(time);
  const int delta = textLength - sourceTextLength;
  for (kyDeclLocal* other = file.firstDecl; other; other = other->nextInFile) {
    // Records behind the old text shift by the difference, 50 in the example above, so that their
    // own later saves hit the right place.
    if (other != this && other->sourceTextOffset >= oldEnd) {
      other->sourceTextOffset += delta;
    }
  }
  sourceTextLength = textLength;
  return true;
}

