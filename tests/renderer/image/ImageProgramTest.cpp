// Image programs over small files the tests write: the canonical text, the operators' pixels, the
// point-sampled second image, missing files, long and deeply nested programs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "corelib/parse/Parser.h"
#include "renderer/image/program/ImageProgram.h"
#include "renderer/image/process/ImageProcess.h"
#include "tests/renderer/image/ImageFixtures.h"
#include "tests/renderer/image/ImageTestEnv.h"

using namespace kyImageFixtures;

namespace {

using texels = std::vector<unsigned char>;

// Every texel of a width x height picture the same.
Picture Uniform(int width, int height, texels texel) {
  Picture p;
  p.width = width;
  p.height = height;
  for (int i = 0; i < width * height; i++) p.rgba.insert(p.rgba.end(), texel.begin(), texel.end());
  return p;
}

struct Made {
  unsigned char* pic = nullptr;
  int width = 0;
  int height = 0;
  unsigned int timestamp = 0;
  int depth = 0;
  ~Made() { Mem_Free(pic); }
  texels Texel(int x, int y) const {
    const unsigned char* t = pic + (y * width + x) * 4;
    return texels(t, t + 4);
  }
};

void Make(const char* program, Made& out) {
  R_LoadImageProgram(program, &out.pic, &out.width, &out.height, &out.timestamp, &out.depth);
}

std::string Text(const std::string& source) {
  kyParser src(0x134);
  src.LoadMemory(source.c_str(), static_cast<int>(source.size()), "program");
  return R_ImageProgramText(src).c_str();
}

class ImageProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    env.files.Add("a.tga", TGA(Uniform(4, 4, {100, 50, 20, 200})), 100);
    env.files.Add("b.tga", TGA(Uniform(4, 4, {10, 250, 0, 100})), 300);
    env.files.Add("small.tga", TGA(Uniform(2, 2, {1, 2, 3, 4})), 50);
  }
  kyImageTestEnv env;
};

TEST_F(ImageProgramTest, CanonicalTextIsLowerCasedAndSpacedByTheGrammar) {
  const struct {
    const char* source;
    const char* text;
  } cases[] = {
      {"MakeAlpha( Foo )", "makealpha( foo)"},
      {"Scale( A, 0.5, x, 1, 1)", "scale( a, 0.5, x, 1, 1)"},
      {"AddNormals(A, heightmap(b, 2))", "addnormals( a, heightmap( b, 2))"},
      {"invertColor( Base )", "invertcolor( base)"},
      {"add(a, 10, 0, 0, 0)", "add( a, 10, 0, 0, 0)"},
      {"textures/Plain.TGA", "textures/plain.tga"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.source), c.text) << c.source;
  EXPECT_TRUE(env.files.reads.empty());  // reading the text loads nothing

  // The text belongs to the call and has no length limit: two long programs that differ only in
  // their last character name two images.
  const std::string name = "textures/" + std::string(290, 'x');
  const std::string text = Text("invertColor( " + name + "a )");
  EXPECT_EQ(text, "invertcolor( " + name + "a)");
  EXPECT_NE(text, Text("invertColor( " + name + "b )"));
}

TEST_F(ImageProgramTest, OperatorsCombineTheirImages) {
  const struct {
    const char* program;
    texels texel;
  } cases[] = {
      {"a", {100, 50, 20, 200}},
      {"add( a, 10, 0, 250, 0 )", {110, 50, 255, 200}},
      {"add( a, b )", {110, 255, 20, 255}},
      {"add( a, small )", {101, 52, 23, 204}},
      {"scale( a, 0.5, x, 2, 1 )", {50, 0, 40, 200}},
      {"invertAlpha( a )", {100, 50, 20, 55}},
      {"invertColor( a )", {155, 205, 235, 200}},
      {"makeIntensity( a )", {100, 100, 100, 100}},
      {"makeAlpha( a )", {255, 255, 255, 56}},
      {"stripAlpha( a )", {100, 50, 20, 255}},
      {"mulAlpha( a, b )", {100, 50, 20, 78}},
      {"premultiplyAlpha( a )", {78, 39, 15, 200}},
      // A flat height map: the fast normalisation leaves z a little short of 1.
      {"heightmap( a, y )", {128, 128, 254, 255}},
  };
  for (const auto& c : cases) {
    Made made;
    Make(c.program, made);
    ASSERT_NE(made.pic, nullptr) << c.program;
    EXPECT_EQ(made.width, 4) << c.program;
    EXPECT_EQ(made.Texel(3, 2), c.texel) << c.program;
  }
  Made two;
  Make("add( a, b )", two);
  EXPECT_EQ(two.timestamp, 300u);  // the newest file
  Made normal;
  Make("heightmap( a, 4 )", normal);
  EXPECT_EQ(normal.depth, 3);
}

TEST_F(ImageProgramTest, SmoothNormalsKeepsAlphaAndSkipsBlackAndGrey) {
  // One tilted texel among flat (128, 128, 255) ones, a black and a grey one beside it.
  Picture p = Uniform(4, 4, {128, 128, 255, 7});
  auto set = [&](int x, int y, texels t) { std::memcpy(&p.rgba[(y * 4 + x) * 4], t.data(), 4); };
  set(1, 1, {255, 128, 128, 9});
  set(2, 1, {0, 0, 0, 11});
  set(1, 2, {128, 128, 128, 13});
  const Picture before = p;
  R_ImageSmoothNormals(p.rgba.data(), 4, 4);
  for (size_t i = 3; i < p.rgba.size(); i += 4) EXPECT_EQ(p.rgba[i], before.rgba[i]) << i / 4;
  // Far from the tilted texel the map stays flat; the black texel's place is smoothed from the
  // seven real neighbours and the tilted one, not from itself.
  EXPECT_EQ(texels(&p.rgba[(3 * 4 + 3) * 4], &p.rgba[(3 * 4 + 3) * 4] + 3), texels({128, 128, 255}));
  const unsigned char* black = &p.rgba[(1 * 4 + 2) * 4];
  EXPECT_GT(black[0], 128);
  EXPECT_GT(black[2], 200);
}

TEST_F(ImageProgramTest, MissingFilesAndDeepProgramsGiveNoImage) {
  Made missing;
  Make("invertAlpha( nowhere )", missing);
  EXPECT_EQ(missing.pic, nullptr);
  Made second;
  Make("add( a, nowhere )", second);
  EXPECT_EQ(second.pic, nullptr);

  std::string deep = "a";
  for (int i = 0; i < 40; i++) deep = "invertColor( " + deep + " )";
  Made nested;
  Make(deep.c_str(), nested);
  EXPECT_EQ(nested.pic, nullptr);
  bool warned = false;
  for (const std::string& w : env.Warnings()) warned = warned || w.find("nested deeper than 32") != std::string::npos;
  EXPECT_TRUE(warned);
  std::string shallow = "a";
  for (int i = 0; i < 31; i++) shallow = "invertColor( " + shallow + " )";
  Made ok;
  Make(shallow.c_str(), ok);
  ASSERT_NE(ok.pic, nullptr);
  EXPECT_EQ(ok.Texel(0, 0), texels({155, 205, 235, 200}));  // an odd count inverts once
}

// Loader threads evaluate programs while the main thread reads the canonical text of others, as
// background loads do while materials are parsed: each image gets its own program's pixels and
// each text its own program's words.
TEST_F(ImageProgramTest, ProgramsEvaluateOnManyThreadsAtOnce) {
  env.files.Add("c.tga", TGA(Uniform(4, 4, {0, 0, 0, 0})), 100);
  const struct {
    const char* program;
    texels texel;
  } loads[] = {{"add( a.tga, 1, 2, 3, 4 )", {101, 52, 23, 204}},
               {"invertColor( b.tga )", {245, 5, 255, 100}},
               {"add( c.tga, small.tga )", {1, 2, 3, 4}},
               {"makeIntensity( a.tga )", {100, 100, 100, 100}}};
  std::vector<std::thread> loaders;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; t++) {
    loaders.emplace_back([&, t] {
      for (int round = 0; round < 50; round++) {
        Made made;
        Make(loads[t].program, made);
        if (!made.pic || made.width != 4 || made.Texel(3, 3) != loads[t].texel) wrong[t]++;
      }
    });
  }
  int texts = 0;
  for (int round = 0; round < 200; round++) {
    const std::string n = std::to_string(round);
    if (Text("Scale( Other" + n + ".tga, 1, 1, 1, " + n + " )") == "scale( other" + n + ".tga, 1, 1, 1, " + n + ")") {
      texts++;
    }
  }
  for (std::thread& t : loaders) t.join();
  EXPECT_EQ(texts, 200);
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(ImagePointSample, SameSizeCopiesAndLargerRepeats) {
  const Picture p = Pattern(2, 2);
  unsigned char* same = R_PointSampleImage(p.rgba.data(), 2, 2, 2, 2);
  EXPECT_EQ(texels(same, same + 16), p.rgba);
  Mem_Free(same);
  unsigned char* larger = R_PointSampleImage(p.rgba.data(), 2, 2, 4, 4);
  EXPECT_EQ(texels(larger + (3 * 4 + 2) * 4, larger + (3 * 4 + 2) * 4 + 4), texels(p.At(1, 1), p.At(1, 1) + 4));
  EXPECT_EQ(texels(larger + 4, larger + 8), texels(p.At(0, 0), p.At(0, 0) + 4));
  Mem_Free(larger);
}

}  // namespace
