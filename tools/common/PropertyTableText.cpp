// The "propertyTable" text block of an editable: one quoted lowered name and its value a line.
#include <cstdio>

#include "corelib/Lib.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "tools/common/Editable.h"

namespace zuUtility {

using namespace zuProperties;

namespace {

// Number of float components of a parenthesised type, 0 for the others.
int NumComponents(int type) {
  switch (type) {
    case PT_VEC2: return 2;
    case PT_VEC3: case PT_COLOR3: case PT_ANGLES: return 3;
    case PT_VEC4: case PT_COLOR4: return 4;
    default: return 0;
  }
}

float* Components(zuPropertyValueBase* value, kyVec4& scratch) {
  switch (value->GetType()) {
    case PT_VEC2: {
      const kyVec2& v = static_cast<zuPropertyValue<kyVec2>*>(value)->Get();
      scratch.Set(v.x, v.y, 0.0f, 0.0f);
      break;
    }
    case PT_VEC3: {
      const kyVec3& v = static_cast<zuPropertyValue<kyVec3>*>(value)->Get();
      scratch.Set(v.x, v.y, v.z, 0.0f);
      break;
    }
    case PT_VEC4: scratch = static_cast<zuPropertyValue<kyVec4>*>(value)->Get(); break;
    case PT_COLOR3: {
      const zuColor3& c = static_cast<zuPropertyValue<zuColor3>*>(value)->Get();
      scratch.Set(c.r, c.g, c.b, 0.0f);
      break;
    }
    case PT_COLOR4: {
      const zuColor4& c = static_cast<zuPropertyValue<zuColor4>*>(value)->Get();
      scratch.Set(c.r, c.g, c.b, c.a);
      break;
    }
    default: return nullptr;
  }
  return scratch.ToFloatPtr();
}

// Sets a parenthesised value from its components, through Set (validators, listeners).
void SetComponents(zuPropertyValueBase* value, const float* m) {
  switch (value->GetType()) {
    case PT_VEC2: static_cast<zuPropertyValue<kyVec2>*>(value)->Set(kyVec2(m[0], m[1])); break;
    case PT_VEC3: static_cast<zuPropertyValue<kyVec3>*>(value)->Set(kyVec3(m[0], m[1], m[2])); break;
    case PT_VEC4: static_cast<zuPropertyValue<kyVec4>*>(value)->Set(kyVec4(m[0], m[1], m[2], m[3])); break;
    case PT_COLOR3: static_cast<zuPropertyValue<zuColor3>*>(value)->Set(zuColor3{m[0], m[1], m[2]}); break;
    case PT_COLOR4: static_cast<zuPropertyValue<zuColor4>*>(value)->Set(zuColor4{m[0], m[1], m[2], m[3]}); break;
    default: break;
  }
}

bool IsWritten(const zuEditable& object, const zuPropertyEntry& entry) {
  const zuPropertyInfo* info = object.FindPropertyInfo(entry.name.c_str());
  return !(info && (info->flags & zuPropertyInfo::PIF_NO_WRITE));
}

}  // namespace

bool zuEditable::WritePropertyTable(kyFile* file) const {
  if (properties.Num() == 0) {
    return true;
  }
  // The form has no escapes: refuse before anything is written.
  for (int i = 0; i < properties.Num(); i++) {
    const zuPropertyEntry& e = properties[i];
    if (e.type == PT_STRING && e.value && IsWritten(*this, e)) {
      const kyStr& text = static_cast<const zuPropertyValue<kyStr>*>(e.value)->Get();
      if (text.FindChar('"') >= 0 || text.FindChar('\n') >= 0 || text.FindChar('\r') >= 0) {
        kyLib::Warning("zuEditable::WritePropertyTable: the text of property '%s' holds a double quote or a line "
                       "break and cannot be written",
                       e.name.c_str());
        return false;
      }
    }
  }
  zuTextUtilities* text = zuTextUtilities::GetInstance();
  kyStr line;
  line.Format("%s {\n", "propertyTable");
  text->Write(file, line.c_str(), true);
  text->Indent(file);
  for (int i = 0; i < properties.Num(); i++) {
    const zuPropertyEntry& e = properties[i];
    if (!e.value || !IsWritten(*this, e)) {
      continue;
    }
    kyVec4 scratch;
    switch (e.type) {
      case PT_INT:
        line.Format("\"%s\"\t\t%i\n", e.name.c_str(), static_cast<zuPropertyValue<int>*>(e.value)->Get());
        break;
      case PT_FLOAT:
        line.Format("\"%s\"\t\t%g\n", e.name.c_str(), static_cast<zuPropertyValue<float>*>(e.value)->Get());
        break;
      case PT_BOOL:
        line.Format("\"%s\"\t\t%i\n", e.name.c_str(), static_cast<zuPropertyValue<bool>*>(e.value)->Get() ? 1 : 0);
        break;
      case PT_STRING:
        line.Format("\"%s\"\t\t\"%s\"\n", e.name.c_str(), static_cast<zuPropertyValue<kyStr>*>(e.value)->Get().c_str());
        break;
      default: {
        const float* m = NumComponents(e.type) ? Components(e.value, scratch) : nullptr;
        if (!m) {
          continue;
        }
        line.Format("\"%s\"\t\t( %s )\n", e.name.c_str(), kyStr::FloatArrayToString(m, NumComponents(e.type), 2));
        break;
      }
    }
    text->Write(file, line.c_str(), true);
  }
  text->Unindent(file);
  text->Write(file, "}\n", true);
  return true;
}

bool zuEditable::ReadPropertyTable(kyLexer& lexer) {
  // The editors' own files report through warnings; nothing read here may throw. A name and a
  // string value are two quoted strings on one line, which must not be joined.
  const int savedFlags = lexer.GetFlags();
  lexer.SetFlags(savedFlags | LEXER_SOFT_ERRORS | LEXER_SEPARATE_STRINGS);
  struct restore_t {
    kyLexer& lexer;
    int flags;
    ~restore_t() { lexer.SetFlags(flags); }
  } restore{lexer, savedFlags};

  if (!lexer.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (true) {
    if (!lexer.ReadToken(&token)) {
      lexer.Warning("Unexpected end of file");
      return false;
    }
    if (token == "}") {
      return true;
    }
    if (token.type != TOKEN_STRING) {
      lexer.Warning("Expected quoted string, but found '%s'", token.c_str());
      return false;
    }
    zuPropertyEntry* entry = properties.Find(token.c_str(), PT_INVALID, true);
    if (!entry || !entry->value) {
      lexer.Warning("Couldn't find property '%s'", token.c_str());
      kyStr rest;
      lexer.ReadRestOfLine(rest);
      continue;
    }
    // A read-only value is read and dropped; Set obeys the flag bits.
    zuPropertyValueBase* value = entry->value;
    switch (entry->type) {
      case PT_INT: {
        const int v = lexer.ParseInt();
        if (!lexer.HadError()) static_cast<zuPropertyValue<int>*>(value)->Set(v);
        break;
      }
      case PT_FLOAT: {
        const float v = lexer.ParseFloat();
        if (!lexer.HadError()) static_cast<zuPropertyValue<float>*>(value)->Set(v);
        break;
      }
      case PT_BOOL: {
        const bool v = lexer.ParseBool();
        if (!lexer.HadError()) static_cast<zuPropertyValue<bool>*>(value)->Set(v);
        break;
      }
      case PT_STRING:
      case PT_WSTRING: {
        kyToken v;
        if (!lexer.ReadToken(&v)) {
          lexer.Warning("Unexpected end of file");
          return false;
        }
        if (entry->type == PT_STRING) {
          static_cast<zuPropertyValue<kyStr>*>(value)->Set(v);
        }
        break;
      }
      default: {
        const int n = NumComponents(entry->type);
        if (n == 0) {
          break;
        }
        float m[4] = {};
        if (lexer.Parse1DMatrix(n, m)) {
          SetComponents(value, m);
        }
        break;
      }
    }
    if (lexer.HadError()) {
      return false;
    }
  }
}

}  // namespace zuUtility
