// The command system: console commands and the command text buffer every command reaches them
// through, reached through one global pointer and handed to the game module.
#pragma once

#include <cstdint>

#include "corelib/host/CVar.h"

class kyCmdArgs;

enum cmdFlags_t : int32_t {
  CMDF_ALL = -1,
  CMDF_CHEAT = 0x1,
  CMDF_SYSTEM = 0x2,
  CMDF_RENDERER = 0x4,
  CMDF_SOUND = 0x8,
  CMDF_GAME = 0x10,
  CMDF_TOOL = 0x20,
};

// How BufferCommandText places its text.
enum kyCmdExecMode : int32_t {
  CMD_EXEC_NOW = 0,     // execute before returning
  CMD_EXEC_INSERT = 1,  // in front of the buffered text, followed by a newline
  CMD_EXEC_APPEND = 2,  // behind the buffered text, unchanged
};

typedef void (*cmdFunction_t)(const kyCmdArgs& args);

// Receives the deferred command lines one by one, tokenised.
class kyCmdLineHandler {
public:
  virtual void Handle(const kyCmdArgs& args) = 0;

protected:
  ~kyCmdLineHandler() = default;
};

class kyCmdSystem {
public:
  virtual ~kyCmdSystem() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // A second registration of a name with another function is refused with a warning.
  virtual void AddCommand(const char* name, cmdFunction_t function, int flags, const char* description,
                          argCompletion_t completer = nullptr) = 0;
  // Exact (case-sensitive) name.
  virtual void RemoveCommand(const char* name) = 0;
  virtual void RemoveFlaggedCommands(int flags) = 0;
  // A second alias of the same name (ignoring case) is refused with a message.
  virtual void AddAlias(const char* name, const char* text) = 0;
  virtual void RemoveAlias(const char* name) = 0;
  // Name of the first alias whose text is the same token sequence (ignoring case), else "".
  virtual const char* FindAliasForValue(const char* text) = 0;
  // Runs the lines deferred by QueueCommandLine; lines queued meanwhile wait for the next call.
  virtual void RunQueuedCommandLines(kyCmdLineHandler& handler) = 0;
  virtual void QueueCommandLine(const char* text) = 0;
  // Every command name, in list order.
  virtual void CommandCompletion(argCompletionCallback_t callback) = 0;
  // The completions the first command naming the line's first argument offers for it.
  virtual void ArgCompletion(const char* line, argCompletionCallback_t callback) = 0;
  virtual void BufferCommandText(kyCmdExecMode mode, const char* text) = 0;
  // Runs the buffered text; with honourWait a pending "wait" delays it to a later call.
  virtual void ExecuteCommandBuffer(bool honourWait = true) = 0;
  // Arguments that must not be split again; Now or Append only.
  virtual void BufferCommandArgs(kyCmdExecMode mode, const kyCmdArgs& args) = 0;
  // Buffers "reloadEngine" and keeps the arguments to run again once the engine is back.
  virtual void SetupReloadEngine(const kyCmdArgs& args) = 0;
  // Buffers the kept arguments; false when there were none.
  virtual bool PostReloadEngine() = 0;
  // File names under folder with the given extensions (a null-terminated list of const char*),
  // sub-folders ending in '/', each offered after the command name; cached per line.
  virtual void ArgCompletion_FolderExtension(const kyCmdArgs& args, argCompletionCallback_t callback,
                                             const char* folder, bool stripFolder, const char* extension, ...) = 0;
  // The names of every declaration of the named type, each offered after the command name.
  virtual void ArgCompletion_DeclName(const kyCmdArgs& args, argCompletionCallback_t callback,
                                      const char* declTypeName) = 0;
};

extern kyCmdSystem* cmdSystem;
