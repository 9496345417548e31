// One command line split into at most 64 arguments, all texts packed in one buffer of the object.
#pragma once

class kyCmdArgs {
public:
  static constexpr int MAX_COMMAND_ARGS = 64;
  static constexpr int MAX_COMMAND_STRING = 2 * 1024;

  kyCmdArgs() = default;
  kyCmdArgs(const char* text, bool keepAsStrings) { TokenizeString(text, keepAsStrings); }
  kyCmdArgs(const kyCmdArgs& other) { Assign(other); }
  kyCmdArgs& operator=(const kyCmdArgs& other) { return Assign(other); }

  int Argc() const { return argc; }
  // The argument at index, or "" beyond the count.
  const char* Argv(int arg) const { return (arg >= 0 && arg < argc) ? argv[arg] : ""; }
  // The arguments from start through end (negative: the last) joined with spaces, or quoted with
  // backslashes doubled when escaping; in one process-wide buffer valid until the next call.
  const char* JoinArgs(int start = 1, int end = -1, bool escapeArgs = false) const;

  // Replaces the contents by the arguments of the text. "$name" takes the console variable's value
  // unless expandCVars is false; text from the network is split without expansion, so that a peer
  // cannot read console variables through it.
  void TokenizeString(const char* text, bool keepAsStrings, bool expandCVars = true);
  void AppendArg(const char* text);
  void Clear() { argc = 0; }
  const char** GetArgs(int* count);
  kyCmdArgs& Assign(const kyCmdArgs& other);

private:
  int argc = 0;
  char* argv[MAX_COMMAND_ARGS] = {};
  char tokenized[MAX_COMMAND_STRING] = {};
};
