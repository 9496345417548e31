// ASE texts written by the tests: a triangle or a cube object with its lists, and a material list.
#pragma once

#include <string>
#include <vector>

// Describes one mesh object as plain lists, which ASEObject turns into ASE text; ASEMaterials
// writes the material list that goes before it. The defaults form a valid triangle, so a test
// changes only the field it is about. Mapping faces reuse the vertex indexes of the faces, so
// tverts needs an entry for each vertex a face uses, or must be empty to drop the mapping.
struct aseSample_t {
  std::vector<std::vector<float>> vertexes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<std::vector<int>> faces = {{0, 1, 2}};
  std::vector<std::vector<float>> tverts = {{0, 0}, {1, 0}, {0, 1}};
  bool normals = true;
  std::string transform = "*TM_ROW0 1 0 0\n*TM_ROW1 0 1 0\n*TM_ROW2 0 0 1\n*TM_ROW3 0 0 0\n";
  std::string extraMesh;  // written at the end of the MESH block
  int materialRef = 0;
};

// Builds the text in the order the reader needs, with vertexes and faces ahead of the mapping and
// normals that refer to them.
inline std::string ASEObject(const aseSample_t& s) {
  auto num = [](float v) { return std::to_string(v); };
  std::string t = "*GEOMOBJECT {\n*NODE_NAME \"obj\"\n*NODE_TM {\n" + s.transform + "}\n*MESH {\n*TIMEVALUE 0\n";
  t += "*MESH_NUMVERTEX " + std::to_string(s.vertexes.size()) + "\n*MESH_NUMFACES " + std::to_string(s.faces.size()) + "\n";
  t += "*MESH_VERTEX_LIST {\n";
  for (size_t i = 0; i < s.vertexes.size(); i++) {
    t += "*MESH_VERTEX " + std::to_string(i) + " " + num(s.vertexes[i][0]) + " " + num(s.vertexes[i][1]) + " " +
         num(s.vertexes[i][2]) + "\n";
  }
  t += "}\n*MESH_FACE_LIST {\n";
  for (size_t i = 0; i < s.faces.size(); i++) {
    t += "*MESH_FACE " + std::to_string(i) + ": A: " + std::to_string(s.faces[i][0]) + " B: " + std::to_string(s.faces[i][1]) +
         " C: " + std::to_string(s.faces[i][2]) + " AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n";
  }
  t += "}\n";
  if (!s.tverts.empty()) {
    t += "*MESH_NUMTVERTEX " + std::to_string(s.tverts.size()) + "\n*MESH_TVERTLIST {\n";
    for (size_t i = 0; i < s.tverts.size(); i++) {
      t += "*MESH_TVERT " + std::to_string(i) + " " + num(s.tverts[i][0]) + " " + num(s.tverts[i][1]) + " 0\n";
    }
    t += "}\n*MESH_NUMTVFACES " + std::to_string(s.faces.size()) + "\n*MESH_TFACELIST {\n";
    for (size_t i = 0; i < s.faces.size(); i++) {
      t += "*MESH_TFACE " + std::to_string(i) + " " + std::to_string(s.faces[i][0]) + " " + std::to_string(s.faces[i][1]) + " " +
           std::to_string(s.faces[i][2]) + "\n";
    }
    t += "}\n";
  }
  if (s.normals) {
    t += "*MESH_NORMALS {\n";
    for (size_t i = 0; i < s.faces.size(); i++) {
      // Vertexes are looked up directly, so a sample with an out-of-range face index must set
      // normals to false.
      const auto& v = s.vertexes;
      const auto& f = s.faces[i];
      // (b - a) x (c - a) of the file's corners
      const float e1[3] = {v[f[1]][0] - v[f[0]][0], v[f[1]][1] - v[f[0]][1], v[f[1]][2] - v[f[0]][2]};
      const float e2[3] = {v[f[2]][0] - v[f[0]][0], v[f[2]][1] - v[f[0]][1], v[f[2]][2] - v[f[0]][2]};
      // The default triangle gives (1, 0, 0) x (0, 1, 0) = (0, 0, 1). The length is left as it is,
      // so a cube of half 1 writes normals of length 4.
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      const std::string normal = " " + num(n[0]) + " " + num(n[1]) + " " + num(n[2]) + "\n";
      t += "*MESH_FACENORMAL " + std::to_string(i) + normal;
      for (int k = 0; k < 3; k++) t += "*MESH_VERTEXNORMAL " + std::to_string(f[k]) + normal;
    }
    t += "}\n";
  }
  t += s.extraMesh + "}\n*MATERIAL_REF " + std::to_string(s.materialRef) + "\n}\n";
  return t;
}

// A material list of the names, each with its diffuse map block.
inline std::string ASEMaterials(const std::vector<std::string>& names, const std::string& map = "") {
  std::string t = "*MATERIAL_LIST {\n*MATERIAL_COUNT " + std::to_string(names.size()) + "\n";
  for (size_t i = 0; i < names.size(); i++) {
    t += "*MATERIAL " + std::to_string(i) + " {\n*MATERIAL_NAME \"" + names[i] + "\"\n*MAP_DIFFUSE {\n*BITMAP \"x.tga\"\n" +
         map + "}\n}\n";
  }
  return t + "}\n";
}

// A cube of side 2 x half about the origin: eight corners, twelve triangles.
inline aseSample_t ASECube(float half = 1.0f) {
  aseSample_t s;
  s.vertexes.clear();
  // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 is (half, -half, half).
  for (int i = 0; i < 8; i++) s.vertexes.push_back({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
  // Each side is listed so that the cross product in ASEObject points out of the cube; 0, 2, 3
  // gives a normal along -z.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  s.faces.clear();
  for (const auto& q : quads) {
    s.faces.push_back({q[0], q[1], q[2]});
    s.faces.push_back({q[0], q[2], q[3]});
  }
  // Eight coordinates, one for each corner, since mapping faces use the corner numbers.
  s.tverts = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 1}};
  return s;
}
