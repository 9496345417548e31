// The command registry, the command text buffers with their three execution modes, and the
// built-in commands that work on the buffer.
#include "framework/CmdSystemLocal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "corelib/Heap.h"
#include "corelib/text/Str.h"
#include "framework/CVarSystem.h"
#include "framework/Common.h"
#include "framework/Session.h"
#include "framework/filesystem/FileSystem.h"

// Runs console command text: it is appended, inserted at the front or run at once, then split into
// lines, tokenized and looked up in a linked list of commands, with console variables tried when
// no command takes the line. Appended and inserted text goes to the current buffer, which is the
// main one or, during immediate execution, a separate one, so running text at once leaves the main
// buffer waiting. The built-in handlers are static and reach their state through the one global
// instance.
kyCmdSystemLocal cmdSystemLocal;
kyCmdSystem* cmdSystem = &cmdSystemLocal;

void kyCmdSystemLocal::Init() {
  AddCommand("echo", Echo_f, CMDF_SYSTEM, "prints text");
  AddCommand("parse", Parse_f, CMDF_SYSTEM, "prints tokenized string");
  AddCommand("wait", Wait_f, CMDF_SYSTEM, "delays remaining buffered commands one or more frames");
  AddCommand("vstr", Vstr_f, CMDF_SYSTEM, "inserts the current value of a cvar as command text");
  AddCommand("exec", Exec_f, CMDF_SYSTEM, "executes a config file");
  currentLength = &mainLength;
  currentText = mainText;
  mainLength = 0;
  immediateLength = 0;
  wait = 0;
}

// Frees the string copies AddCommand made. The record must already be unlinked, or its next
// pointer saved, because cmd is gone afterwards.
void kyCmdSystemLocal::FreeCommand(commandDef_t* cmd) {
  Mem_Free(cmd->name);
  Mem_Free(cmd->description);
  delete cmd;
}

void kyCmdSystemLocal::Shutdown() {
  while (commands) {
    commandDef_t* next = commands->next;
    FreeCommand(commands);
    commands = next;
  }
  tokenizedCmds.Clear();
}

// The first registration of a name wins: repeating it with the same function is silent, another
// function brings a warning, and neither changes the stored flags or description.
void kyCmdSystemLocal::AddCommand(const char* name, cmdFunction_t function, int flags, const char* description,
                                  argCompletion_t completer) {
  for (commandDef_t* cmd = commands; cmd; cmd = cmd->next) {
    if (strcmp(cmd->name, name) == 0) {
      if (cmd->function != function) {
        common->Warning("kyCmdSystemLocal::AddCommand: %s already defined", name);
      }
      return;
    }
  }
  commandDef_t* cmd = new commandDef_t;
  cmd->name = Mem_CopyString(name);
  cmd->function = function;
  cmd->completer = completer;
  cmd->flags = flags;
  cmd->description = Mem_CopyString(description ? description : "");
  cmd->next = commands;
  commands = cmd;
}

void kyCmdSystemLocal::RemoveCommand(const char* name) {
  for (commandDef_t** link = &commands; *link; link = &(*link)->next) {
    if (strcmp((*link)->name, name) == 0) {
      commandDef_t* cmd = *link;
      *link = cmd->next;
      FreeCommand(cmd);
      return;
    }
  }
}

// One matching bit is enough. After a removal link stays where it is, because it already leads to
// the following record and advancing would skip that one.
void kyCmdSystemLocal::RemoveFlaggedCommands(int flags) {
  for (commandDef_t** link = &commands; *link;) {
    if ((*link)->flags & flags) {
      commandDef_t* cmd = *link;
      *link = cmd->next;
      FreeCommand(cmd);
    } else {
      link = &(*link)->next;
    }
  }
}

// Adds no line end, so "echo a" followed by "echo b" would run as the single line echo aecho b.
// Text that does not fit is dropped whole.
bool kyCmdSystemLocal::AppendText(const char* text) {
  int length = static_cast<int>(strlen(text));
  if (*currentLength + length > MAX_CMD_BUFFER - 1) {
    common->Warning("kyCmdSystemLocal::AppendText: buffer overflow");
    return false;
  }
  memcpy(currentText + *currentLength, text, static_cast<size_t>(length));
  *currentLength += length;
  return true;
}

// The extra character counted in length is a newline that keeps the text apart from what was
// already waiting.
void kyCmdSystemLocal::InsertText(const char* text) {
  int length = static_cast<int>(strlen(text)) + 1;
  // The same limit as appending, so the buffer always keeps room for the line's terminator.
  if (*currentLength + length > MAX_CMD_BUFFER - 1) {
    common->Warning("kyCmdSystemLocal::InsertText: buffer overflow");
    return;
  }
  memmove(currentText + length, currentText, static_cast<size_t>(*currentLength));
  memcpy(currentText, text, static_cast<size_t>(length - 1));
  currentText[length - 1] = '\n';
  *currentLength += length;
}

void kyCmdSystemLocal::BufferCommandText(kyCmdExecMode mode, const char* text) {
  switch (mode) {
    case CMD_EXEC_NOW:
      // Only the outermost immediate call switches buffers, and only it switches back. A nested
      // call appends behind what is left of the outer text and runs both before returning.
      if (immediateDepth == 0) {
        currentLength = &immediateLength;
        currentText = immediateText;
      }
      immediateDepth++;
      AppendText(text);
      ExecuteCommandBuffer(false);
      if (--immediateDepth == 0) {
        currentLength = &mainLength;
        currentText = mainText;
      }
      break;
    case CMD_EXEC_INSERT:
      InsertText(text);
      break;
    case CMD_EXEC_APPEND:
      AppendText(text);
      break;
    default:
      common->FatalError("kyCmdSystemLocal::BufferCommandText: bad exec type");
  }
}

void kyCmdSystemLocal::BufferCommandArgs(kyCmdExecMode mode, const kyCmdArgs& args) {
  switch (mode) {
    case CMD_EXEC_NOW:
      ExecuteArgs(args);
      break;
    case CMD_EXEC_APPEND:
      // The marker line and its queued argument set must stay one to one.
      if (AppendText("_execTokenized\n")) {
        tokenizedCmds.Append(args);
      }
      break;
    default:
      common->FatalError("kyCmdSystemLocal::BufferCommandArgs: bad exec type");
  }
}

void kyCmdSystemLocal::ExecuteCommandBuffer(bool honourWait) {
  kyCmdArgs args;
  char* line = lineBuffer;  // tokenised before any nested execution reuses it
  while (*currentLength) {
    // Each call that finds text and a pending wait uses up one count. After "wait 3" with text
    // behind it, the same call lowers the count to 2, the next two calls to 1 and 0, and the one
    // after them runs the rest.
    if (honourWait && wait) {
      wait--;
      return;
    }
    char* text = currentText;
    int quotes = 0;
    int i;
    // A semicolon splits only after an even number of quotes, while a line break ends the line
    // even inside them. For echo "a;b";wait the scan stops at i = 10, and 4 characters remain once
    // the terminator is dropped.
    for (i = 0; i < *currentLength; i++) {
      if (text[i] == '"') {
        quotes++;
      }
      if (!(quotes & 1) && text[i] == ';') {
        break;
      }
      if (text[i] == '\n' || text[i] == '\r') {
        break;
      }
    }
    memcpy(line, text, static_cast<size_t>(i));
    line[i] = '\0';
    // Remove the line and its terminator before running it, so text it inserts runs next.
    if (i >= *currentLength) {
      *currentLength = 0;
    } else {
      i++;
      *currentLength -= i;
      memmove(text, text + i, static_cast<size_t>(*currentLength));
    }
    if (strcmp(line, "_execTokenized") == 0) {
      if (tokenizedCmds.Num() == 0) {
        continue;  // typed by hand, with nothing queued
      }
      // Copied before the removal, so the arguments outlive their queue entry while the command
      // runs.
      args = tokenizedCmds[0];
      tokenizedCmds.RemoveIndex(0);
    } else {
      args.TokenizeString(line, false);
    }
    ExecuteArgs(args);
  }
}

void kyCmdSystemLocal::ExecuteArgs(const kyCmdArgs& args) {
  if (args.Argc() == 0) {
    return;
  }
  commandDef_t** prev = &commands;
  for (commandDef_t* cmd = commands; cmd; prev = &cmd->next, cmd = cmd->next) {
    if (strcasecmp(args.Argv(0), cmd->name) != 0) {
      continue;
    }
    // Most recently used first.
    *prev = cmd->next;
    // If the record was already first, commands now holds its successor and the list comes out
    // unchanged.
    cmd->next = commands;
    commands = cmd;
    if ((cmd->flags & (CMDF_CHEAT | CMDF_TOOL)) && session && session->IsMultiplayer() &&
        !cvarSystem->GetCVarBool("net_allowCheats")) {
      common->Printf("Command '%s' not valid in multiplayer mode.\n", cmd->name);
      return;
    }
    if (cmd->function) {
      // Nothing may touch cmd after this call, as the function can remove its own command.
      cmd->function(args);
      return;
    }
    break;
  }
  if (cvarSystem->Command(args)) {
    return;
  }
  common->Printf("Unknown command '%s'\n", args.Argv(0));
}

void kyCmdSystemLocal::Wait_f(const kyCmdArgs& args) {
  if (args.Argc() == 2) {
    int count = atoi(args.Argv(1));
    cmdSystemLocal.wait = count > 0 ? count : 0;  // a negative count never stalls the buffer
  } else {
    cmdSystemLocal.wait = 1;
  }
}

void kyCmdSystemLocal::Echo_f(const kyCmdArgs& args) {
  for (int i = 1; i < args.Argc(); i++) {
    common->Printf("%s ", args.Argv(i));
  }
  common->Printf("\n");
}

void kyCmdSystemLocal::Parse_f(const kyCmdArgs& args) {
  for (int i = 0; i < args.Argc(); i++) {
    common->Printf("%i: %s\n", i, args.Argv(i));
  }
}

void kyCmdSystemLocal::Vstr_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("vstr <variablename> : execute a variable command\n");
    return;
  }
  const char* value = cvarSystem->GetCVarString(args.Argv(1));
  char text[4096];
  // A value over 4094 characters is cut and loses this newline, but InsertText adds one in either
  // case.
  snprintf(text, sizeof(text), "%s\n", value);
  cmdSystemLocal.BufferCommandText(CMD_EXEC_INSERT, text);
}

void kyCmdSystemLocal::Exec_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("exec <filename> : execute a script file\n");
    return;
  }
  kyStr fileName = args.Argv(1);
  fileName.DefaultFileExtension(".cfg");
  void* buffer = nullptr;
  int length = fileSystem->ReadFile(fileName.c_str(), &buffer);
  if (length < 0 || !buffer) {
    common->Printf("couldn't exec '%s'\n", args.Argv(1));
    return;
  }
  common->Printf("execing '%s'\n", args.Argv(1));
  // Goes in at the front, so the script runs before the text that followed the exec command.
  // InsertText copies it, which allows the buffer to be freed next.
  cmdSystemLocal.BufferCommandText(CMD_EXEC_INSERT, static_cast<const char*>(buffer));
  fileSystem->FreeFile(buffer);
}
