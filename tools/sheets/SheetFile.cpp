// The ".atlas" sheet document file: the document window's writer and reader.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "tools/common/ToolLib.h"
#include "tools/sheets/SheetDocumentProperties.h"
#include "tools/sheets/SheetWnd.h"

namespace {

constexpr int ATLAS_FILE_VERSION = 1;
// The declaration flags with errors turned into warnings: the editor's own files never abort.
constexpr int SHEET_LEXER_FLAGS = DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS;
static_assert(SHEET_LEXER_FLAGS == 0x13134, "the sheet reader's lexer flags");

// A reader's failure inside the document.
struct zuParseException {};

// Registers a memory file with the text writer at level 0 for as long as it is written.
struct indentScope_t {
  explicit indentScope_t(kyFile* f) : file(f) { zuTextUtilities::GetInstance()->ForgetFile(file); }
  ~indentScope_t() { zuTextUtilities::GetInstance()->ForgetFile(file); }
  kyFile* file;
};

}  // namespace

bool CSheetWnd::Save() {
  kyFileSystem* files = zuToolLib::import.fileSystem;
  zuTextUtilities* text = zuTextUtilities::GetInstance();
  kyFile_Memory out;
  bool written = true;
  {
    indentScope_t scope(&out);
    kyStr line;
    line.Format("atlasFile version %i {\n", ATLAS_FILE_VERSION);
    text->Write(&out, line.c_str(), true);
    text->Indent(&out);
    written = properties->WritePropertyTable(&out);
    text->Write(&out, "windings {\n", true);
    text->Indent(&out);
    for (zuSheetWinding* w : Windings()) written = written && w->Save(&out);
    text->Unindent(&out);
    text->Write(&out, "}\n", true);
    text->Unindent(&out);
    text->Write(&out, "}\n", true);
  }
  if (!written) {
    kyLib::Warning("SheetWnd::Save: '%s' not written: a property's text cannot be stored in the file",
                   fileName.c_str());
    return false;
  }
  // The whole text goes to a temporary file that replaces the old one only once it is complete.
  if (!files || files->WriteFile(fileName.c_str(), out.GetDataPtr(), out.Length(), "fs_savepath") < 0) {
    kyLib::Warning("SheetWnd::Save: could not open '%s' for write", fileName.c_str());
    return false;
  }
  modified = false;
  partlyLoaded = false;
  UpdateTitle();
  return true;
}

void CSheetWnd::Load() {
  // The undo records point at the windings: they go first.
  undoManager.Clear();
  Clear();
  modified = false;
  partlyLoaded = false;
  UpdateTitle();
  kyFileSystem* files = zuToolLib::import.fileSystem;
  kyFile* file = files ? files->OpenFileReadDefault(fileName.c_str(), true) : nullptr;
  if (!file) {
    kyLib::Warning("SheetWnd::Load: could not open '%s' for reading", fileName.c_str());
    return;
  }
  const int length = file->Length() > 0 ? file->Length() : 0;
  std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
  const int got = file->Read(buffer.data(), length);
  files->CloseFile(file);
  buffer[static_cast<size_t>(got > 0 ? got : 0)] = '\0';

  kyLexer lexer(SHEET_LEXER_FLAGS);
  lexer.LoadMemory(buffer.data(), got > 0 ? got : 0, "SheetWnd::Load");
  if (!lexer.ExpectTokenString("atlasFile") || !lexer.ExpectTokenString("version")) {
    partlyLoaded = true;
    kyLib::Warning("SheetWnd::Load: '%s' was not read; saving the document would replace it", fileName.c_str());
    return;
  }
  const int version = lexer.ParseInt();
  if (version != ATLAS_FILE_VERSION) {
    kyLib::Warning("SheetWnd::Load: '%s' is the wrong version ( expected %d but found %d )", fileName.c_str(),
                   ATLAS_FILE_VERSION, version);
    partlyLoaded = true;
    return;
  }
  if (!lexer.ExpectTokenString("{")) {
    partlyLoaded = true;
    kyLib::Warning("SheetWnd::Load: '%s' was not read; saving the document would replace it", fileName.c_str());
    return;
  }
  // What a save would lose: text after a failure, or after the document's closing brace.
  bool complete = true;
  try {
    kyToken token;
    while (lexer.ReadToken(&token)) {
      if (token == "}") {
        complete = !lexer.ReadToken(&token);
        break;
      }
      if (token.CompareNoCase("propertyTable") == 0) {
        if (!properties->ReadPropertyTable(lexer)) throw zuParseException();
      } else if (token.CompareNoCase("windings") == 0) {
        if (!lexer.ExpectTokenString("{")) throw zuParseException();
        while (lexer.ReadToken(&token)) {
          if (token == "}") break;
          // A sheet holds windings only: another class is refused before it is made.
          const zuUtility::zuClass::typeInfo_t* type = zuUtility::zuClass::FindType(token.c_str(), true);
          if (type && !type->IsType(zuSheetWinding::Type)) {
            kyLib::Warning("Could not create class of type '%s'", token.c_str());
            throw zuParseException();
          }
          zuUtility::zuClass* made = zuUtility::CreateClassByName(token.c_str());
          if (!made) throw zuParseException();
          if (!made->IsType(zuSheetWinding::Type)) {
            delete made;
            kyLib::Warning("Could not create class of type '%s'", token.c_str());
            throw zuParseException();
          }
          zuSheetWinding* winding = static_cast<zuSheetWinding*>(made);
          if (!winding->Load(lexer)) {
            delete winding;
            throw zuParseException();
          }
          AddWinding(winding);
        }
      }
      // Any other word is passed over by itself.
    }
  } catch (const zuParseException&) {
    complete = false;
  }
  if (!complete) {
    partlyLoaded = true;
    kyLib::Warning("SheetWnd::Load: '%s' was not read completely; saving the document would replace it with what "
                   "was read",
                   fileName.c_str());
  }
  const kyVec2& size = properties->outputSize.Get();
  viewCentre = kyVec2(size.x / 2.0f, size.y / 2.0f);
  Invalidate();
}
