// Localized strings: parsing (text, argument count, remarks) and formatting.
#include "framework/decls/types/DeclLocStr.h"

#include <cwchar>

#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "corelib/text/LangDict.h"
#include "framework/decls/manager/DeclManagerLocal.h"

namespace {

// The placeholder number of the "%" at text[i], or 0 when none starts there. Its digits run as far
// as they go and may not begin with 0.
int PlaceholderAt(const wchar_t* text, int i, int& length) {
  length = 0;
  // The tests run left to right, so text[i + 1] is looked at only when text[i] is a "%", and
  // therefore not the terminator.
  if (text[i] != L'%' || text[i + 1] < L'1' || text[i + 1] > L'9') {
    return 0;
  }
  int n = 0;
  int j = i + 1;
  bool overflow = false;
  while (text[j] >= L'0' && text[j] <= L'9') {
    // The largest n that still takes a digit is 100000000, which gives at most 1000000009 and fits
    // a 32-bit int. Later digits are only stepped over.
    if (n > 100000000) {
      overflow = true;
    } else {
      n = n * 10 + (text[j] - L'0');
    }
    j++;
  }
  // Counts the "%" too, so "%12" has length 3. For a number that is too long the result is 0 but
  // length still covers all its digits, and callers can skip it whole.
  length = j - i;
  return overflow ? 0 : n;
}

void NameText(kyWStr& out, const char* name) {
  kyWStr wide;
  kyWStr::FromUTF8(name, wide);
  out = L"###";
  out.Append(wide);
  out.Append(L"###");
}

}  // namespace

int zuDeclLocStr::CountPlaceholders(const wchar_t* s) {
  // Which numbers occur; numbers beyond the table cannot extend a run that starts at 1 anyway.
  static const int maxCounted = 256;
  // Indexed directly by placeholder number; slot 0 is never set.
  bool present[maxCounted + 2] = {};
  for (int i = 0; s[i];) {
    int length;
    int n = PlaceholderAt(s, i, length);
    if (n > 0 && n <= maxCounted) {
      present[n] = true;
    }
    // Without a placeholder the scan moves one character, so in "%%1" the second "%" is still
    // tried and "%1" is found.
    i += length > 0 ? length : 1;
  }
  // Counts the unbroken run from 1: "%2 %1 %1" gives 2, "%1 %3" gives 1 and "%2" alone gives 0.
  int n = 1;
  while (n <= maxCounted && present[n]) {
    n++;
  }
  return n - 1;
}

size_t zuDeclLocStr::Size() const { return sizeof(zuDeclLocStr) + text.Allocated() * sizeof(wchar_t); }

const char* zuDeclLocStr::DefaultDefinition() const { return "{\n}"; }

void zuDeclLocStr::FreeData() {
  text.Empty();
  // Zero is also the count Parse checks against when the text has no "arguments".
  numArgs = 0;
}

void zuDeclLocStr::Print() const { common->Printf("%ls with %i arguments", text.c_str(), numArgs); }

bool zuDeclLocStr::Parse(const char* declText, int textLength) {
  kyLexer src;
  src.LoadMemory(declText, textLength, GetFileName(), GetLineNum());
  src.SetFlags(DECL_LEXER_FLAGS);
  src.SkipUntilString("{");
  bool sawText = false;

  // The message is used as a format with one string argument, so messages without a token end in
  // "%s" and are passed an empty string.
  auto fail = [&](const char* message, const char* token) {
    MakeDefault();
    src.Warning(message, token);
    return false;
  };
  kyToken token;
  for (;;) {
    if (!src.ReadToken(&token)) {
      return fail("zuDeclLocStr::Parse: Unexpected end of file%s", "");
    }
    if (token.CompareNoCase("text") == 0) {
      if (!src.ReadToken(&token)) {
        return fail("zuDeclLocStr::Parse: Unexpected end of file while parsing 'text' attribute%s", "");
      }
      kyLangDict* dict = common->GetLanguageDict();
      if (dict) {
        text = dict->GetString(token.c_str());
      } else {
        kyWStr wide;
        kyWStr::FromUTF8(token.c_str(), wide);
        // With no language dictionary the token itself is shown between "###" marks, so the string
        // stands out on screen and can be traced.
        text = L"###Bad String ";
        text.Append(wide);
        text.Append(L"###");
      }
      sawText = true;
    } else if (token.CompareNoCase("arguments") == 0) {
      if (!src.ReadToken(&token)) {
        return fail("zuDeclLocStr::Parse: Unexpected end of file while parsing 'arguments' attribute%s", "");
      }
      numArgs = token.type == TOKEN_NUMBER ? token.GetIntValue() : 0;
    } else if (token == "}") {
      break;
    } else {
      return fail("zuDeclLocStr::Parse: Unexpected token '%s'", token.c_str());
    }
  }

  // Remarks in brackets are for translators: each span from a "[" through the next "]" goes.
  for (;;) {
    int open = kyWStr::FindChar(text.c_str(), L'[');
    int close = open < 0 ? -1 : kyWStr::FindChar(text.c_str(), L']', open);
    if (close < 0) {
      break;
    }
    // In "Open [verb] door" open is 5 and close is 10, so 6 characters go and both spaces around
    // the remark stay. Remarks do not nest: "[a[b]c]" leaves "c]". A "[" with no "]" after it ends
    // the loop and stays in the text.
    text.Erase(open, close - open + 1);
  }
  // Done after the remarks are gone; earlier, the brackets these produce would be taken for a
  // remark and erased.
  text.Replace(L"&lbr", L"[");
  text.Replace(L"&rbr", L"]");

  // Counted on the stripped text, so a "%1" inside a remark does not count as an argument.
  int found = CountPlaceholders(text.c_str());
  if (found != numArgs) {
    src.Warning("zuDeclLocStr::Parse: Argument mismatch (expected %i but found %i)", numArgs, found);
    MakeDefault();
    return false;
  }
  if (!sawText) {
    // Comes after the count, so a "%" in the declaration's name is never taken for a placeholder.
    NameText(text, GetName());
  }
  return true;
}

bool zuDeclLocStr::Format(kyWStr& out, const kyList<kyWStr>& args) const {
  if (GetState() == DS_DEFAULTED) {
    NameText(out, GetName());
    return false;
  }
  if (args.Num() != numArgs) {
    NameText(out, GetName());
    common->Warning("zuDeclLocStr::Format: '%s': invalid number of format strings (expected %i but found %i)",
                           GetName(), numArgs, args.Num());
    return false;
  }
  // The output is emptied before the arguments are read, so out must not be one of the strings in
  // args.
  out.Empty();
  const wchar_t* s = text.c_str();
  // Index of the first character of text not yet written out. For "Hit %1 for %2" with "door" and
  // "5", the match at 4 writes "Hit " and "door" and moves this to 6; the match at 11 writes " for
  // " and "5".
  int copied = 0;
  for (int i = 0; s[i];) {
    int length;
    int n = PlaceholderAt(s, i, length);
    if (n >= 1 && n <= args.Num()) {
      kyWStr run;
      text.Mid(copied, i - copied, run);
      out.Append(run);
      out.Append(args[n - 1]);
      i += length;
      copied = i;
    } else {
      // A number above the argument count is not replaced; it stays in the pending run and is
      // copied out as written.
      i += length > 0 ? length : 1;
    }
  }
  kyWStr rest;
  text.Mid(copied, text.Length() - copied, rest);
  out.Append(rest);
  return true;
}
