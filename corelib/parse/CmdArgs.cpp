// Splitting command lines into arguments with the lexer, and joining them back.
#include "corelib/parse/CmdArgs.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"

// Splits a command line into arguments and joins them back into one text. Splitting runs the lexer
// over the text and copies each token, with its terminating zero, behind the previous one in the
// object's buffer, while argv points at the starts. Appending relies on that packing to find the
// free space after the last argument, and copying an object has to move the pointers over to its
// own buffer.
const char* kyCmdArgs::JoinArgs(int start, int end, bool escapeArgs) const {
  static char cmd_args[MAX_COMMAND_STRING];
  // An end out of range becomes the last argument. With no arguments that is -1, so the loop does
  // not run and the unescaped result is empty.
  if (end < 0 || end >= argc) {
    end = argc - 1;
  }
  // Every append is bounded by the buffer; a longer joined text is cut.
  int pos = 0;
  auto put = [&](char c) {
    if (pos < MAX_COMMAND_STRING - 1) {
      cmd_args[pos++] = c;
    }
  };
  if (escapeArgs) {
    put('\"');
  }
  for (int i = start; i <= end; i++) {
    if (i > start) {
      if (escapeArgs) {
        put('\"');
        put(' ');
        put('\"');
      } else {
        put(' ');
      }
    }
    for (const char* p = argv[i]; *p; p++) {
      if (escapeArgs && *p == '\\') {
        put('\\');
      }
      put(*p);
    }
  }
  if (escapeArgs) {
    put('\"');
  }
  cmd_args[pos] = '\0';
  return cmd_args;
}

void kyCmdArgs::TokenizeString(const char* text, bool keepAsStrings, bool expandCVars) {
  argc = 0;
  if (!text) {
    return;
  }
  int flags = LEXER_QUIET_ERRORS | LEXER_QUIET_WARNINGS | LEXER_SEPARATE_STRINGS | LEXER_RAW_BACKSLASHES | LEXER_PATH_NAMES |
              LEXER_IP_ADDRESSES;
  if (keepAsStrings) {
    flags |= LEXER_WORDS_ONLY;
  }
  kyLexer lex;
  lex.SetFlags(flags);
  lex.LoadMemory(text, static_cast<int>(std::strlen(text)), "kyCmdArgs::TokenizeString", 1);

  kyToken token;
  kyToken number;
  int totalLen = 0;
  while (true) {
    if (!lex.ReadToken(&token)) {
      return;
    }
    if (argc == MAX_COMMAND_ARGS) {
      // the warning only when there really is an argument beyond the limit
      kyLib::Warning("kyCmdArgs::TokenizeString : MAX_COMMAND_ARGS hit");
      return;
    }
    // Outside words-only mode the lexer gives "-5" as a punctuation and a number; they are joined
    // here so that a negative number stays one argument.
    if (!keepAsStrings && token.Compare("-") == 0) {
      if (lex.CheckTokenType(TOKEN_NUMBER, 0, &number)) {
        token = "-";
        token.Append(number.c_str());
      }
    }
    if (expandCVars && token.Compare("$") == 0) {
      if (!lex.ReadToken(&token)) {
        return;
      }
      if (kyLib::cvarSystem) {
        // The value is stored as one argument even if it holds spaces, since it does not go
        // through the lexer again.
        token = kyLib::cvarSystem->GetCVarString(token.c_str());
      } else {
        token = "<unknown>";
      }
    }
    int len = token.Length();
    // The 1 is for the terminating zero. With 2040 bytes used, a text of 7 characters still fits
    // in the 2048, while one of 8 ends the split and keeps the arguments before it.
    if (totalLen + len + 1 > MAX_COMMAND_STRING) {
      return;
    }
    argv[argc] = tokenized + totalLen;
    argc++;
    std::memcpy(tokenized + totalLen, token.c_str(), len + 1);
    totalLen += len + 1;
  }
}

void kyCmdArgs::AppendArg(const char* text) {
  if (argc >= MAX_COMMAND_ARGS || !text) {
    return;
  }
  char* dest;
  if (argc == 0) {
    dest = tokenized;
  } else {
    // The arguments lie in order without gaps, so the free space starts after the last one's zero.
    dest = argv[argc - 1] + std::strlen(argv[argc - 1]) + 1;
  }
  int room = static_cast<int>(tokenized + MAX_COMMAND_STRING - dest);
  if (room < 1) {
    return;
  }
  kyStr::Copynz(dest, text, room);
  argv[argc++] = dest;
}

const char** kyCmdArgs::GetArgs(int* count) {
  *count = argc;
  return const_cast<const char**>(argv);
}

kyCmdArgs& kyCmdArgs::Assign(const kyCmdArgs& other) {
  if (this == &other) {
    return *this;
  }
  argc = other.argc;
  std::memcpy(tokenized, other.tokenized, MAX_COMMAND_STRING);
  for (int i = 0; i < argc; i++) {
    // Each pointer keeps its offset but moves to this object's buffer; a plain copy would leave it
    // pointing into the other object.
    argv[i] = tokenized + (other.argv[i] - other.tokenized);
  }
  return *this;
}
