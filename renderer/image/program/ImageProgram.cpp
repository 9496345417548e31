// Image-program evaluation of plain file names, and skipping over an expression while parsing.
#include "renderer/image/program/ImageProgram.h"

#include "corelib/parse/Parser.h"
#include "corelib/text/Str.h"
#include "renderer/image/files/ImageFiles.h"

void R_LoadImageProgram(const char* text, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                        int* depth) {
  (void)depth;
  R_LoadImage(text, pic, width, height, timestamp, true);
}

const char* R_ParsePastImageProgram(kyParser& parser) {
  static char buffer[1024];
  kyStr text;
  kyToken token;
  if (parser.ReadToken(&token)) {
    text = token;
    if (parser.CheckTokenString("(")) {
      text += "(";
      // Arguments may themselves be expressions; copy tokens until the parentheses balance.
      int depth = 1;
      while (depth > 0 && parser.ReadToken(&token)) {
        if (token == "(") {
          depth++;
        } else if (token == ")") {
          depth--;
        }
        if (depth > 0 && token != "(" && token != ")" && token != "," && text[text.Length() - 1] != '(' &&
            text[text.Length() - 1] != ',') {
          text += " ";
        }
        text += token;
      }
    }
  }
  kyStr::Copynz(buffer, text.c_str(), static_cast<int>(sizeof(buffer)));
  return buffer;
}
