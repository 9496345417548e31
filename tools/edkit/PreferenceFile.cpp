// Reading and writing the preferences text form.
#include "tools/edkit/PreferenceFile.h"

#include <cstring>

namespace zuPreferences {

namespace {

// Turns a tool's dictionaries into declaration text and back, and takes apart the property-table
// block that an object writes of itself. Reader cuts the text into words, quoted texts and single
// braces, skipping comments and counting lines as it goes. The two parse functions pull tokens
// from it in a fixed order and stop at the first one out of place. The writer tests each name and
// pair before adding it to the text, and lists in dropped whatever it leaves out.
class Reader {
public:
  Reader(const char* t, int n) : text(t), end(t + (n > 0 ? n : 0)), p(t) {}

  // The next token into out (quoted: without the quotes); false at the end or on a damaged part
  // (error set).
  bool Next(std::string& out, bool& quoted) {
    if (!SkipSpace()) return false;
    if (p >= end) return false;
    quoted = false;
    if (*p == '"') {
      const char* start = ++p;
      while (p < end && *p != '"') {
        if (*p == '\n') {
          // The line count has not moved past the break yet, so the message names the line on
          // which the quote was opened.
          Fail("a quoted text runs past its line");
          return false;
        }
        p++;
      }
      if (p >= end) {
        Fail("a quoted text is not closed");
        return false;
      }
      out.assign(start, p);
      p++;
      quoted = true;
      return true;
    }
    if (*p == '{' || *p == '}') {
      out.assign(p, p + 1);
      p++;
      return true;
    }
    // At least one character is taken here: SkipSpace stopped on something that is neither space
    // nor comment, and quotes and braces were handled above. A lone '/' stays in the word, so a/b
    // is one token.
    const char* start = p;
    while (p < end && !IsSpace(*p) && *p != '"' && *p != '{' && *p != '}' && !Comment()) p++;
    out.assign(start, p);
    return true;
  }
  bool AtEnd() {
    // An unclosed comment makes this false too, so a loop that runs until the end must also look
    // at error.
    return SkipSpace() && p >= end;
  }
  void Fail(const char* what) {
    // The first message wins, so a caller that adds its own after a failed Next cannot hide the
    // real cause.
    if (error.empty()) error = "line " + std::to_string(line) + ": " + what;
  }
  std::string error;

private:
  // Zero bytes count as space; the end pointer, not a terminator, bounds the text.
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }
  bool Comment() const { return p + 1 < end && p[0] == '/' && (p[1] == '/' || p[1] == '*'); }
  bool SkipSpace() {
    while (p < end) {
      if (*p == '\n') {
        line++;
        p++;
      } else if (IsSpace(*p)) {
        p++;
      } else if (p + 1 < end && p[0] == '/' && p[1] == '/') {
        while (p < end && *p != '\n') p++;
      } else if (p + 1 < end && p[0] == '/' && p[1] == '*') {
        p += 2;
        while (p + 1 < end && !(p[0] == '*' && p[1] == '/')) {
          if (*p == '\n') line++;
          p++;
        }
        if (p + 1 >= end) {
          Fail("a comment is not closed");
          return false;
        }
        p += 2;
      } else {
        break;
      }
    }
    return error.empty();
  }
  const char* text;
  const char* end;
  const char* p;
  int line = 1;
};

// Declarations are read with raw backslashes: a quote can never be inside a quoted text, nor a line
// break, and a backslash just before the closing quote would hide it.
bool Carries(const std::string& s) {
  return s.find('"') == std::string::npos && s.find('\n') == std::string::npos && s.find('\r') == std::string::npos &&
         (s.empty() || s.back() != '\\');
}

}  // namespace

bool IsPreferenceName(const char* name) {
  if (!name || !name[0]) return false;
  for (const char* c = name; *c; c++) {
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
                    *c == '-' || *c == '.' || *c == '/';
    if (!ok) return false;
  }
  // A leading "//" would read as a comment.
  return name[0] != '/';
}

bool ParsePreferenceText(const char* text, int length, dictionaries_t& out, std::string& error) {
  out.clear();
  error.clear();
  if (!text || length <= 0) {
    return true;
  }
  Reader reader(text, length);
  // Filled apart and moved to out only on success, so damage in a later declaration does not leave
  // the earlier ones behind.
  dictionaries_t read;
  std::string token, key;
  bool quoted = false;
  while (!reader.AtEnd()) {
    if (!reader.error.empty()) break;
    if (!reader.Next(token, quoted)) break;
    if (quoted || strcasecmp(token.c_str(), "preferences") != 0) {
      reader.Fail(("expected \"preferences\", found '" + token + "'").c_str());
      break;
    }
    std::string name;
    if (!reader.Next(name, quoted) || name == "{" || name == "}" || name.empty()) {
      reader.Fail("a preferences declaration has no name");
      break;
    }
    if (!reader.Next(token, quoted) || quoted || token != "{") {
      reader.Fail(("expected '{' after '" + name + "'").c_str());
      break;
    }
    kyDict dict;
    bool closed = false;
    while (reader.Next(key, quoted)) {
      // Only a bare brace closes the dictionary; a quoted "}" is an ordinary key.
      if (!quoted && key == "}") {
        closed = true;
        break;
      }
      if (!quoted && key == "{") {
        reader.Fail("unexpected '{'");
        break;
      }
      std::string value;
      if (!reader.Next(value, quoted) || (!quoted && (value == "{" || value == "}"))) {
        reader.Fail(("key '" + key + "' has no value").c_str());
        break;
      }
      dict.Set(key.c_str(), value.c_str());
    }
    if (!closed) {
      reader.Fail(("'" + name + "' is not closed").c_str());
      break;
    }
    read.emplace_back(name, dict);
  }
  if (!reader.error.empty()) {
    error = reader.error;
    return false;
  }
  out = std::move(read);
  return true;
}

// Pairs read before a failure stay in out, so it counts only when the result is true. Reading ends
// at the closing brace, and text after it is not looked at.
bool ParsePropertyBlock(const char* text, int length, std::string& className, std::vector<propertyPair_t>& out) {
  out.clear();
  Reader reader(text, length);
  std::string token;
  bool quoted = false;
  if (!reader.Next(className, quoted) || quoted || !reader.Next(token, quoted) || token != "propertyTable" ||
      !reader.Next(token, quoted) || quoted || token != "{") {
    return false;
  }
  for (;;) {
    propertyPair_t pair;
    if (!reader.Next(pair.key, quoted)) return false;
    if (!quoted && pair.key == "}") return true;
    if (!quoted || !reader.Next(pair.value, pair.quoted)) return false;
    // The list must have its parentheses set apart by spaces, because Reader does not split on
    // them. The tokens (, 1, 0.5 and ) become the one value "( 1 0.5 )", with quoted left false.
    if (!pair.quoted && pair.value == "(") {
      for (;;) {
        if (!reader.Next(token, quoted)) return false;
        pair.value += " " + token;
        if (!quoted && token == ")") break;
      }
    }
    out.push_back(pair);
  }
}

std::string WritePreferenceText(const dictionaries_t& dictionaries, std::vector<std::string>* dropped) {
  std::string text = "// The tool's preferences: one dictionary a declaration.\n";
  for (const auto& d : dictionaries) {
    // A dictionary with such a name is left out whole, with all its pairs.
    if (!IsPreferenceName(d.first.c_str())) {
      if (dropped) dropped->push_back(d.first);
      continue;
    }
    text += "\npreferences " + d.first + "\n{\n";
    for (int i = 0; i < d.second.GetNumKeyVals(); i++) {
      const kyKeyValue* kv = d.second.GetKeyVal(i);
      const std::string key = kv->GetKey().c_str();
      const std::string value = kv->GetValue().c_str();
      if (!Carries(key) || !Carries(value)) {
        if (dropped) dropped->push_back(d.first + "/" + key);
        continue;
      }
      text += "\t\"" + key + "\"\t\"" + value + "\"\n";
    }
    text += "}\n";
  }
  return text;
}

}  // namespace zuPreferences
