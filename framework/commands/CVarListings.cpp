// The cvar listings and exports: "listCVars" in its four views, "dumpCVars", "wikiCVars" and
// "htmlCVars".
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CVarSystemLocal.h"

// Lists the registered cvars on the console in four views and exports them as a text dump, a wiki
// table or an HTML page. Each command takes a name-sorted array of record pointers from
// SortedCVars and walks it, and no cvar is changed on the way. The listing prints through
// common->Printf, while the exports open a file under fs_userpath, write it through one formatting
// helper and close it. The wiki and HTML exports share the builders for the type and default texts
// and cover just the records flagged CVF_STATIC.
static void FilePrintf(kyFile* f, const char* fmt, ...) {
  va_list list;
  va_start(list, fmt);
  kyStr text;
  char small[1024];
  va_list copy;
  // A va_list is used up by the call that reads it, so the measuring pass runs on a copy and the
  // original stays fresh for the second pass.
  va_copy(copy, list);
  int n = vsnprintf(small, sizeof(small), fmt, copy);
  va_end(copy);
  // vsnprintf returns the full length without the terminator: 1023 still fits the buffer, 1024
  // means the text was cut and must be formatted again into n + 1 bytes.
  if (n >= static_cast<int>(sizeof(small))) {
    char* big = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    vsnprintf(big, static_cast<size_t>(n) + 1, fmt, list);
    f->Write(big, n);
    free(big);
  } else if (n > 0) {
    // An empty text (0) or a format error (negative) writes nothing.
    f->Write(small, n);
  }
  va_end(list);
}

// Collects the records that carry at least one of the given flags, then sorts them by name without
// regard to case. The pointers are borrowed: Restart_f and Shutdown delete records, so the list
// must not be kept across them.
void kyCVarSystemLocal::SortedCVars(int flags, kyList<kyInternalCVar*>& out) const {
  out.Clear();
  for (int i = 0; i < cvars.Num(); i++) {
    if (cvars[i]->flags & flags) {
      out.Append(cvars[i]);
    }
  }
  // Insertion sort: everything before i is already in order. The record is held in cvar because
  // the first shift overwrites its slot.
  for (int i = 1; i < out.Num(); i++) {
    kyInternalCVar* cvar = out[i];
    int j = i - 1;
    while (j >= 0 && strcasecmp(out[j]->name, cvar->name) > 0) {
      out[j + 1] = out[j];
      j--;
    }
    out[j + 1] = cvar;
  }
}

static bool IsBreak(char c) {
  return static_cast<signed char>(c) <= ' ' || c == '/' || c == ',' || c == '\\';
}

static void AppendRange(kyStr& out, const char* from, const char* to) {
  for (const char* p = from; p < to; p++) {
    out.Append(*p);
  }
}

// Breaks text into lines of at most width characters, joined by separator. With width 5, "ab
// cdefg" reaches the limit at 'e', walks back to the blank, emits "ab" and the separator, and ends
// with "cdefg". The character at the break is left out of both lines. The width must be above 0,
// or the hard cut would make no progress.
kyStr kyCVarSystemLocal::WrapColumn(const char* text, int width, const char* separator) {
  kyStr out;
  const char* lineStart = text;
  const char* p = text;
  while (*p) {
    if (p - lineStart >= width || *p == '\n') {
      // The search back stops at lineStart, so text that was already emitted is not touched again.
      // A newline is itself a break character and ends the line where it stands.
      const char* breakAt = p;
      while (breakAt > lineStart && !IsBreak(*breakAt)) {
        breakAt--;
      }
      if (breakAt == lineStart && !IsBreak(*breakAt)) {
        // A run longer than the width without a break character is cut at the width.
        breakAt = p;
        AppendRange(out, lineStart, breakAt);
        out += separator;
        lineStart = breakAt;
      } else {
        AppendRange(out, lineStart, breakAt);
        out += separator;
        lineStart = breakAt + 1;
      }
      // Scanning restarts at the new line start, so characters between the break and the old
      // position count towards the new line's width.
      p = lineStart;
      continue;
    }
    p++;
  }
  // What is left fits in one line and gets no separator after it.
  out += lineStart;
  return out;
}

// Picks a view, builds a name filter from the remaining arguments and prints the matching cvars in
// name order. An unknown word after the dash leaves view and filterStart alone, so the dash and
// the word then become the filter.
void kyCVarSystemLocal::List_f(const kyCmdArgs& args) {
  enum { VALUES, DESCRIPTIONS, TYPES, FLAGS } view = VALUES;
  int filterStart = 1;
  const char* option = args.Argv(1);
  if (strcmp(option, "-") == 0 || strcmp(option, "/") == 0) {
    // The switch is matched as two arguments, the dash and then the word, which is why the filter
    // starts at argument 3 after a known one.
    const char* word = args.Argv(2);
    if (strcasecmp(word, "help") == 0 || strcmp(word, "?") == 0) {
      view = DESCRIPTIONS;
      filterStart = 3;
    } else if (strcasecmp(word, "type") == 0 || strcasecmp(word, "range") == 0) {
      view = TYPES;
      filterStart = 3;
    } else if (strcasecmp(word, "flags") == 0) {
      view = FLAGS;
      filterStart = 3;
    }
  }
  kyStr filter;
  if (args.Argc() > filterStart) {
    // The joined arguments lose their blanks, so a pattern that was split into several tokens is
    // matched as one.
    filter = args.JoinArgs(filterStart, -1, false);
    filter.Replace(" ", "");
  }
  kyList<kyInternalCVar*> list;
  kyList<kyInternalCVar*> all;
  cvarSystemLocal.SortedCVars(CVF_ALL, all);
  for (int i = 0; i < all.Num(); i++) {
    if (filter.Length() == 0 || kyStr::MatchesFilter(filter.c_str(), all[i]->name, false)) {
      list.Append(all[i]);
    }
  }
  for (int i = 0; i < list.Num(); i++) {
    const kyInternalCVar* cvar = list[i];
    int flags = cvar->flags;
    switch (view) {
      case VALUES:
        common->Printf("%-32s ^7\"%s\"\n", cvar->name, cvar->value);
        break;
      case DESCRIPTIONS: {
        kyStr wrapped = WrapColumn(cvar->description, 44, "\n                                 ");
        common->Printf("%-32s ^7%s\n", cvar->name, wrapped.c_str());
        break;
      }
      case TYPES:
        if (flags & CVF_BOOL) {
          common->Printf("%-32s ^5bool\n", cvar->name);
        } else if (flags & CVF_INTEGER) {
          // A range counts only when the maximum is above the minimum. Cvars created by name carry
          // 1 and -1 and therefore print without one.
          if (cvar->maxValue > cvar->minValue) {
            common->Printf("%-32s ^2int ^7[%d, %d]\n", cvar->name, static_cast<int>(cvar->minValue),
                           static_cast<int>(cvar->maxValue));
          } else {
            common->Printf("%-32s ^2int\n", cvar->name);
          }
        } else if (flags & CVF_FLOAT) {
          if (cvar->maxValue > cvar->minValue) {
            char lo[64], hi[64];
            kyInternalCVar::FloatText(cvar->minValue, lo, sizeof(lo));
            kyInternalCVar::FloatText(cvar->maxValue, hi, sizeof(hi));
            common->Printf("%-32s ^1float ^7[%s, %s]\n", cvar->name, lo, hi);
          } else {
            common->Printf("%-32s ^1float\n", cvar->name);
          }
        } else if (cvar->valueList) {
          common->Printf("%-32s ^7string ^7[", cvar->name);
          for (int j = 0; cvar->valueList[j]; j++) {
            common->Printf(j == 0 ? "^7%s" : "^7, %s", cvar->valueList[j]);
          }
          common->Printf("^7]\n");
        } else {
          common->Printf("%-32s ^7string\n", cvar->name);
        }
        break;
      case FLAGS: {
        kyStr line;
        line += (flags & CVF_BOOL) ? "^5B " : (flags & CVF_INTEGER) ? "^2I " : (flags & CVF_FLOAT) ? "^1F " : "^7S ";
        static const struct {
          int bit;
          const char* label;
        } groups[] = {{CVF_SYSTEM, "^7SYS  "}, {CVF_RENDERER, "^7RNDR "}, {CVF_SOUND, "^7SND  "},
                      {CVF_GUI, "^7GUI  "},    {CVF_GAME, "^7GAME "},     {CVF_TOOL, "^7TOOL "}};
        const char* group = "^7     ";
        // The first match in table order wins: a cvar flagged both CVF_SYSTEM and CVF_GAME is
        // shown as SYS. The labels and the blank default have equal width, which keeps the flag
        // columns aligned.
        for (const auto& g : groups) {
          if (flags & g.bit) {
            group = g.label;
            break;
          }
        }
        line += group;
        static const struct {
          int bit;
          const char* label;
        } columns[] = {{CVF_USERINFO, "UI "}, {CVF_SERVERINFO, "SI "}, {CVF_STATIC, "ST "}, {CVF_CHEAT, "CH "},
                       {CVF_INIT, "IN "},     {CVF_READONLY, "RO "},   {CVF_ARCHIVE, "AR "}, {CVF_LATCH, "LA "},
                       {CVF_MODIFIED, "MO "}, {CVF_RL, "RL "}};
        // Each label is three characters, so an unset flag is filled with three blanks.
        for (const auto& c : columns) {
          line += (flags & c.bit) ? c.label : "   ";
        }
        common->Printf("%-32s %s\n", cvar->name, line.c_str());
        break;
      }
    }
  }
  common->Printf("\n%i cvars listed\n\n", list.Num());
  common->Printf(
      "listCvar [search string]          = list cvar values\nlistCvars -help [search string]    = list cvar "
      "descriptions\nlistCvars -type [search string]    = list cvar types\nlistCvars -flags [search string]   = list "
      "cvar flags\n");
}

// Writes all listed cvars in two sections by walking the same sorted list twice, first those
// changed from their default, then the rest. The name carries the local time to the second, so a
// dump in a later second gets its own file.
void kyCVarSystemLocal::Dump_f(const kyCmdArgs&) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char fileName[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions: tm_mon 0 is written as 01.
  snprintf(fileName, sizeof(fileName), "cvars_%04d_%02d_%02d_%02d_%02d_%02d.txt", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  kyFile* f = fileSystem->OpenFileWrite(fileName, "fs_userpath");
  if (!f) {
    common->Warning("Couldn't open '%s'", fileName);
    return;
  }
  kyList<kyInternalCVar*> list;
  cvarSystemLocal.SortedCVars(CVF_ALL, list);
  FilePrintf(f, "==========[ Changed values ]==========\r\n");
  for (int i = 0; i < list.Num(); i++) {
    if (!list[i]->IsDefault()) {
      FilePrintf(f, "\"%s\" \"%s\"\r\n", list[i]->name, list[i]->value);
    }
  }
  FilePrintf(f, "\r\n==========[ Default values ]==========\r\n");
  for (int i = 0; i < list.Num(); i++) {
    if (list[i]->IsDefault()) {
      FilePrintf(f, "\"%s\" \"%s\"\r\n", list[i]->name, list[i]->value);
    }
  }
  common->Printf("written '%s'\n", fileName);
  fileSystem->CloseFile(f);
}

// Builds the type text, with the range or the permitted strings, then appends the restriction
// notes. An integer cvar with range 0 to 8 and CVF_CHEAT gives "int [0, 8] (cheat)". With
// rangeNewline a line break follows the bracket of a numeric range, ahead of the notes; other
// types ignore it.
kyStr kyCVarSystemLocal::TypeText(const kyInternalCVar* cvar, bool rangeNewline) {
  char text[128];
  kyStr out;
  int flags = cvar->flags;
  bool ranged = cvar->maxValue > cvar->minValue;
  if (flags & CVF_BOOL) {
    out = "bool";
  } else if (flags & CVF_INTEGER) {
    if (ranged) {
      snprintf(text, sizeof(text), rangeNewline ? "int [%d, %d]\n" : "int [%d, %d]", static_cast<int>(cvar->minValue),
               static_cast<int>(cvar->maxValue));
      out = text;
    } else {
      out = "int";
    }
  } else if (flags & CVF_FLOAT) {
    if (ranged) {
      snprintf(text, sizeof(text), rangeNewline ? "float [%g, %g]\n" : "float [%g, %g]",
               static_cast<double>(cvar->minValue), static_cast<double>(cvar->maxValue));
      out = text;
    } else {
      out = "float";
    }
  } else if (cvar->valueList) {
    // The list can be of any length, so it is appended to the string instead of going through the
    // fixed buffer.
    out = "string [";
    for (int i = 0; cvar->valueList[i]; i++) {
      if (i) {
        out += ", ";
      }
      out += cvar->valueList[i];
    }
    out += "]";
  } else {
    out = "string";
  }
  if (flags & CVF_CHEAT) {
    out += " (cheat)";
  }
  if (flags & CVF_READONLY) {
    out += " (read only)";
  }
  if (flags & CVF_INIT) {
    out += " (init)";
  }
  return out;
}

// Gives a default line for bool cvars and an empty text for others. The reset text is kept as
// declared, not normalized, so it is parsed here: "2" reads as 1 (true), just as NormalizeValue
// reads it.
kyStr kyCVarSystemLocal::DefaultText(const kyInternalCVar* cvar) {
  if (!(cvar->flags & CVF_BOOL)) {
    return "";
  }
  return atoi(cvar->GetReset()) != 0 ? "default: 1 (true)" : "default: 0 (false)";
}

// Cvars made on the console lack CVF_STATIC and are left out of the table.
void kyCVarSystemLocal::Wiki_f(const kyCmdArgs&) {
  kyFile* f = fileSystem->OpenFileWrite("cvars.txt", "fs_userpath");
  if (!f) {
    common->Printf("Could not open cvars.txt\n");
    return;
  }
  kyList<kyInternalCVar*> list;
  cvarSystemLocal.SortedCVars(CVF_STATIC, list);
  // The text is a format string, so the percent sign of the width has to be doubled.
  FilePrintf(f, "{| style=\"border: 1px solid #AAAAAA;\" width=\"100%%\"\n");
  for (int i = 0; i < list.Num(); i++) {
    const kyInternalCVar* cvar = list[i];
    kyStr type = TypeText(cvar, false);
    kyStr def = DefaultText(cvar);
    // Rows before the last get a bottom border and a "|-" row separator; the last has neither,
    // since the table end follows it.
    if (i + 1 < list.Num()) {
      FilePrintf(f, "| valign=\"top\" style=\"border-bottom: 1px solid #AAAAAA; background: #F0F0F0;\" | %s\n",
                 cvar->name);
      FilePrintf(f, "| valign=\"top\" style=\"border-bottom: 1px solid #AAAAAA;\" | %s\n%s\n%s\n", cvar->description,
                 type.c_str(), def.c_str());
      FilePrintf(f, "|-\n");
    } else {
      FilePrintf(f, "| valign=\"top\" style=\" background: #F0F0F0;\" | %s\n", cvar->name);
      FilePrintf(f, "| valign=\"top\" | %s\n%s\n%s\n", cvar->description, type.c_str(), def.c_str());
    }
  }
  FilePrintf(f, "|}");
  fileSystem->CloseFile(f);
  common->Printf("Wrote cvars.txt");
}

void kyCVarSystemLocal::Html_f(const kyCmdArgs&) {
  kyFile* f = fileSystem->OpenFileWrite("cvars.html", "fs_userpath");
  if (!f) {
    common->Printf("Could not open cvars.html\n");
    return;
  }
  for (const char* text :
       {"<html>", "<head>\n", "<title>ZEKT CVar list</title>\n", "<style type=\"text/css\">\n",
        "body { background-color: #DDD; }\n",
        "table { background-color: #FFF; border: 1px solid black; width: 100%; }\n",
        "tr { border: 1px solid black; }\n", "th { border-bottom: 1px solid black; }\n",
        "td { vertical-align: top; border-top: 1px solid black; }\n", "</style>", "</head>", "<body>\n"}) {
    // Passed as an argument, not as the format, because the style text holds a bare percent sign.
    FilePrintf(f, "%s", text);
  }
  kyList<kyInternalCVar*> list;
  cvarSystemLocal.SortedCVars(CVF_STATIC, list);
  FilePrintf(f, "<table>\n");
  FilePrintf(f, "<tr><th>CVar</th><th>Description</th>\n");
  for (int i = 0; i < list.Num(); i++) {
    const kyInternalCVar* cvar = list[i];
    kyStr description = cvar->description;
    // The closing break is added only to a real description, so without one the type starts on the
    // cell's first line.
    if (description.Length()) {
      // The order matters. Replacing "&" later would turn "&lt;" into "&amp;lt;", and inserting
      // "<br>" before the angle brackets are escaped would show the tag as text.
      description.Replace("&", "&amp;");
      description.Replace("<", "&lt;");
      description.Replace(">", "&gt;");
      description.Replace("\n", "<br>");
      description += "<br>";
    }
    kyStr type = TypeText(cvar, true);
    kyStr def = DefaultText(cvar);
    FilePrintf(f, "<tr><td>%s</td><td>%stype: %s<br>%s</td>\n", cvar->name, description.c_str(), type.c_str(),
               def.c_str());
  }
  FilePrintf(f, "</table>");
  FilePrintf(f, "</body>\n");
  FilePrintf(f, "</html>\n");
  fileSystem->CloseFile(f);
  common->Printf("Wrote cvars.html");
}
