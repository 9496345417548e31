// The command system's implementation: the command registry and the two 64 KB text buffers.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/CmdSystem.h"

// Keeps the registered commands in a linked list and the pending text in two fixed buffers, with
// currentLength and currentText naming the one in use. These two pointers must switch together,
// since appending, inserting and execution all go through them.
class kyCmdSystemLocal : public kyCmdSystem {
public:
  static constexpr int MAX_CMD_BUFFER = 65536;

  void Init() override;
  void Shutdown() override;
  void AddCommand(const char* name, cmdFunction_t function, int flags, const char* description,
                  argCompletion_t completer = nullptr) override;
  void RemoveCommand(const char* name) override;
  void RemoveFlaggedCommands(int flags) override;
  void BufferCommandText(kyCmdExecMode mode, const char* text) override;
  void ExecuteCommandBuffer(bool honourWait = true) override;
  void BufferCommandArgs(kyCmdExecMode mode, const kyCmdArgs& args) override;

  // Bytes of text waiting in the main buffer.
  int BufferedLength() const { return mainLength; }
  int WaitCount() const { return wait; }

private:
  // The record owns its name and description. With a null function, a typed name falls through to
  // the console variables.
  struct commandDef_t {
    commandDef_t* next;
    char* name;
    cmdFunction_t function;
    argCompletion_t completer;
    int flags;
    char* description;
  };

  bool AppendText(const char* text);
  void InsertText(const char* text);
  void ExecuteArgs(const kyCmdArgs& args);
  static void FreeCommand(commandDef_t* cmd);

  static void Wait_f(const kyCmdArgs& args);
  static void Echo_f(const kyCmdArgs& args);
  static void Parse_f(const kyCmdArgs& args);
  static void Vstr_f(const kyCmdArgs& args);
  static void Exec_f(const kyCmdArgs& args);

  commandDef_t* commands = nullptr;
  // How many more ExecuteCommandBuffer calls are held back while text is waiting.
  int wait = 0;
  int mainLength = 0;
  int immediateLength = 0;
  char mainText[MAX_CMD_BUFFER];
  char immediateText[MAX_CMD_BUFFER];
  char lineBuffer[MAX_CMD_BUFFER];
  int* currentLength = &mainLength;
  char* currentText = mainText;
  // Argument sets waiting for their _execTokenized lines, oldest first.
  kyList<kyCmdArgs> tokenizedCmds;
  // Nesting level of CMD_EXEC_NOW text; above 0 the immediate buffer is current.
  int immediateDepth = 0;
};

extern kyCmdSystemLocal cmdSystemLocal;
