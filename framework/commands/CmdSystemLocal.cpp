// The command registry, aliases, the command text buffers with their three execution modes,
// completion and the built-in commands that work on the buffer.
#include "framework/commands/CmdSystemLocal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclManager.h"
#include "framework/session/Session.h"
#include "zunet/NetService.h"

// Text goes into one of two buffers, a main one drained by ExecuteCommandBuffer and an immediate
// one for text that must run before the call returns; current names the one in use. The execution
// loop cuts one line off the front, tokenises it and hands it to ExecuteArgs, which tries an
// alias, then the command list, then the cvars. Commands such as exec and vstr put their text back
// at the front, so it runs before what was already waiting. Marker lines in the buffer keep count
// of these nested insertions, and a level limit and a byte budget stop chains that would not end.
// Init must run before text is buffered, because it selects the main buffer and empties both.
kyCmdSystemLocal cmdSystemLocal;
kyCmdSystem* cmdSystem = &cmdSystemLocal;

// Closes one exec/vstr insertion; starts with a control byte so no config line reads the same.
static const char INSERT_END_MARKER[] = "\x1f_endInsert";
// Stands where the next part of a file too long for the buffer goes.
static const char NEXT_PART_MARKER[] = "\x1f_nextPart";

// Text from outside never holds the marker byte, so no config or peer can end an insertion level
// early (and so loop past the nesting limit) or fake a part marker.
static kyStr WithoutMarkerBytes(const char* text) {
  // Null counts as empty text. A marker byte becomes a blank, so the length stays the same: "a",
  // 0x1f, "b" turns into "a b".
  kyStr clean = text ? text : "";
  if (strchr(clean.c_str(), '\x1f')) {
    for (int i = 0; i < clean.Length(); i++) {
      if (clean[i] == '\x1f') {
        clean[i] = ' ';
      }
    }
  }
  return clean;
}

// AddCommand quietly ignores a name already registered with the same function, so a second call
// leaves these entries alone but still empties both buffers.
void kyCmdSystemLocal::Init() {
  AddCommand("listCmds", ListCmds_f, CMDF_SYSTEM, "lists commands");
  AddCommand("listSystemCmds", ListSystemCmds_f, CMDF_SYSTEM, "lists system commands");
  AddCommand("listRendererCmds", ListRendererCmds_f, CMDF_SYSTEM, "lists renderer commands");
  AddCommand("listSoundCmds", ListSoundCmds_f, CMDF_SYSTEM, "lists sound commands");
  AddCommand("listGameCmds", ListGameCmds_f, CMDF_SYSTEM, "lists game commands");
  AddCommand("listToolCmds", ListToolCmds_f, CMDF_SYSTEM, "lists tool commands");
  AddCommand("exec", Exec_f, CMDF_SYSTEM, "executes a config file", ExecCompletion);
  AddCommand("vstr", Vstr_f, CMDF_SYSTEM, "inserts the current value of a cvar as command text");
  AddCommand("echo", Echo_f, CMDF_SYSTEM, "prints text");
  AddCommand("parse", Parse_f, CMDF_SYSTEM, "prints tokenized string");
  AddCommand("wait", Wait_f, CMDF_SYSTEM, "delays remaining buffered commands one or more frames");
  // Cache keys built by ArgCompletion_FolderExtension contain a blank, so "*" matches none of them
  // and the next completion has to list the files afresh.
  completionKey = "*";
  current = &mainBuffer;
  for (textBuffer_t* buffer : {&mainBuffer, &immediateBuffer}) {
    buffer->start = buffer->length = buffer->insertDepth = buffer->chainBytes = 0;
    buffer->laterParts.Clear();
  }
  wait = 0;
}

// Expects a node that is already unlinked or about to be dropped by the caller. The two strings
// are copies made by AddCommand, hence Mem_Free for them and delete for the node.
void kyCmdSystemLocal::FreeCommand(commandDef_t* cmd) {
  Mem_Free(cmd->name);
  Mem_Free(cmd->description);
  delete cmd;
}

void kyCmdSystemLocal::Shutdown() {
  while (commands) {
    // The successor is read before the node is freed.
    commandDef_t* next = commands->next;
    FreeCommand(commands);
    commands = next;
  }
  while (aliases) {
    aliasDef_t* next = aliases->next;
    Mem_Free(aliases->name);
    Mem_Free(aliases->text);
    delete aliases;
    aliases = next;
  }
  completionKey = "*";
  completionList.Clear();
  queuedLines.Clear();
  tokenizedCmds.Clear();
  reloadArgs.Clear();
}

void kyCmdSystemLocal::AddCommand(const char* name, cmdFunction_t function, int flags, const char* description,
                                  argCompletion_t completer) {
  for (commandDef_t* cmd = commands; cmd; cmd = cmd->next) {
    // Case counts here but not in ExecuteArgs, so "Foo" and "foo" can both be registered, and the
    // one nearer the front of the list runs.
    if (strcmp(cmd->name, name) == 0) {
      if (cmd->function != function) {
        common->Warning("kyCmdSystemLocal::AddCommand: %s already defined", name);
      }
      // The first registration stands: a repeat changes neither flags, description nor completer,
      // even when the function is the same.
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
  // Walking the links instead of the nodes lets the head be removed without a special case.
  for (commandDef_t** link = &commands; *link; link = &(*link)->next) {
    if (strcmp((*link)->name, name) == 0) {
      commandDef_t* cmd = *link;
      *link = cmd->next;
      FreeCommand(cmd);
      return;
    }
  }
}

void kyCmdSystemLocal::RemoveFlaggedCommands(int flags) {
  for (commandDef_t** link = &commands; *link;) {
    // One shared bit is enough. With flags 0x14, commands marked 0x4 or 0x10 both go; a command
    // registered with flags 0 matches no mask, not even CMDF_ALL.
    if ((*link)->flags & flags) {
      commandDef_t* cmd = *link;
      *link = cmd->next;
      // The link already points at the next command, so it is not advanced here; doing so would
      // skip one.
      FreeCommand(cmd);
    } else {
      link = &(*link)->next;
    }
  }
}

void kyCmdSystemLocal::AddAlias(const char* name, const char* text) {
  for (aliasDef_t* alias = aliases; alias; alias = alias->next) {
    // The case-blind test matches the lookup in ExecuteArgs, so no alias can be hidden by another
    // that differs only in case.
    if (strcasecmp(alias->name, name) == 0) {
      common->Printf("kyCmdSystemLocal::AddAlias: %s already defined\n", name);
      return;
    }
  }
  aliasDef_t* alias = new aliasDef_t;
  alias->name = Mem_CopyString(name);
  alias->text = Mem_CopyString(text ? text : "");
  alias->next = aliases;
  aliases = alias;
}

void kyCmdSystemLocal::RemoveAlias(const char* name) {
  for (aliasDef_t** link = &aliases; *link; link = &(*link)->next) {
    if (strcasecmp((*link)->name, name) == 0) {
      aliasDef_t* alias = *link;
      *link = alias->next;
      Mem_Free(alias->name);
      Mem_Free(alias->text);
      delete alias;
      return;
    }
  }
}

// Appends to tokens without clearing it, so callers pass an empty list; text must not be null.
static void TokensOf(const char* text, kyStrList& tokens) {
  kyLexer lexer(text, static_cast<int>(strlen(text)), "FindAliasForValue");
  kyToken token;
  while (lexer.ReadToken(&token)) {
    tokens.Append(token);
  }
}

// Comparing tokens makes spacing irrelevant: "echo  hi" finds an alias defined as "echo hi".
// Aliases are added at the front, so the newest match wins. The result points into the alias
// itself and lasts only until that alias is removed.
const char* kyCmdSystemLocal::FindAliasForValue(const char* text) {
  kyStrList wanted;
  TokensOf(text ? text : "", wanted);
  for (aliasDef_t* alias = aliases; alias; alias = alias->next) {
    kyStrList tokens;
    TokensOf(alias->text, tokens);
    if (tokens.Num() != wanted.Num()) {
      continue;
    }
    bool same = true;
    for (int i = 0; i < tokens.Num() && same; i++) {
      same = strcasecmp(tokens[i].c_str(), wanted[i].c_str()) == 0;
    }
    if (same) {
      return alias->name;
    }
  }
  return "";
}

void kyCmdSystemLocal::QueueCommandLine(const char* text) { queuedLines.Append(text ? text : ""); }

void kyCmdSystemLocal::RunQueuedCommandLines(kyCmdLineHandler& handler) {
  if (queuedLines.Num() == 0) {
    return;
  }
  // The handler may call QueueCommandLine while this loop runs. Working on a copy with the queue
  // already emptied keeps such lines out of this pass, so a handler that queues a line for each
  // one it gets cannot keep the loop going.
  kyStrList lines = queuedLines;
  queuedLines.Clear();
  kyCmdArgs args;
  for (int i = 0; i < lines.Num(); i++) {
    args.TokenizeString(lines[i].c_str(), false, false);  // lines can come from peers: no "$" expansion
    handler.Handle(args);
  }
}

// The order shifts as commands run, since ExecuteArgs moves each one it finds to the front. The
// callback must not remove the command it is given, because its link is read afterwards.
void kyCmdSystemLocal::CommandCompletion(argCompletionCallback_t callback) {
  for (commandDef_t* cmd = commands; cmd; cmd = cmd->next) {
    callback(cmd->name);
  }
}

void kyCmdSystemLocal::ArgCompletion(const char* line, argCompletionCallback_t callback) {
  kyCmdArgs args(line ? line : "", true);
  for (commandDef_t* cmd = commands; cmd; cmd = cmd->next) {
    // Commands without a completer are passed over, so one of the same name in other case can
    // still answer.
    if (cmd->completer && strcasecmp(args.Argv(0), cmd->name) == 0) {
      cmd->completer(args, callback);
      return;
    }
  }
}

// "/cfg//" becomes "cfg"; text made only of slashes ends with start equal to end and becomes
// empty.
static void TrimSlashes(kyStr& text) {
  int start = 0;
  int end = text.Length();
  while (start < end && text[start] == '/') {
    start++;
  }
  while (end > start && text[end - 1] == '/') {
    end--;
  }
  text = text.Mid(start, end - start);
}

void kyCmdSystemLocal::ArgCompletion_FolderExtension(const kyCmdArgs& args, argCompletionCallback_t callback,
                                                     const char* folder, bool stripFolder, const char* extension,
                                                     ...) {
  // The cache key is the command name and its first argument only. Folder and extensions are not
  // part of it, so a command has to pass the same ones on each call. Repeated requests for an
  // unchanged line replay the stored list without touching the file system.
  kyStr key = args.Argv(0);
  key += " ";
  key += args.Argv(1);
  if (strcasecmp(key.c_str(), completionKey.c_str()) != 0) {
    completionKey = key;
    completionList.Clear();
    kyStr path;
    kyStr(args.Argv(1)).ExtractFilePath(path);
    // With stripFolder the user types paths relative to folder, so it is put in front: folder "/"
    // and the argument "mp/se" list "mp". Without it a typed path is taken to hold the folder
    // already, and folder serves only as the starting point while no path has been typed.
    if (stripFolder || path.Length() == 0) {
      path = kyStr(folder) + path;
    }
    TrimSlashes(path);
    auto addNames = [&](const char* extension, const char* suffix) {
      fileList_t* names = fileSystem->ListFiles(path.c_str(), extension, true, true);
      for (int i = 0; names && i < names->GetNumFiles(); i++) {
        kyStr name = names->GetFile(i);
        if (stripFolder) {
          name.StripLeadingText(folder);
        } else {
          TrimSlashes(name);
        }
        completionList.Append(kyStr(args.Argv(0)) + " " + name + suffix);
      }
      fileSystem->FreeFileList(names);
    };
    // Sub-folders come first; their trailing slash lets the next completion go on inside them.
    addNames("/", "/");
    // The extensions follow the first one up to a null.
    va_list list;
    va_start(list, extension);
    // The first extension is the named parameter that va_start needs, so it opens the loop. If it
    // is null, nothing is read from the variable arguments.
    for (const char* e = extension; e; e = va_arg(list, const char*)) {
      addNames(e, "");
    }
    va_end(list);
  }
  for (int i = 0; i < completionList.Num(); i++) {
    callback(completionList[i].c_str());
  }
}

void kyCmdSystemLocal::ArgCompletion_DeclName(const kyCmdArgs& args, argCompletionCallback_t callback,
                                              const char* declTypeName) {
  if (!declManager) {
    return;
  }
  const int type = declManager->GetDeclTypeHandle(declTypeName);
  if (type < 0) {
    return;
  }
  int count = declManager->GetNumDecls(type);
  for (int i = 0; i < count; i++) {
    // Listing names must not parse the declarations.
    kyDecl* decl = declManager->DeclByIndex(type, i, false);
    if (decl) {
      // The text is a temporary that dies when the callback returns, so a callback that keeps it
      // must copy it.
      callback((kyStr(args.Argv(0)) + " " + decl->GetName()).c_str());
    }
  }
}

void kyCmdSystemLocal::ExecCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  // The cast gives the end mark the pointer type that va_arg reads; a bare 0 would be passed as an
  // int.
  cmdSystemLocal.ArgCompletion_FolderExtension(args, callback, "/", true, ".cfg", static_cast<const char*>(nullptr));
}

// Moves the pending text to offset 0 so that all free space lies behind it. Source and target may
// overlap, hence memmove.
void kyCmdSystemLocal::Compact(textBuffer_t& buffer) {
  if (buffer.start) {
    memmove(buffer.text, buffer.text + buffer.start, static_cast<size_t>(buffer.length));
    buffer.start = 0;
  }
}

// Adds the whole text or nothing, and no line end: "echo a" followed by "echo b\n" would run as
// the single line "echo aecho b".
bool kyCmdSystemLocal::AppendText(const char* text) {
  int length = static_cast<int>(strlen(text));
  if (current->length + length > MAX_CMD_BUFFER - 1) {
    common->Warning("kyCmdSystemLocal::AppendText: buffer overflow");
    return false;
  }
  // The text fits in total but perhaps not behind the pending bytes. In a buffer of 100 with start
  // 60 and 30 bytes pending, 20 more give 50, which is within the limit, yet would end at 110; the
  // 30 bytes move to the front first.
  if (current->start + current->length + length > MAX_CMD_BUFFER) {
    Compact(*current);
  }
  memcpy(current->text + current->start + current->length, text, static_cast<size_t>(length));
  current->length += length;
  return true;
}

bool kyCmdSystemLocal::InsertText(const char* text) {
  int length = static_cast<int>(strlen(text)) + 1;
  // The same limit as appending, so the buffer always keeps room for the line's terminator.
  if (current->length + length > MAX_CMD_BUFFER - 1) {
    common->Warning("kyCmdSystemLocal::InsertText: buffer overflow");
    return false;
  }
  // The space left by lines already run is reused when it is large enough. With start 10, "map a"
  // needs 6 bytes with its newline, so start becomes 4 and the pending text stays where it is.
  // Otherwise the pending text is shifted to make room.
  if (current->start >= length) {
    current->start -= length;
  } else {
    memmove(current->text + length, current->text + current->start, static_cast<size_t>(current->length));
    current->start = 0;
  }
  char* front = current->text + current->start;
  memcpy(front, text, static_cast<size_t>(length - 1));
  front[length - 1] = '\n';
  current->length += length;
  return true;
}

// Puts the text of an exec or vstr at the front, followed by an end marker line. insertDepth
// counts the levels whose marker has not been reached yet: a config whose last line runs itself
// leaves one marker behind per round, so the count grows until the limit stops it.
bool kyCmdSystemLocal::InsertNested(const char* what, const char* text) {
  if (current->insertDepth >= MAX_INSERT_DEPTH) {
    common->Warning("%s: nested more than %d levels deep, not run; command chain stopped", what, MAX_INSERT_DEPTH);
    StopChain();
    return false;
  }
  kyStr nested = WithoutMarkerBytes(text);
  // ExecuteCommandBuffer recognises a marker only as a whole line, so the text before it must end
  // with a newline.
  if (nested.Length() && nested[nested.Length() - 1] != '\n') {
    nested += "\n";
  }
  nested += INSERT_END_MARKER;
  // Depth alone does not bound the work: three files that each run the next one twice stay three
  // levels deep but insert 1, 2 and 4 copies. chainBytes adds up all of them, and because it never
  // passes the maximum, the subtraction cannot go negative.
  if (nested.Length() > MAX_CHAIN_EXPANSION - current->chainBytes) {
    common->Warning("%s: command chain expanded past %d bytes, not run; command chain stopped", what,
                    MAX_CHAIN_EXPANSION);
    StopChain();
    return false;
  }
  if (!InsertInParts(nested.c_str())) {
    StopChain();
    return false;
  }
  // Counted only after the insertion succeeded, so the counters agree with the markers in the
  // buffer.
  current->insertDepth++;
  current->chainBytes += nested.Length();
  return true;
}

// Drops what is left of the open levels but keeps text that stood behind the outermost one. With
// two levels open and "echo 1", end marker, "echo 2", end marker, "echo 3" pending, only "echo 3"
// remains. With no level open, as when a single text is over the budget by itself, nothing is
// dropped.
void kyCmdSystemLocal::StopChain() {
  textBuffer_t& buffer = *current;
  // Innermost level first: each marker line met closes one level, an end marker where it stands, a
  // next-part marker by dropping the rest of its file, which ends with that level's end marker.
  while (buffer.insertDepth > 0 && buffer.length > 0) {
    const char* text = buffer.text + buffer.start;
    const char* mark = static_cast<const char*>(memchr(text, '\x1f', static_cast<size_t>(buffer.length)));
    // Without a marker nothing shows where the open levels end, so all pending text goes.
    if (!mark) {
      buffer.length = 0;
      break;
    }
    int end = static_cast<int>(mark - text);
    while (end < buffer.length && text[end] != '\n') {
      end++;
    }
    int consumed = end < buffer.length ? end + 1 : end;
    buffer.start += consumed;
    buffer.length -= consumed;
    buffer.insertDepth--;
  }
  if (buffer.length == 0) {
    buffer.start = 0;
  }
  buffer.insertDepth = 0;
  buffer.chainBytes = 0;
  buffer.laterParts.Clear();  // every rest belongs to one of the levels just closed
}

// Inserts what fits and keeps the rest in laterParts until the marker line behind the first part
// is reached. Cutting only after a line end never splits a command, because a line break ends a
// command even inside quotes.
bool kyCmdSystemLocal::InsertInParts(const char* text) {
  int length = static_cast<int>(strlen(text));
  int room = MAX_CMD_BUFFER - 1 - current->length - 1;  // the inserted text gets a newline
  if (length <= room) {
    return InsertText(text);
  }
  // Cut after the last line end that leaves room for the next-part marker line.
  int limit = room - static_cast<int>(sizeof(NEXT_PART_MARKER));
  int cut = -1;
  for (int i = (limit < length ? limit : length) - 1; i >= 0; i--) {
    if (text[i] == '\n' || text[i] == '\r') {
      cut = i + 1;
      break;
    }
  }
  // Not even one whole line fits, or the buffer is too full for the marker itself.
  if (cut <= 0) {
    common->Warning("kyCmdSystemLocal::InsertText: buffer overflow");
    return false;
  }
  kyStr part;
  part.Append(kyStr(text).Mid(0, cut));
  part += NEXT_PART_MARKER;
  if (!InsertText(part.c_str())) {
    return false;
  }
  current->laterParts.Append(text + cut);
  return true;
}

void kyCmdSystemLocal::BufferCommandText(kyCmdExecMode mode, const char* given) {
  kyStr clean = WithoutMarkerBytes(given);
  const char* text = clean.c_str();
  switch (mode) {
    case CMD_EXEC_NOW:
      // Immediate text has a buffer of its own, so pending main text is neither run nor disturbed.
      // Whatever the commands insert meanwhile also lands there and runs before this call returns.
      // A nested immediate call shares the buffer, and its text goes behind what the outer one has
      // left.
      if (immediateDepth == 0) {
        current = &immediateBuffer;
      }
      immediateDepth++;
      AppendText(text);
      // A pending "wait" must not hold back text that has to be finished on return.
      ExecuteCommandBuffer(false);
      // Only the outermost call switches back; an inner one doing so would leave the outer loop
      // reading the main buffer.
      if (--immediateDepth == 0) {
        current = &mainBuffer;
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
      // This runs the command at once without switching buffers, so text it inserts or appends
      // goes to the buffer in use and waits there for its turn.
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
  while (current->length) {
    // Tested before each line, so "wait 3" ends this call and the next two, and the following text
    // runs in the third call after this one. With nothing buffered the count is not used up and
    // delays whatever text comes next.
    if (honourWait && wait) {
      wait--;
      return;
    }
    textBuffer_t& buffer = *current;
    const char* text = buffer.text + buffer.start;
    int quotes = 0;
    int i;
    // A semicolon ends the command only after an even number of quotes: bind x "a; b"; echo c
    // gives bind x "a; b" first. The count starts afresh for each line, so an unclosed quote
    // reaches no further than its line end.
    for (i = 0; i < buffer.length; i++) {
      char c = text[i];
      if (c == '"') {
        quotes++;
      } else if (c == ';' && !(quotes & 1)) {
        break;
      } else if (c == '\n' || c == '\r') {
        break;
      }
    }
    memcpy(line, text, static_cast<size_t>(i));
    line[i] = '\0';
    // Remove the line and its terminator before running it, so text it inserts runs next.
    if (i >= buffer.length) {
      buffer.start = 0;
      buffer.length = 0;
    } else {
      buffer.start += i + 1;
      buffer.length -= i + 1;
      if (buffer.length == 0) {
        buffer.start = 0;
      }
    }
    if (strcmp(line, NEXT_PART_MARKER) == 0) {
      if (buffer.laterParts.Num() > 0) {
        // The last rest kept belongs to the marker met first, because an inner file sits in front
        // of the marker of the file that ran it. The rest takes the marker's place, may be split
        // again, and opens no new level.
        kyStr rest = buffer.laterParts[buffer.laterParts.Num() - 1];
        buffer.laterParts.RemoveIndex(buffer.laterParts.Num() - 1);
        InsertInParts(rest.c_str());
      }
      continue;
    }
    if (strcmp(line, INSERT_END_MARKER) == 0) {
      // Closing the outermost level ends the chain, so the next one starts with the full byte
      // budget.
      if (buffer.insertDepth > 0 && --buffer.insertDepth == 0) {
        buffer.chainBytes = 0;
      }
      continue;
    }
    if (strcmp(line, "_execTokenized") == 0) {
      if (tokenizedCmds.Num() == 0) {
        continue;  // typed by hand, with nothing queued
      }
      // Sets are taken in the order they were queued, matching the order of their lines.
      args = tokenizedCmds[0];
      tokenizedCmds.RemoveIndex(0);
    } else {
      args.TokenizeString(line, false);
    }
    ExecuteArgs(args);
  }
  // Reached only once the buffer is drained. The return for "wait" leaves earlier, so a paused
  // chain keeps its level, its byte count and its remaining parts.
  current->insertDepth = 0;
  current->chainBytes = 0;
  current->laterParts.Clear();
}

void kyCmdSystemLocal::ExecuteArgs(const kyCmdArgs& given) {
  if (given.Argc() == 0) {
    return;
  }
  const kyCmdArgs* args = &given;
  kyCmdArgs expanded;
  // Only one alias is expanded and its first word is not looked up among the aliases again, so an
  // alias may carry the name of the command it runs. With hi defined as "echo hello", hi "big
  // world" runs echo with the two arguments hello and big world.
  for (aliasDef_t* alias = aliases; alias; alias = alias->next) {
    if (strcasecmp(alias->name, given.Argv(0)) == 0) {
      // The further arguments are kept as they were split: joining and splitting them again
      // would break quoted arguments apart and expand "$" in text that came from a peer.
      expanded.TokenizeString(alias->text, false);
      for (int i = 1; i < given.Argc(); i++) {
        expanded.AppendArg(given.Argv(i));
      }
      args = &expanded;
      break;
    }
  }
  // An alias with empty text called without further arguments leaves nothing to run.
  if (args->Argc() == 0) {
    return;
  }
  commandDef_t** prev = &commands;
  for (commandDef_t* cmd = commands; cmd; prev = &cmd->next, cmd = cmd->next) {
    if (strcasecmp(args->Argv(0), cmd->name) != 0) {
      continue;
    }
    // Most recently used first.
    *prev = cmd->next;
    // For the command already in front, the head was just set to its successor, so these steps
    // restore the same order. Moving comes before running because the function may itself change
    // the list.
    cmd->next = commands;
    commands = cmd;
    // Without a game session, or outside multiplayer, these commands are not restricted. A refusal
    // ends the lookup, so the name is not tried as a cvar.
    if ((cmd->flags & (CMDF_CHEAT | CMDF_TOOL)) && gameSession && gameSession->IsMultiplayer() &&
        !cvarSystem->GetCVarBool("net_allowCheats")) {
      common->Printf("Command '%s' not valid in multiplayer mode.\n", cmd->name);
      return;
    }
    if (cmd->function) {
      // The command may have removed itself by the time it returns, so cmd is not used again.
      cmd->function(*args);
      return;
    }
    // A command registered without a function falls through to the cvars.
    break;
  }
  if (cvarSystem->Command(*args)) {
    return;
  }
  common->Printf("Unknown command '%s'\n", given.Argv(0));
}

// The command line is kept as an argument set, not as text, so PostReloadEngine can queue it again
// without a second split.
void kyCmdSystemLocal::SetupReloadEngine(const kyCmdArgs& args) {
  BufferCommandText(CMD_EXEC_APPEND, "reloadEngine\n");
  reloadArgs = args;
  // The reload signs the user out; the same user is signed in again afterwards, found by the name
  // of its folder (the name the service reports may differ from it).
  zuNetUser* user = netService ? netService->GetActiveUser() : nullptr;
  if (user) {
    reloadUserName = user->GetRawName();
  }
}

// The user is switched back before the kept command is queued, so that command runs with the same
// user as before. If no folder name matches, nobody is activated.
bool kyCmdSystemLocal::PostReloadEngine() {
  if (netService) {
    if (zuNetUser* active = netService->GetActiveUser()) {
      active->Deactivate();
    }
    int count = netService->GetNumUsers();
    for (int i = 0; i < count; i++) {
      zuNetUser* user = netService->GetUser(i);
      if (user && strcasecmp(user->GetRawName(), reloadUserName.c_str()) == 0) {
        user->Activate();
        break;
      }
    }
  }
  reloadUserName.Clear();
  if (reloadArgs.Argc() == 0) {
    return false;
  }
  BufferCommandArgs(CMD_EXEC_APPEND, reloadArgs);
  reloadArgs.Clear();
  return true;
}

void kyCmdSystemLocal::ListByFlags(const kyCmdArgs& args, int flags) {
  kyStr filter;
  if (args.Argc() > 1) {
    filter = args.JoinArgs(1, -1, false);
    // Blanks are removed so that a filter typed in pieces works as one: "* snd *" becomes "*snd*".
    filter.Replace(" ", "");
  }
  kyList<commandDef_t*> list;
  for (commandDef_t* cmd = commands; cmd; cmd = cmd->next) {
    if (!(cmd->flags & flags)) {
      continue;
    }
    if (filter.Length() && !kyStr::MatchesFilter(filter.c_str(), cmd->name, false)) {
      continue;
    }
    list.Append(cmd);
  }
  // Insertion sort keeps equal names in list order.
  for (int i = 1; i < list.Num(); i++) {
    commandDef_t* cmd = list[i];
    int j = i - 1;
    while (j >= 0 && strcasecmp(list[j]->name, cmd->name) > 0) {
      list[j + 1] = list[j];
      j--;
    }
    list[j + 1] = cmd;
  }
  for (int i = 0; i < list.Num(); i++) {
    common->Printf("  %-21s %s\n", list[i]->name, list[i]->description);
  }
  common->Printf("%i commands\n", list.Num());
}

void kyCmdSystemLocal::ListCmds_f(const kyCmdArgs& args) { cmdSystemLocal.ListByFlags(args, CMDF_ALL); }
void kyCmdSystemLocal::ListSystemCmds_f(const kyCmdArgs& args) { cmdSystemLocal.ListByFlags(args, CMDF_SYSTEM); }
void kyCmdSystemLocal::ListRendererCmds_f(const kyCmdArgs& args) { cmdSystemLocal.ListByFlags(args, CMDF_RENDERER); }
void kyCmdSystemLocal::ListSoundCmds_f(const kyCmdArgs& args) { cmdSystemLocal.ListByFlags(args, CMDF_SOUND); }
void kyCmdSystemLocal::ListGameCmds_f(const kyCmdArgs& args) { cmdSystemLocal.ListByFlags(args, CMDF_GAME); }
void kyCmdSystemLocal::ListToolCmds_f(const kyCmdArgs& args) { cmdSystemLocal.ListByFlags(args, CMDF_TOOL); }

void kyCmdSystemLocal::Wait_f(const kyCmdArgs& args) {
  // Without a number, or with more than one argument, the delay is one call. Text that atoi cannot
  // read counts as 0, which means no delay.
  if (args.Argc() == 2) {
    int count = atoi(args.Argv(1));
    cmdSystemLocal.wait = count > 0 ? count : 0;  // a negative count never stalls the buffer
  } else {
    cmdSystemLocal.wait = 1;
  }
}

void kyCmdSystemLocal::Echo_f(const kyCmdArgs& args) {
  for (int i = 1; i < args.Argc(); i++) {
    // The argument is passed as data for "%s", so percent signs in it are printed as they are.
    common->Printf("%s ", args.Argv(i));
  }
  common->Printf("\n");
}

void kyCmdSystemLocal::Parse_f(const kyCmdArgs& args) {
  // Starts at 0, so the command's own name is listed too and the numbers match Argv.
  for (int i = 0; i < args.Argc(); i++) {
    common->Printf("%i: %s\n", i, args.Argv(i));
  }
}

void kyCmdSystemLocal::Vstr_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("vstr <variablename> : execute a variable command\n");
    return;
  }
  // The value is not run here: it goes to the front of the buffer, and the execution loop picks it
  // up once this command returns.
  cmdSystemLocal.InsertNested("vstr", cvarSystem->GetCVarString(args.Argv(1)));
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
  // The contents are read as a C string, so nothing behind a zero byte would run. InsertNested
  // works on a copy, which is why the file can be freed right after, before any of its lines has
  // run.
  cmdSystemLocal.InsertNested("exec", static_cast<const char*>(buffer));
  fileSystem->FreeFile(buffer);
}
