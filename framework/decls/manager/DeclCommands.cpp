// The manager's console commands and the per-type list, dot and print commands.
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/manager/DeclBinaryFormat.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Image.h"
#include "sound/SoundSystem.h"

namespace {

// Connects the declaration console commands to the shared declManagerLocal and walks its lists of
// types, records and files. One table holds the manager commands; another has a row for each list,
// dot or print command of a type, and templates make a function per row that passes the type name
// to ListType, DotType or PrintType. Reports read the records' state and flags, while the reload,
// reparse and test commands, and the reparseall mode, parse records again or for the first time.
// RegisterCommands and RemoveCommands walk the same tables, so a new row needs no further code.
enum listMode_t { LIST_CURRENT, LIST_ALL, LIST_EVER, LIST_REPARSE_ALL };

// Case is ignored. A word that matches none of the modes falls through to LIST_CURRENT, so a
// mistyped mode still lists something.
listMode_t ListMode(const kyCmdArgs& args) {
  const char* mode = args.Argv(1);
  if (kyStr::CompareNoCase(mode, "reparseall") == 0) {
    return LIST_REPARSE_ALL;
  }
  if (kyStr::CompareNoCase(mode, "all") == 0) {
    return LIST_ALL;
  }
  if (kyStr::CompareNoCase(mode, "ever") == 0) {
    return LIST_EVER;
  }
  return LIST_CURRENT;
}

void PrintValidTypes() {
  common->Printf("valid types: ");
  for (kyDeclTypeEntry* entry : declManagerLocal.types) {
    if (entry->type) {
      common->Printf("%s ", entry->type->GetName());
    }
  }
  common->Printf("\n");
}

// Totals are kept in bytes and divided only when printed, so they can exceed the sum of the rows:
// two types of 1900 bytes each print 1k and 1k, while the total prints 3800 / 1024 = 3KB.
void ListDecls_f(const kyCmdArgs&) {
  size_t totalStructs = 0;
  int totalDecls = 0;
  for (kyDeclTypeEntry* entry : declManagerLocal.types) {
    if (!entry->type) {
      continue;
    }
    size_t size = 0;
    for (kyDeclLocal* decl : entry->decls) {
      // decl->self is tested instead of calling GetDecl(), which would allocate an object for a
      // record just to measure it.
      size += decl->Size() + (decl->self ? decl->self->Size() : 0);
    }
    totalStructs += size;
    totalDecls += entry->decls.Num();
    common->Printf("%4ik %4i %s\n", static_cast<int>(size / 1024), entry->decls.Num(), entry->type->GetName());
  }
  int64_t totalText = 0;
  for (kyDeclSourceFile* file : declManagerLocal.files) {
    totalText += file->fileSize;
  }
  common->Printf("%i total decls in %i decl files\n", totalDecls, declManagerLocal.files.Num());
  common->Printf("%iKB in text, %iKB in structures\n", static_cast<int>(totalText / 1024),
                 static_cast<int>(totalStructs / 1024));
}

// Turns the argument into the inputs of Reload. The word all sets the force flag, another single
// word is a path prefix that limits the files checked, and no argument or more than one checks the
// files without a prefix. Because all is tested first, it can't serve as a prefix.
void ReloadDecls_f(const kyCmdArgs& args) {
  if (soundSystem) {
    soundSystem->SetDeclsReloading(1);
  }
  // Clears the sound system's reloading flag when the function is left, also when an exception
  // comes out of Reload; otherwise the flag would stay set.
  struct Done {
    ~Done() {
      if (soundSystem) {
        soundSystem->SetDeclsReloading(0);
      }
    }
  } done;
  if (args.Argc() == 2 && kyStr::CompareNoCase(args.Argv(1), "all") == 0) {
    common->Printf("reloading all decl files:\n");
    declManagerLocal.Reload(true);
  } else if (args.Argc() == 2) {
    common->Printf("reloading changed decl files in '%s':\n", args.Argv(1));
    declManagerLocal.Reload(false, args.Argv(1));
  } else {
    common->Printf("reloading changed decl files:\n");
    declManagerLocal.Reload(false);
  }
}

// Parses again the records of one type that were parsed before, defaulted ones included. Unparsed
// records are left alone, since EnsureParsed will parse them from their present text when they are
// needed.
void ReparseDecls_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("usage: reparseDecls <type>\n");
    PrintValidTypes();
    return;
  }
  kyDeclTypeEntry* entry = declManagerLocal.FindTypeEntry(args.Argv(1));
  if (!entry) {
    common->Printf("kyDeclManagerLocal::ReparseDecls_f : Unknown decl type '%s'\n", args.Argv(1));
    return;
  }
  const int handle = entry->type->GetTypeHandle();
  for (int i = 0; i < declManagerLocal.GetNumDecls(handle); i++) {
    kyDecl* decl = declManagerLocal.DeclByIndex(handle, i, false);
    if (decl->GetState() != DS_UNPARSED) {
      decl->ParseLocal();
    }
  }
}

void TouchDecl_f(const kyCmdArgs& args) {
  if (args.Argc() != 3) {
    common->Printf("usage: touch <type> <name>\n");
    PrintValidTypes();
    return;
  }
  kyDeclTypeEntry* entry = declManagerLocal.FindTypeEntry(args.Argv(1));
  if (!entry) {
    common->Printf("kyDeclManagerLocal::TouchDecl_f Unknown decl type '%s'\n", args.Argv(1));
    return;
  }
  if (!declManagerLocal.FindType(entry->type->GetTypeHandle(), args.Argv(2), false)) {
    common->Printf("kyDeclManagerLocal::TouchDecl_f %s '%s' not found\n", entry->type->GetName(), args.Argv(2));
  }
}

void ListBinaryDecls_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("usage: listBinaryDecls <source file>\n");
    return;
  }
  kyDeclSourceFile* file = declManagerLocal.FindSourceFile(args.Argv(1));
  if (!file) {
    return;
  }
  kyFile* f = fileSystem->OpenFileReadDefault(file->GetBinaryName());
  if (!f) {
    return;
  }
  kyList<declBinaryEntry_t> directory;
  const int32_t checksum = Decl_ReadBinaryDirectory(f, directory);
  // A rejected file gives an empty directory and the checksum -1, so the entry count decides what
  // is printed, not the checksum.
  if (directory.Num() > 0) {
    common->Printf("checksum: %i\n", checksum);
    for (const declBinaryEntry_t& entry : directory) {
      // Both start at zero for each entry, so a failed seek prints sizes of 0 and not those of the
      // previous entry.
      uint32_t size = 0;
      uint32_t stored = 0;
      // The block header: the unpacked size, then the stored one.
      if (f->Seek(static_cast<long>(entry.offset), FS_SEEK_SET) == 0) {
        f->Read(&size, 4);
        f->Read(&stored, 4);
      }
      common->Printf("%s %s: offset %i, size %ub (uncompressed %ub)\n", entry.typeName.c_str(), entry.declName.c_str(),
                     static_cast<int>(entry.offset), stored, size);
    }
  } else {
    common->Printf("No decl entries");
  }
  fileSystem->CloseFile(f);
}

// Sums three byte counts per type: the record itself, its open binary stream and its text. Unlike
// listDecls it leaves out decl->self, so the two commands' figures differ once objects exist.
void DeclMemoryReport_f(const kyCmdArgs&) {
  double base = 0, binary = 0, text = 0;
  int count = 0;
  for (kyDeclTypeEntry* entry : declManagerLocal.types) {
    if (!entry->type) {
      continue;
    }
    double typeBase = 0, typeBinary = 0, typeText = 0;
    for (kyDeclLocal* decl : entry->decls) {
      typeBase += static_cast<double>(decl->Size());
      typeBinary += decl->binaryFile ? decl->binaryFile->Length() : 0;
      typeText += decl->textLength;
    }
    common->Printf("%s (%i total decls):\n   base %.2fKb   binary %.2fKb   text %.2fKb\n", entry->type->GetName(),
                   entry->decls.Num(), typeBase / 1024, typeBinary / 1024, typeText / 1024);
    base += typeBase;
    binary += typeBinary;
    text += typeText;
    count += entry->decls.Num();
  }
  common->Printf("\n========\ntotal: base %.2fKb   binary %.2fKb   text %.2fKb\n", base / 1024, binary / 1024, text / 1024);
  common->Printf("%i total decls\n", count);
  const int packed = declManagerLocal.tokenCacheFile ? declManagerLocal.tokenCacheFile->Length() : 0;
  common->Printf("Global Token Cache: %.2fKb (%.2fKb uncompressed)\n", packed / 1024.0,
                 Decl_TokenCacheBytes(declManagerLocal.globalTokenCache) / 1024.0);
}

void ListOutOfLevelDecls_f(const kyCmdArgs&) {
  for (kyDeclTypeEntry* entry : declManagerLocal.types) {
    if (!entry->type) {
      continue;
    }
    for (kyDeclLocal* decl : entry->decls) {
      if (decl->flags & DECL_PARSED_OUTSIDE_LEVEL_LOAD) {
        common->Printf("%s %s\n", entry->type->GetName(), decl->name.c_str());
      }
    }
  }
}

// Writes a line into a file that may be missing.
void WriteLine(kyFile* f, const char* text) {
  if (f) {
    f->Write(text, static_cast<int>(strlen(text)));
  }
}

// Parses the records that are still unparsed and reports those that end up defaulted. Their type
// and name pairs go to the blacklist file; the optional file named by the argument gets a line per
// source file whose declarations all defaulted. Warnings are off meanwhile, as the lines printed
// here report the failures.
void TestDecls_f(const kyCmdArgs& args) {
  common->DisableWarnings();
  kyFile* batch = nullptr;
  if (args.Argc() > 1) {
    // The named file only ever gets report lines, and only below the save path.
    if (IsSafeRelativePath(args.Argv(1))) {
      batch = fileSystem->OpenFileWrite(args.Argv(1), "fs_savepath");
    } else {
      common->Printf("testDecls: refusing the file name '%s'\n", args.Argv(1));
    }
  }
  kyFile* blacklist = fileSystem->OpenFileWrite("decl_blacklist.dat", "fs_savepath");
  // Turns warnings back on and closes both files at scope exit, so an exception that the catch
  // below doesn't take can't leave warnings disabled.
  struct Restore {
    kyFile* batch;
    kyFile* blacklist;
    ~Restore() {
      common->EnableWarnings();
      fileSystem->CloseFile(batch);
      fileSystem->CloseFile(blacklist);
    }
  } restore{batch, blacklist};
  char line[2048];
  int parses = 0;
  for (kyDeclTypeEntry* entry : declManagerLocal.types) {
    if (!entry->type) {
      continue;
    }
    const char* typeName = entry->type->GetName();
    for (kyDeclLocal* decl : entry->decls) {
      decl->GetDecl();
      if (decl->state == DS_UNPARSED) {
        // When the type's parse throws, ParseLocal sets DS_DEFAULTED before it rethrows. Such a
        // record prints the failure line here, then the defaulted line below, and also enters the
        // blacklist. The catch lets the run go on with the next record.
        try {
          decl->ParseLocal();
        } catch (const kyException&) {
          common->Printf("%s, '%s' parse failure, file '%s' line %i\n", typeName, decl->name.c_str(), decl->GetFileName(),
                         decl->sourceLine);
        }
        // Every image the declarations load stays loaded otherwise: a full test would hold them all.
        if (++parses % 30 == 0 && imageManager) {
          imageManager->PurgeAllImages();
        }
      }
      if (decl->state == DS_DEFAULTED) {
        common->Printf("%s, '%s' defaulted, file '%s' line %i\n", typeName, decl->name.c_str(), decl->GetFileName(),
                       decl->sourceLine);
        snprintf(line, sizeof(line), "\"%s\" \"%s\"\n", typeName, decl->name.c_str());
        WriteLine(blacklist, line);
      }
    }
  }
  // Comes after the loop over the types because it needs the final states; a single record in
  // another state clears allDefaulted for its file.
  for (kyDeclSourceFile* file : declManagerLocal.files) {
    bool allDefaulted = true;
    for (kyDeclLocal* decl = file->firstDecl; decl; decl = decl->nextInFile) {
      allDefaulted &= decl->state == DS_DEFAULTED;
    }
    if (allDefaulted) {
      snprintf(line, sizeof(line), "file '%s', all declarations defaulted\n", file->name.c_str());
      common->Printf("%s", line);
      WriteLine(batch, line);
    }
  }
}

// The words that ListMode understands, offered by ListModeCompletion. A new mode has to be added
// in both places.
const char* const listModes[] = {"current", "all", "ever", "reparseall"};

void ListModeCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  for (const char* mode : listModes) {
    callback((kyStr(args.Argv(0)) + " " + mode).c_str());
  }
}

// One list, dot or print command of one type.
struct typeCommand_t {
  const char* name;
  const char* help;
  const char* typeName;
  char kind;  // 'l' list, 'd' dot, 'p' print
};

// The row number links this table to TypeCommandTable: the function and completion at index i are
// instantiated from row i. Rows can be reordered freely, since the other two arrays are built from
// this one.
const typeCommand_t typeCommands[] = {
    {"listTables", "lists tables", "table", 'l'},
    {"listMaterials", "lists materials", "material", 'l'},
    {"listSkins", "lists skins", "skin", 'l'},
    {"listSoundShaders", "lists sound shaders", "sound", 'l'},
    {"listEntityDefs", "lists entity defs", "entityDef", 'l'},
    {"listEffects", "lists effects systems", "effect", 'l'},
    {"listAF", "lists articulated figures", "articulatedFigure", 'l'},
    {"listStuffTypes", "lists stuff types", "stuffType", 'l'},
    {"listDecals", "lists decal types", "decal", 'l'},
    {"listSurfaceTypes", "lists surface types", "surfaceType", 'l'},
    {"listTemplates", "lists templates", "template", 'l'},
    {"listLocStrs", "lists localization strings", "locString", 'l'},
    {"listRenderBindings", "lists render bindings", "renderBinding", 'l'},
    {"listRenderPrograms", "lists render programs", "renderProgram", 'l'},
    {"dotRenderPrograms", "dots render programs", "renderProgram", 'd'},
    {"printTable", "prints a table", "table", 'p'},
    {"printMaterial", "prints a material", "material", 'p'},
    {"printSkin", "prints a skin", "skin", 'p'},
    {"printSoundShader", "prints a sound shader", "sound", 'p'},
    {"printEntityDef", "prints an entity def", "entityDef", 'p'},
    {"printEffects", "prints an effects system", "effect", 'p'},
    {"printAF", "prints an articulated figure", "articulatedFigure", 'p'},
    {"printStuffType", "prints a stuff type", "stuffType", 'p'},
    {"printDecal", "prints a decal type", "decal", 'p'},
    {"printSurfaceType", "prints a surface type", "surfaceType", 'p'},
    {"printTemplate", "prints a template", "template", 'p'},
    {"printLocStr", "prints a localization string", "locString", 'p'},
};
constexpr int NUM_TYPE_COMMANDS = sizeof(typeCommands) / sizeof(typeCommands[0]);

// The command functions take no context, so each row gets its own instantiation.
template <int row>
void TypeCommand_f(const kyCmdArgs& args) {
  // The row is a template argument: TypeCommand_f<3> reads typeCommands[3], which is
  // listSoundShaders, and calls ListType with "sound". A kind other than 'l' or 'd' is handled as
  // print.
  const typeCommand_t& c = typeCommands[row];
  if (c.kind == 'l') {
    declManagerLocal.ListType(args, c.typeName);
  } else if (c.kind == 'd') {
    declManagerLocal.DotType(args, c.typeName);
  } else {
    declManagerLocal.PrintType(args, c.typeName);
  }
}

template <int row>
void TypeNameCompletion(const kyCmdArgs& args, argCompletionCallback_t callback) {
  cmdSystem->ArgCompletion_DeclName(args, callback, typeCommands[row].typeName);
}

template <int... rows>
struct TypeCommandTable {
  static constexpr cmdFunction_t functions[] = {TypeCommand_f<rows>...};
  static constexpr argCompletion_t completions[] = {TypeNameCompletion<rows>...};
};

// Needed for its return type only: the sequence argument lets the compiler deduce the row numbers,
// and decltype picks up the resulting TypeCommandTable without a call at run time.
template <int... rows>
constexpr TypeCommandTable<rows...> MakeTable(std::integer_sequence<int, rows...>) {
  return {};
}

using typeTable = decltype(MakeTable(std::make_integer_sequence<int, NUM_TYPE_COMMANDS>()));

struct managerCommand_t {
  const char* name;
  cmdFunction_t function;
  int flags;
  const char* help;
};

const managerCommand_t managerCommands[] = {
    {"listDecls", ListDecls_f, CMDF_SYSTEM, "lists all decls"},
    {"reloadDecls", ReloadDecls_f, CMDF_SYSTEM | CMDF_CHEAT, "reloads decls"},
    {"reparseDecls", ReparseDecls_f, CMDF_SYSTEM | CMDF_CHEAT, "reparses decls"},
    {"touch", TouchDecl_f, CMDF_SYSTEM | CMDF_CHEAT, "touches a decl"},
    {"listBinaryDecls", ListBinaryDecls_f, CMDF_SYSTEM, "lists the contents of a binary decl file"},
    {"declMemoryReport", DeclMemoryReport_f, CMDF_SYSTEM, "provides a memory report for loaded decls"},
    {"listOutOfLevelDecls", ListOutOfLevelDecls_f, CMDF_SYSTEM, "lists all decls which were parsed outside of level load"},
};

}  // namespace

void kyDeclManagerLocal::RegisterCommands() {
  if (!cmdSystem) {
    return;
  }
  for (const managerCommand_t& c : managerCommands) {
    cmdSystem->AddCommand(c.name, c.function, c.flags, c.help);
  }
  for (int i = 0; i < NUM_TYPE_COMMANDS; i++) {
    // Print rows take a declaration name as their argument, list and dot rows take a mode, so the
    // completion follows the kind.
    argCompletion_t completion = typeCommands[i].kind == 'p' ? typeTable::completions[i] : ListModeCompletion;
    cmdSystem->AddCommand(typeCommands[i].name, typeTable::functions[i], CMDF_SYSTEM, typeCommands[i].help, completion);
  }
  cmdSystem->AddCommand("testDecls", TestDecls_f, CMDF_SYSTEM, "runs through all decls and checks for broken/defaulted ones");
}

// Removes by name what RegisterCommands added. A command registered outside the two tables needs
// its own line here, as testDecls has.
void kyDeclManagerLocal::RemoveCommands() {
  if (!cmdSystem) {
    return;
  }
  for (const managerCommand_t& c : managerCommands) {
    cmdSystem->RemoveCommand(c.name);
  }
  for (const typeCommand_t& c : typeCommands) {
    cmdSystem->RemoveCommand(c.name);
  }
  cmdSystem->RemoveCommand("testDecls");
}

// ---- list, dot and print of one type

void kyDeclManagerLocal::ListType(const kyCmdArgs& args, const char* typeName) {
  // The mode decides which records pass the filter below: current needs a parsed record referenced
  // this level, ever needs a parsed one, and all and reparseall let everything through.
  const listMode_t mode = ListMode(args);
  common->Printf("--------------------\n");
  kyDeclTypeEntry* entry = FindTypeEntry(typeName);
  if (!entry) {
    return;
  }
  int listed = 0;
  for (kyDeclLocal* decl : entry->decls) {
    if (mode == LIST_REPARSE_ALL) {
      // Parsing comes before the state is read, so the filter and the D mark go by the new result
      // and not the old one.
      decl->ParseLocal();
    }
    const bool valid = decl->state != DS_UNPARSED;
    const bool thisLevel = (decl->flags & DECL_REFERENCED_THIS_LEVEL) != 0;
    if ((mode == LIST_CURRENT && !(valid && thisLevel)) || (mode == LIST_EVER && !valid)) {
      continue;
    }
    // The mark is * for a record referenced this level, . for one referenced at some other time
    // and a blank for one never referenced. In current mode the filter has already ensured the
    // first case.
    const char* mark = mode == LIST_CURRENT ? "*" : thisLevel ? "*" : decl->EverReferenced() ? "." : " ";
    common->Printf("%s%s%4i: ", mark, decl->state == DS_DEFAULTED ? "D" : " ", decl->index);
    if (valid) {
      decl->GetDecl()->List();
    } else {
      common->Printf("%s %s line %i\n", decl->name.c_str(), decl->GetFileName(), decl->sourceLine);
    }
    listed++;
  }
  common->Printf("--------------------\n");
  common->Printf("%i of %i %s\n", listed, entry->decls.Num(), entry->type->GetName());
}

// Prints one Graphviz digraph to the console, with PrintDot adding each record's part. Unparsed
// records are skipped in all mode too, so all and ever give the same output here, unlike in
// ListType.
void kyDeclManagerLocal::DotType(const kyCmdArgs& args, const char* typeName) {
  const listMode_t mode = ListMode(args);
  common->Printf("--------------------\n");
  kyDeclTypeEntry* entry = FindTypeEntry(typeName);
  if (!entry) {
    return;
  }
  common->Printf("digraph G {\n");
  for (kyDeclLocal* decl : entry->decls) {
    if (mode == LIST_REPARSE_ALL) {
      decl->ParseLocal();
    }
    if (decl->state != DS_UNPARSED && (mode != LIST_CURRENT || (decl->flags & DECL_REFERENCED_THIS_LEVEL))) {
      decl->GetDecl()->PrintDot();
    }
  }
  common->Printf("}\n");
}

void kyDeclManagerLocal::PrintType(const kyCmdArgs& args, const char* typeName) {
  if (args.Argc() < 2) {
    common->Printf("USAGE: Print<decl type> <decl name> [type specific parms]\n");
    return;
  }
  kyDeclTypeEntry* entry = FindTypeEntry(typeName);
  if (!entry) {
    common->Printf("Invalid decl type %s\n", typeName);
    return;
  }
  kyDeclLocal* decl = FindDeclRecord(entry->type->GetTypeHandle(), args.Argv(1), false);
  if (!decl) {
    common->Printf("%s '%s' not found.\n", entry->type->GetName(), args.Argv(1));
    return;
  }
  common->Printf("%s %s:\n", entry->type->GetName(), decl->name.c_str());
  common->Printf("source: %s:%i\n", decl->sourceFile ? decl->sourceFile->name.c_str() : "*implicit*", decl->sourceLine);
  common->Printf("----------\n");
  if (decl->textSource) {
    common->Printf("%s\n", decl->textSource);
  } else {
    common->Printf("NO SOURCE\n");
  }
  common->Printf("----------\n");
  common->Printf("%s", decl->state == DS_DEFAULTED ? "<DEFAULTED>\n" : decl->state == DS_PARSED ? "Parsed.\n" : "Unparsed.\n");
  // The narrower flag is tested first, because a record that carries both flags has to be reported
  // as in use now.
  if (decl->flags & DECL_REFERENCED_THIS_LEVEL) {
    common->Printf("Currently referenced this level.\n");
  } else if (decl->flags & DECL_REFERENCED) {
    common->Printf("Referenced in a previous level.\n");
  } else {
    common->Printf("Never referenced.\n");
  }
  if (decl->self) {
    decl->self->Print();
  }
}

// Prints a touch command for each record referenced this level and copies it to the file, if there
// is one. The lines have the form TouchDecl_f reads, the command word followed by type and name,
// so running them looks the same records up again.
void kyDeclManagerLocal::WriteTouchCommands(kyFile* file) {
  char line[2048];
  for (kyDeclTypeEntry* entry : types) {
    if (!entry->type) {
      continue;
    }
    for (kyDeclLocal* decl : entry->decls) {
      if (decl->flags & DECL_REFERENCED_THIS_LEVEL) {
        snprintf(line, sizeof(line), "touch %s %s\n", entry->type->GetName(), decl->name.c_str());
        common->Printf("%s", line);
        WriteLine(file, line);
      }
    }
  }
}
