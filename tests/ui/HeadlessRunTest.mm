// The headless run (run_sample, the application's own nib and controllers)
// as a script or a service manager uses it: alerts reach standard error and
// end the run with a failure, and SIGTERM or SIGINT cancel a conversion as
// its Cancel button does, the files committed and closed before it exits.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#import "UiTestSupport.h"
#include "tests/support/test_paths.h"

using namespace ui_test;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// Beside the test runner in the application wrapper.
std::string RunSamplePath() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "run_sample").string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One run_sample, its standard output and error going to files in `folder`.
class HeadlessRun {
 public:
  HeadlessRun(const std::string& source, const std::string& output, const std::string& folder)
      : out_(folder + "/stdout.txt"), err_(folder + "/stderr.txt") {
    const std::string program = RunSamplePath();
    const char* argv[] = {program.c_str(), "-SourceFolder", source.c_str(), "-OutputFolder", output.c_str(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &files, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~HeadlessRun() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int number) { kill(pid_, number); }
  // Waits for the end; false when it has not ended within the seconds.
  bool WaitForEnd(double seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < limit) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) return ended_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  int ExitStatus() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
  std::string StandardError() const { return ReadFile(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = 0;
  int status_ = 0;
  bool ended_ = false;
};

TEST(HeadlessRunTest, AnAlertGoesToStandardErrorAndFailsTheRun) {
  const std::string folder = OutputDir("ui/headless");
  HeadlessRun run(SAMPLES_DIR "/AppleMail-older-layout/Mail", folder + "/no such folder", folder);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForEnd(60)) << "the headless run waits for an answer";
  EXPECT_EQ(run.ExitStatus(), 1);
  EXPECT_NE(run.StandardError().find("Failed to create the output folder."), std::string::npos)
      << run.StandardError();
}

TEST(HeadlessRunTest, TerminationSignalCancelsTheRunWhichClosesItsFilesThenExits) {
  for (const int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signalNumber));
    const std::string folder = OutputDir(std::string("ui/") + sigabbrev_np(signalNumber));
    const std::string source = MakeCopiedSource(folder + "/source", 3000);
    const std::string output = folder + "/output";
    fs::create_directories(output);
    const std::string log = output + "/Exported PST Files/Detailed Log Report.txt";
    HeadlessRun run(source, output, folder);
    ASSERT_TRUE(run.Started());
    // Once the conversion has begun on its first folder.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadFile(log).find("Started processing Folder") == std::string::npos &&
           std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.Signal(signalNumber);
    ASSERT_TRUE(run.WaitForEnd(60)) << "the signal did not end the run";
    EXPECT_EQ(run.ExitStatus(), 128 + signalNumber) << run.StandardError();
    EXPECT_EQ(LogOutcome(log), "Operation aborted.");
    const long processed = LogProcessedCount(log);
    EXPECT_GE(processed, 0);
    EXPECT_LT(processed, 3000);
    const PstcheckResult checked = Pstcheck(output + "/Exported PST Files/Apple Mail Export.pst");
    EXPECT_TRUE(checked.clean);
    if (checked.messages >= 0) {
      EXPECT_EQ(checked.messages, processed);
    }
  }
}

}  // namespace
