// The precompiler's conditional blocks, its "$evalint"/"$evalfloat" directives and the constant
// expression evaluator shared by both directive families.
#include "corelib/parse/Parser.h"

#include <climits>
#include <cmath>
#include <cstdio>

#include "corelib/Lib.h"
#include "corelib/memory/Heap.h"

namespace {

constexpr int MAX_VALUES = 64;
constexpr int MAX_OPERATORS = 64;

struct value_t {
  int type;  // 0 string, 1 integer, 2 floating point
  const char* text;
  int intvalue;
  double floatvalue;
  int parentheses;
  value_t* prev;
  value_t* next;
};

struct operator_t {
  int op;
  int priority;
  int parentheses;
  operator_t* prev;
  operator_t* next;
};

// 32-bit wrapping arithmetic without signed overflow
inline int WrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b)); }
inline int WrapSub(int a, int b) { return static_cast<int>(static_cast<unsigned int>(a) - static_cast<unsigned int>(b)); }
inline int WrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned int>(a) * static_cast<unsigned int>(b)); }
inline int WrapNeg(int a) { return static_cast<int>(0u - static_cast<unsigned int>(a)); }

// Integer quotient and remainder that never trap: INT_MIN / -1 wraps to INT_MIN, its remainder is 0.
inline int SafeDiv(int a, int b) { return (a == INT_MIN && b == -1) ? INT_MIN : a / b; }
inline int SafeMod(int a, int b) { return b == -1 ? 0 : a % b; }

inline unsigned int SafeTruncate(double d) {
  if (!(d > -2147483648.0 && d < 4294967296.0)) {
    return 0;
  }
  return d < 0 ? static_cast<unsigned int>(static_cast<int>(d)) : static_cast<unsigned int>(d);
}

}  // namespace

int kyParser::OperatorRank(int op) {
  switch (op) {
    case P_LOGIC_NOT:
    case P_BIN_NOT:
      return 16;
    case P_MUL:
    case P_DIV:
    case P_MOD:
      return 15;
    case P_ADD:
    case P_SUB:
      return 14;
    case P_LSHIFT:
    case P_RSHIFT:
      return 13;
    case P_LOGIC_LESS:
    case P_LOGIC_LEQ:
    case P_LOGIC_GREATER:
    case P_LOGIC_GEQ:
      return 12;
    case P_LOGIC_EQ:
    case P_LOGIC_UNEQ:
      return 11;
    case P_BIN_AND:
      return 10;
    case P_BIN_XOR:
      return 9;
    case P_BIN_OR:
      return 8;
    case P_LOGIC_AND:
      return 7;
    case P_LOGIC_OR:
      return 6;
    case P_QUESTIONMARK:
    case P_COLON:
      return 5;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------------
// blocks

void kyParser::PushIndent(int type, int skip_, int taken) {
  kyIndent* indent = static_cast<kyIndent*>(Mem_Alloc(sizeof(kyIndent)));
  indent->type = type;
  indent->script = scriptstack;
  indent->skip = skip_ != 0;
  indent->taken = taken != 0;
  skip += indent->skip;
  indent->next = indentstack;
  indentstack = indent;
}

void kyParser::PopIndent(int& type, int& skip_, int& taken) {
  type = 0;
  skip_ = 0;
  taken = 0;
  kyIndent* indent = indentstack;
  if (!indent || indent->script != scriptstack) {
    return;
  }
  type = indent->type;
  skip_ = indent->skip;
  taken = indent->taken;
  indentstack = indentstack->next;
  skip -= indent->skip;
  Mem_Free(indent);
}

// The "#" and "$" conditionals differ only in their sign, how a name is read ("#" stays on its
// line) and how a condition is read ("$" takes a parenthesized one); marker is the sign.
bool kyParser::Directive_if_def(int type) { return Conditional_if_def('#', type); }
bool kyParser::DollarDirective_if_def(int type) { return Conditional_if_def('$', type); }
bool kyParser::Directive_if() { return Conditional_if('#'); }
bool kyParser::DollarDirective_if() { return Conditional_if('$'); }
bool kyParser::Directive_elif() { return Conditional_elif('#'); }
bool kyParser::DollarDirective_elif() { return Conditional_elif('$'); }
bool kyParser::Directive_else() { return Conditional_else('#'); }
bool kyParser::DollarDirective_else() { return Conditional_else('$'); }
bool kyParser::Directive_endif() { return Conditional_endif('#'); }
bool kyParser::DollarDirective_endif() { return Conditional_endif('$'); }

bool kyParser::EvaluateCondition(char marker, int* value) {
  return marker == '#' ? EvaluateLine(value, nullptr, true) : EvaluateParenthesized(value, nullptr, true);
}

bool kyParser::Conditional_if_def(char marker, int type) {
  kyToken token;
  if (!(marker == '#' ? ReadLineToken(&token) : ReadSourceToken(&token))) {
    Error("%cifdef without name", marker);
    return false;
  }
  if (token.type != TOKEN_NAME) {
    UnreadSourceToken(&token);
    Error("expected name after %cifdef, found '%s'", marker, token.c_str());
    return false;
  }
  bool defined = LookUpDefine(definehash, token.c_str()) != nullptr;
  if (type == INDENT_IFDEF) {
    PushIndent(type, !defined, defined);
  } else {
    PushIndent(type, defined, !defined);
  }
  return true;
}

bool kyParser::Conditional_if(char marker) {
  if (skip > 0) {
    PushIndent(INDENT_IF, 1, 0);
    return true;
  }
  int value;
  if (!EvaluateCondition(marker, &value)) {
    return false;
  }
  PushIndent(INDENT_IF, value == 0, value != 0);
  return true;
}

bool kyParser::Conditional_elif(char marker) {
  int type, s, taken;
  PopIndent(type, s, taken);
  if (!type || type == INDENT_ELSE) {
    Error("misplaced %celif", marker);
    return false;
  }
  int newskip = 1;
  if (skip <= 0) {
    int value;
    if (!EvaluateCondition(marker, &value)) {
      return false;
    }
    newskip = taken || value == 0;
  }
  PushIndent(INDENT_ELIF, newskip, taken ? 1 : !newskip);
  return true;
}

bool kyParser::Conditional_else(char marker) {
  int type, s, taken;
  PopIndent(type, s, taken);
  if (!type) {
    Error("misplaced %celse", marker);
    return false;
  }
  if (type == INDENT_ELSE) {
    Error("%celse after %celse", marker, marker);
    return false;
  }
  PushIndent(INDENT_ELSE, taken, 1);
  return true;
}

bool kyParser::Conditional_endif(char marker) {
  int type, s, taken;
  PopIndent(type, s, taken);
  if (!type) {
    Error("misplaced %cendif", marker);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// collecting expressions

bool kyParser::EvaluateLine(int* intvalue, double* floatvalue, bool integer) {
  if (intvalue) {
    *intvalue = 0;
  }
  if (floatvalue) {
    *floatvalue = 0;
  }
  kyToken token;
  if (!ReadLineToken(&token)) {
    Error("no value after #if/#elif");
    return false;
  }
  kyToken* first = nullptr;
  kyToken* last = nullptr;
  auto append = [&](const kyToken& t) {
    kyToken* c = CopyToken(&t);
    if (last) {
      last->next = c;
    } else {
      first = c;
    }
    last = c;
  };
  bool defined = false;
  do {
    if (token.type == TOKEN_NAME) {
      if (defined) {
        defined = false;
        append(token);
      } else if (token.Compare("defined") == 0) {
        defined = true;
        append(token);
      } else {
        kyDefine* define = LookUpDefine(definehash, token.c_str());
        if (!define) {
          Error("can't Evaluate '%s', not defined", token.c_str());
          FreeTokenList(first);
          return false;
        }
        if (!ExpandIntoTokenList(&token, define)) {
          FreeTokenList(first);
          return false;
        }
      }
    } else if (token.type == TOKEN_NUMBER || token.type == TOKEN_PUNCTUATION) {
      append(token);
    } else {
      Error("can't Evaluate '%s'", token.c_str());
      FreeTokenList(first);
      return false;
    }
  } while (ReadLineToken(&token));
  bool result = EvaluateExpression(first, intvalue, floatvalue, integer);
  FreeTokenList(first);
  return result;
}

bool kyParser::EvaluateParenthesized(int* intvalue, double* floatvalue, bool integer) {
  if (intvalue) {
    *intvalue = 0;
  }
  if (floatvalue) {
    *floatvalue = 0;
  }
  kyToken token;
  if (!ReadSourceToken(&token) || token.Compare("(") != 0) {
    Error("no leading ( after $evalint/$evalfloat");
    return false;
  }
  if (!ReadSourceToken(&token)) {
    Error("nothing to Evaluate");
    return false;
  }
  kyToken* first = nullptr;
  kyToken* last = nullptr;
  auto append = [&](const kyToken& t) {
    kyToken* c = CopyToken(&t);
    if (last) {
      last->next = c;
    } else {
      first = c;
    }
    last = c;
  };
  bool defined = false;
  int indent = 1;
  do {
    if (token.type == TOKEN_NAME) {
      if (defined) {
        defined = false;
        append(token);
      } else if (token.Compare("defined") == 0) {
        defined = true;
        append(token);
      } else {
        kyDefine* define = LookUpDefine(definehash, token.c_str());
        if (!define) {
          Warning("can't Evaluate '%s', not defined", token.c_str());
          FreeTokenList(first);
          return false;
        }
        if (!ExpandIntoTokenList(&token, define)) {
          FreeTokenList(first);
          return false;
        }
      }
    } else if (token.type == TOKEN_NUMBER || token.type == TOKEN_PUNCTUATION || token.type == TOKEN_STRING) {
      if (token[0] == '(') {
        indent++;
      } else if (token[0] == ')') {
        indent--;
      }
      if (indent <= 0) {
        break;
      }
      append(token);
    } else {
      Error("can't Evaluate '%s'", token.c_str());
      FreeTokenList(first);
      return false;
    }
  } while (ReadSourceToken(&token));
  bool result = EvaluateExpression(first, intvalue, floatvalue, integer);
  FreeTokenList(first);
  return result;
}

bool kyParser::Directive_eval(bool integer) {
  int intvalue;
  double floatvalue;
  if (!EvaluateParenthesized(&intvalue, &floatvalue, integer)) {
    return false;
  }
  kyToken token;
  token.line = scriptstack->GetLineNum();
  token.linesCrossed = 0;
  token.flags = 0;
  token.ClearTokenWhiteSpace();
  token.type = TOKEN_NUMBER;
  char buf[512];
  bool negative;
  if (integer) {
    negative = intvalue < 0;
    unsigned int magnitude = negative ? 0u - static_cast<unsigned int>(intvalue) : static_cast<unsigned int>(intvalue);
    std::snprintf(buf, sizeof(buf), "%u", magnitude);
    token = buf;
    token.subtype = NUMBER_INTEGER | NUMBER_DECIMAL | NUMBER_LONG | NUMBER_VALUES_VALID;
    token.intvalue = magnitude;
    token.floatvalue = magnitude;
  } else {
    negative = floatvalue < 0;
    double magnitude = std::fabs(floatvalue);
    std::snprintf(buf, sizeof(buf), "%1.2f", magnitude);
    token = buf;
    token.subtype = NUMBER_FLOAT | NUMBER_DECIMAL | NUMBER_LONG | NUMBER_VALUES_VALID;
    token.floatvalue = magnitude;
    token.intvalue = SafeTruncate(magnitude);
  }
  UnreadSourceToken(&token);
  if (negative) {
    kyToken minus;
    minus = "-";
    minus.type = TOKEN_PUNCTUATION;
    minus.subtype = P_SUB;
    minus.line = token.line;
    minus.linesCrossed = 0;
    minus.flags = 0;
    UnreadSourceToken(&minus);
  }
  return true;
}

bool kyParser::DollarDirective_evalint() { return Directive_eval(true); }

bool kyParser::DollarDirective_evalfloat() { return Directive_eval(false); }

// ---------------------------------------------------------------------------------------------
// evaluation

bool kyParser::EvaluateExpression(kyToken* tokens_, int* intvalue, double* floatvalue, bool integer) {
  if (intvalue) {
    *intvalue = 0;
  }
  if (floatvalue) {
    *floatvalue = 0;
  }
  value_t values[MAX_VALUES];
  operator_t operators[MAX_OPERATORS];
  int numvalues = 0;
  int numoperators = 0;
  value_t* firstvalue = nullptr;
  value_t* lastvalue = nullptr;
  operator_t* firstoperator = nullptr;
  operator_t* lastoperator = nullptr;
  int parentheses = 0;
  bool lastwasvalue = false;
  bool negativevalue = false;

  auto addValue = [&]() -> value_t* {
    value_t* v = &values[numvalues++];
    v->text = nullptr;
    v->intvalue = 0;
    v->floatvalue = 0;
    v->parentheses = parentheses;
    v->next = nullptr;
    v->prev = lastvalue;
    if (lastvalue) {
      lastvalue->next = v;
    } else {
      firstvalue = v;
    }
    lastvalue = v;
    return v;
  };

  for (kyToken* t = tokens_; t; t = t->next) {
    switch (t->type) {
      case TOKEN_STRING: {
        if (lastwasvalue) {
          Error("syntax error in #if/#elif");
          return false;
        }
        if (lastoperator && lastoperator->op != P_LOGIC_EQ && lastoperator->op != P_LOGIC_UNEQ) {
          Error("only == and != are allowed on strings");
          return false;
        }
        if (numvalues >= MAX_VALUES) {
          Error("out of value space");
          return false;
        }
        value_t* v = addValue();
        v->type = 0;
        v->text = t->c_str();
        lastwasvalue = true;
        break;
      }
      case TOKEN_NUMBER: {
        if (lastwasvalue) {
          Error("syntax error in #if/#elif");
          return false;
        }
        if (numvalues >= MAX_VALUES) {
          Error("out of value space");
          return false;
        }
        value_t* v = addValue();
        v->intvalue = t->GetIntValue();
        v->floatvalue = t->GetFloatValue();
        if (negativevalue) {
          v->intvalue = WrapNeg(v->intvalue);
          v->floatvalue = -v->floatvalue;
        }
        v->type = (t->subtype & NUMBER_INTEGER) ? 1 : 2;
        negativevalue = false;
        lastwasvalue = true;
        break;
      }
      case TOKEN_NAME: {
        if (lastwasvalue || negativevalue) {
          Error("syntax error in #if/#elif");
          return false;
        }
        if (t->Compare("defined") != 0) {
          Error("undefined name '%s' in #if/#elif", t->c_str());
          return false;
        }
        t = t->next;
        bool brace = false;
        if (t && t->Compare("(") == 0) {
          brace = true;
          t = t->next;
        }
        if (!t || t->type != TOKEN_NAME) {
          Error("defined() without name in #if/#elif");
          return false;
        }
        if (numvalues >= MAX_VALUES) {
          Error("out of value space");
          return false;
        }
        value_t* v = addValue();
        v->type = 1;
        if (LookUpDefine(definehash, t->c_str())) {
          v->intvalue = 1;
          v->floatvalue = 1;
        }
        if (brace) {
          t = t->next;
          if (!t || t->Compare(")") != 0) {
            Error("defined missing ) in #if/#elif");
            return false;
          }
        }
        lastwasvalue = true;
        break;
      }
      case TOKEN_PUNCTUATION: {
        if (negativevalue) {
          Error("misplaced minus sign in #if/#elif");
          return false;
        }
        int op = t->subtype;
        if (op == P_PARENTHESESOPEN) {
          parentheses++;
          break;
        }
        if (op == P_PARENTHESESCLOSE) {
          parentheses--;
          if (parentheses < 0) {
            Error("too many ) in #if/#elsif");
            return false;
          }
          break;
        }
        if (!integer) {
          if (op == P_BIN_NOT || op == P_MOD || op == P_RSHIFT || op == P_LSHIFT || op == P_BIN_AND || op == P_BIN_OR ||
              op == P_BIN_XOR) {
            Error("illegal operator '%s' on floating point operands", t->c_str());
            return false;
          }
        }
        if (lastwasvalue && lastvalue && lastvalue->type == 0 && op != P_LOGIC_EQ && op != P_LOGIC_UNEQ) {
          Error("illegal operator '%s' on string operands", t->c_str());
          return false;
        }
        bool invalid = op < P_LOGIC_AND || op > P_QUESTIONMARK;
        switch (op) {
          case P_MUL_ASSIGN: case P_DIV_ASSIGN: case P_MOD_ASSIGN: case P_ADD_ASSIGN: case P_SUB_ASSIGN:
          case P_BIN_AND_ASSIGN: case P_BIN_OR_ASSIGN: case P_BIN_XOR_ASSIGN: case P_POINTERREF: case P_REF:
          case P_CPP1: case P_CPP2: case P_CPP3: case P_ASSIGN: case P_COMMA: case P_SEMICOLON:
            invalid = true;
            break;
        }
        if (invalid) {
          Error("invalid operator '%s' in #if/#elif", t->c_str());
          return false;
        }
        if (op == P_INC || op == P_DEC) {
          Error("++ or -- used in #if/#elif");
          return false;
        }
        if (op == P_SUB && !lastwasvalue) {
          negativevalue = true;
          break;
        }
        if (op == P_LOGIC_NOT || op == P_BIN_NOT) {
          if (lastwasvalue) {
            Error("! or ~ after value in #if/#elif");
            return false;
          }
        } else if (!lastwasvalue) {
          Error("operator '%s' after operator in #if/#elif", t->c_str());
          return false;
        }
        if (numoperators >= MAX_OPERATORS) {
          Error("out of operator space");
          return false;
        }
        operator_t* o = &operators[numoperators++];
        o->op = op;
        o->priority = OperatorRank(op);
        o->parentheses = parentheses;
        o->next = nullptr;
        o->prev = lastoperator;
        if (lastoperator) {
          lastoperator->next = o;
        } else {
          firstoperator = o;
        }
        lastoperator = o;
        lastwasvalue = false;
        break;
      }
      default:
        Error("unknown '%s' in #if/#elif", t->c_str());
        return false;
    }
  }
  if (!lastwasvalue) {
    Error("trailing operator in #if/#elif");
    return false;
  }
  if (parentheses) {
    Error("too many ( in #if/#elif");
    return false;
  }

  bool gotquestmarkvalue = false;
  int questmarkintvalue = 0;
  double questmarkfloatvalue = 0;
  while (firstoperator) {
    value_t* v = firstvalue;
    operator_t* o;
    for (o = firstoperator; o->next; o = o->next) {
      if (o->parentheses > o->next->parentheses) {
        break;
      }
      if (o->parentheses == o->next->parentheses && o->priority >= o->next->priority) {
        break;
      }
      if (o->op != P_LOGIC_NOT && o->op != P_BIN_NOT) {
        v = v->next;
      }
      if (!v) {
        Error("mising values in #if/#elif");
        return false;
      }
    }
    value_t* v1 = v;
    value_t* v2 = v->next;
    bool unary = o->op == P_LOGIC_NOT || o->op == P_BIN_NOT;
    if (!v1 || (!unary && !v2)) {
      Error("mising values in #if/#elif");
      return false;
    }
    switch (o->op) {
      case P_LOGIC_NOT:
        v1->intvalue = !v1->intvalue;
        v1->floatvalue = !v1->floatvalue;
        break;
      case P_BIN_NOT:
        v1->intvalue = ~v1->intvalue;
        break;
      case P_MUL:
        v1->intvalue = WrapMul(v1->intvalue, v2->intvalue);
        v1->floatvalue *= v2->floatvalue;
        break;
      case P_DIV:
        // only the divisor of the mode asked for is checked; the other result falls back to 0
        if (integer) {
          if (v2->intvalue == 0) {
            Error("divide by zero in #if/#elif");
            return false;
          }
          v1->intvalue = SafeDiv(v1->intvalue, v2->intvalue);
          v1->floatvalue = v2->floatvalue != 0 ? v1->floatvalue / v2->floatvalue : 0;
        } else {
          if (v2->floatvalue == 0) {
            Error("divide by zero in #if/#elif");
            return false;
          }
          v1->intvalue = v2->intvalue != 0 ? SafeDiv(v1->intvalue, v2->intvalue) : 0;
          v1->floatvalue /= v2->floatvalue;
        }
        break;
      case P_MOD:
        if (v2->intvalue == 0) {
          Error("divide by zero in #if/#elif");
          return false;
        }
        v1->intvalue = SafeMod(v1->intvalue, v2->intvalue);
        break;
      case P_ADD:
        v1->intvalue = WrapAdd(v1->intvalue, v2->intvalue);
        v1->floatvalue += v2->floatvalue;
        break;
      case P_SUB:
        v1->intvalue = WrapSub(v1->intvalue, v2->intvalue);
        v1->floatvalue -= v2->floatvalue;
        break;
      case P_LOGIC_AND:
        v1->intvalue = v1->intvalue && v2->intvalue;
        v1->floatvalue = v1->floatvalue && v2->floatvalue;
        break;
      case P_LOGIC_OR:
        v1->intvalue = v1->intvalue || v2->intvalue;
        v1->floatvalue = v1->floatvalue || v2->floatvalue;
        break;
      case P_BIN_AND:
        v1->intvalue &= v2->intvalue;
        break;
      case P_BIN_OR:
        v1->intvalue |= v2->intvalue;
        break;
      case P_BIN_XOR:
        v1->intvalue ^= v2->intvalue;
        break;
      case P_LOGIC_GREATER:
        v1->intvalue = v1->intvalue > v2->intvalue;
        v1->floatvalue = v1->floatvalue > v2->floatvalue;
        break;
      case P_LOGIC_LESS:
        v1->intvalue = v1->intvalue < v2->intvalue;
        v1->floatvalue = v1->floatvalue < v2->floatvalue;
        break;
      case P_LOGIC_GEQ:
        v1->intvalue = v1->intvalue >= v2->intvalue;
        v1->floatvalue = v1->floatvalue >= v2->floatvalue;
        break;
      case P_LOGIC_LEQ:
        v1->intvalue = v1->intvalue <= v2->intvalue;
        v1->floatvalue = v1->floatvalue <= v2->floatvalue;
        break;
      case P_LOGIC_EQ:
      case P_LOGIC_UNEQ: {
        bool equal;
        if (v1->type == 0) {
          // a string compared with a number compares with the empty text
          equal = kyStr::CompareNoCase(v1->text, v2->text ? v2->text : "") == 0;
          v1->intvalue = (o->op == P_LOGIC_EQ) == equal;
          v1->floatvalue = v1->intvalue;
        } else {
          if (o->op == P_LOGIC_EQ) {
            v1->intvalue = v1->intvalue == v2->intvalue;
            v1->floatvalue = v1->floatvalue == v2->floatvalue;
          } else {
            v1->intvalue = v1->intvalue != v2->intvalue;
            v1->floatvalue = v1->floatvalue != v2->floatvalue;
          }
        }
        v1->type = 1;
        break;
      }
      case P_RSHIFT:
        v1->intvalue >>= (v2->intvalue & 31);
        break;
      case P_LSHIFT:
        v1->intvalue = static_cast<int>(static_cast<unsigned int>(v1->intvalue) << (v2->intvalue & 31));
        break;
      case P_QUESTIONMARK:
        if (gotquestmarkvalue) {
          Error("? after ? in #if/#elif");
          return false;
        }
        questmarkintvalue = v1->intvalue;
        questmarkfloatvalue = v1->floatvalue;
        gotquestmarkvalue = true;
        break;
      case P_COLON:
        if (!gotquestmarkvalue) {
          Error(": without ? in #if/#elif");
          return false;
        }
        if (integer) {
          if (!questmarkintvalue) {
            v1->intvalue = v2->intvalue;
          }
        } else {
          if (questmarkfloatvalue == 0) {
            v1->floatvalue = v2->floatvalue;
          }
        }
        gotquestmarkvalue = false;
        break;
    }
    // remove the used operands and the operator
    if (!unary) {
      value_t* remove = o->op == P_QUESTIONMARK ? v1 : v2;
      if (remove->prev) {
        remove->prev->next = remove->next;
      } else {
        firstvalue = remove->next;
      }
      if (remove->next) {
        remove->next->prev = remove->prev;
      } else {
        lastvalue = remove->prev;
      }
    }
    if (o->prev) {
      o->prev->next = o->next;
    } else {
      firstoperator = o->next;
    }
    if (o->next) {
      o->next->prev = o->prev;
    } else {
      lastoperator = o->prev;
    }
  }
  if (firstvalue) {
    if (intvalue) {
      *intvalue = firstvalue->intvalue;
    }
    if (floatvalue) {
      *floatvalue = firstvalue->floatvalue;
    }
  }
  return true;
}
