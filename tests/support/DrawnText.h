// Reads the text back out of a draw log: characters are quads whose texture rectangle is one cell
// of a 16 x 16 character sheet.
#pragma once

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Runs of character cells on one row, each one to four cell widths after the last (the cells
// between are blanks; a wider gap starts another run), joined as "x y w h "text" material"; a cell outside the printable
// characters reads "<code>". Colour lines inside a run do not end it; any other line does.
inline std::vector<std::string> kyDrawnText(const std::vector<std::string>& log) {
  std::vector<std::string> runs;
  bool open = false;
  float startX = 0, lastX = 0, runY = 0, runW = 0, runH = 0;
  std::string text, runMaterial;
  auto close = [&]() {
    if (open) {
      char head[128];
      snprintf(head, sizeof(head), "%g %g %g %g \"", startX, runY, runW, runH);
      runs.push_back(head + text + "\" " + runMaterial);
    }
    open = false;
  };
  for (const std::string& line : log) {
    std::istringstream in(line);
    std::string word, material;
    float x, y, w, h, s1, t1, s2, t2;
    in >> word;
    if (word == "color") continue;
    if ((word == "material" || word == "clippedmaterial") && (in >> x >> y >> w >> h >> s1 >> t1 >> s2 >> t2 >> material) &&
        std::fabs(s2 - s1 - 0.0625f) < 1e-4f && std::fabs(t2 - t1 - 0.0625f) < 1e-4f) {
      const int code = static_cast<int>(std::lround(t1 * 16)) * 16 + static_cast<int>(std::lround(s1 * 16));
      const std::string c = code >= 32 && code < 127 ? std::string(1, static_cast<char>(code))
                                                     : "<" + std::to_string(code) + ">";
      const float steps = open && w > 0 ? (x - lastX) / w : -1;
      if (open && y == runY && w == runW && h == runH && material == runMaterial && steps >= 1 &&
          steps <= 4 && steps == std::floor(steps)) {
        text.append(static_cast<size_t>(steps) - 1, ' ');
        text += c;
      } else {
        close();
        open = true;
        startX = x, runY = y, runW = w, runH = h, runMaterial = material;
        text = c;
      }
      lastX = x;
      continue;
    }
    close();
  }
  close();
  return runs;
}
