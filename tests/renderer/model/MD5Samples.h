#pragma once

// Skinned-mesh text written by the tests: a skeleton and meshes described as values, and the
// two-joint bar most tests load.

#include <string>
#include <vector>

struct md5SampleJoint {
  std::string name;
  int parent;
  float pos[3];
  float quat[3];
};

struct md5SampleVert {
  float s, t;
  int firstWeight, count;
};

struct md5SampleWeight {
  int joint;
  float bias;
  float pos[3];
};

struct md5SampleMesh {
  std::string name;  // empty: no "name" line
  std::string shader = "skin";
  std::string flags;  // body of "flags { }", or empty for none
  std::vector<md5SampleVert> verts;
  std::vector<int> tris;
  std::vector<md5SampleWeight> weights;
};

inline std::string Num(float v) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%.9g", v);
  return buf;
}

inline std::string MD5MeshText(const std::vector<md5SampleJoint>& joints, const std::vector<md5SampleMesh>& meshes,
                               int version = 10, bool lodFile = false) {
  std::string out = "MD5Version " + std::to_string(version) + "\ncommandline \"made by the tests\"\n\n";
  if (!lodFile) out += "numJoints " + std::to_string(joints.size()) + "\n";
  out += "numMeshes " + std::to_string(meshes.size()) + "\n\n";
  if (!lodFile) {
    out += "joints {\n";
    for (const md5SampleJoint& j : joints) {
      out += "\t\"" + j.name + "\" " + std::to_string(j.parent) + " ( " + Num(j.pos[0]) + " " + Num(j.pos[1]) + " " +
             Num(j.pos[2]) + " ) ( " + Num(j.quat[0]) + " " + Num(j.quat[1]) + " " + Num(j.quat[2]) + " )\n";
    }
    out += "}\n\n";
  }
  for (const md5SampleMesh& m : meshes) {
    out += "mesh {\n";
    if (!m.name.empty()) out += "\tname \"" + m.name + "\"\n";
    out += "\tshader \"" + m.shader + "\"\n";
    if (!m.flags.empty()) out += "\tflags { " + m.flags + " }\n";
    out += "\tnumverts " + std::to_string(m.verts.size()) + "\n";
    for (size_t i = 0; i < m.verts.size(); i++) {
      const md5SampleVert& v = m.verts[i];
      out += "\tvert " + std::to_string(i) + " ( " + Num(v.s) + " " + Num(v.t) + " ) " + std::to_string(v.firstWeight) +
             " " + std::to_string(v.count) + "\n";
    }
    out += "\tnumtris " + std::to_string(m.tris.size() / 3) + "\n";
    for (size_t i = 0; i + 2 < m.tris.size(); i += 3) {
      out += "\ttri " + std::to_string(i / 3) + " " + std::to_string(m.tris[i]) + " " + std::to_string(m.tris[i + 1]) +
             " " + std::to_string(m.tris[i + 2]) + "\n";
    }
    out += "\tnumweights " + std::to_string(m.weights.size()) + "\n";
    for (size_t i = 0; i < m.weights.size(); i++) {
      const md5SampleWeight& w = m.weights[i];
      out += "\tweight " + std::to_string(i) + " " + std::to_string(w.joint) + " " + Num(w.bias) + " ( " +
             Num(w.pos[0]) + " " + Num(w.pos[1]) + " " + Num(w.pos[2]) + " )\n";
    }
    out += "}\n\n";
  }
  return out;
}

// Two joints along x: "root" at the origin and "tip" at x = 16, both unrotated.
inline std::vector<md5SampleJoint> BarJoints() {
  return {{"root", -1, {0, 0, 0}, {0, 0, 0}}, {"tip", 0, {16, 0, 0}, {0, 0, 0}}};
}

// A closed box from x = 0 to 32, y and z from -2 to 2: its four vertexes at x = 0 follow the root,
// the four at x = 32 the tip (16 units from it), and the four at x = 16 both by half. Each weight
// offset is the vertex's place in its joint's space.
inline md5SampleMesh BarMesh(const std::string& shader = "skin", const std::string& name = "bar") {
  md5SampleMesh m;
  m.name = name;
  m.shader = shader;
  const float xs[3] = {0, 16, 32};
  for (int ring = 0; ring < 3; ring++) {
    for (int c = 0; c < 4; c++) {
      const float y = (c & 1) ? 2.0f : -2.0f, z = (c & 2) ? 2.0f : -2.0f;
      const int first = static_cast<int>(m.weights.size());
      if (ring == 0) {
        m.weights.push_back({0, 1.0f, {xs[ring], y, z}});
        m.verts.push_back({static_cast<float>(c) * 0.25f, 0.0f, first, 1});
      } else if (ring == 1) {
        m.weights.push_back({0, 0.5f, {16, y, z}});
        m.weights.push_back({1, 0.5f, {0, y, z}});
        m.verts.push_back({static_cast<float>(c) * 0.25f, 0.5f, first, 2});
      } else {
        m.weights.push_back({1, 1.0f, {16, y, z}});
        m.verts.push_back({static_cast<float>(c) * 0.25f, 1.0f, first, 1});
      }
    }
  }
  // Vertex index: 4 * ring + corner, corner bit 0 is +y, bit 1 is +z.
  auto quad = [&m](int a, int b, int c, int d) {
    for (int v : {a, b, c, a, c, d}) m.tris.push_back(v);
  };
  for (int ring = 0; ring < 2; ring++) {
    const int r0 = 4 * ring, r1 = 4 * (ring + 1);
    quad(r0 + 0, r0 + 1, r1 + 1, r1 + 0);  // z = -2
    quad(r0 + 1, r0 + 3, r1 + 3, r1 + 1);  // y = +2
    quad(r0 + 3, r0 + 2, r1 + 2, r1 + 3);  // z = +2
    quad(r0 + 2, r0 + 0, r1 + 0, r1 + 2);  // y = -2
  }
  quad(0, 2, 3, 1);    // x = 0
  quad(8, 9, 11, 10);  // x = 32
  return m;
}
