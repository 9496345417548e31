// The lexer's loading, whitespace and comment skipping, token reading and error reports.
#include "corelib/parse/Lexer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"

namespace {

// Turns a script text into tokens, read from a file or straight from the caller's memory. A load
// sets the read position, and each token read skips whitespace and comments, then picks a reader
// by the first character and the flags. The readers share one position and line count, which they
// move forward as they accept text. The scan stops at a zero character, not at the stored end, so
// the text must be zero-terminated. Punctuation is looked up through tables that hold, for each
// first character, a chain of candidates with the longest first; the tables of the list below are
// shared between lexers.
const punctuation_t default_punctuations[] = {
    {">>=", P_RSHIFT_ASSIGN}, {"<<=", P_LSHIFT_ASSIGN}, {"...", P_PARMS}, {"->*", P_CPP3},
    {"##", P_PRECOMPMERGE}, {"&&", P_LOGIC_AND}, {"||", P_LOGIC_OR}, {">=", P_LOGIC_GEQ},
    {"<=", P_LOGIC_LEQ}, {"==", P_LOGIC_EQ}, {"!=", P_LOGIC_UNEQ}, {"*=", P_MUL_ASSIGN},
    {"/=", P_DIV_ASSIGN}, {"%=", P_MOD_ASSIGN}, {"+=", P_ADD_ASSIGN}, {"-=", P_SUB_ASSIGN},
    {"++", P_INC}, {"--", P_DEC}, {"&=", P_BIN_AND_ASSIGN}, {"|=", P_BIN_OR_ASSIGN},
    {"^=", P_BIN_XOR_ASSIGN}, {">>", P_RSHIFT}, {"<<", P_LSHIFT}, {"->", P_CPP1},
    {"::", P_POINTERREF}, {".*", P_CPP2},
    {"*", P_MUL}, {"/", P_DIV}, {"%", P_MOD}, {"+", P_ADD}, {"-", P_SUB}, {"=", P_ASSIGN},
    {"&", P_BIN_AND}, {"|", P_BIN_OR}, {"^", P_BIN_XOR}, {"~", P_BIN_NOT}, {"!", P_LOGIC_NOT},
    {">", P_LOGIC_GREATER}, {"<", P_LOGIC_LESS}, {".", P_REF}, {",", P_COMMA}, {";", P_SEMICOLON},
    {":", P_COLON}, {"?", P_QUESTIONMARK}, {"(", P_PARENTHESESOPEN}, {")", P_PARENTHESESCLOSE},
    {"{", P_BRACEOPEN}, {"}", P_BRACECLOSE}, {"[", P_SQBRACKETOPEN}, {"]", P_SQBRACKETCLOSE},
    {"\\", P_BACKSLASH}, {"#", P_PRECOMP}, {"$", P_DOLLAR},
    {nullptr, 0},
};
// The closing null entry is not counted.
constexpr int NUM_DEFAULT_PUNCTUATIONS = sizeof(default_punctuations) / sizeof(default_punctuations[0]) - 1;

// Holds, for each first character, the index of the first punctuation of its chain, or -1 for
// none; the second array holds the index that follows each entry, or -1 at the end.
int default_punctuationtable[256];
int default_nextpunctuation[NUM_DEFAULT_PUNCTUATIONS];

char baseFolder[256];

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Sorts each punctuation into the chain of its first character, longer texts first, so that a
// reader can take the first match. For '>' the default list gives ">>=", ">=", ">>", ">". The list
// must end with a null text, and nextp needs room for one index per entry.
void BuildTables(const punctuation_t* punctuations, int* table, int* nextp) {
  for (int i = 0; i < 256; i++) {
    table[i] = -1;
  }
  int count = 0;
  while (punctuations[count].p) {
    nextp[count++] = -1;
  }
  for (int i = 0; i < count; i++) {
    const char* text = punctuations[i].p;
    int c = static_cast<unsigned char>(text[0]);
    size_t len = std::strlen(text);
    if (table[c] == -1) {
      table[c] = i;
      continue;
    }
    int last = -1;
    int n;
    for (n = table[c]; n >= 0; n = nextp[n]) {
      // The strict comparison puts a text after those of equal length, so they keep the order of
      // the list.
      if (std::strlen(punctuations[n].p) < len) {
        nextp[i] = n;
        if (last >= 0) {
          nextp[last] = i;
        } else {
          table[c] = i;
        }
        break;
      }
      last = n;
    }
    // No shorter text was found, so the entry goes to the end; the chain was not empty, so last is
    // a valid index.
    if (n < 0) {
      nextp[i] = -1;
      nextp[last] = i;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// construction and loading

void kyLexer::Init() {
  loaded = false;
  allocated = false;
  buffer = nullptr;
  script_p = nullptr;
  end_p = nullptr;
  lastScript_p = nullptr;
  whiteSpaceStart_p = nullptr;
  whiteSpaceEnd_p = nullptr;
  fileTime = 0;
  length = 0;
  line = 0;
  lastline = 0;
  flags = 0;
  punctuations = nullptr;
  punctuationtable = nullptr;
  nextpunctuation = nullptr;
  ownTables = false;
  hadError = false;
  hadWarning = false;
  next = nullptr;
  unreadTokens.SetGranularity(16);
  // SetPunctuations looks at ownTables to decide whether old tables must be freed, so the fields
  // have to be set before this call.
  SetPunctuations(nullptr);
}

kyLexer::kyLexer() { Init(); }

kyLexer::kyLexer(int f) {
  Init();
  flags = f;
}

kyLexer::kyLexer(const char* name, int f, bool OSPath, int startLine) {
  Init();
  flags = f;
  // The result is not passed on; when the file cannot be opened, loaded stays false.
  LoadFile(name, OSPath, startLine);
}

kyLexer::kyLexer(const char* ptr, int len, const char* name, int f, int startLine) {
  Init();
  flags = f;
  LoadMemory(ptr, len, name, startLine);
}

kyLexer::~kyLexer() {
  FreeSource();
}

const punctuation_t* kyLexer::DefaultPunctuations() { return default_punctuations; }

// The folder is shared by the lexers of the program and takes effect at the next LoadFile that is
// not given an OS path.
void kyLexer::SetBaseFolder(const char* path) { kyStr::Copynz(baseFolder, path, sizeof(baseFolder)); }

const char* kyLexer::GetBaseFolder() { return baseFolder; }

void kyLexer::CreatePunctuationTable(const punctuation_t* p) {
  if (p == default_punctuations) {
    // Lexers start on several threads (image programs on loader threads); the shared tables are
    // built once, under the guard of a static's initialisation.
    static const bool built = (BuildTables(default_punctuations, default_punctuationtable, default_nextpunctuation), true);
    (void)built;
    // Tables of its own are released on the way back to the shared ones. Clearing ownTables
    // matters: otherwise FreeSource would pass the shared static arrays to Mem_Free.
    if (ownTables) {
      Mem_Free(punctuationtable);
      Mem_Free(nextpunctuation);
      ownTables = false;
    }
    punctuationtable = default_punctuationtable;
    nextpunctuation = default_nextpunctuation;
    return;
  }
  int count = 0;
  while (p[count].p) {
    count++;
  }
  if (ownTables) {
    Mem_Free(punctuationtable);
    Mem_Free(nextpunctuation);
  }
  punctuationtable = static_cast<int*>(Mem_Alloc(256 * sizeof(int)));
  // At least one entry is requested, because Mem_Alloc gives null for size 0.
  nextpunctuation = static_cast<int*>(Mem_Alloc((count > 0 ? count : 1) * sizeof(int)));
  ownTables = true;
  BuildTables(p, punctuationtable, nextpunctuation);
}

// The list is kept by address and read again for each punctuation, so a caller's own list must
// outlive its use by the lexer. Null selects the default list.
void kyLexer::SetPunctuations(const punctuation_t* p) {
  if (!p) {
    p = default_punctuations;
  }
  CreatePunctuationTable(p);
  punctuations = p;
}

const char* kyLexer::GetPunctuationFromId(int id) const {
  for (int i = 0; punctuations[i].p; i++) {
    if (punctuations[i].n == id) {
      return punctuations[i].p;
    }
  }
  return "unkown punctuation";
}

// Gives 0 for a text that is not in the list, the same number as the closing entry of the default
// list.
int kyLexer::GetPunctuationId(const char* p) const {
  for (int i = 0; punctuations[i].p; i++) {
    if (!std::strcmp(punctuations[i].p, p)) {
      return punctuations[i].n;
    }
  }
  return 0;
}

// The text is not copied: it must stay in place until FreeSource and have a zero at ptr[len],
// since the readers look for that zero. Flags and punctuations set before the load stay in force.
bool kyLexer::LoadMemory(const char* ptr, int len, const char* name, int startLine) {
  if (loaded) {
    kyLib::Error("kyLexer::LoadMemory: another script already loaded");
  }
  filename = name;
  filename.ResolveParentFolders();
  fileTime = 0;
  length = len;
  buffer = ptr;
  script_p = ptr;
  lastScript_p = ptr;
  end_p = ptr + len;
  unreadTokens.Clear();
  allocated = false;
  loaded = true;
  line = startLine;
  lastline = startLine;
  whiteSpaceStart_p = nullptr;
  whiteSpaceEnd_p = nullptr;
  return true;
}

bool kyLexer::LoadFile(const char* name, bool OSPath, int startLine) {
  if (loaded) {
    kyLib::Error("kyLexer::LoadFile: another script already loaded");
  }
  kyStr pathname;
  if (!OSPath && baseFolder[0] != '\0') {
    pathname = kyStr::FormatTemp("%s/%s", baseFolder, name);
  } else {
    pathname = name;
  }
  kyFile* fp = nullptr;
  if (kyLib::fileSystem) {
    fp = OSPath ? kyLib::fileSystem->OpenExplicitFileRead(pathname.c_str())
                : kyLib::fileSystem->OpenFileReadDefault(pathname.c_str(), true, nullptr, true);
  }
  if (!fp) {
    return false;
  }
  int len = fp->Length();
  // The upper limit keeps len + 1 below from overflowing an int.
  if (len < 0 || len > 0x7FFFFFF0) {
    kyLib::fileSystem->CloseFile(fp);
    return false;
  }
  // The extra byte holds the zero that ends the scan, and makes an empty file a block of one byte
  // instead of null.
  char* buf = static_cast<char*>(Mem_Alloc(len + 1));
  int got = fp->Read(buf, len);
  if (got < 0) {
    got = 0;
  }
  buf[got] = '\0';
  // The time and the full path are asked of the open file, so both are taken before it is closed.
  fileTime = fp->Timestamp();
  filename = OSPath ? fp->GetFullPath() : pathname.c_str();
  filename.ResolveParentFolders();
  kyLib::fileSystem->CloseFile(fp);

  buffer = buf;
  // The length is what was really read, so a short read ends the script there.
  length = got;
  script_p = buffer;
  lastScript_p = buffer;
  end_p = buffer + got;
  unreadTokens.Clear();
  line = startLine;
  lastline = startLine;
  whiteSpaceStart_p = nullptr;
  whiteSpaceEnd_p = nullptr;
  // Marks the buffer as the lexer's own; without it FreeSource would leave the block behind, as it
  // does for the caller's memory.
  allocated = true;
  loaded = true;
  return true;
}

// Releases what the lexer owns and makes it ready for another load. The ownership marks are
// cleared along with the memory, so a second call, such as the destructor's, frees nothing twice.
// The punctuation list itself stays selected.
void kyLexer::FreeSource() {
  if (ownTables) {
    Mem_Free(punctuationtable);
    Mem_Free(nextpunctuation);
    punctuationtable = nullptr;
    nextpunctuation = nullptr;
    ownTables = false;
  }
  if (allocated) {
    Mem_Free(const_cast<char*>(buffer));
    allocated = false;
  }
  buffer = nullptr;
  script_p = nullptr;
  end_p = nullptr;
  lastScript_p = nullptr;
  filename.Clear();
  unreadTokens.Clear();
  loaded = false;
  binary.Clear();
  // A lexer with a table of its own needs SetPunctuations again; the default table keeps working.
  if (punctuations == default_punctuations) {
    punctuationtable = default_punctuationtable;
    nextpunctuation = default_nextpunctuation;
  }
}

// Starts the loaded text again without a new load. Tokens put back are dropped, as they would
// otherwise be returned ahead of the text.
void kyLexer::Reset() {
  script_p = buffer;
  lastScript_p = buffer;
  whiteSpaceStart_p = nullptr;
  whiteSpaceEnd_p = nullptr;
  unreadTokens.Clear();
  line = 1;
  lastline = 1;
}

// ---------------------------------------------------------------------------------------------
// reports

void kyLexer::Error(const char* fmt, ...) {
  // Recorded before the quiet test, so a lexer that prints nothing still remembers that an error
  // happened.
  hadError = true;
  if (flags & LEXER_QUIET_ERRORS) {
    return;
  }
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  // A longer message is cut to 1023 characters and its zero.
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (flags & LEXER_COMPILER_MESSAGES) {
    // The slashes are turned in a copy, so the stored name keeps its form.
    kyStr name = filename;
    name.ToBackSlashes();
    kyLib::common->Printf("%s(%d) : error : %s\n", name.c_str(), line, text);
  } else if (flags & LEXER_SOFT_ERRORS) {
    kyLib::common->Warning("file %s, line %d: %s", filename.c_str(), line, text);
  } else {
    kyLib::common->Error("file %s, line %d: %s", filename.c_str(), line, text);
  }
}

void kyLexer::Warning(const char* fmt, ...) {
  // As with errors, the mark is set even when the message is held back.
  hadWarning = true;
  if (flags & LEXER_QUIET_WARNINGS) {
    return;
  }
  char text[4096];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof(text), fmt, ap);
  va_end(ap);
  if (flags & LEXER_COMPILER_MESSAGES) {
    kyStr name = filename;
    name.ToBackSlashes();
    kyLib::common->Printf("%s(%d) : warning : %s\n", name.c_str(), line, text);
  } else {
    kyLib::common->Warning("file %s, line %d: %s", filename.c_str(), line, text);
  }
}

// ---------------------------------------------------------------------------------------------
// reading

bool kyLexer::EndOfFile() {
  if (binary.IsActive()) {
    return binary.EndOfFile();
  }
  // Whitespace or a comment after the last token still counts as text left, so false does not
  // promise another token.
  return script_p >= end_p;
}

// Returns false at the zero that ends the text, and true with script_p on the first character of a
// token. With currentLineOnly it also returns true just past the first newline, where more
// whitespace may follow.
bool kyLexer::ReadWhiteSpace(bool currentLineOnly) {
  while (true) {
    // every character up to and including the space, bytes 128-255 as well
    while (static_cast<signed char>(*script_p) <= ' ') {
      // The zero also passes the loop's test, so it has to be caught before it is skipped.
      if (!*script_p) {
        return false;
      }
      if (*script_p == '\n') {
        line++;
        script_p++;
        if (currentLineOnly) {
          return true;
        }
        continue;
      }
      script_p++;
    }
    if (*script_p == '/') {
      if (script_p[1] == '/') {
        script_p++;
        do {
          script_p++;
          if (!*script_p) {
            return false;
          }
        } while (*script_p != '\n');
        line++;
        script_p++;
        if (currentLineOnly) {
          return true;
        }
        continue;
      } else if (script_p[1] == '*') {
        script_p++;
        while (true) {
          script_p++;
          if (!*script_p) {
            return false;
          }
          if (*script_p == '\n') {
            line++;
          } else if (*script_p == '/') {
            if (script_p[-1] == '*') {
              break;
            }
            if (script_p[1] == '*') {
              Warning("nested comment");
            }
          }
        }
        script_p++;
        // More whitespace or another comment may follow, so the outer loop starts over.
        continue;
      }
    }
    break;
  }
  return true;
}

int kyLexer::GetLastWhiteSpace(kyStr& whiteSpace) const {
  whiteSpace.Clear();
  for (const char* p = whiteSpaceStart_p; p && p < whiteSpaceEnd_p; p++) {
    whiteSpace.Append(*p);
  }
  return whiteSpace.Length();
}

// Moves the read position past the whitespace, so the next token read sees none of it in front of
// its token. Comments are part of the text returned, and whitespace that ends the script is
// returned too.
int kyLexer::GetNextWhiteSpace(kyStr& whiteSpace, bool currentLineOnly) {
  whiteSpace.Clear();
  if (!loaded || binary.IsActive() || !script_p) {
    return 0;
  }
  whiteSpaceStart_p = script_p;
  ReadWhiteSpace(currentLineOnly);
  whiteSpaceEnd_p = script_p;
  for (const char* p = whiteSpaceStart_p; p < whiteSpaceEnd_p; p++) {
    whiteSpace.Append(*p);
  }
  return whiteSpace.Length();
}

// An offset into the loaded text; 0 also stands for no whitespace read yet.
int kyLexer::GetLastWhiteSpaceStart() const { return whiteSpaceStart_p ? static_cast<int>(whiteSpaceStart_p - buffer) : 0; }

int kyLexer::GetLastWhiteSpaceEnd() const { return whiteSpaceEnd_p ? static_cast<int>(whiteSpaceEnd_p - buffer) : 0; }

// The reader moves script_p over the accepted characters first; the run is whatever lies between
// start and that position.
void kyLexer::AppendRun(kyToken* token, const char* start) { token->Append(start, static_cast<int>(script_p - start)); }

bool kyLexer::ReadEscapeCharacter(char* ch) {
  // script_p is at the backslash
  script_p++;
  int c;
  switch (*script_p) {
    case '\\': c = '\\'; break;
    case 'n': c = '\n'; break;
    case 'r': c = '\r'; break;
    case 't': c = '\t'; break;
    case 'v': c = '\v'; break;
    case 'b': c = '\b'; break;
    case 'f': c = '\f'; break;
    case 'a': c = '\a'; break;
    case '\'': c = '\''; break;
    case '\"': c = '\"'; break;
    case '\?': c = '\?'; break;
    case 'x': {
      script_p++;
      unsigned int val = 0;
      while (IsHexDigit(*script_p)) {
        char d = *script_p;
        int digit = IsDigit(d) ? d - '0' : (d >= 'a' ? d - 'a' + 10 : d - 'A' + 10);
        // saturate so that long runs of digits cannot overflow
        val = val > 0xFFFF ? val : (val << 4) + digit;
        script_p++;
      }
      // The loop stopped one past the last digit; stepping back lets the common increment at the
      // end serve both the one-character and the numeric escapes.
      script_p--;
      if (val > 0xFF) {
        Warning("too large value in escape character");
        val = 0xFF;
      }
      c = static_cast<int>(val);
      break;
    }
    default: {
      if (*script_p < '0' || *script_p > '9') {
        Error("unknown escape char");
        // the character after the backslash is read again as an ordinary one
        *ch = 0;
        return false;
      }
      // Digits after a backslash are decimal, not octal as in C: "\65" gives 65, the letter A, and
      // "\300" is over the limit and becomes 255 with a warning.
      unsigned int val = 0;
      while (IsDigit(*script_p)) {
        val = val > 0xFFFF ? val : val * 10 + (*script_p - '0');
        script_p++;
      }
      script_p--;
      if (val > 0xFF) {
        Warning("too large value in escape character");
        val = 0xFF;
      }
      c = static_cast<int>(val);
      break;
    }
  }
  script_p++;
  *ch = static_cast<char>(c);
  return true;
}

bool kyLexer::ReadString(kyToken* token, int quote) {
  // Reads from the opening quote on and leaves script_p after the last closing quote. Unless
  // LEXER_SEPARATE_STRINGS is set, neighbouring strings with the same quote become one token, so
  // "ab" "cd" reads as abcd.
  token->type = quote == '\"' ? TOKEN_STRING : TOKEN_LITERAL;
  script_p++;
  while (true) {
    // With raw backslashes the character is ordinary text, so a quote right after a backslash
    // still closes the string, as at the end of a folder path.
    if (*script_p == '\\' && !(flags & LEXER_RAW_BACKSLASHES)) {
      if (flags & LEXER_KEEP_ESCAPES) {
        token->Append('\\');
        // Backslash and next character are stored as a pair, so an escaped quote does not reach
        // the closing test below.
        script_p++;
        // an end of text or a newline after the backslash is reported below
        if (*script_p && *script_p != '\n') {
          token->Append(*script_p);
          script_p++;
        }
        continue;
      }
      char ch;
      if (ReadEscapeCharacter(&ch)) {
        token->Append(ch);
      }
      // A failed escape yields character 0, which would cut the text; nothing is stored.
      continue;
    }
    if (*script_p == quote) {
      script_p++;
      // The one case of separate strings that goes on is a double-quoted string with
      // LEXER_BACKSLASH_JOIN, which needs a look at what follows.
      if ((flags & LEXER_SEPARATE_STRINGS) && !((flags & LEXER_BACKSLASH_JOIN) && quote == '\"')) {
        break;
      }
      // The look ahead may cross lines. Position and line are put back when nothing is joined, so
      // that the whitespace and the line crossing are credited to the next token.
      const char* tmpscript_p = script_p;
      int tmpline = line;
      if (!ReadWhiteSpace()) {
        script_p = tmpscript_p;
        line = tmpline;
        break;
      }
      if (flags & LEXER_SEPARATE_STRINGS) {
        // joined only across a backslash
        if (*script_p != '\\') {
          script_p = tmpscript_p;
          line = tmpline;
          break;
        }
        script_p++;
        // After the joining backslash a further string is required, so its absence is an error and
        // not the end of the token.
        if (!ReadWhiteSpace() || *script_p != quote) {
          Error("expecting string after '\\' terminated line");
          return false;
        }
      }
      if (*script_p != quote) {
        script_p = tmpscript_p;
        line = tmpline;
        break;
      }
      script_p++;
      continue;
    }
    if (*script_p == '\0') {
      Error("missing trailing quote");
      return false;
    }
    if (*script_p == '\n') {
      Error("newline inside string");
      return false;
    }
    token->Append(*script_p++);
  }
  if (token->type == TOKEN_LITERAL) {
    if (!(flags & LEXER_ANY_LENGTH_LITERALS) && token->Length() != 1) {
      Warning("literal is not one character long");
    }
    // A literal's subtype is its first character's code, 65 for 'A', while a string's is its
    // length.
    token->subtype = static_cast<signed char>((*token)[0]);
  } else {
    token->subtype = token->Length();
  }
  return true;
}

bool kyLexer::ReadName(kyToken* token) {
  const char* start = script_p;
  token->type = TOKEN_NAME;
  // The first character is taken untested, since the caller chose this reader by it. In words-only
  // mode this lets a lone sign such as '+' become a token, and guarantees that the read moves
  // forward.
  script_p++;
  while (true) {
    char c = *script_p;
    // The flags widen what a name may hold: with LEXER_PATH_NAMES "base/a.txt" is one token, and
    // with LEXER_WORDS_ONLY so is "a-b".
    if (IsAlpha(c) || IsDigit(c) || c == '_' || ((flags & LEXER_WORDS_ONLY) && c == '-') ||
        ((flags & LEXER_PATH_NAMES) && (c == '.' || c == '/' || c == ':' || c == '\\'))) {
      script_p++;
      continue;
    }
    break;
  }
  AppendRun(token, start);
  token->subtype = token->Length();
  return true;
}

// Compares at the read position without moving it. The first difference ends the loop, so a text
// that stops early is not read beyond its zero.
bool kyLexer::CheckString(const char* str) const {
  for (int i = 0; str[i]; i++) {
    if (script_p[i] != str[i]) {
      return false;
    }
  }
  return true;
}

bool kyLexer::ReadNumber(kyToken* token) {
  token->type = TOKEN_NUMBER;
  // Just the kind of number is worked out here; both values stay 0 and the digits are kept as
  // text.
  token->subtype = 0;
  token->intvalue = 0;
  token->floatvalue = 0;
  const char* start = script_p;
  char c = *script_p;
  char c2 = script_p[1];

  // "0.5" must go to the decimal branch, so a zero followed by a dot is left out here. A lone "0"
  // is marked octal.
  if (c == '0' && c2 != '.') {
    if (c2 == 'x' || c2 == 'X') {
      script_p += 2;
      while (IsHexDigit(*script_p)) {
        script_p++;
      }
      token->subtype = NUMBER_HEX | NUMBER_INTEGER;
    } else if (c2 == 'b' || c2 == 'B') {
      script_p += 2;
      while (*script_p == '0' || *script_p == '1') {
        script_p++;
      }
      token->subtype = NUMBER_BINARY | NUMBER_INTEGER;
    } else {
      script_p++;
      while (*script_p >= '0' && *script_p <= '7') {
        script_p++;
      }
      token->subtype = NUMBER_OCTAL | NUMBER_INTEGER;
    }
    AppendRun(token, start);
  } else {
    int dot = 0;
    while (true) {
      if (IsDigit(*script_p)) {
      } else if (*script_p == '.') {
        dot++;
      } else {
        break;
      }
      script_p++;
    }
    AppendRun(token, start);
    // An exponent makes a float even without a dot, as in "1e5".
    if (dot == 1 || (dot == 0 && *script_p == 'e')) {
      token->subtype = NUMBER_FLOAT | NUMBER_DECIMAL;
      if (*script_p == 'e') {
        const char* e = script_p;
        script_p++;
        if (*script_p == '-' || *script_p == '+') {
          script_p++;
        }
        while (IsDigit(*script_p)) {
          script_p++;
        }
        AppendRun(token, e);
      } else if (*script_p == '#') {
        const char* h = script_p;
        script_p++;
        // Covers special values written like "1.#INF"; digits after the name, as in "1.#IND00",
        // belong to the token too.
        if (CheckString("INF")) {
          token->subtype |= NUMBER_INFINITE;
          script_p += 3;
        } else if (CheckString("IND")) {
          token->subtype |= NUMBER_INDEFINITE;
          script_p += 3;
        } else if (CheckString("NAN")) {
          token->subtype |= NUMBER_NAN;
          script_p += 3;
        } else if (CheckString("QNAN") || CheckString("SNAN")) {
          token->subtype |= NUMBER_NAN;
          script_p += 4;
        }
        while (IsDigit(*script_p)) {
          script_p++;
        }
        AppendRun(token, h);
        // The text has been accepted by now: the error is reported, but if the call returns, the
        // token is still completed.
        if (!(flags & LEXER_FLOAT_SPECIALS)) {
          Error("parsed %s", token->c_str());
        }
      }
      // The suffix is passed over and shows in the subtype, not in the text; without one the
      // number is marked double.
      if (*script_p == 'f' || *script_p == 'F') {
        token->subtype |= NUMBER_SINGLE;
        script_p++;
      } else if (*script_p == 'l' || *script_p == 'L') {
        token->subtype |= NUMBER_EXTENDED;
        script_p++;
      } else {
        token->subtype |= NUMBER_DOUBLE;
      }
      return true;
    } else if (dot == 0) {
      token->subtype = NUMBER_DECIMAL | NUMBER_INTEGER;
    } else if (!(flags & LEXER_IP_ADDRESSES)) {
      Error("more than one dot in number");
      return false;
    } else if (dot != 3) {
      Error("ip address should have three dots");
      return false;
    } else {
      token->subtype = NUMBER_IP_ADDRESS;
      if (*script_p == ':') {
        const char* port = script_p;
        script_p++;
        while (IsDigit(*script_p)) {
          script_p++;
        }
        AppendRun(token, port);
        token->subtype |= NUMBER_IP_PORT;
      }
      return true;
    }
  }
  // integer suffixes, not part of the text
  for (int i = 0; i < 2; i++) {
    // Two rounds accept both suffixes in either order: "10ul" and "10LU" give the text "10",
    // marked unsigned and long.
    c = *script_p;
    if (c == 'l' || c == 'L') {
      token->subtype |= NUMBER_LONG;
    } else if (c == 'u' || c == 'U') {
      token->subtype |= NUMBER_UNSIGNED;
    } else {
      break;
    }
    script_p++;
  }
  return true;
}

bool kyLexer::ReadBlockString(kyToken* token) {
  token->type = TOKEN_STRING;
  // Passes over the opening "<%"; neither delimiter becomes part of the text. Escapes have no
  // meaning inside, and newlines are allowed but must be counted for later reports.
  script_p += 2;
  const char* start = script_p;
  while (true) {
    if (*script_p == '\0') {
      Error("missing trailing identifier");
      return false;
    }
    if (*script_p == '%' && script_p[1] == '>') {
      break;
    }
    if (*script_p == '\n') {
      line++;
    }
    script_p++;
  }
  AppendRun(token, start);
  script_p += 2;
  token->subtype = token->Length();
  return true;
}

bool kyLexer::ReadPunctuation(kyToken* token) {
  if (!punctuationtable) {
    // a table of its own was freed with the source and not installed again
    CreatePunctuationTable(punctuations);
  }
  // The chain runs from long to short, so the first full match is the longest. For the text ">>1",
  // ">>=" fails at the third character, ">=" at the second, and ">>" matches.
  for (int n = punctuationtable[static_cast<unsigned char>(*script_p)]; n >= 0; n = nextpunctuation[n]) {
    const char* p = punctuations[n].p;
    int l = 0;
    while (p[l] && script_p[l] == p[l]) {
      l++;
    }
    if (!p[l]) {
      token->Append(p, l);
      script_p += l;
      token->type = TOKEN_PUNCTUATION;
      token->subtype = punctuations[n].n;
      return true;
    }
  }
  // Nothing has been moved or stored, so the caller can still report the character.
  return false;
}

bool kyLexer::ReadTokenFromSource(kyToken* token) {
  if (!loaded) {
    kyLib::Error("kyLexer::ReadToken: no file loaded");
  }
  if (unreadTokens.Num() > 0) {
    *token = unreadTokens[unreadTokens.Num() - 1];
    // The token put back last comes out first, and the read position stays where it is.
    unreadTokens.RemoveIndex(unreadTokens.Num() - 1);
    return true;
  }
  // An active stream of a loaded lexer with nothing unread was served by ReadToken itself.
  if (!script_p) {
    return false;
  }
  lastScript_p = script_p;
  lastline = line;
  // emptied, keeping a block the text had, so that long tokens do not allocate every read
  token->CapLength(0);
  whiteSpaceStart_p = script_p;
  token->whiteSpaceStart_p = script_p;
  if (!ReadWhiteSpace()) {
    // The end of the text is not reported as an error; the token is left empty.
    return false;
  }
  whiteSpaceEnd_p = script_p;
  token->whiteSpaceEnd_p = script_p;
  token->line = line;
  token->linesCrossed = line - lastline;
  token->flags = 0;

  char c = *script_p;
  // Here numbers and punctuation are not told apart: whatever does not start with a quote is read
  // as a name.
  if (flags & LEXER_WORDS_ONLY) {
    if (c == '\"' || c == '\'') {
      return ReadString(token, c);
    }
    return ReadName(token);
  }
  // Comes before the path test, which also takes a dot: ".5" is a number, while "./a" is left for
  // the path names.
  if (IsDigit(c) || (c == '.' && IsDigit(script_p[1]))) {
    if (!ReadNumber(token)) {
      return false;
    }
    // ReadNumber stops at the letters, so "2nd" arrives as "2" and is completed here into one
    // name.
    if ((flags & LEXER_NUMBER_NAMES) && (IsAlpha(*script_p) || *script_p == '_')) {
      const char* start = script_p;
      while (IsAlpha(*script_p) || IsDigit(*script_p) || *script_p == '_') {
        script_p++;
      }
      AppendRun(token, start);
      token->type = TOKEN_NAME;
      token->subtype = token->Length();
    }
    return true;
  }
  if (c == '\"' || c == '\'') {
    return ReadString(token, c);
  }
  if (IsAlpha(c) || c == '_') {
    return ReadName(token);
  }
  // Has to precede the punctuation lookup, which would otherwise take the slash or dot that starts
  // a path as a token of its own. Comments are already gone at this point.
  if ((flags & LEXER_PATH_NAMES) && (c == '/' || c == '\\' || c == '.')) {
    return ReadName(token);
  }
  // Tested before the punctuation as well, because '<' is also an entry of the default list.
  if ((flags & LEXER_BLOCK_STRINGS) && c == '<' && script_p[1] == '%') {
    return ReadBlockString(token);
  }
  if (!ReadPunctuation(token)) {
    Error("unknown punctuation %c", c);
    return false;
  }
  return true;
}

// The token comes back before any further text is read. To put back several, go from the last read
// to the first: after reading a and b, unread b, then a.
void kyLexer::UnreadToken(const kyToken* token) { unreadTokens.Append(*token); }
