// Builds the empty PST that every output file is copied from.
//   template_generator OUTPUT unicode|ansi
// The file is written beside OUTPUT first and renamed into place, so a failed
// run never leaves a half-written template behind.

#include <cstring>
#include <exception>
#include <iostream>

#include <boost/filesystem.hpp>

#include "platform/utf8_paths.h"
#include "tools/template_generator/template_builder.h"

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  if (argc != 3 || (std::strcmp(argv[2], "unicode") != 0 && std::strcmp(argv[2], "ansi") != 0)) {
    std::cerr << "usage: template_generator OUTPUT unicode|ansi\n";
    return 2;
  }
  namespace fs = boost::filesystem;
  const fs::path output(argv[1]);
  const fs::path partial = output.string() + ".partial";
  try {
    if (output.has_parent_path()) fs::create_directories(output.parent_path());
    fs::remove(partial);
    template_generator::build_template(partial.string(), std::strcmp(argv[2], "unicode") == 0
                                                             ? template_generator::pst_variant::unicode
                                                             : template_generator::pst_variant::ansi);
    fs::rename(partial, output);
  } catch (const std::exception& error) {
    std::cerr << "template_generator: " << error.what() << "\n";
    boost::system::error_code ignored;
    fs::remove(partial, ignored);
    return 1;
  }
  return 0;
}
