// A model's text file read through the engine's file system into a lexer.
#pragma once

#include <string>

#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"

// The file's text, kept for as long as the lexer reads it.
class kyModelTextFile {
public:
  // False when the file cannot be read.
  bool Load(const char* fileName, int flags) {
    void* buffer = nullptr;
    const int length = fileSystem ? fileSystem->ReadFile(fileName, &buffer) : -1;
    if (length < 0 || !buffer) return false;
    text.assign(static_cast<const char*>(buffer), static_cast<size_t>(length));
    fileSystem->FreeFile(buffer);
    src.SetFlags(flags);
    return src.LoadMemory(text.c_str(), static_cast<int>(text.size()), fileName);
  }
  kyLexer src;

private:
  std::string text;
};
