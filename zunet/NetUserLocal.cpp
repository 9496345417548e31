// The stand-alone service's users: their folder names, user.dat and the two profile scripts.
#include "zunet/NetUserLocal.h"

#include <cstring>

#include "corelib/data/TextUtilities.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/commands/CmdSystem.h"
#include "framework/input/KeyInputManager.h"
#include "zunet/NetServiceLocal.h"

// The display name starts as the raw name and stays so until Load finds a usable one in user.dat.
zuNetUser_Local::zuNetUser_Local(zuNetService_Local& service, const char* rawName)
    : service(service), rawName(rawName), username(rawName) {}

// The name becomes a folder under "users/" and part of a quoted exec command, so slashes, quotes
// and ';' must stay out. Refusing a leading dot also rules out "." and "..": "a.b" passes, ".b"
// does not.
bool zuNetUser_Local::IsValidRawName(const char* name) {
  if (!name || name[0] == '\0' || name[0] == '.') {
    return false;
  }
  int length = 0;
  for (const char* c = name; *c; c++, length++) {
    const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                         *c == ' ' || *c == '_' || *c == '.' || *c == '-';
    // length is the index of the current character here, so a name of exactly MAX_NAME characters
    // passes and one more fails.
    if (!allowed || length >= MAX_NAME) {
      return false;
    }
  }
  return true;
}

bool zuNetUser_Local::IsPrintableName(const char* name) {
  int length = 0;
  for (; name[length] != '\0'; length++) {
    // Bytes from 0x80 up are refused whether char is signed (they are negative, so below 0x20) or
    // unsigned (above 0x7E).
    if (name[length] < 0x20 || name[length] > 0x7E || length >= MAX_NAME) {
      return false;
    }
  }
  return length > 0;
}

// Uses the raw name, so a different username read from user.dat never moves the folder.
kyStr zuNetUser_Local::FolderPath() const { return kyStr("users/") + rawName + "/"; }

// ParseUserDat expects these same words and braces in this order, so a change to the layout must
// be made in both.
void zuNetUser_Local::WriteUserDat(kyFile* file, const char* name, const kyDict& props) {
  zuTextUtilities* writer = zuTextUtilities::GetInstance();
  writer->Write(file, "userInfo {\n", true);
  writer->Indent(file);
  writer->Write(file, kyStr::FormatTemp("username \"%s\"\n", name), true);
  writer->Write(file, "userProperties {\n", true);
  writer->Indent(file);
  writer->Write(file, "properties ", true);
  props.WriteToTextFile(file, false);
  writer->Unindent(file);
  writer->Write(file, "}\n", true);
  writer->Unindent(file);
  writer->Write(file, "}\n", true);
  writer->ForgetFile(file);
}

bool zuNetUser_Local::ParseUserDat(const char* text, int length, const char* fileName, kyStr& name, kyDict& props) {
  props.Clear();
  kyLexer lexer(LEXER_SEPARATE_STRINGS | LEXER_QUIET_ERRORS | LEXER_QUIET_WARNINGS | LEXER_SOFT_ERRORS);
  if (!lexer.LoadMemory(text, length, fileName)) {
    return false;
  }
  kyToken token;
  bool ok = lexer.ExpectTokenString("userInfo") && lexer.ExpectTokenString("{") &&
            lexer.ExpectTokenString("username") && lexer.ReadToken(&token) && token.type == TOKEN_STRING;
  if (ok) {
    name = token.c_str();
    ok = lexer.ExpectTokenString("userProperties") && lexer.ExpectTokenString("{") &&
         lexer.ExpectTokenString("properties");
  }
  ok = ok && props.Parse(lexer) && !lexer.HadError() && lexer.ExpectTokenString("}") && lexer.ExpectTokenString("}");
  if (!ok || lexer.HadError()) {
    // On failure the properties come back empty, but name may already hold what was read, so a
    // caller must use it only after true.
    props.Clear();
    return false;
  }
  return true;
}

bool zuNetUser_Local::Load() {
  const kyStr path = FolderPath() + "user.dat";
  void* buffer = nullptr;
  const int length = fileSystem->ReadFile(path.c_str(), &buffer);
  if (length < 0 || !buffer) {
    return false;
  }
  kyStr name;
  // The parsed name goes to a local first; username changes only when the whole file parsed and
  // the name is printable, otherwise it stays as it was.
  if (ParseUserDat(static_cast<const char*>(buffer), length, path.c_str(), name, properties) &&
      IsPrintableName(name.c_str())) {
    username = name;
  } else {
    // Needed for the case where the file parsed well but the name was refused, since the
    // properties are then filled.
    properties.Clear();
    common->Warning("zuNetUser_Local::Load: %s is damaged; the user starts with empty properties", path.c_str());
  }
  fileSystem->FreeFile(buffer);
  return true;
}

void zuNetUser_Local::WriteFile(const char* fileName, const kyStr& text) const {
  const kyStr path = FolderPath() + fileName;
  // The file system writes a temporary file and renames it over the old one.
  if (fileSystem->WriteFile(path.c_str(), text.c_str(), text.Length(), "fs_savepath") < 0) {
    common->Warning("zuNetUser_Local::Save: could not write %s", path.c_str());
  }
}

// The writer has left out values holding a quote or a line break, so each line is one
// 'setp <name> "<value>"'; a ';' in a value would still end the command, so those lines go too.
kyStr zuNetUser_Local::WithoutSeparators(const kyStr& lines) {
  kyStr kept;
  for (int start = 0; start < lines.Length();) {
    int end = lines.FindChar('\n', start);
    // Keeps the line break with its line; a last line without one ends at the text's length. For
    // "x\ny" the pieces are 0 to 2 and 2 to 3.
    end = end < 0 ? lines.Length() : end + 1;
    const kyStr line(lines.c_str(), start, end);
    if (line.FindChar(';') < 0) {
      kept += line;
    } else {
      // For 'setp a "1;2"' the first space is at 4, so the name runs from 5 to the next space at
      // 6: "a".
      const int nameStart = line.FindChar(' ') + 1;
      const kyStr name(line.c_str(), nameStart, line.FindChar(' ', nameStart));
      common->Warning("zuNetUser_Local::Save: the profile variable '%s' holds a ';' and is not written", name.c_str());
    }
    start = end;
  }
  return kept;
}

void zuNetUser_Local::Save(int32_t mask) {
  if (mask & NETUSER_SAVE_USER) {
    kyFile_Memory file("user.dat");
    WriteUserDat(&file, username.c_str(), properties);
    kyStr text;
    text.Append(file.GetDataPtr(), file.Length());
    WriteFile("user.dat", text);
  }
  if (mask & NETUSER_SAVE_PROFILE) {
    // Values that would not read back as one command are left out (with a warning) by the writer:
    // this file is executed.
    kyStr lines;
    cvarSystem->WriteFlaggedVariables(CVF_PROFILE, "setp", lines);
    WriteFile("profile.cfg", WithoutSeparators(lines));
  }
  if (mask & NETUSER_SAVE_BINDINGS) {
    kyStr text;
    if (keyInputManager) {
      keyInputManager->WriteBindings(text);
    }
    WriteFile("bindings.cfg", text);
  }
}

void zuNetUser_Local::Activate() {
  if (service.GetActiveLocalUser() == this) {
    return;
  }
  if (zuNetUser_Local* previous = service.GetActiveLocalUser()) {
    // Must come before the new user's scripts run: Deactivate saves the current variables and
    // bindings, which are still the previous user's, and it does nothing once another user is
    // active.
    previous->Deactivate();
  }
  service.SetActiveUser(this);
  // The raw name holds no quote, so it stays one argument.
  const kyStr folder = FolderPath();
  cmdSystem->BufferCommandText(CMD_EXEC_NOW, kyStr::FormatTemp("exec \"%sprofile.cfg\"\n", folder.c_str()));
  cmdSystem->BufferCommandText(CMD_EXEC_NOW, kyStr::FormatTemp("exec \"%sbindings.cfg\"\n", folder.c_str()));
}

void zuNetUser_Local::Deactivate() {
  // Profile variables and bindings are shared by the whole run, so saving them for a user that is
  // not active would write another user's settings into its folder.
  if (service.GetActiveLocalUser() != this) {
    return;
  }
  Save(NETUSER_SAVE_USER | NETUSER_SAVE_PROFILE | NETUSER_SAVE_BINDINGS);
  service.SetActiveUser(nullptr);
}
