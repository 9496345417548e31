// The language string table: choosing and reloading the language's ".lang" files, text lookup
// and the search for a free string identifier.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/containers/StrList.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "framework/commands/CmdSystem.h"
#include "framework/common/CommonConfig.h"
#include "framework/common/CommonLocal.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclLocStr.h"
#include "framework/game/Game.h"

static kyLangDict languageDict;

kyLangDict* Com_GetLanguageDict() { return &languageDict; }

namespace {

// The language names a folder and is pasted into the command that runs its default bindings, so
// only a plain name is taken: letters, digits, '_' and '-', without the blanks and line break that
// "language.cfg" usually ends with. Anything else is refused and the last good name is kept.
class kyLanguageNameGuard : public kyCVarCallback {
public:
  void Attach() {
    lastGood = "english";
    cvar = cvarSystem->Find("sys_lang");
    if (cvar) {
      cvar->RegisterCallback(this);
      OnChanged();
    }
  }

  void OnChanged() override {
    if (busy || !cvar) {
      return;
    }
    const char* text = cvar->GetString();
    kyStr name = text;
    name.StripLeadingWhitespace();
    name.StripTrailingWhitespace();
    if (!IsPlainName(name)) {
      common->Warning("sys_lang \"%s\" is not a language name (letters, digits, '_' and '-'); keeping \"%s\"",
                      text, lastGood.c_str());
      name = lastGood;
    }
    lastGood = name;
    if (name != text) {
      busy = true;
      cvar->SetString(name.c_str());
      busy = false;
    }
  }

private:
  static bool IsPlainName(const kyStr& name) {
    if (name.Length() == 0) {
      return false;
    }
    for (int i = 0; i < name.Length(); i++) {
      const char c = name[i];
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
        return false;
      }
    }
    return true;
  }

  kyCVar* cvar = nullptr;
  kyStr lastGood;
  bool busy = false;
};

kyLanguageNameGuard languageNameGuard;

}  // namespace

void Com_GuardLanguageName() { languageNameGuard.Attach(); }

static void ListLanguageFiles(kyStrList& files) {
  kyStr folder = "localization/";
  folder += cvarSystem->GetCVarString("sys_lang");
  folder += "/strings";
  fileList_t* list = fileSystem->ListFilesTree(folder.c_str(), ".lang", true);
  files.Clear();
  for (int i = 0; list && i < list->GetNumFiles(); i++) {
    files.Append(list->GetFile(i));
  }
  fileSystem->FreeFileList(list);
}

void Com_ReloadLanguage(bool reloadFonts) {
  languageDict.Clear();
  kyStrList files;
  ListLanguageFiles(files);
  kyCVar* language = cvarSystem->Find("sys_lang");
  // Resetting a language that already is the default changes nothing but would mark the archived
  // cvar changed and rewrite the configuration files on every start without language files.
  if (files.Num() == 0 && !(language && language->IsDefault())) {
    cmdSystem->BufferCommandText(CMD_EXEC_NOW, "reset sys_lang");
    ListLanguageFiles(files);
  }
  for (int i = 0; i < files.Num(); i++) {
    languageDict.Load(files[i].c_str(), false);
  }
  common->DPrintf("Reloading language strings...");
  int reloaded = 0;
  if (declManager) {
    const int type = declManager->GetDeclTypeHandles().locString;
    int count = type >= 0 ? declManager->GetNumDecls(type) : 0;
    for (int i = 0; i < count; i++) {
      kyDecl* decl = declManager->DeclByIndex(type, i, true);
      if (decl && decl->IsValid()) {
        decl->ParseLocal();  // takes its text from the new table
        reloaded += decl->GetState() == DS_PARSED;
      }
    }
  }
  common->DPrintf("Done.\nReloaded %i strings\n", reloaded);
  // The font manager's language-change notice comes with the font manager.
  if (reloadFonts && commonLocal.Game()) {
    kyLanguageListener* listener = commonLocal.Game()->GetLanguageListener();
    if (listener) {
      listener->OnLanguageReloaded();
    }
  }
}

static kyWStr Widen(const char* text) {
  kyWStr out;
  for (const char* p = text; *p; p++) {
    out.Append(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  return out;
}

kyWStr Com_LocalizeDeclText(const zuDeclLocStr* decl, const kyList<kyWStr>& args) {
  if (!decl) {
    return Widen("###UNLOCALIZED STRING###");
  }
  kyWStr out;
  if (!decl->Format(out, args)) {
    common->Warning("Failed to localize '%s'", decl->GetName());
  }
  return out;
}

kyWStr Com_LocalizeText(const char* name, const kyList<kyWStr>& args) {
  const char* given = name ? name : "";
  kyDecl* found = nullptr;
  if (declManager) {
    found = declManager->FindType(declManager->GetDeclTypeHandles().locString, given, false);
  }
  if (auto* decl = dynamic_cast<zuDeclLocStr*>(found)) {
    return Com_LocalizeDeclText(decl, args);
  }
  char text[1024];
  snprintf(text, sizeof(text), "###%s###", given);
  return Widen(text);
}

kyStr Com_FindFreeStringId(const char* id) {
  const char* digits = id ? id : "";
  if (strncasecmp(digits, "#str_", 5) == 0) {
    digits += 5;
  } else if (strncasecmp(digits, "str_", 4) == 0) {
    digits += 4;
  }
  // The width is the author's; a longer run than any number can fill is capped.
  int width = static_cast<int>(strlen(digits));
  if (width > 19) {
    width = 19;
  }
  long long n = atoll(digits);
  char text[64];
  do {
    n++;
    snprintf(text, sizeof(text), "#str_%0*lld", width, n);
  } while (languageDict.FindKeyValue(text) && n < 0x7fffffffffffffffLL);
  return text;
}

kyLangDict* kyCommonLocal::GetLanguageDict() { return Com_GetLanguageDict(); }
kyWStr kyCommonLocal::LocalizeText(const char* name, const kyList<kyWStr>& args) { return Com_LocalizeText(name, args); }
kyWStr kyCommonLocal::LocalizeDeclText(const zuDeclLocStr* decl, const kyList<kyWStr>& args) {
  return Com_LocalizeDeclText(decl, args);
}
