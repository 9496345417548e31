// The parse helper: text or binary source into the type's parser, and the recording of streams.
#include "framework/decls/DeclParseHelper.h"

#include <cstring>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/File.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/DeclTokenLine.h"
#include "framework/decls/manager/DeclManagerLocal.h"

// Loads one declaration into the caller's parser and, for some types, records the loaded tokens as
// a binary stream. The constructor tries the record's binary source first and falls back to text;
// the destructor hands the parser's dependencies and the recorded stream over to the record. The
// caller parses between the two, so the parser has to outlive the helper.
zuDeclParseHelper::zuDeclParseHelper(kyDecl* parsed, const char* text, int textLength, kyParser& source)
    : parser(&source), decl(parsed), type(nullptr) {
  kyDeclLocal* record = kyDeclManagerLocal::RecordOf(decl);
  type = declManagerLocal.GetDeclType(record->type);
  const bool ownTokens = type && type->InfoFlag5();
  kyTokenCache* cache = ownTokens ? nullptr : declManagerLocal.GetGlobalTokenCache();
  const bool writing = cvarSystem && cvarSystem->GetCVarBool("com_writeBinaryDecls");
  const bool defaulted = record->state == DS_DEFAULTED;
  const bool flag4 = type && type->InfoFlag4();
  const bool flag6 = type && type->InfoFlag6();
  // "file: name", built on the stack when it fits: every declaration parse names its script, and
  // the parser and its script keep copies of their own.
  const char* fileName = record->GetFileName();
  const size_t fileLength = std::strlen(fileName);
  const size_t nameLength = std::strlen(record->name.c_str());
  char nameBuffer[256];
  // Declared outside the branch because scriptName may point into it until the loads below are
  // done.
  kyStr longName;
  const char* scriptName = nameBuffer;
  // The sum leaves out the terminator, hence the strict comparison: lengths 200 and 53 give 255
  // and fit, while 200 and 54 give 256 and go to longName.
  if (fileLength + 2 + nameLength < sizeof(nameBuffer)) {
    std::memcpy(nameBuffer, fileName, fileLength);
    std::memcpy(nameBuffer + fileLength, ": ", 2);
    std::memcpy(nameBuffer + fileLength + 2, record->name.c_str(), nameLength + 1);
  } else {
    longName = fileName;
    longName += ": ";
    longName += record->name.c_str();
    scriptName = longName.c_str();
  }

  bool fromBinary = false;
  if (record->HasBinarySource() && !defaulted) {
    record->LoadBinarySource(binaryBuffer, binarySize);
    fromBinary = binaryBuffer && parser->LoadMemoryBinary(binaryBuffer, binarySize, scriptName, cache);
  }
  if (!fromBinary) {
    if (writing && !flag6 && !flag4 && !defaulted && record->textSource) {
      // Binary declaration files hold these types as preprocessed text.
      kyParser pre(parser->GetFlags());
      if (pre.LoadMemory(record->textSource, record->textLength, scriptName, record->sourceLine)) {
        if (record->sourceFile) {
          pre.AddIncludes(record->sourceFile->includeNames);
        }
        record->SetText(Decl_TokensOnOneLine(pre).c_str());
      }
    }
    if (text && parser->LoadMemory(text, textLength, scriptName, record->sourceLine) && record->sourceFile &&
        !record->HasBinarySource()) {
      parser->AddIncludes(record->sourceFile->includeNames);
    }
  }
  // Without a binary source, flag 6 plus either writing or flag 4 is enough. With one, only a
  // defaulted record of a flag 4 type is recorded, because its stream was passed over above.
  const bool record_ = flag6 && (writing || flag4) && (!record->HasBinarySource() || (flag4 && defaulted));
  if (record_ && parser->IsLoaded()) {
    binaryOut = new kyFile_Memory(record->name.c_str());
    if (!parser->WriteBinary(binaryOut, cache)) {
      delete binaryOut;
      binaryOut = nullptr;
    }
    parser->RewindBinary();
  }
}

zuDeclParseHelper::~zuDeclParseHelper() {
  kyDeclLocal* record = kyDeclManagerLocal::RecordOf(decl);
  // Only a recorded stream of a type without flag 4 skips this step.
  if (!binaryOut || (type && type->InfoFlag4())) {
    declManagerLocal.AddParserDependencies(decl, parser);
  }
  // The state is read again because the parse since the constructor may have changed it; the
  // recording of a record that is defaulted by now is dropped.
  if (binaryOut && record->state != DS_DEFAULTED) {
    record->SetBinarySource(reinterpret_cast<const uint8_t*>(binaryOut->GetDataPtr()), binaryOut->Length());
  }
  if (binaryBuffer) {
    record->FreeSourceBuffer(binaryBuffer);
  }
  delete binaryOut;
}
