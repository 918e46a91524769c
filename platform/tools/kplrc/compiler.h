// Compiles kplrc sources into one bundle image.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kpl/res/bundle.h"
#include "source.h"

namespace kplrc {

class Compiler {
 public:
  // Compiles one source file into the set; throws CompileError (with file and line) on the first fault.
  void CompileFile(const std::string& path);
  // The bundle image of everything compiled.
  std::vector<uint8_t> Image();
  // The files read so far (sources and the files they name), for the build's dependency list.
  const std::set<std::string>& Inputs() const { return inputs_; }

  // Statement compilers (compile_*.cpp); `line` is the statement, `file` gives the block lines that follow.
  void Dialog(Line& line, SourceFile& file, bool extended);
  void Menu(Line& line, SourceFile& file);
  void ToolBar(Line& line, SourceFile& file);
  void Bitmap(Line& line, const SourceFile& file);
  void Icon(Line& line, const SourceFile& file);
  void Avi(Line& line, const SourceFile& file);
  void Version(Line& line, SourceFile& file);
  void RawFile(Line& line, const SourceFile& file, const char16_t* type);

  // Adds a resource of the current language; a second one of the same type, name and language is an error.
  void Add(const Line& line, const kpl::res::ResName& type, const kpl::res::ResName& name, std::vector<uint8_t> data);
  // The bytes of a file named in a source (relative to the source's folder).
  std::vector<uint8_t> ReadInput(const Line& line, const SourceFile& file, const std::u16string& name);
  // A bitmap from a .bmp file or "solid <width> <height> <rgb>", as an RT_BITMAP resource holds it.
  std::vector<uint8_t> BitmapData(Line& line, const SourceFile& file);

 private:
  void String(Line& line);

  struct Defined {
    kpl::res::ResName type, name;
    uint16_t language;
    Location where;
  };
  LANGID language_ = 0;
  kpl::res::BundleWriter writer_;
  std::vector<Defined> defined_;
  std::map<uint16_t, std::map<uint16_t, std::pair<std::u16string, Location>>> strings_;  // language -> id -> text
  uint16_t nextIconImage_ = 1;
  std::set<std::string> inputs_;
};

// Reads a block's lines until its "end"; `handle` gets each other line. Throws when the file ends first.
template <class Handler>
void ReadBlock(SourceFile& file, const Line& opener, Handler handle) {
  Line line;
  while (file.Next(&line)) {
    if (line.Take("end")) {
      line.ExpectEnd();
      return;
    }
    handle(line);
  }
  opener.Fail("block not closed with 'end'");
}

}  // namespace kplrc
