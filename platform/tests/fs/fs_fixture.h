// A fresh root folder per test, and POSIX-side helpers to arrange and inspect files under it.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kpl/kpltest.h"

class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.path().empty());
    kpl::test::faults().clear();
    kpl::test::clearJournal();
  }
  // The POSIX path of `relative` under the root ("C/X/y.txt").
  std::string Posix(const std::string& relative) const { return root_.path() + "/" + relative; }
  void MakeDir(const std::string& relative) const { ASSERT_EQ(mkdir(Posix(relative).c_str(), 0700), 0) << relative; }
  void Put(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(Posix(relative), std::ios::binary);
    out << bytes;
    ASSERT_TRUE(out.good()) << relative;
  }
  std::string Contents(const std::string& relative) const {
    std::ifstream in(Posix(relative), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  bool Exists(const std::string& relative) const {
    struct stat st;
    return lstat(Posix(relative).c_str(), &st) == 0;
  }

  kpl::test::ScopedFileRoot root_;
};
