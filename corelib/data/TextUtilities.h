// zuTextUtilities: one shared record of the indent level of every file being written as nested text,
// so a writer handed a file in the middle of a block indents its lines to match without being told.
#pragma once

#include "corelib/containers/List.h"

class kyFile;

class zuTextUtilities {
public:
  // Created on first use (under a lock) and kept until its module goes (the program's end, or a
  // plug-in's unload).
  static zuTextUtilities* GetInstance();

  // Writes text (unchanged, "%" included) behind one tab a level when indent is set, in one write;
  // returns the file's write result. An unregistered file is at level 0.
  int Write(kyFile* file, const char* text, bool indent);
  void Indent(kyFile* file);
  // Warns on an unbalanced call and stays at level 0.
  void Unindent(kyFile* file);
  // Forgets the file; warns when it was not registered.
  void CloseFile(kyFile* file);
  // Forgets the file silently, registered or not. Called when a file object is finished with, so a
  // later file object at the same address does not inherit its entry.
  void ForgetFile(const kyFile* file);

  // The file's level, 0 when it is not registered.
  int GetIndentLevel(const kyFile* file) const;
  bool IsRegistered(const kyFile* file) const { return FindFile(file) >= 0; }

private:
  zuTextUtilities() : files(16), levels(16) {}
  int FindFile(const kyFile* file) const;

  kyList<kyFile*> files;
  kyList<int> levels;
};
