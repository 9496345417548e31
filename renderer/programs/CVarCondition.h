// The console-variable tests that render programs and materials both put in their conditions:
// a variable's truth, or "( name op value )".
#pragma once

enum cvarCompare_t { CVC_UNKNOWN = -1, CVC_EQUAL, CVC_NOT_EQUAL, CVC_GREATER_EQUAL, CVC_LESS_EQUAL, CVC_GREATER, CVC_LESS };

// The comparison an operator names ("==", "!=", ">=", "<=", ">", "<"), CVC_UNKNOWN for any other.
cvarCompare_t R_CVarCompareOperator(const char* op);
// True for the comparisons that order numbers (">=", "<=", ">", "<").
inline bool R_CVarCompareIsOrdering(cvarCompare_t compare) { return compare >= CVC_GREATER_EQUAL; }
// The variable's value as a boolean; false without a console or for an unknown variable.
bool R_CVarIsTrue(const char* name);
// An ordering comparison of the variable's integer with number.
bool R_CVarCompareNumber(const char* name, cvarCompare_t compare, long number);
// "==" or "!=" of the variable's string with text, case ignored; an empty text compares the
// variable's truth instead.
bool R_CVarCompareText(const char* name, cvarCompare_t compare, const char* text);
