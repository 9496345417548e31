// The console: colours and word wrap in the text ring, notify lines, dumping, scrolling, the
// toggle key, the command line with its history, and what the panel draws.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/ConsoleLocal.h"
#include "framework/filesystem/FileSystemLocal.h"
#include "framework/input/KeyCodes.h"
#include "framework/input/KeyInputManagerLocal.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "framework/decls/manager/DeclLocal.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/DrawnText.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestMaterial.h"

extern kyCVar com_allowConsole;
extern kyCVar developer;
extern kyCVar con_noPrint;
extern kyCVar con_notifyTime;
extern kyCVar con_speed;
extern kyCVar fs_basepath;
extern kyCVar fs_savepath;

namespace {

using NamedMaterial = kyTestMaterial;

// Keeps what the console writes instead of touching the disk.
struct WrittenFiles : kyFileSystem {
  int WriteFile(const char* path, const void* data, int length, const char* base) override {
    if (fail) {
      return -1;
    }
    lastPath = path;
    lastBase = base;
    lastData.assign(static_cast<const char*>(data), static_cast<size_t>(length));
    return length;
  }
  bool fail = false;
  std::string lastPath, lastBase, lastData;
};

std::string Chars(const kyConsoleLocal& con, int line) { return con.LineText(line); }

int ColorAt(const kyConsoleLocal& con, int line, int column) { return (con.Line(line)[column] >> 8) & 31; }

sysEvent_t Event(int type, int value, int value2) {
  sysEvent_t ev = {};
  ev.evType = type;
  ev.evValue = value;
  ev.evValue2 = value2;
  return ev;
}

TEST(ConsoleText, ColourEscapesAndWordWrap) {
  auto con = std::make_unique<kyConsoleLocal>();
  con->Print("^1a^0b^ c^");
  EXPECT_EQ(Chars(*con, 0), "ab^ c^");
  EXPECT_EQ(ColorAt(*con, 0, 0), 1);
  EXPECT_EQ(ColorAt(*con, 0, 1), 5);
  EXPECT_EQ(ColorAt(*con, 0, 2), 5);  // each print starts in colour 5 and "^ " is text
  con->Print("\n");

  // A word that would end exactly at column 78 moves to the next line.
  con->Print((std::string(70, 'a') + " bbbbbbb\n").c_str());
  EXPECT_EQ(Chars(*con, 1), std::string(70, 'a'));
  EXPECT_EQ(Chars(*con, 2), "bbbbbbb");
  // One that ends at column 77 stays.
  con->Print((std::string(70, 'a') + " bbbbbb\n").c_str());
  EXPECT_EQ(Chars(*con, 3), std::string(70, 'a') + " bbbbbb");
  // A run as long as the line is broken at column 78 without a wrap first.
  con->Print((std::string(5, 'c') + " " + std::string(80, 'd') + "\n").c_str());
  EXPECT_EQ(Chars(*con, 4), "ccccc " + std::string(72, 'd'));
  EXPECT_EQ(Chars(*con, 5), std::string(8, 'd'));
  // Tabs fill to the next multiple of 4; one at column 77 continues on a new line.
  con->Print("ab\tc\n");
  EXPECT_EQ(Chars(*con, 6), "ab  c");
  con->Print((std::string(77, 'e') + "\tf\n").c_str());
  EXPECT_EQ(con->Line(7)[77] & 0xff, ' ');
  EXPECT_EQ(Chars(*con, 8), "f");
  con->Print("g\rh\n");
  EXPECT_EQ(Chars(*con, 9), "h");
  EXPECT_EQ(con->Current(), 10);
}

TEST(ConsoleText, RingKeepsTheLast2520LinesAndScrollStopsThere) {
  auto con = std::make_unique<kyConsoleLocal>();
  for (int i = 0; i < 3000; i++) {
    con->Print(kyStr::FormatTemp("line %d\n", i));
  }
  EXPECT_EQ(Chars(*con, 2999), "line 2999");
  // The line being written takes one of the 2520 lines of the ring.
  EXPECT_EQ(Chars(*con, 2999 - 2518), "line 481");
  EXPECT_EQ(con->Display(), con->Current());
  sysEvent_t pgup = Event(SE_KEY, K_PGUP, 1);
  for (int i = 0; i < 2000; i++) {
    con->ProcessEvent(&pgup, true);
  }
  EXPECT_EQ(con->Display(), con->Current() - 2519);
  sysEvent_t wheelDown = Event(SE_MOUSE_BUTTON, M_MWHEELDOWN, 1);
  con->ProcessEvent(&wheelDown, true);
  EXPECT_EQ(con->Display(), con->Current() - 2517);
}

class Console : public ::testing::Test {
protected:
  Console() {
    keyInputManagerLocal.Init();
    consoleLocal.Init();
    consoleLocal.Close();
    consoleLocal.Clear();
    previousFileSystem = fileSystem;
    fileSystem = &files;
    env.Use(com_allowConsole);
    env.Use(developer);
    env.Use(con_noPrint);
    env.Use(con_notifyTime);
    env.Use(con_speed);
    env.Take();
  }
  ~Console() override {
    fileSystem = previousFileSystem;
    consoleLocal.Close();
    consoleLocal.SetMaterials(nullptr, nullptr, nullptr);
    consoleLocal.Shutdown();
    keyInputManagerLocal.Shutdown();
    commonLocal.frameTime = 0;
  }
  bool Send(int type, int value, int value2) {
    sysEvent_t ev = Event(type, value, value2);
    return consoleLocal.ProcessEvent(&ev, false);
  }
  void Hold(const char* key, bool down) {
    zuKeyInputManagerLocal::SetKeyDown(keyInputManagerLocal.GetKeyForName(key), down);
  }
  void Type(const char* text) {
    for (const char* c = text; *c; c++) {
      Send(SE_CHAR, *c, *c);
    }
  }
  kyFrameworkTestEnv env;
  WrittenFiles files;
  kyFileSystem* previousFileSystem = nullptr;
};

TEST_F(Console, ConDumpWritesTheTextUnderTheUserPath) {
  consoleLocal.Print("\n\nfirst line   \n^2second\n");
  env.Run("conDump mylog\n");
  EXPECT_EQ(env.Take(), "Dumped console text to mylog.txt.\n");
  EXPECT_EQ(files.lastPath, "mylog.txt");
  EXPECT_EQ(files.lastBase, "fs_userpath");
  // Leading blank lines are skipped, trailing blanks cut, lines end in CR LF.
  EXPECT_EQ(files.lastData, "first line\r\nsecond\r\n\r\n");

  env.Run("conDump\n");
  EXPECT_EQ(env.Take(), "usage: conDump <filename>\n");
  env.Run("clear\nconDump blank.log\n");
  EXPECT_EQ(files.lastPath, "blank.log");
  EXPECT_EQ(files.lastData, "");
  files.fail = true;
  env.Run("conDump x\n");
  EXPECT_NE(env.Take().find("couldn't open x.txt"), std::string::npos);
}

TEST_F(Console, ConDumpStaysBelowTheUserPath) {
  const kyScratchDir scratch("zekt_condump_");
  ASSERT_FALSE(scratch.root.empty());
  const char* dir = scratch.root.c_str();
  kyFileSystemLocal disk;
  fileSystem = &disk;
  // the real file system starts on the scratch folder, where it finds its marker
  env.Use(fs_basepath);
  env.Use(fs_savepath);
  fs_basepath.SetString(dir);
  fs_savepath.SetString(dir);
  mkdir((std::string(dir) + "/base").c_str(), 0755);
  std::ofstream(std::string(dir) + "/base/fs.chk") << "";
  disk.Init(true);
  consoleLocal.Print("kept text\n");
  env.Run("conDump logs.d/session\n");
  std::ifstream in(std::string(dir) + "/base/logs.d/session.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "kept text\r\n\r\n");
  env.Take();
  // A name that climbs out of the folder is refused, nothing is written.
  env.Run("conDump ../../escaped\n");
  std::string said = env.Take();
  EXPECT_NE(said.find("couldn't open ../../escaped.txt"), std::string::npos) << said;
  EXPECT_NE(access((std::string(dir) + "/escaped.txt").c_str(), F_OK), 0);
  disk.Shutdown(false);
  fileSystem = &files;
  std::system(("rm -rf " + std::string(dir)).c_str());
}

TEST_F(Console, ToggleKeyOpensAndCloses) {
  com_allowConsole.SetBool(false);
  developer.SetBool(false);
  EXPECT_FALSE(Send(SE_KEY, K_GRAVE, 1));
  EXPECT_FALSE(consoleLocal.Active());
  Hold("CTRL", true);
  Hold("ALT", true);
  EXPECT_TRUE(Send(SE_KEY, K_GRAVE, 1));
  EXPECT_TRUE(consoleLocal.Active());
  EXPECT_FALSE(keyInputManagerLocal.AnyKeyDown());  // opening releases every key
  EXPECT_FLOAT_EQ(consoleLocal.FinalFraction(), 0.5f);
  // Once open the key closes it whatever the settings.
  EXPECT_TRUE(Send(SE_KEY, K_GRAVE, 1));
  EXPECT_FALSE(consoleLocal.Active());

  com_allowConsole.SetBool(true);
  Hold("SHIFT", true);
  EXPECT_TRUE(Send(SE_KEY, K_GRAVE, 1));
  EXPECT_FLOAT_EQ(consoleLocal.FinalFraction(), 0.2f);
  EXPECT_TRUE(Send(SE_KEY, K_GRAVE, 0));  // the release is consumed too
  EXPECT_TRUE(consoleLocal.Active());
  EXPECT_TRUE(Send(SE_KEY, K_ESCAPE, 1));
  EXPECT_FALSE(consoleLocal.Active());
  EXPECT_FALSE(Send(SE_CHAR, 'a', 'a'));  // closed: other events pass
}

TEST_F(Console, EnterRunsTheLineAndHistoryBrowses) {
  Send(SE_KEY, K_GRAVE, 1);
  Send(SE_KEY, K_UPARROW, 1);  // empty history: entry 0, empty
  EXPECT_STREQ(consoleLocal.InputLine().GetBuffer(), "");
  Type("echo one");
  Send(SE_KEY, K_ENTER, 1);
  Type("echo two");
  Send(SE_KEY, K_KP_ENTER, 1);
  EXPECT_EQ(env.Take(), "]echo one\n]echo two\n");
  cmdSystemLocal.ExecuteCommandBuffer(true);
  std::string ran = env.Take();
  EXPECT_LT(ran.find("one"), ran.find("two")) << ran;
  Send(SE_KEY, K_UPARROW, 1);
  EXPECT_STREQ(consoleLocal.InputLine().GetBuffer(), "echo two");
  Send(SE_KEY, K_UPARROW, 1);
  EXPECT_STREQ(consoleLocal.InputLine().GetBuffer(), "echo one");
  Send(SE_KEY, K_UPARROW, 1);
  EXPECT_STREQ(consoleLocal.InputLine().GetBuffer(), "echo one");
  Send(SE_KEY, K_DOWNARROW, 1);
  EXPECT_STREQ(consoleLocal.InputLine().GetBuffer(), "echo two");
  // Ctrl-L clears the text.
  consoleLocal.Print("some text\n");
  Hold("CTRL", true);
  Send(SE_KEY, 'l', 1);
  Hold("CTRL", false);
  EXPECT_EQ(Chars(consoleLocal, consoleLocal.Current() - 1), "");
}

TEST_F(Console, NotifyLinesShowTheLastFourForTheirTime) {
  NamedMaterial chars("textures/bigchars"), white("_whiteVertexColor"), back("console");
  consoleLocal.SetMaterials(&chars, &white, &back);
  con_noPrint.SetBool(false);
  commonLocal.frameTime = 1000;
  consoleLocal.Print("a1\nb2\nc3\nd4\ne5\n");
  std::vector<std::string> log;
  R_SetDrawLog(&log);
  consoleLocal.Draw(false);
  // c3 to e5 and the empty line being written: rows at y 0, 16 and 32.
  EXPECT_EQ(kyDrawnText(log), (std::vector<std::string>{"8 0 8 16 \"c3\" textures/bigchars",
                                                        "8 16 8 16 \"d4\" textures/bigchars",
                                                        "8 32 8 16 \"e5\" textures/bigchars"}));
  log.clear();
  commonLocal.frameTime = 1000 + 3001;
  consoleLocal.Draw(false);
  R_SetDrawLog(nullptr);
  EXPECT_TRUE(kyDrawnText(log).empty());
}

TEST_F(Console, PanelDrawsBackgroundTextVersionAndInputLine) {
  NamedMaterial chars("textures/bigchars"), white("_whiteVertexColor"), back("console");
  consoleLocal.SetMaterials(&chars, &white, &back);
  consoleLocal.Print("hi\n");
  std::vector<std::string> log;
  R_SetDrawLog(&log);
  consoleLocal.Draw(true);
  R_SetDrawLog(nullptr);
  auto has = [&](const std::string& line) {
    for (const std::string& l : log) {
      if (l == line) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has("material 0 0 640 478 0 1 1 1 console 0"));
  EXPECT_TRUE(has("color 0 1 1 1"));
  EXPECT_TRUE(has("material 0 478 640 2 0 0 0 0 _whiteVertexColor 0"));
  const std::vector<std::string> text = kyDrawnText(log);
  auto drawn = [&](const std::string& run) { return std::find(text.begin(), text.end(), run) != text.end(); };
  // "ZEKT 1.4.12343.12343" right-aligned, 7 pixels a character, its last ends 2 from the edge.
  EXPECT_TRUE(drawn("498 462 7 12 \"ZEKT 1.4.12343.12343\" textures/bigchars"));
  // The last line printed sits above the input line: "hi" on row 480 - 48 - 16; the prompt "]"
  // and the empty input line's cursor (character 10) after it.
  EXPECT_TRUE(drawn("8 416 8 16 \"hi\" textures/bigchars"));
  EXPECT_TRUE(drawn("8 448 8 16 \"]<10>\" textures/bigchars")) << ::testing::PrintToString(text);
}

TEST_F(Console, NothingDrawsBeforeTheCharacterSetIsLoaded) {
  std::vector<std::string> log;
  R_SetDrawLog(&log);
  consoleLocal.Draw(true);
  R_SetDrawLog(nullptr);
  EXPECT_TRUE(log.empty());
}

}  // namespace
