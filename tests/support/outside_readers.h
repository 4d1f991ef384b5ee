#pragma once

// pst-extractor (npm) against libpff (pypff and pffexport): both read a PST
// and print the same digest (folders with their message counts; for every
// message its subject, recipients, attachments with their sizes and
// contents, bodies and RTF text; see tests/support/readers/), and the two
// digests must be equal.

#include <iostream>
#include <string>

namespace test_support {

struct ReaderAgreement {
  // Why pst-extractor gave no digest that could be compared: it is not
  // installed (scripts/install-test-readers), or the file is an ANSI PST it
  // cannot walk. Empty when it read the file.
  std::string not_compared;
  // Empty when both readers read the same; else the first differing lines,
  // or a reader's failure.
  std::string differences;
};

// Runs both readers on pst (pst-extractor with a time limit), pffexport's
// files going below work_dir.
ReaderAgreement CompareOutsideReaders(const std::string& pst, const std::string& work_dir);

// Whether pst-extractor can be asked at all; empty when it can, else why not.
std::string PstExtractorUnavailable();

}  // namespace test_support

// Fails the test when the readers disagree; says on the test's output why
// they were not compared, when they were not.
#define EXPECT_OUTSIDE_READERS_AGREE(pst, work_dir)                                               \
  do {                                                                                            \
    const ::test_support::ReaderAgreement agreement_ = ::test_support::CompareOutsideReaders(pst, work_dir); \
    if (!agreement_.not_compared.empty())                                                         \
      std::cout << "pst-extractor not compared: " << agreement_.not_compared << std::endl;       \
    EXPECT_EQ(agreement_.differences, "") << (pst);                                               \
  } while (0)
