// ASE files: the reader's lists, blocks and checks, and their conversion into model surfaces.
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "corelib/host/CVar.h"
#include "renderer/Material.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/model/ase/ASEModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/model/ASESamples.h"
#include "tests/renderer/model/ModelFileTestEnv.h"
#include "tests/support/TestDoubles.h"

// Feeds short ASE texts to the parser and checks the result at two stages. The reader tests look
// straight into the parsed lists while a recording object stands in for the global common, so
// warnings and prints can be compared. The model tests pass the same parsed structure on to a
// kyRenderModelStatic and examine its surfaces. Both run tables of text and check, followed by
// tables of texts that must raise a named error. The texts come from ASEObject and ASEMaterials,
// altered just where a case needs it.
extern kyCVar r_mergeModelSurfaces;
extern kyCVar r_slopTexCoord;

namespace {

using aseFilePtr = std::unique_ptr<aseFile_t, void (*)(aseFile_t*)>;

// The deleter travels with the pointer, so a parsed file is released even when an ASSERT leaves
// the test early or a later step throws.
aseFilePtr Parse(const std::string& text) { return aseFilePtr(ASE_ParseText(text.c_str(), false), ASE_FreeFile); }

// The extra text lands after the sample's own vertex, face, mapping and normal lists, so it can
// refer to faces already declared or declare a list a second time.
aseSample_t WithMesh(const std::string& extraMesh) {
  aseSample_t s;
  s.extraMesh = extraMesh;
  return s;
}

class ASEReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = common;
    common = &recording;
  }
  // The recording object is a member of the fixture, so the global pointer has to be put back
  // before the fixture is destroyed or it would dangle.
  void TearDown() override { common = saved; }
  kyRecordingCommon recording;
  kyCommon* saved = nullptr;
};

TEST_F(ASEReaderTest, ListsAndBlocks) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(const aseFile_t&)> check;
  };
  // The face uses colours 3, 4 and 5 rather than 0, 1 and 2, so a reader that mixed up colour
  // numbers with corner slots would fetch a zero colour and fail. The three colours also cover a
  // value above 1, one below 0 and one just under 1.
  const std::string colours =
      "*MESH_NUMCVERTEX 6\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 0 0 0\n*MESH_VERTCOL 1 0 0 0\n*MESH_VERTCOL 2 0 0 0\n"
      "*MESH_VERTCOL 3 1.2 0.5 0\n*MESH_VERTCOL 4 -0.1 0 0\n*MESH_VERTCOL 5 0.999 0 0\n}\n"
      "*MESH_NUMCVFACES 1\n*MESH_CFACELIST {\n*MESH_CFACE 0 3 4 5\n}\n";
  aseSample_t turned;
  // The third row has length 3 and the fourth moves by 5, so the check can show that normals come
  // out at unit length and take no translation.
  turned.transform = "*TM_ROW0 0 1 0\n*TM_ROW1 -1 0 0\n*TM_ROW2 0 3 0\n*TM_ROW3 5 5 5\n";
  aseSample_t shared = WithMesh("*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 0\n*MESH_VERTEXNORMAL 0 1 0 0\n}\n");
  // The sample's own normals block is switched off because the extra text brings the only one
  // wanted. Turning the face into 0, 1, 0 makes its first and last corners the same vertex.
  shared.normals = false;
  shared.faces = {{0, 1, 0}};
  const Case cases[] = {
      {"only the header lines", "*3DSMAX_ASCIIEXPORT 200\n*COMMENT \"x y\"\n  \n",
       [](const aseFile_t& f) {
         EXPECT_EQ(f.objectList.Num(), 0);
         EXPECT_EQ(f.materialList.Num(), 0);
       }},
      {"corner order, flipped v", ASEObject(aseSample_t{}),
       [](const aseFile_t& f) {
         const aseMeshData_t& m = f.objectList[0]->mesh;
         // File corners 0, 1, 2 are stored as 0, 2, 1. Mapping indexes are swapped the same way,
         // which keeps each coordinate with its corner.
         EXPECT_EQ(m.faceList[0].vertexIndex[1], 2);
         EXPECT_EQ(m.faceList[0].vertexIndex[2], 1);
         EXPECT_EQ(m.faceList[0].tVertIndex[1], 2);
         EXPECT_EQ(m.tVertList[2].y, 0.0f);  // v 1 stored as 1 - 1
         EXPECT_TRUE(m.hasNormals);
         EXPECT_FALSE(m.hasColors);
         EXPECT_EQ(m.faceList[0].vertexColor[0][0], 0);  // cleared, never filled
         // Node names keep the quotes of the file, while the material names checked further down
         // have lost theirs.
         EXPECT_STREQ(f.objectList[0]->nodeName, "\"obj\"");
       }},
      {"CFACE clamping and slots", ASEObject(WithMesh(colours)),
       [](const aseFile_t& f) {
         const aseMeshData_t& m = f.objectList[0]->mesh;
         EXPECT_TRUE(m.hasColors);
         EXPECT_EQ(m.faceList[0].vertexColor[0][0], 255);
         EXPECT_EQ(m.faceList[0].vertexColor[0][1], 127);
         EXPECT_EQ(m.faceList[0].vertexColor[2][0], 0);    // corner 4 in slot 2
         EXPECT_EQ(m.faceList[0].vertexColor[1][0], 254);  // corner 5 in slot 1
       }},
      {"normals turned by the node transform", ASEObject(turned),
       [](const aseFile_t& f) {
         const aseMeshData_t& m = f.objectList[0]->mesh;
         EXPECT_EQ(m.faceList[0].normal, kyVec3(0, 1, 0));  // (0, 0, 1) turned onto (0, 3, 0), then normalised
         EXPECT_EQ(m.faceList[0].vertexNormal[2], kyVec3(0, 1, 0));
         EXPECT_EQ(m.nodeTransform[3], kyVec3(5, 5, 5));
         EXPECT_EQ(m.vertexList[1], kyVec3(1, 0, 0));  // positions are not moved
       }},
      {"a vertex normal matching two corners fills the first slot", ASEObject(shared),
       [](const aseFile_t& f) {
         const aseFaceData_t& face = f.objectList[0]->mesh.faceList[0];
         // File corners 0, 1, 0 are stored as 0, 0, 1, so slots 0 and 1 both hold vertex 0. One
         // *MESH_VERTEXNORMAL line fills slot 0 and leaves slot 1 at zero. The zero face normal
         // also stays zero when normalised.
         EXPECT_EQ(face.vertexNormal[0], kyVec3(1, 0, 0));
         EXPECT_EQ(face.vertexNormal[1], kyVec3(0, 0, 0));
         EXPECT_EQ(face.normal, kyVec3(0, 0, 0));
       }},
      {"a second mapping channel replaces the first",
       ASEObject(WithMesh("*MESH_MAPPINGCHANNEL 2 {\n*MESH_NUMTVERTEX 1\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0.25 0.75 0\n}\n"
                          "*MESH_NUMTVFACES 1\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 0 0\n}\n}\n")),
       [](const aseFile_t& f) {
         const aseMeshData_t& m = f.objectList[0]->mesh;
         EXPECT_EQ(m.numTVertexes, 1);
         // The channel's single coordinate 0.25, 0.75 is stored with v as 1 - 0.75 = 0.25. The
         // count drops from the sample's 3 to 1, and the face's indexes are rewritten to 0.
         EXPECT_EQ(m.tVertList[0], kyVec2(0.25f, 0.25f));
         EXPECT_EQ(m.faceList[0].tVertIndex[2], 0);
       }},
      {"a partial normals block leaves the normals unused",
       ASEObject([] {
         // The sample's first normals block was complete for its one face. The second face list
         // then declares two faces and the second block gives a normal to face 0 alone, so the
         // flag must end up false despite the earlier complete block.
         aseSample_t s = WithMesh("*MESH_NUMFACES 2\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1\n*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1\n}\n"
                                  "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n}\n");
         return s;
       }()),
       [](const aseFile_t& f) { EXPECT_FALSE(f.objectList[0]->mesh.hasNormals); }},
      {"material name cut at a space, backslashes turned, map values, sub-material last",
       ASEMaterials({"textures\\stone wall.tga"}, "*UVW_U_TILING 2\n*UVW_ANGLE 0.5\n") +
           "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MATERIAL_NAME \"a\"\n*SUBMATERIAL 0 {\n*MATERIAL_NAME \"b\"\n}\n}\n}\n",
       [](const aseFile_t& f) {
         // The second *MATERIAL_LIST adds to the first instead of replacing it: its material is
         // numbered 0 in the text but lands at index 1. The sub-material gets no entry of its own
         // and its name "b" overwrites "a".
         ASSERT_EQ(f.materialList.Num(), 2);
         EXPECT_STREQ(f.materialList[0]->materialName, "textures/stone");
         EXPECT_EQ(f.materialList[0]->uvwUTiling, 2.0f);
         // V tiling is not in the text, so this is the value a material has when the file leaves
         // it out.
         EXPECT_EQ(f.materialList[0]->uvwVTiling, 1.0f);
         EXPECT_EQ(f.materialList[0]->uvwAngle, 0.5f);
         EXPECT_STREQ(f.materialList[1]->materialName, "b");
       }},
      {"a stray top-level '}' is an unknown token; groups hold objects", "}\n*GROUP \"g\" {\n" + ASEObject(aseSample_t{}) + "}\n",
       [](const aseFile_t& f) { EXPECT_EQ(f.objectList.Num(), 1); }},
      {"a token past the buffer is cut", "*GEOMOBJECT {\n*NODE_NAME " + std::string(3000, 'n') + "\n*MATERIAL_REF 3\n}\n",
       [](const aseFile_t& f) {
         EXPECT_EQ(std::string(f.objectList[0]->nodeName), std::string(127, 'n'));
         // The reference is still read after the overlong name, so cutting a token does not
         // swallow the lines that follow it.
         EXPECT_EQ(f.objectList[0]->materialRef, 3);
       }},
      {"normals without faces warn and are not stored", "*GEOMOBJECT {\n*MESH {\n*MESH_NUMFACES 0\n*MESH_NORMALS {\n"
                                                         "*MESH_FACENORMAL 0 0 0 1\n}\n}\n}\n",
       [](const aseFile_t& f) { EXPECT_FALSE(f.objectList[0]->mesh.hasNormals); }},
  };
  for (const Case& c : cases) {
    aseFilePtr file = Parse(c.text);
    ASSERT_NE(file, nullptr) << c.what;
    // The check dereferences the file, hence the fatal assertion before it. An ASSERT inside a
    // check leaves that lambda only, and the loop goes on to the next case.
    c.check(*file);
  }
  // Warnings gather over the whole table, so this exact comparison also proves that the other
  // cases raised none.
  EXPECT_EQ(recording.TakeWarnings(), "*MESH_NORMALS before *MESH_FACE_LIST\n");
  EXPECT_NE(recording.printed.find("Unknown token '}'\n"), std::string::npos);
}

// Each text raises its error; what the parse built is freed (the leak checker sees the rest).
TEST_F(ASEReaderTest, MalformedTextsRaiseErrors) {
  // The counts of colour and mapping faces are compared with the face count, and the later lists
  // need a face list first, so many of the bodies start with this one.
  const std::string face = "*MESH_NUMFACES 1\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1\n}\n";
  // Each body sits in a mesh that has declared three vertices. Vertex numbers 0 to 2 are therefore
  // accepted, and a fourth *MESH_VERTEX line or a normal for vertex 7 is refused.
  auto mesh = [](const std::string& body) { return "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX 3\n" + body + "}\n}\n"; };
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {mesh(face + "*MESH_NUMCVFACES 2\n"), "MESH_NUMCVFACES != MESH_NUMFACES"},
      {mesh(face + "*MESH_NUMTVFACES 0\n"), "MESH_NUMTVFACES != MESH_NUMFACES"},
      {mesh("*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 0 0 0\n*MESH_VERTEX 2 0 0 0\n*MESH_VERTEX 3 0 0 0\n}\n"),
       "ase.currentVertex >= pMesh->numVertexes"},
      {mesh("*MESH_VERTEX_LIST {\n*MESH_TVERT 0 0 0 0\n}\n"), "Unknown token '*MESH_TVERT' while parsing MESH_VERTEX_LIST"},
      {mesh("*MESH_NUMTVERTEX 1\n*MESH_TVERTLIST {\n*MESH_TVERT 0 0 0 0\n*MESH_TVERT 1 0 0 0\n}\n"),
       "ase.currentVertex > pMesh->numTVertexes"},
      {mesh("*MESH_NUMFACES 0\n*MESH_FACE_LIST {\n}\n*MESH_TFACELIST {\n}\n"), "*MESH_TFACELIST before *MESH_FACE_LIST"},
      {mesh("*MESH_CFACELIST {\n}\n"), "*MESH_CFACELIST before *MESH_FACE_LIST"},
      {mesh(face + "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1\n*MESH_FACE 1: A: 0 B: 1 C: 2 AB: 1\n}\n"),
       "ase.currentFace >= pMesh->numFaces"},
      {mesh(face + "*MESH_TFACELIST {\n*MESH_TFACE 0 0 0 0\n*MESH_TFACE 1 0 0 0\n}\n"), "ase.currentFace >= pMesh->numFaces"},
      {mesh(face + "*MESH_NUMCVERTEX 1\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 1 1 1\n}\n*MESH_CFACELIST {\n*MESH_CFACE 0 0 0 0\n"
                   "*MESH_CFACE 1 0 0 0\n}\n"),
       "ase.currentFace >= pMesh->numFaces"},
      {mesh(face + "*MESH_NUMCVERTEX 1\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 1 1 1\n}\n*MESH_CFACELIST {\n*MESH_CFACE 0 0 1 0\n}\n"),
       "MESH_CFACE color vertex index out of range: 1"},
      {mesh(face + "*MESH_NORMALS {\n*MESH_VERTEXNORMAL 0 0 0 1\n}\n"), "MESH_NORMALS vertex normal before face normal"},
      {mesh(face + "*MESH_NORMALS {\n*MESH_FACENORMAL 1 0 0 1\n}\n"), "MESH_NORMALS face index out of range: 1"},
      {mesh(face + "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 7 0 0 1\n}\n"),
       "MESH_NORMALS vertex index out of range: 7"},
      {mesh(face + "*MESH_NORMALS {\n*MESH_FACENORMAL 0 0 0 1\n*MESH_VERTEXNORMAL 1 0 0 1\n*MESH_FACENORMAL 0 0 0 1\n}\n"),
       "MESH_NORMALS face index != currentFace"},
      {mesh("*MESH_NUMVERTEX -5\n"), "*MESH_NUMVERTEX count out of range: -5"},
      {mesh("*MESH_NUMFACES 2000000000\n"), "*MESH_NUMFACES count out of range: 2000000000"},
      {"*GEOMOBJECT {\n*MESH_ANIMATION {\n*MESH {\n}\n*OTHER\n}\n}\n", "Unknown token '*OTHER' while parsing MESH_ANIMATION"},
      {"*MATERIAL_LIST }\n", "Unexpected '}'"},
  };
  for (const Case& c : cases) {
    try {
      Parse(c.text);
      // Reached when no error was raised. The failure is not fatal, so the remaining texts still
      // run.
      ADD_FAILURE() << c.error;
    } catch (const kyException& e) {
      EXPECT_STREQ(e.GetError(), c.error);
    }
  }
}

class ASEModelTest : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({&r_mergeModelSurfaces, &r_slopTexCoord}, "materials/ase.mtr",
              "material _default {\n}\nmaterial textures/rock {\n}\nmaterial textures/moss {\nslopTexCoordMod 0.5\n}\n"
              "material posonly {\nvertexPositionOnly\n}\nmaterial lowuv {\nlowrangeuvs\n}\n");
  }
  // The model is emptied first so that surfaces of an earlier case cannot be counted in this one.
  // The name given here is the one the expected warnings and errors quote. The parsed file is
  // freed on return, so the checks see a model whose source is already gone.
  bool Convert(const std::string& text) {
    aseFilePtr file = Parse(text);
    model.PurgeModel();
    model.InitEmpty("models/m.ase");
    return model.ConvertASEToModelSurfaces(file.get());
  }
  const triSurface_t* Tri(int s) { return model.Surface(s)->geometry; }
};

TEST_F(ASEModelTest, ConversionOfCornersColoursAndTransforms) {
  struct Case {
    const char* what;
    std::string text;
    std::function<void(const kyRenderModelStatic&)> check;
    const char* warnings;
  };
  aseSample_t second;
  // These positions share none with the default triangle, so a merged surface keeps six vertices
  // and each can be traced back to its object.
  second.vertexes = {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
  second.materialRef = 1;
  aseSample_t colored = WithMesh("*MESH_NUMCVERTEX 1\n*MESH_CVERTLIST {\n*MESH_VERTCOL 0 1 0 0.5\n}\n"
                                 "*MESH_NUMCVFACES 1\n*MESH_CFACELIST {\n*MESH_CFACE 0 0 0 0\n}\n");
  aseSample_t noUV;
  // With no coordinates ASEObject leaves out the mapping lists altogether, not just their entries.
  noUV.tverts.clear();
  const Case cases[] = {
      {"corner order 0, 1, 2 of the stored corners", ASEObject(aseSample_t{}),
       [](const kyRenderModelStatic& m) {
         const triSurface_t* tri = m.Surface(0)->geometry;
         ASSERT_EQ(tri->numVerts, 3);
         EXPECT_EQ(tri->verts[tri->indexes[1]].position, kyVec3(0, 1, 0));  // the file's third corner
         EXPECT_EQ(tri->verts[tri->indexes[1]].texCoord[1], 0);              // v 1 flipped
         // Stored corner 2 is the file's second corner, with u 1, so a coordinate of 1 packs to
         // 4096. The packed values in the later cases are multiples of that.
         EXPECT_EQ(tri->verts[tri->indexes[2]].texCoord[0], 4096);
         EXPECT_EQ(tri->verts[0].color[0], 255);
         EXPECT_FALSE(tri->deriveNormals);
         EXPECT_EQ(tri->verts[0].normalSign, 2);
         EXPECT_STREQ(m.Surface(0)->material->GetName(), "_default");  // no material list
       },
       ""},
      {"colours per corner", ASEObject(colored),
       [](const kyRenderModelStatic& m) {
         // The one colour 1, 0, 0.5 gives 255, 0, 127. The file has no alpha, which comes out as
         // 255.
         EXPECT_EQ(m.Surface(0)->geometry->verts[0].color[0], 255);
         EXPECT_EQ(m.Surface(0)->geometry->verts[0].color[1], 0);
         EXPECT_EQ(m.Surface(0)->geometry->verts[0].color[2], 127);
         EXPECT_EQ(m.Surface(0)->geometry->verts[0].color[3], 255);
       },
       ""},
      {"missing uv warns and uses one coordinate", ASEObject(noUV),
       [](const kyRenderModelStatic& m) {
         for (int v = 0; v < m.Surface(0)->geometry->numVerts; v++) EXPECT_EQ(m.Surface(0)->geometry->verts[v].texCoord[0], 0);
         EXPECT_EQ(m.Surface(0)->geometry->numVerts, 3);
       },
       "ConvertASEToModelSurfaces: model 'models/m.ase' has bad or missing uv data\n"},
      {"materials by name, extension dropped, merged",
       ASEMaterials({"textures/rock.tga", "textures/rock.jpg"}) + ASEObject(aseSample_t{}) + ASEObject(second),
       [](const kyRenderModelStatic& m) {
         // The .tga and .jpg names lead to the same material once the extension is dropped, so two
         // objects with different references become one surface of 3 + 3 indexes.
         ASSERT_EQ(m.NumSurfaces(), 1);
         EXPECT_STREQ(m.Surface(0)->material->GetName(), "textures/rock");
         EXPECT_EQ(m.Surface(0)->geometry->numIndexes, 6);
         EXPECT_EQ(m.Surface(0)->geometry->numVerts, 6);
       },
       ""},
      {"tiling and angle of the material", ASEMaterials({"textures/rock"}, "*UVW_U_TILING 2\n*UVW_V_OFFSET 0.5\n") +
                                               ASEObject(aseSample_t{}),
       [](const kyRenderModelStatic& m) {
         const triSurface_t* tri = m.Surface(0)->geometry;
         // corner 2 of the file (u 1, v 0 -> stored v 1): s = 2, t = 1 + 0.5
         EXPECT_EQ(tri->verts[tri->indexes[2]].texCoord[0], 8192);
         EXPECT_EQ(tri->verts[tri->indexes[2]].texCoord[1], 6144);
       },
       ""},
      {"the transform of the last merged object's material",
       "*MATERIAL_LIST {\n*MATERIAL 0 {\n*MATERIAL_NAME \"textures/rock.tga\"\n}\n*MATERIAL 1 {\n"
       "*MATERIAL_NAME \"textures/rock.jpg\"\n*MAP_DIFFUSE {\n*UVW_U_TILING 2\n}\n}\n}\n" +
           ASEObject(aseSample_t{}) + ASEObject(second),
       [](const kyRenderModelStatic& m) {
         ASSERT_EQ(m.NumSurfaces(), 1);
         const triSurface_t* tri = m.Surface(0)->geometry;
         // Vertices are picked by position, so the check does not depend on the order in which
         // merging left them.
         for (int v = 0; v < tri->numVerts; v++) {
           // both objects' u 1 corners: the second object's tiling doubles the first's too
           if (tri->verts[v].position.x == 1 || tri->verts[v].position.x == 6) {
             EXPECT_EQ(tri->verts[v].texCoord[0], 8192);
           }
         }
       },
       ""},
      {"\"lowrangeuvs\" does not change how ASE coordinates pack", ASEMaterials({"lowuv"}) + ASEObject(aseSample_t{}),
       [](const kyRenderModelStatic& m) {
         const triSurface_t* tri = m.Surface(0)->geometry;
         EXPECT_EQ(tri->verts[tri->indexes[2]].texCoord[0], 4096);
       },
       ""},
      {"vertexPositionOnly keeps positions alone", ASEMaterials({"posonly"}) + ASEObject(colored),
       [](const kyRenderModelStatic& m) {
         // The object's colour list would give 255 here under an ordinary material. Its normals
         // are dropped too, which is why they are to be derived.
         EXPECT_EQ(m.Surface(0)->geometry->verts[0].color[0], 0);
         EXPECT_EQ(m.Surface(0)->geometry->verts[0].texCoord[0], 0);
         EXPECT_TRUE(m.Surface(0)->geometry->deriveNormals);
       },
       ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Convert(c.text)) << c.what;
    c.check(model);
    // Taking the warnings also clears them, so each case is compared with its own alone.
    EXPECT_EQ(Warnings(), c.warnings) << c.what;
  }
  // the bad-index errors leave the default box
  struct Bad {
    // Each text parses without complaint; the index is found to be out of range only when the
    // surfaces are built.
    std::string text;
    const char* error;
  } bad[] = {
      {ASEObject([] {
         aseSample_t s;
         // The mapping face repeats these indexes, so its 3 is out of range as well. The expected
         // text shows that the vertex index is the one reported.
         s.faces = {{0, 1, 3}};
         // ASEObject works out normals by looking up the face's vertexes, and index 3 would read
         // past the end of the sample's three.
         s.normals = false;
         return s;
       }()),
       "ConvertASEToModelSurfaces: bad vertex index in file models/m.ase"},
      {ASEObject(WithMesh("*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 9\n}\n")),
       "ConvertASEToModelSurfaces: bad tex coord index in file models/m.ase"},
      {ASEMaterials({"textures/rock"}) + ASEObject([] {
         aseSample_t s;
         s.materialRef = 4;
         return s;
       }()),
       "ConvertASEToModelSurfaces: bad material index in file models/m.ase"},
  };
  for (const Bad& b : bad) {
    try {
      Convert(b.text);
      ADD_FAILURE() << b.error;
    } catch (const kyException& e) {
      EXPECT_STREQ(e.GetError(), b.error);
    }
    // The model must already be the default one when the exception leaves the conversion, so a
    // caller that catches it still holds something usable.
    EXPECT_TRUE(model.IsDefaultModel());
  }
  // A text without objects is no error: the conversion just returns false.
  EXPECT_FALSE(Convert("*COMMENT none\n"));
  Warnings();
}

TEST_F(ASEModelTest, LoadsByExtensionAndRefusesWhatItCannotRead) {
  // The extension is in capitals, so choosing the loader must not depend on case.
  files->Write("models/cube.ASE", ASEMaterials({"textures/rock"}) + ASEObject(ASECube()));
  model.InitFromFile("models/cube.ASE");
  EXPECT_EQ(Warnings(), "");
  EXPECT_FALSE(model.IsDefaultModel());
  ASSERT_EQ(model.NumSurfaces(), 1);
  // Six sides of two triangles each: 12 * 3 = 36.
  EXPECT_EQ(model.Surface(0)->geometry->numIndexes, 36);
  EXPECT_EQ(model.Bounds()[0], kyVec3(-1, -1, -1));
  EXPECT_GT(model.Timestamp(), 0);

  files->Write("models/nan.ase", ASEObject([] {
                 aseSample_t s;
                 // std::to_string writes this as the word nan, which the reader accepts as a
                 // number. It is the check on the finished model that refuses it.
                 s.vertexes[0] = {std::nanf(""), 0, 0};
                 return s;
               }()));
  model.InitFromFile("models/nan.ase");
  EXPECT_TRUE(model.IsDefaultModel());
  // Loading by name reports failure through warnings and the default model, where a direct
  // conversion throws.
  EXPECT_EQ(Warnings(), "model 'models/nan.ase': point 0 is not finite\nCouldn't load model: 'models/nan.ase'\n");
}

}  // namespace
