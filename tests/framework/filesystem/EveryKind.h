// Writes one value of every typed kind a file offers and checks them read back in order.
#pragma once

#include <gtest/gtest.h>

#include "corelib/host/File.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Vector.h"

namespace {

// Two helpers form a pair: one puts a fixed sequence of values into an open file, the other takes
// the same sequence out and compares it. Nothing in them marks where one value ends and the next
// begins, so both must keep the same order and sizes, and a new kind needs a line in both. The
// caller opens and closes the file and must hand the reader a position at the start of the
// sequence.
void WriteEveryKind(kyFile& f) {
  f.WriteInt(-7);
  f.WriteUnsignedInt(0xF0000001u);
  f.WriteShort(-3);
  f.WriteUnsignedShort(65000);
  f.WriteChar('q');
  f.WriteUnsignedChar(200);
  f.WriteFloat(2.5f);
  f.WriteDouble(-0.125);
  f.WriteBool(true);
  f.WriteString("text");
  f.WriteVec2(kyVec2(1, 2));
  f.WriteVec3(kyVec3(3, 4, 5));
  f.WriteCQuat(kyCQuat(0.5f, 0.25f, 0.125f));
  f.WriteAngles(kyAngles(10, 20, 30));
  f.WriteVec4(kyVec4(6, 7, 8, 9));
  f.WriteVec6(kyVec6(1, 2, 3, 4, 5, 6));
  f.WriteMat3(kyMat3(1, 2, 3, 4, 5, 6, 7, 8, 9));
  const float floats[3] = {1.5f, -2.5f, 3.5f};
  EXPECT_EQ(f.Write1DFloatArray(3, floats), 12);
  EXPECT_EQ(f.WriteFloatArray(floats, 2), 8);
  EXPECT_EQ(f.Printf("%s=%d\n", "n", 42), 5);
}

// Reads the whole sequence before comparing the values, so a wrong size in one kind also shows up
// as wrong values in those after it. The floating-point constants used are exact in binary, which
// lets plain equality work.
void ReadEveryKind(kyFile& f) {
  int i;
  unsigned int ui;
  short s;
  unsigned short us;
  char c;
  unsigned char uc;
  float fl;
  double d;
  bool b;
  kyStr str;
  kyVec2 v2;
  kyVec3 v3;
  kyCQuat q;
  kyAngles a;
  kyVec4 v4;
  kyVec6 v6;
  kyMat3 m;
  float arr[3] = {}, arr2[2] = {};
  f.ReadInt(i);
  f.ReadUnsignedInt(ui);
  f.ReadShort(s);
  f.ReadUnsignedShort(us);
  f.ReadChar(c);
  f.ReadUnsignedChar(uc);
  f.ReadFloat(fl);
  f.Read(&d, 8);
  f.ReadBool(b);
  f.ReadString(str);
  EXPECT_EQ(f.ReadVec2(v2), 8);
  EXPECT_EQ(f.ReadVec3(v3), 12);
  EXPECT_EQ(f.ReadCQuat(q), 12);
  EXPECT_EQ(f.ReadAngles(a), 12);
  EXPECT_EQ(f.ReadVec4(v4), 16);
  EXPECT_EQ(f.ReadVec6(v6), 24);
  EXPECT_EQ(f.ReadMat3(m), 36);
  EXPECT_EQ(f.Read1DFloatArray(arr, 3), 12);
  EXPECT_EQ(f.ReadFloatArray(arr2, 2), 8);
  // Six zeroed bytes leave a terminator after the five that Printf wrote: n=42 and a newline.
  char text[6] = {};
  EXPECT_EQ(f.Read(text, 5), 5);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(ui, 0xF0000001u);
  EXPECT_EQ(s, -3);
  EXPECT_EQ(us, 65000);
  EXPECT_EQ(c, 'q');
  EXPECT_EQ(uc, 200);
  EXPECT_EQ(fl, 2.5f);
  EXPECT_EQ(d, -0.125);
  EXPECT_TRUE(b);
  EXPECT_STREQ(str.c_str(), "text");
  EXPECT_EQ(v2, kyVec2(1, 2));
  EXPECT_EQ(v3, kyVec3(3, 4, 5));
  EXPECT_EQ(q.x, 0.5f);
  EXPECT_EQ(q.z, 0.125f);
  EXPECT_EQ(a.roll, 30.0f);
  EXPECT_EQ(v4, kyVec4(6, 7, 8, 9));
  EXPECT_EQ(v6[5], 6.0f);
  EXPECT_EQ(m[2][2], 9.0f);
  EXPECT_EQ(m[0][1], 2.0f);
  EXPECT_EQ(arr[1], -2.5f);
  EXPECT_EQ(arr2[1], -2.5f);
  EXPECT_STREQ(text, "n=42\n");
}

}  // namespace
