// The lexer: turns one script (text in memory, a text file or a binary token stream) into tokens.
#pragma once

#include <cstdint>

#include "corelib/Defines.h"
#include "corelib/containers/List.h"
#include "corelib/parse/LexerBinary.h"
#include "corelib/parse/Token.h"
#include "corelib/text/Str.h"

// lexer flags
#define LEXER_QUIET_ERRORS 0x00001
#define LEXER_QUIET_WARNINGS 0x00002
#define LEXER_SOFT_ERRORS 0x00004
#define LEXER_COMPILER_MESSAGES 0x00008
#define LEXER_SEPARATE_STRINGS 0x00010
#define LEXER_RAW_BACKSLASHES 0x00020
#define LEXER_NO_DOLLAR_DIRECTIVES 0x00040
#define LEXER_NO_ANGLE_INCLUDES 0x00080
#define LEXER_PATH_NAMES 0x00100
#define LEXER_NUMBER_NAMES 0x00200
#define LEXER_IP_ADDRESSES 0x00400
#define LEXER_FLOAT_SPECIALS 0x00800
#define LEXER_ANY_LENGTH_LITERALS 0x01000
#define LEXER_BACKSLASH_JOIN 0x02000
#define LEXER_WORDS_ONLY 0x04000
#define LEXER_KEEP_ESCAPES 0x08000
#define LEXER_BLOCK_STRINGS 0x10000

// Every declaration text, "addon.conf" and "pakmeta.conf" are read with this word: strings kept
// apart, raw backslashes, path names, literals of any length, backslash line joins and block
// strings; none of the quiet/soft/compiler bits, so their errors and warnings reach the engine.
constexpr int DECL_LEXER_FLAGS = LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES |
                                 LEXER_ANY_LENGTH_LITERALS | LEXER_BACKSLASH_JOIN | LEXER_BLOCK_STRINGS;
static_assert(DECL_LEXER_FLAGS == 0x13130, "the declaration lexer flags");

// punctuation identifiers of the default table
#define P_RSHIFT_ASSIGN 1
#define P_LSHIFT_ASSIGN 2
#define P_PARMS 3
#define P_PRECOMPMERGE 4
#define P_LOGIC_AND 5
#define P_LOGIC_OR 6
#define P_LOGIC_GEQ 7
#define P_LOGIC_LEQ 8
#define P_LOGIC_EQ 9
#define P_LOGIC_UNEQ 10
#define P_MUL_ASSIGN 11
#define P_DIV_ASSIGN 12
#define P_MOD_ASSIGN 13
#define P_ADD_ASSIGN 14
#define P_SUB_ASSIGN 15
#define P_INC 16
#define P_DEC 17
#define P_BIN_AND_ASSIGN 18
#define P_BIN_OR_ASSIGN 19
#define P_BIN_XOR_ASSIGN 20
#define P_RSHIFT 21
#define P_LSHIFT 22
#define P_POINTERREF 23
#define P_REF 24
#define P_CPP1 25
#define P_CPP2 26
#define P_CPP3 27
#define P_MUL 28
#define P_DIV 29
#define P_MOD 30
#define P_ADD 31
#define P_SUB 32
#define P_ASSIGN 33
#define P_BIN_AND 34
#define P_BIN_OR 35
#define P_BIN_XOR 36
#define P_BIN_NOT 37
#define P_LOGIC_NOT 38
#define P_LOGIC_GREATER 39
#define P_LOGIC_LESS 40
#define P_COMMA 41
#define P_SEMICOLON 42
#define P_COLON 43
#define P_QUESTIONMARK 44
#define P_PARENTHESESOPEN 45
#define P_PARENTHESESCLOSE 46
#define P_BRACEOPEN 47
#define P_BRACECLOSE 48
#define P_SQBRACKETOPEN 49
#define P_SQBRACKETCLOSE 50
#define P_BACKSLASH 51
#define P_PRECOMP 52
#define P_DOLLAR 53

// One entry of a punctuation table; a table ends with an entry whose text is null.
struct punctuation_t {
  const char* p;
  int n;
};

class kyLexer {
public:
  kyLexer();
  explicit kyLexer(int flags);
  kyLexer(const char* filename, int flags = 0, bool OSPath = false, int startLine = 1);
  // The buffer must hold a NUL at buffer[length]; reading stops at the first NUL.
  kyLexer(const char* ptr, int length, const char* name, int flags = 0, int startLine = 1);
  ~kyLexer();

  kyLexer(const kyLexer&) = delete;
  kyLexer& operator=(const kyLexer&) = delete;

  // Reads the caller's text in place (not copied, not owned); the text must be NUL-terminated at
  // ptr[length].
  bool LoadMemory(const char* ptr, int length, const char* name, int startLine = 1);
  // Reads the whole file through the file system (an OS path, or a relative one behind the base folder).
  bool LoadFile(const char* filename, bool OSPath = false, int startLine = 1);
  // Reads a "LEXB01" stream from the buffer, against the given token cache or the stream's own.
  bool LoadMemoryBinary(const uint8_t* ptr, int length, const char* name, kyTokenCache* cache = nullptr);
  bool LoadTokenStream(const kyList<unsigned short>& indexes, const kyTokenCache& cache, const char* name);
  void FreeSource();
  void Reset();
  bool IsLoaded() const { return loaded; }

  bool ReadToken(kyToken* token) {
    // A loaded binary stream with nothing unread serves the token straight from its cache.
    if (binary.active && loaded && unreadTokens.Num() == 0) {
      return binary.ReadToken(token);
    }
    return ReadTokenFromSource(token);
  }
  void UnreadToken(const kyToken* token);
  bool EndOfFile();
  bool ReadWhiteSpace(bool currentLineOnly = false);
  int GetLastWhiteSpace(kyStr& whiteSpace) const;
  int GetNextWhiteSpace(kyStr& whiteSpace, bool currentLineOnly);
  int GetLastWhiteSpaceStart() const;
  int GetLastWhiteSpaceEnd() const;
  int LinesCrossed() const { return line - lastline; }

  // reading helpers
  bool ExpectAnyToken(kyToken* token);
  bool ExpectTokenString(const char* string);
  bool ExpectTokenType(int type, int subtype, kyToken* token);
  bool CheckTokenString(const char* string);
  bool CheckTokenType(int type, int subtype, kyToken* token);
  bool NextTokenIs(const char* string);
  bool PeekTokenType(int type, int subtype, kyToken* token);
  bool ReadTokenOnLine(kyToken* token);
  bool SkipUntilString(const char* string, kyToken* token = nullptr);
  bool SkipRestOfLine();
  bool SkipBracedSection(bool parseFirstBrace = true);
  bool SkipBracedSectionExact(int tabs = -1, bool parseFirstBrace = true);
  int ParseInt();
  bool ParseBool();
  float ParseFloat(bool* errorFlag = nullptr);
  bool Parse1DMatrix(int x, float* m, bool commas = false);
  bool Parse2DMatrix(int y, int x, float* m);
  bool Parse3DMatrix(int z, int y, int x, float* m);
  const char* ReadRestOfLine(kyStr& out);
  const char* ReadLine(kyStr& out);
  bool ParseBracedSectionExact(kyStr& out, int tabs = -1, bool parseFirstBrace = true);
  const char* ParseBracedSection(kyStr& out, int tabs = -1, bool parseFirstBrace = true, char intro = '{', char outro = '}');

  void SetFlags(int f) { flags = f; }
  int GetFlags() const { return flags; }
  int GetLineNum() const { return line; }
  void SetLineNum(int l) { line = l; }
  const char* GetFileName() const { return filename.c_str(); }
  unsigned int GetFileTime() const { return fileTime; }
  int GetFileOffset() const { return static_cast<int>(script_p - buffer); }
  int Length() const { return length; }

  // Installs a punctuation table; null installs the default one.
  void SetPunctuations(const punctuation_t* p);
  const punctuation_t* GetPunctuations() const { return punctuations; }
  const char* GetPunctuationFromId(int id) const;
  int GetPunctuationId(const char* p) const;

  static void SetBaseFolder(const char* path);
  static const char* GetBaseFolder();
  static const punctuation_t* DefaultPunctuations();

  void Error(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  void Warning(const char* fmt, ...) KY_PRINTF_FMT(2, 3);
  bool HadError() const { return hadError; }
  bool HadWarning() const { return hadWarning; }

  kyLexerBinary& GetBinary() { return binary; }

  // link of the precompiler's script stack
  kyLexer* next;

private:
  void Init();
  void LoadStreamState(const char* name);
  // What ReadToken does not serve from an active stream: the missing-script error, the unread
  // stack, then the script text.
  bool ReadTokenFromSource(kyToken* token);
  void CreatePunctuationTable(const punctuation_t* p);
  bool ReadEscapeCharacter(char* ch);
  bool ReadString(kyToken* token, int quote);
  bool ReadName(kyToken* token);
  bool ReadNumber(kyToken* token);
  bool ReadPunctuation(kyToken* token);
  bool ReadBlockString(kyToken* token);
  bool CheckString(const char* str) const;
  void AppendRun(kyToken* token, const char* start);

  bool loaded;
  kyStr filename;
  bool allocated;
  const char* buffer;
  const char* script_p;
  const char* end_p;
  const char* lastScript_p;
  const char* whiteSpaceStart_p;
  const char* whiteSpaceEnd_p;
  unsigned int fileTime;
  int length;
  int line;
  int lastline;
  int flags;
  const punctuation_t* punctuations;
  int* punctuationtable;
  int* nextpunctuation;
  bool ownTables;
  kyList<kyToken> unreadTokens;
  bool hadError;
  bool hadWarning;
  kyLexerBinary binary;
};
