// Writes one map geometry file in both the text and the binary form at once, section by section,
// for the map reader tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Builds the same map geometry in two growing strings, a text form with one token or parenthesised
// list per line and a binary form of little-endian fields. The structs hold plain input; the
// writer's constructor puts the file id into both strings, and each section method then appends to
// them, so sections come out in call order. Small private helpers write a value to one form or to
// both, which keeps the two in step. Braces go to the text alone, so a binary reader has only the
// counts to tell where a list ends.
struct kyMapVert {
  float xyz[3];
  float st[2];
  float normal[3];
  float tangent[3];
  float w;
  uint8_t rgba[4];
};

struct kyMapBoundsNode {
  float bounds[6];
  int32_t firstIndex, endIndex, child0, child1;
};

// The nodes reach the output only under an id other than "mapProcFile009".
struct kyMapSurface {
  int32_t material;
  bool colored;
  std::vector<kyMapVert> verts;
  std::vector<int32_t> indexes;
  std::vector<kyMapBoundsNode> nodes;
};

struct kyMapPortal {
  int32_t areas[2];
  int32_t flags;
  int32_t fadeDistance;
  float color[3];
  std::vector<std::vector<float>> points;  // three floats each
};

struct kyMapAreaNode {
  float plane[4];
  int32_t children[2];
};

struct kyMapSubVolume {
  float bounds[6];
  std::vector<std::vector<float>> planes;  // four floats each
};

// Nothing passed in is checked against anything else: indexes, counts and areas are written as
// given, so a test can also build inconsistent files.
class kyMapGeometryWriter {
public:
  // The id also picks the layout: with "mapProcFile009" the area list, the node counts and the
  // nodes are left out of both forms.
  explicit kyMapGeometryWriter(const char* id = "mapProcFile010") : old(std::strcmp(id, "mapProcFile009") == 0) {
    Word(id);
    String(id);
  }

  // A count of 0 or more replaces the real number of names in the header while all names are still
  // written; count 5 with two names announces five and delivers two. The binary keyword goes out
  // through String, not Section, so no zero word follows it.
  void Materials(const std::vector<std::string>& names, int count = -1) {
    const int n = count < 0 ? static_cast<int>(names.size()) : count;
    Word("materials");
    TextInt(n);
    String("materials");
    BinInt(n);
    for (const std::string& name : names) Name(name);
  }

  void Model(const char* name, const std::vector<int32_t>& areas, const std::vector<kyMapSurface>& surfaces) {
    Section("model");
    Word("{");
    Name(name);
    Int(static_cast<int>(surfaces.size()));
    if (!old) {
      Int(static_cast<int>(areas.size()));
      for (int32_t a : areas) Int(a);
    }
    for (const kyMapSurface& s : surfaces) {
      Word("{");
      TextInt(s.material);
      BinInt(s.material);
      TextInt(s.colored ? 1 : 0);
      // A single byte here, not a 32-bit field, so the binary fields after it are no longer 4-byte
      // aligned.
      bin.push_back(s.colored ? 1 : 0);
      // Starts inverted so that the first vertex replaces both ends. A surface without vertices
      // keeps the inverted box, and the bounds go to the binary form only.
      float b[6] = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
      for (const kyMapVert& v : s.verts) {
        for (int i = 0; i < 3; i++) {
          b[i] = v.xyz[i] < b[i] ? v.xyz[i] : b[i];
          b[3 + i] = v.xyz[i] > b[3 + i] ? v.xyz[i] : b[3 + i];
        }
      }
      for (float f : b) BinFloat(f);
      Int(static_cast<int>(s.verts.size()));
      Int(static_cast<int>(s.indexes.size()));
      if (!old) Int(static_cast<int>(s.nodes.size()));
      for (const kyMapVert& v : s.verts) {
        // The text vertex has 8 numbers, or 12 when colored, with each color byte as a number from
        // 0 to 255. Tangent and w exist only in the binary form, which carries the color whether
        // or not the surface is colored.
        std::vector<float> t = {v.xyz[0], v.xyz[1], v.xyz[2], v.st[0], v.st[1], v.normal[0], v.normal[1], v.normal[2]};
        if (s.colored) {
          for (uint8_t c : v.rgba) t.push_back(c);
        }
        TextList(t);
        BinInt(12);
        const float all[12] = {v.xyz[0],    v.xyz[1],    v.xyz[2],     v.st[0],      v.st[1],      v.normal[0],
                               v.normal[1], v.normal[2], v.tangent[0], v.tangent[1], v.tangent[2], v.w};
        for (float f : all) BinFloat(f);
        BinInt(4);
        for (uint8_t c : v.rgba) bin.push_back(static_cast<char>(c));
      }
      for (int32_t i : s.indexes) Int(i);
      if (!old) {
        for (const kyMapBoundsNode& n : s.nodes) {
          for (float f : n.bounds) Float(f);
          Int(n.firstIndex);
          Int(n.endIndex);
          Int(n.child0);
          Int(n.child1);
        }
      }
      Word("}");
    }
    Word("}");
  }

  void ShadowModel(const char* name, const std::vector<std::vector<float>>& verts, int first, int second,
                   const std::vector<int32_t>& indexes, int capBits) {
    Section("shadowModel");
    Word("{");
    Name(name);
    Int(static_cast<int>(verts.size()));
    Int(first);
    Int(second);
    Int(static_cast<int>(indexes.size()));
    Int(capBits);
    for (const std::vector<float>& v : verts) List(v);
    for (int32_t i : indexes) Int(i);
    Word("}");
  }

  void Portals(int numAreas, const std::vector<kyMapPortal>& portals) {
    Section("interAreaPortals");
    Word("{");
    Int(numAreas);
    Int(static_cast<int>(portals.size()));
    for (const kyMapPortal& p : portals) {
      // The point count comes ahead of the areas, while the points themselves follow the color.
      Int(static_cast<int>(p.points.size()));
      Int(p.areas[0]);
      Int(p.areas[1]);
      Int(p.flags);
      Int(p.fadeDistance);
      List({p.color[0], p.color[1], p.color[2]});
      for (const std::vector<float>& pt : p.points) List(pt);
    }
    Word("}");
  }

  void Nodes(const std::vector<kyMapAreaNode>& nodes) {
    Section("nodes");
    Word("{");
    Int(static_cast<int>(nodes.size()));
    for (const kyMapAreaNode& n : nodes) {
      List({n.plane[0], n.plane[1], n.plane[2], n.plane[3]});
      Int(n.children[0]);
      Int(n.children[1]);
    }
    Word("}");
  }

  void VonoTexture(const float bounds[6], int columns, int rows, const std::vector<float>& uvs) {
    Section("vonoTextureInfo");
    Word("{");
    List({bounds[0], bounds[1], bounds[2]});
    List({bounds[3], bounds[4], bounds[5]});
    Int(columns);
    Int(rows);
    // Written in pairs with no count of their own, so uvs should match columns and rows. An odd
    // last value is dropped: five floats give two pairs. Comparing i + 1 also keeps an empty
    // vector from wrapping around.
    for (size_t i = 0; i + 1 < uvs.size(); i += 2) List({uvs[i], uvs[i + 1]});
    Word("}");
  }

  void EnvBounds(const char* image, const float bounds[6], const std::vector<kyMapSubVolume>& subs) {
    Section("mapEnvBounds");
    Word("{");
    Name(image);
    List({bounds[0], bounds[1], bounds[2]});
    List({bounds[3], bounds[4], bounds[5]});
    Int(static_cast<int>(subs.size()));
    for (const kyMapSubVolume& s : subs) {
      List({s.bounds[0], s.bounds[1], s.bounds[2]});
      List({s.bounds[3], s.bounds[4], s.bounds[5]});
      Int(static_cast<int>(s.planes.size()));
      for (const std::vector<float>& p : s.planes) List(p);
    }
    Word("}");
  }

  // Binary form only; the text gets the keyword alone, which its reader refuses.
  void AtmosLightProjection(int number, int n, const float axis[9], const float bounds[6],
                            const std::vector<uint8_t>& samples) {
    Section("atmosLightProjection");
    BinInt(number);
    BinInt(n);
    // The axis has no count before it, unlike the bounds, which are preceded by 6. The samples
    // follow as raw bytes, also without a count.
    for (int i = 0; i < 9; i++) BinFloat(axis[i]);
    BinInt(6);
    for (int i = 0; i < 6; i++) BinFloat(bounds[i]);
    for (uint8_t s : samples) bin.push_back(static_cast<char>(s));
  }

  // A keyword of one's own, written to both forms (binary: with the skipped word).
  void Keyword(const char* word) { Section(word); }
  // This and the two methods below write to one form alone, so the forms can be made to differ or
  // be broken separately.
  void TextOnly(const std::string& word) { Word(word); }
  void BinaryInt(int32_t v) { BinInt(v); }
  void BinaryString(const std::string& text) { String(text); }

  std::string text;
  std::string bin;

private:
  // The zero word follows the keyword in the binary form only.
  void Section(const char* keyword) {
    Word(keyword);
    String(keyword);
    BinInt(0);
  }
  void Word(const std::string& w) {
    text += w;
    text += '\n';
  }
  // A quoted name in the text, a string in the binary form.
  void Name(const std::string& name) {
    // Quotes inside the name are not escaped, so one would end the text token early.
    Word("\"" + name + "\"");
    String(name);
  }
  void TextInt(int32_t v) { Word(std::to_string(v)); }
  void BinInt(int32_t v) {
    // Lowest byte first whatever the host's byte order: 258 becomes 02 01 00 00. The unsigned cast
    // makes the shifts of a negative value plain bit moves, so -1 gives four FF bytes.
    for (int i = 0; i < 4; i++) bin.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
  }
  void BinFloat(float f) {
    int32_t v;
    // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and lands as 00
    // 00 80 3F.
    std::memcpy(&v, &f, 4);
    BinInt(v);
  }
  void String(const std::string& s) {
    // Length first and no terminating zero: "nodes" is 05 00 00 00 and then its five letters.
    BinInt(static_cast<int32_t>(s.size()));
    bin += s;
  }
  void Int(int32_t v) {
    TextInt(v);
    BinInt(v);
  }
  void Float(float f) {
    Word(Number(f));
    BinFloat(f);
  }
  static std::string Number(float f) {
    char buf[32];
    // Nine significant digits are enough for any finite float to read back as the same value; 0.1f
    // prints as 0.100000001.
    std::snprintf(buf, sizeof(buf), "%.9g", static_cast<double>(f));
    return buf;
  }
  void TextList(const std::vector<float>& v) {
    // Spaces keep the parentheses apart from the numbers, as in "( 1 0.5 )"; an empty list gives
    // "( )".
    std::string line = "(";
    for (float f : v) line += " " + Number(f);
    Word(line + " )");
  }
  void List(const std::vector<float>& v) {
    TextList(v);
    // The binary form needs the length up front, where the text has its closing parenthesis.
    BinInt(static_cast<int32_t>(v.size()));
    for (float f : v) BinFloat(f);
  }

  bool old;
};
