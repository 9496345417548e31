// The image console commands ("reloadImages", "listImages", "combineCubeImages"), the build lists
// and the DDS build script "makedds.py" that "finishBuild" writes.
#include <algorithm>
#include <cstring>
#include <vector>

#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/text/Str.h"
#include "framework/commands/CmdSystem.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/FrameBuffer.h"
#include "renderer/gui/FontManager.h"
#include "renderer/image/files/ImageFiles.h"
#include "renderer/image/process/ImageProcess.h"
#include "renderer/image/texture/ImageFormats.h"

// Ties three console commands to handlers that work on the image manager's list and on image
// files, and separately collects texture conversions for a Python script. R_AddImageCommands and
// R_RemoveImageCommands need cmdSystem to exist and do nothing without it. For a build, StartBuild
// empties the conversion lists, AddDDSConversion adds to them while dropping repeated
// destinations, and FinishBuild writes the script and empties them again. The four conversion
// lists run in parallel, one index per conversion, and ddsHash stores those indices. The only
// state the handlers share is dumpFile, which is set just while a listing is being redirected.
const char* R_ImageClassName(int row);
// Returns its two limits through the references; listImages compares upload sizes with them.
void R_ImageClassOversize(int row, int& width, int& height);

namespace {

// Without an argument both flags stay false; "all" sets force, and "reload" sets force and
// checkPrecompressed. Any other single word prints the usage and reloads nothing, though by then
// the render thread has been stopped and the texture filter applied.
void ReloadImages_f(const kyCmdArgs& args) {
  // Comes before the filter change and the reloads, since both alter textures that rendering uses.
  if (renderSystem) {
    renderSystem->StopRenderThread();
  }
  imageManager->ChangeTextureFilter();
  bool checkPrecompressed = false;
  bool force = false;
  if (args.Argc() == 2) {
    if (!kyStr::CompareNoCase(args.Argv(1), "all")) {
      force = true;
    } else if (!kyStr::CompareNoCase(args.Argv(1), "reload")) {
      force = true;
      checkPrecompressed = true;
    } else {
      common->Printf("USAGE: reloadImages <all>\n");
      return;
    }
  }
  for (int i = 0; i < imageManager->images.Num(); i++) {
    imageManager->images[i]->Reload(checkPrecompressed, force);
  }
  // Frame buffers attach the textures just made again.
  frameBufferManager.ReloadAll();
  // The glyphs live in a texture of their own, which is rebuilt at the next 2D buffer swap.
  if (fontManager) {
    fontManager->RequestClearGlyphCache();
  }
}

// Five format values count as compressed or paletted. An image with any other value is what
// "listImages uncompressed" shows.
bool IsCompressedOrPaletted(int format) {
  return format == 0x83F0 || format == 0x83F1 || format == 0x83F2 || format == 0x83F3 || format == 0x80E5;
}

// Where a dump's redirected printing goes.
kyFile* dumpFile = nullptr;
// Callback for the console redirect that "listImages dump" starts. The text has to end in a zero,
// as its length is measured here, and nothing is written while dumpFile is null.
void FlushToDump(int, const char* text) {
  if (dumpFile) {
    dumpFile->Write(text, static_cast<int>(std::strlen(text)));
  }
}

const char* const listUsage =
    "usage: listImages [ sorted | partial | unloaded | tagged | duplicated | touched | classify | showOverSized ]\n";

// Takes no argument, one filter word, or "export", "diff" or "dump" with a file name. The first
// loop picks the images and adds up their memory; the sorted kinds then print in a second pass,
// and the class kinds add tables after the totals. All early returns stand before BeginRedirect,
// so a redirect is always ended at the bottom; a return added in between would have to end it and
// close the dump file itself.
void ListImages_f(const kyCmdArgs& args) {
  enum { NONE, UNCOMPRESSED, SORTED, PARTIAL, UNLOADED, TAGGED, DUPLICATED, TOUCHED, CLASSIFY, OVERSIZED } option = NONE;
  kyFile* exportFile = nullptr;
  bool dump = false;
  std::vector<kyStr> diffNames;
  bool diff = false;
  if (args.Argc() == 2) {
    // Maps each word to its option. The comparison ignores case, and a word not in the table
    // leaves known false, which ends the command with the usage.
    static const struct {
      const char* word;
      int value;
    } words[] = {{"uncompressed", UNCOMPRESSED}, {"sorted", SORTED},   {"partial", PARTIAL},
                 {"unloaded", UNLOADED},         {"tagged", TAGGED},   {"duplicated", DUPLICATED},
                 {"touched", TOUCHED},           {"classify", CLASSIFY}, {"oversized", OVERSIZED}};
    bool known = false;
    for (const auto& w : words) {
      if (!kyStr::CompareNoCase(args.Argv(1), w.word)) {
        option = static_cast<decltype(option)>(w.value);
        known = true;
      }
    }
    if (!known) {
      common->Printf("%s", listUsage);
      return;
    }
  } else if (args.Argc() == 3 && (!kyStr::CompareNoCase(args.Argv(1), "export") ||
                                  !kyStr::CompareNoCase(args.Argv(1), "diff") ||
                                  !kyStr::CompareNoCase(args.Argv(1), "dump"))) {
    const char* file = args.Argv(2);
    // The name comes from the console, so it is checked here once, ahead of all three branches
    // that open it.
    if (!IsSafeRelativePath(file)) {
      common->Warning("listImages: '%s' is not a safe relative path", file);
      return;
    }
    if (!kyStr::CompareNoCase(args.Argv(1), "export")) {
      exportFile = fileSystem->OpenFileWrite(file, "fs_savepath");
      if (exportFile) {
        // The export starts with the number of names that follow. The full image count is right
        // because "export" uses the three word form: option stays NONE and diff stays false, so no
        // image is left out of the loop below.
        exportFile->WriteInt(imageManager->images.Num());
      }
    } else if (!kyStr::CompareNoCase(args.Argv(1), "diff")) {
      kyFile* in = fileSystem->OpenFileReadDefault(file, true, nullptr, true);
      if (!in) {
        common->Warning("listImages: couldn't open '%s'", file);
        return;
      }
      diff = true;
      int count = 0;
      in->ReadInt(count);
      // Reads back what "export" wrote, a count and then the names. The second condition ends the
      // loop at the end of the file, so a count larger than the content, say 500 before 20 names,
      // yields 20 names.
      for (int i = 0; i < count && in->Tell() < in->Length(); i++) {
        kyStr name;
        in->ReadString(name);
        diffNames.push_back(name);
      }
      fileSystem->CloseFile(in);
    } else {
      dumpFile = fileSystem->OpenFileWrite(file, "fs_savepath");
      // Set even if the file could not be opened. The listing then keeps the dump layout but goes
      // to the console, because the redirect also requires dumpFile.
      dump = true;
    }
  } else if (args.Argc() != 1) {
    common->Printf("%s", listUsage);
    return;
  }

  static char redirectBuffer[2048];
  // Starts before the header is printed, so the column names become the first content of the dump.
  if (dump && dumpFile) {
    common->BeginRedirect(redirectBuffer, sizeof(redirectBuffer), 0, FlushToDump);
  }
  const char* header = dump ? "\"idx\",\"flags\",\"width\",\"height\",\"filt\",\"fmt\",\"wrap\",\"type\",\"picmip\",\"size\",\"name\"\n"
                            : "       -w-- -h-- filt -fmt-- wrap  size --name-------\n";
  common->Printf("\n%s", header);

  kyList<kyImage*>& images = imageManager->images;
  std::vector<int> listed;
  int totalSize = 0;
  for (int i = 0; i < images.Num(); i++) {
    kyImage* image = images[i];
    bool show = true;
    switch (option) {
      case UNCOMPRESSED: show = !IsCompressedOrPaletted(image->internalFormat); break;
      case PARTIAL: show = image->precompressedFile; break;
      case UNLOADED: show = !image->IsLoaded(); break;
      case TAGGED: show = image->classification == 1; break;
      case DUPLICATED: {
        show = false;
        // Looks only at later images, so the last one of a group is not listed: of three images
        // with the same name, the first two appear.
        for (int j = i + 1; j < images.Num(); j++) {
          if (image->imgName.CompareNoCase(images[j]->imgName.c_str()) == 0) {
            show = true;
            break;
          }
        }
        break;
      }
      case TOUCHED:
        show = image->bindCount != 0;
        if (show) {
          // Showing an image clears its count, so the next "listImages touched" lists only images
          // whose count has risen again since this one.
          image->bindCount = 0;
        }
        break;
      default: break;
    }
    // Applied on top of the option test: an image named in the file is hidden, which leaves those
    // added since the export.
    if (diff) {
      for (const kyStr& name : diffNames) {
        if (name == image->imgName) {
          show = false;
          break;
        }
      }
    }
    if (!show) {
      continue;
    }
    // Keeps positions in the image list, not pointers. The sort, the class tables and the final
    // count all work from this vector, so a filtered image is absent from each of them.
    listed.push_back(i);
    totalSize += image->TextureMemorySize();
    // The three sorted kinds wait until all sizes are known. The others print at once, numbered by
    // their position in the image list.
    if (option != SORTED && option != CLASSIFY && option != OVERSIZED) {
      common->Printf(dump ? "\"%4i:\"," : "%4i:", i);
      image->Print(dump);
    }
    if (exportFile) {
      exportFile->WriteString(image->imgName.c_str());
    }
  }
  if (exportFile) {
    fileSystem->CloseFile(exportFile);
  }
  if (option == SORTED || option == CLASSIFY || option == OVERSIZED) {
    // Largest first, with equal sizes ordered by name regardless of case. Only the positions in
    // listed move; the manager's own list keeps its order.
    std::stable_sort(listed.begin(), listed.end(), [&](int a, int b) {
      const int sa = images[a]->TextureMemorySize();
      const int sb = images[b]->TextureMemorySize();
      if (sa != sb) {
        return sa > sb;
      }
      return images[a]->imgName.CompareNoCase(images[b]->imgName.c_str()) < 0;
    });
    int partSize = 0;
    for (size_t i = 0; i < listed.size(); i++) {
      // The number here is the rank after sorting, not the position in the image list.
      common->Printf("%4i:", static_cast<int>(i));
      images[listed[i]]->Print(false);
      partSize += images[listed[i]]->TextureMemorySize();
      // A running total follows every tenth row. With ten images of 2 MB each out of 50 MB, the
      // first such line reads 20.0 of 50.0 megs.
      if ((i + 1) % 10 == 0) {
        common->Printf("-------- %5.1f of %5.1f megs --------\n", partSize / (1024.0 * 1024.0),
                       totalSize / (1024.0 * 1024.0));
      }
    }
  }
  common->Printf("%s", header);
  common->Printf(" %i images (%i total)\n", static_cast<int>(listed.size()), images.Num());
  common->Printf(" %5.1f total megabytes of images\n\n\n", totalSize / (1024.0 * 1024.0));

  if (option == CLASSIFY || option == OVERSIZED) {
    std::vector<int> rows[12];
    for (int index : listed) {
      // The class is used directly as an index, so ClassifyImage must return 0 to 11; a new class
      // needs this array and the loops over 12 enlarged. Since listed is already sorted, each row
      // runs from the largest image to the smallest.
      rows[kyImageManager::ClassifyImage(images[index]->imgName.c_str())].push_back(index);
    }
    for (int r = 0; r < 12; r++) {
      common->Printf("-----------------------\n");
      common->Printf("Class %s\n", R_ImageClassName(r));
      common->Printf("-----------------------\n");
      for (int index : rows[r]) {
        images[index]->Print(false);
      }
    }
    for (int r = 0; r < 12; r++) {
      int size = 0;
      for (int index : rows[r]) {
        size += images[index]->TextureMemorySize();
      }
      common->Printf("%s: %i images, %5.1f megabytes\n", R_ImageClassName(r), static_cast<int>(rows[r].size()),
                     size / (1024.0 * 1024.0));
      if (option == OVERSIZED) {
        int w = 0;
        int h = 0;
        R_ImageClassOversize(r, w, h);
        bool first = true;
        for (int index : rows[r]) {
          // Both sides have to exceed the limits. With limits of 256x256, a 512x512 image is
          // reported, while 512x256 is not, as 256 is not greater than 256.
          if (images[index]->uploadWidth > w && images[index]->uploadHeight > h) {
            if (first) {
              common->Printf("  The following images may be oversized\n");
              first = false;
            }
            common->Printf("    ");
            images[index]->Print(false);
            common->Printf("\n");
          }
        }
      }
    }
  }
  // The redirect ends first, while FlushToDump still has an open file to write to. Clearing the
  // pointer afterwards keeps later calls from using the closed file.
  if (dump && dumpFile) {
    common->EndRedirect();
    fileSystem->CloseFile(dumpFile);
    dumpFile = nullptr;
  }
}

// Joins numbered sets of six face images into one tall image per frame. Frames are tried from 1
// upwards, and the first one with a missing or unsuitable face ends the run; frames written before
// it remain.
void CombineCubeImages_f(const kyCmdArgs& args) {
  if (args.Argc() != 2) {
    common->Printf("usage: combineCubeImages <baseName>\n");
    common->Printf(" combines basename[1-6][0001-9999].tga to basenameCM[0001-9999].tga\n");
    common->Printf(" 1: forward 2:right 3:back 4:left 5:up 6:down\n");
    return;
  }
  const char* base = args.Argv(1);
  if (!IsSafeRelativePath(base)) {
    common->Warning("combineCubeImages: '%s' is not a safe relative path", base);
    return;
  }
  // Both early returns come before this, and every way out of the loop reaches the matching call
  // at the end.
  common->SetRefreshOnPrint(true);
  // Order in which the numbered files fill the output: forward, back, left, right, up, down, by
  // the numbers in the usage text.
  static const int sides[6] = {1, 3, 4, 2, 5, 6};
  for (int frame = 1; frame < 10000; frame++) {
    // Starts as null for each frame. The previous frame's faces were freed after copying, so
    // pointers left over here would be freed a second time if this frame proved incomplete.
    unsigned char* faces[6] = {};
    int width = 0;
    int height = 0;
    bool complete = true;
    for (int f = 0; f < 6; f++) {
      char name[1024];
      // With the base "env/sky", the second face of frame 7 is read from "env/sky30007.tga": side
      // 3, then the frame number in four digits.
      kyStr::FormatBounded(name, sizeof(name), "%s%i%04i.tga", base, sides[f], frame);
      common->Printf("reading %s\n", name);
      int w = 0;
      int h = 0;
      R_LoadImage(name, &faces[f], &w, &h, nullptr, true);
      if (!faces[f]) {
        common->Printf("not found.\n");
        complete = false;
        break;
      }
      // The first face sets the size that the other five must match.
      if (f == 0) {
        width = w;
        height = h;
      }
      // The camera turns need square faces of one size; anything else would be read past.
      if (w != width || h != height || w != h) {
        common->Warning("combineCubeImages: %s is %ix%i, the faces must be square and of one size", name, w, h);
        complete = false;
        break;
      }
    }
    // The inner loop may have stopped at any face, so all six slots go to Mem_Free, including
    // those still null.
    if (!complete) {
      for (unsigned char* face : faces) {
        Mem_Free(face);
      }
      break;
    }
    // Turns the faces in place before they are copied. The transpose takes a single size, so it
    // depends on the square check above.
    R_TransposeImage(faces[0], width);
    R_TransposeImage(faces[1], width);
    R_HorizontalFlip(faces[1], width, width);
    R_VerticalFlip(faces[1], width, width);
    R_VerticalFlip(faces[2], width, width);
    R_HorizontalFlip(faces[3], width, width);
    R_TransposeImage(faces[4], width);
    R_TransposeImage(faces[5], width);
    // Four bytes per pixel: a 256x256 face takes 262144 bytes and the six together 1572864. The
    // product is formed as size_t, so the multiplication itself is not done in int.
    const size_t faceBytes = static_cast<size_t>(width) * height * 4;
    unsigned char* combined = static_cast<unsigned char*>(Mem_Alloc(static_cast<int>(faceBytes * 6)));
    for (int f = 0; f < 6; f++) {
      // The faces are stacked one below the other, so face f starts at row f * height, which is
      // why the image is written with a height of height * 6.
      std::memcpy(combined + faceBytes * f, faces[f], faceBytes);
      Mem_Free(faces[f]);
    }
    char out[1024];
    kyStr::FormatBounded(out, sizeof(out), "%sCM%04i.tga", base, frame);
    common->Printf("writing %s\n", out);
    imageManager->WriteTGA(out, combined, width, height * 6, 4, true, false);
    Mem_Free(combined);
  }
  common->SetRefreshOnPrint(false);
}

// A Python string literal of the text: quotes, backslashes and every byte outside printable
// ASCII escaped, so no name can end the literal.
kyStr PythonLiteral(const char* text) {
  // Works byte by byte through an unsigned pointer, so that bytes from 0x80 up compare as large
  // values and not as negative ones. The name it's becomes 'it\'s', and an empty text gives ''.
  kyStr out = "'";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p == '\\' || *p == '\'') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      char escape[8];
      // Always two hex digits, as Python reads exactly two after \x. A byte of value 1 followed by
      // the letter a becomes \x01a, and the a stays a character of its own.
      kyStr::FormatBounded(escape, sizeof(escape), "\\x%02x", *p);
      out += escape;
    } else {
      out += static_cast<char>(*p);
    }
  }
  out += "'";
  return out;
}

// First part of the script, up to the point where FinishBuild inserts the thread count. Each entry
// is a source, a destination, a codec and parameters. An existing destination or a missing source
// counts as done, so a second run handles only what is left. Directories are made by
// CreateDirectories before any thread starts; CompressTexture merely checks for them. Inside
// compares resolved paths with a separator appended, so a sibling folder such as "generated2" does
// not match.
const char* const buildScriptHead =
    "#!/usr/bin/env python3\n"
    "# Converts source images to precompressed DDS files with the outside compressors. Written by finishBuild.\n"
    "import os\n"
    "import shlex\n"
    "import subprocess\n"
    "import sys\n"
    "import time\n"
    "import traceback\n"
    "from threading import Thread, Lock\n"
    "\n"
    "ROOT = os.path.dirname(os.path.abspath(__file__))\n"
    "GENERATED = os.path.join(os.path.realpath(ROOT), 'generated')\n"
    "printLock = Lock()\n"
    "\n"
    "\n"
    "def Say(text):\n"
    "    with printLock:\n"
    "        sys.stdout.write(text + '\\n')\n"
    "        sys.stdout.flush()\n"
    "\n"
    "\n"
    "def Inside(path):\n"
    "    # Only the generated folder is ever written.\n"
    "    return os.path.realpath(path).startswith(GENERATED + os.sep)\n"
    "\n"
    "\n"
    "def Resolve(path):\n"
    "    return os.path.normpath(os.path.join(ROOT, path))\n"
    "\n"
    "\n"
    "class CompressonatorThread(Thread):\n"
    "    def __init__(self, entries):\n"
    "        Thread.__init__(self)\n"
    "        self.entries = entries\n"
    "        self.error = False\n"
    "        self.stopped = False\n"
    "\n"
    "    def run(self):\n"
    "        try:\n"
    "            for sourceFile, destFile, codec, params in self.entries:\n"
    "                if self.stopped:\n"
    "                    break\n"
    "                if not CompressTexture(sourceFile, destFile, codec, params):\n"
    "                    self.error = True\n"
    "                    break\n"
    "        except Exception:\n"
    "            with printLock:\n"
    "                traceback.print_exc()\n"
    "            self.error = True\n"
    "\n"
    "    def Stop(self):\n"
    "        self.stopped = True\n"
    "\n"
    "    def OnCompleted(self):\n"
    "        pass\n"
    "\n"
    "\n"
    "def RunTool(command):\n"
    "    # An argument list and no shell: no name is ever read as a command.\n"
    "    try:\n"
    "        process = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, shell=False)\n"
    "    except OSError as e:\n"
    "        return (str(e), -1)\n"
    "    output = process.stdout.decode('utf-8', 'replace').rstrip('\\n')\n"
    "    if output:\n"
    "        Say(output)\n"
    "    return (output, process.returncode)\n"
    "\n"
    "\n"
    "def TheCompressonator(sourceFile, destFile, codec, params):\n"
    "    if not os.path.exists(sourceFile):\n"
    "        return True\n"
    "    command = ['thecompressonator', '-convert', '-overwrite', '-mipmaps', sourceFile, destFile, '-codec', codec]\n"
    "    error, code = RunTool(command + shlex.split(params))\n"
    "    if code == 0 and os.path.exists(destFile):\n"
    "        return True\n"
    "    if code == 0:\n"
    "        error = 'output file missing'\n"
    "    Say('TheCompressonator failed: %s (%d)' % (error, code))\n"
    "    return False\n"
    "\n"
    "\n"
    "def nvDxt(sourceFile, destFile, codec, params):\n"
    "    if not os.path.exists(sourceFile):\n"
    "        return True\n"
    "    command = ['nvdxt', '-Kaiser', '-quality_highest', codec] + shlex.split(params)\n"
    "    error, code = RunTool(command + ['-file', sourceFile, '-output', destFile])\n"
    "    if code == 0 and os.path.exists(destFile):\n"
    "        return True\n"
    "    if code == 0:\n"
    "        error = 'output file missing'\n"
    "    Say('nvdxt failed: %s (%d)' % (error, code))\n"
    "    return False\n"
    "\n"
    "\n"
    "def CompressTexture(sourceFile, destFile, codec, params):\n"
    "    sourceFile = Resolve(sourceFile)\n"
    "    destFile = Resolve(destFile)\n"
    "    if not Inside(destFile):\n"
    "        Say('Refusing to write outside the generated folder: ' + destFile)\n"
    "        return False\n"
    "    if os.path.exists(destFile):\n"
    "        return True\n"
    "    Say('Compressing to ' + destFile)\n"
    "    directory = os.path.dirname(destFile)\n"
    "    if not os.path.isdir(directory):\n"
    "        Say('Output directory \"%s\" does not exist' % directory)\n"
    "        return False\n"
    "    return TheCompressonator(sourceFile, destFile, codec, params)\n"
    "\n"
    "\n"
    "def CreateDirectories(compressTextures):\n"
    "    for entry in compressTextures:\n"
    "        destFile = Resolve(entry[1])\n"
    "        if not Inside(destFile):\n"
    "            Say('Refusing to write outside the generated folder: ' + destFile)\n"
    "            return False\n"
    "        directory = os.path.dirname(destFile)\n"
    "        if not os.path.isdir(directory):\n"
    "            try:\n"
    "                os.makedirs(directory)\n"
    "            except OSError as e:\n"
    "                Say('Directory creation failed: %s (%d)' % (e.strerror, e.errno))\n"
    "                return False\n"
    "    return True\n"
    "\n"
    "\n";

// Second part, which reads cfg_number_of_hardware_threads and ends inside the open
// compressTextures list that FinishBuild fills. RunThreads gives the last thread the remainder: 10
// entries on 4 threads split into 2, 2, 2 and 4, while 3 entries all go to the last one. It waits
// at most a second at a time, so a failure in one thread soon stops the others, each after its
// current entry, and the script returns 1.
const char* const buildScriptTail =
    "\n"
    "\n"
    "def RunThreads(threadClass, compressTextures):\n"
    "    count = max(1, cfg_number_of_hardware_threads)\n"
    "    size = len(compressTextures) // count\n"
    "    threads = []\n"
    "    for i in range(count):\n"
    "        begin = i * size\n"
    "        end = len(compressTextures) if i == count - 1 else begin + size\n"
    "        thread = threadClass(compressTextures[begin:end])\n"
    "        threads.append(thread)\n"
    "        thread.start()\n"
    "    while True:\n"
    "        if any(thread.error for thread in threads):\n"
    "            for thread in threads:\n"
    "                thread.Stop()\n"
    "            for thread in threads:\n"
    "                thread.join()\n"
    "            return 1\n"
    "        alive = [thread for thread in threads if thread.is_alive()]\n"
    "        if not alive:\n"
    "            for thread in threads:\n"
    "                thread.OnCompleted()\n"
    "            return 0\n"
    "        alive[0].join(1.0)\n"
    "\n"
    "\n"
    "def main():\n"
    "    compressTextures = [\n";

}  // namespace

// Records one conversion for FinishBuild. The destination identifies it: if the same path was
// added before, in whatever case, the first entry stays and the new source, codec and parameters
// are dropped.
void kyImageManager::AddDDSConversion(const char* source, const char* destination, const char* codec,
                                      const char* parameters) {
  kyStr lower = destination;
  lower.ToLower();
  int key = 0;
  for (int i = 0; i < lower.Length(); i++) {
    // Weighs each character by its position, on the lowercased path so that names equal under
    // CompareNoCase get the same key. For "ab" the sum is 97 * 119 + 98 * 120 = 23303, and the
    // mask below makes it 775. The signed char cast gives the same sum where plain char is
    // unsigned.
    key += static_cast<signed char>(lower[i]) * (i + 119);
  }
  key &= 1023;
  for (int i = ddsHash.First(key); i != -1; i = ddsHash.Next(i)) {
    // Different paths can share a key, so the full name decides.
    if (ddsDestinations[i].CompareNoCase(destination) == 0) {
      return;
    }
  }
  // Num() is taken before the appends, so it is the index the new entry is about to get. All four
  // lists must then grow together, or their indices drift apart.
  ddsHash.Add(key, ddsDestinations.Num());
  ddsSources.Append(source);
  ddsDestinations.Append(destination);
  ddsCodecs.Append(codec);
  ddsParameters.Append(parameters);
}

// The hash goes together with the lists, because its indices would otherwise point at entries that
// no longer exist.
void kyImageManager::StartBuild() {
  ddsSources.Clear();
  ddsDestinations.Clear();
  ddsCodecs.Clear();
  ddsParameters.Clear();
  ddsHash.Free();
}

// Writes the script in the order Python needs: functions, thread count, the start of main, one row
// per conversion, then the closing text. If the file cannot be opened, the collected conversions
// are discarded all the same.
void kyImageManager::FinishBuild() {
  kyFile* file = fileSystem->OpenFileWrite("makedds.py", "fs_savepath");
  if (file) {
    file->Write(buildScriptHead, static_cast<int>(std::strlen(buildScriptHead)));
    // These values stand when sys is null. A reported physicalCount of zero or less is replaced by
    // 1 further down.
    sysCPUCount_t cpus = {1, 1, 4};
    if (sys) {
      sys->GetCPUCount(cpus);
    }
    char line[4096];
    kyStr::FormatBounded(line, sizeof(line), "cfg_number_of_hardware_threads = %d\n",
                         cpus.physicalCount > 0 ? cpus.physicalCount : 1);
    file->Write(line, static_cast<int>(std::strlen(line)));
    file->Write(buildScriptTail, static_cast<int>(std::strlen(buildScriptTail)));
    // Each text passes through PythonLiteral, so quotes or line breaks in a name cannot break the
    // row. Python accepts the comma after the last row, and with no conversions the list is simply
    // empty.
    for (int i = 0; i < ddsSources.Num(); i++) {
      kyStr entry = "        [ ";
      entry += PythonLiteral(ddsSources[i].c_str());
      entry += ", ";
      entry += PythonLiteral(ddsDestinations[i].c_str());
      entry += ", ";
      entry += PythonLiteral(ddsCodecs[i].c_str());
      entry += ", ";
      entry += PythonLiteral(ddsParameters[i].c_str());
      entry += " ],\n";
      file->Write(entry.c_str(), entry.Length());
    }
    // Closes the list left open by buildScriptTail, so its indentation has to match the text
    // there.
    static const char* const mainTail =
        "    ]\n"
        "    if not CreateDirectories(compressTextures):\n"
        "        return 1\n"
        "    return RunThreads(CompressonatorThread, compressTextures)\n"
        "\n"
        "\n"
        "if __name__ == '__main__':\n"
        "    sys.exit(main())\n";
    file->Write(mainTail, static_cast<int>(std::strlen(mainTail)));
    fileSystem->CloseFile(file);
  }
  // Empties the lists, so the next build does not repeat these conversions.
  StartBuild();
}

// The names registered here must be matched in R_RemoveImageCommands, which removes them by the
// same strings.
void R_AddImageCommands() {
  if (!cmdSystem) {
    return;
  }
  cmdSystem->AddCommand("reloadImages", ReloadImages_f, CMDF_RENDERER, "reloads images");
  cmdSystem->AddCommand("listImages", ListImages_f, CMDF_RENDERER, "lists images");
  cmdSystem->AddCommand("combineCubeImages", CombineCubeImages_f, CMDF_RENDERER,
                        "combines six images for roq compression");
}

void R_RemoveImageCommands() {
  if (!cmdSystem) {
    return;
  }
  cmdSystem->RemoveCommand("reloadImages");
  cmdSystem->RemoveCommand("listImages");
  cmdSystem->RemoveCommand("combineCubeImages");
}
