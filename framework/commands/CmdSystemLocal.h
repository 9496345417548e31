// The command system's implementation: the command registry, aliases, the two 64 KB text buffers,
// completion and the hand-over of arguments across an engine reload.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/containers/StrList.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"

class kyCmdSystemLocal : public kyCmdSystem {
public:
  static constexpr int MAX_CMD_BUFFER = 65536;
  // How deep exec and vstr may insert text that itself execs or runs a cvar.
  static constexpr int MAX_INSERT_DEPTH = 64;
  // Bytes that exec and vstr may insert, all levels together, before the buffer runs dry of open
  // insertions again: a value that runs itself twice stays under the depth limit and still doubles
  // its work with every level, so its breadth is bounded here.
  static constexpr int MAX_CHAIN_EXPANSION = 64 * MAX_CMD_BUFFER;

  void Init() override;
  void Shutdown() override;
  void AddCommand(const char* name, cmdFunction_t function, int flags, const char* description,
                  argCompletion_t completer = nullptr) override;
  void RemoveCommand(const char* name) override;
  void RemoveFlaggedCommands(int flags) override;
  void AddAlias(const char* name, const char* text) override;
  void RemoveAlias(const char* name) override;
  const char* FindAliasForValue(const char* text) override;
  void RunQueuedCommandLines(kyCmdLineHandler& handler) override;
  void QueueCommandLine(const char* text) override;
  void CommandCompletion(argCompletionCallback_t callback) override;
  void ArgCompletion(const char* line, argCompletionCallback_t callback) override;
  void BufferCommandText(kyCmdExecMode mode, const char* text) override;
  void ExecuteCommandBuffer(bool honourWait = true) override;
  void BufferCommandArgs(kyCmdExecMode mode, const kyCmdArgs& args) override;
  void SetupReloadEngine(const kyCmdArgs& args) override;
  bool PostReloadEngine() override;
  void ArgCompletion_FolderExtension(const kyCmdArgs& args, argCompletionCallback_t callback, const char* folder,
                                     bool stripFolder, const char* extension, ...) override;
  void ArgCompletion_DeclName(const kyCmdArgs& args, argCompletionCallback_t callback,
                              const char* declTypeName) override;

  // Bytes of text waiting in the main buffer.
  int BufferedLength() const { return mainBuffer.length; }
  int WaitCount() const { return wait; }

private:
  struct commandDef_t {
    commandDef_t* next;
    char* name;
    cmdFunction_t function;
    argCompletion_t completer;
    int flags;
    char* description;
  };
  struct aliasDef_t {
    aliasDef_t* next;
    char* name;
    char* text;
  };
  // The text waits in [start, start + length): consuming a line only advances start, so a long
  // file runs in one pass instead of moving the rest of the buffer down after every line.
  struct textBuffer_t {
    int start = 0;
    int length = 0;
    int insertDepth = 0;  // exec/vstr insertions whose end marker is still buffered
    int chainBytes = 0;   // bytes inserted since insertDepth was last 0
    kyStrList laterParts;  // rest of files too long for the buffer, innermost last
    char text[MAX_CMD_BUFFER];
  };

  bool AppendText(const char* text);
  bool InsertText(const char* text);
  // Inserts text for exec and vstr, closed by a marker line that ends its nesting level.
  bool InsertNested(const char* what, const char* text);
  // Drops what is left of every open insertion of the current buffer: a refused insertion ends its
  // whole command chain, so its siblings cannot go on fanning out.
  void StopChain();
  // Inserts as much of text as fits, cut after a line, and keeps the rest to insert once the
  // inserted part has run.
  bool InsertInParts(const char* text);
  void Compact(textBuffer_t& buffer);
  void ExecuteArgs(const kyCmdArgs& args);
  void ListByFlags(const kyCmdArgs& args, int flags);
  static void FreeCommand(commandDef_t* cmd);

  static void ListCmds_f(const kyCmdArgs& args);
  static void ListSystemCmds_f(const kyCmdArgs& args);
  static void ListRendererCmds_f(const kyCmdArgs& args);
  static void ListSoundCmds_f(const kyCmdArgs& args);
  static void ListGameCmds_f(const kyCmdArgs& args);
  static void ListToolCmds_f(const kyCmdArgs& args);
  static void Wait_f(const kyCmdArgs& args);
  static void Echo_f(const kyCmdArgs& args);
  static void Parse_f(const kyCmdArgs& args);
  static void Vstr_f(const kyCmdArgs& args);
  static void Exec_f(const kyCmdArgs& args);
  static void ExecCompletion(const kyCmdArgs& args, argCompletionCallback_t callback);

  commandDef_t* commands = nullptr;
  aliasDef_t* aliases = nullptr;
  int wait = 0;
  textBuffer_t mainBuffer;
  textBuffer_t immediateBuffer;
  textBuffer_t* current = &mainBuffer;
  char lineBuffer[MAX_CMD_BUFFER];
  kyList<kyCmdArgs> tokenizedCmds{16};
  int immediateDepth = 0;
  kyStr completionKey = "*";
  kyStrList completionList;
  kyStrList queuedLines;
  kyCmdArgs reloadArgs;
  // The online user signed in when the reload was set up.
  kyStr reloadUserName;
};

extern kyCmdSystemLocal cmdSystemLocal;
