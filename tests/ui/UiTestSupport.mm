#import "UiTestSupport.h"
#import "WindowDriver.h"
#import "ui/ObjectsOf.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <iostream>
#include <vector>

#include <gtest/gtest.h>
#include <filesystem>

#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

namespace {

const char kOwnUserFolderVariable[] = "QUORVANE_TEST_GNUSTEP_USER";

// GNUstep finds the user's folders (defaults among them) under the home
// folder of the password database, whatever HOME says; its configuration
// file, named by GNUSTEP_CONFIG_FILE, can put them elsewhere. The system's
// configuration comes first, so that only the user's folders change.
std::string WriteOwnConfiguration(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path config = folder / "GNUstep.conf";
  std::ofstream out(config.string());
  std::ifstream system("/etc/GNUstep/GNUstep.conf");
  out << system.rdbuf() << "\n";
  out << "GNUSTEP_USER_CONFIG_FILE=" << (folder / "no-user-config").string() << "\n";
  out << "GNUSTEP_USER_DEFAULTS_DIR=" << (folder / "Defaults").string() << "\n";
  for (const char* dir : {"APPS", "ADMIN_APPS", "WEB_APPS", "TOOLS", "ADMIN_TOOLS", "LIBRARY", "HEADERS",
                          "LIBRARIES", "DOC", "DOC_MAN", "DOC_INFO"})
    out << "GNUSTEP_USER_DIR_" << dir << "=" << (folder / dir).string() << "\n";
  return config.string();
}

// Runs before main (and before GNUstep reads its configuration): starts the
// runner again in a GNUstep user folder of its own, once.
__attribute__((constructor)) void UseOwnGNUstepUserFolder(int argc, char** argv, char** envp) {
  (void)argc;
  (void)envp;
  if (getenv(kOwnUserFolderVariable) != nullptr) return;
  const std::filesystem::path folder =
      std::filesystem::path(TEST_OUTPUT_DIR) / "ui" / ("gnustep-user-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  setenv("GNUSTEP_CONFIG_FILE", WriteOwnConfiguration(folder).c_str(), 1);
  setenv(kOwnUserFolderVariable, folder.c_str(), 1);
  execv("/proc/self/exe", argv);
  perror("cannot start the test runner again in a GNUstep user folder of its own");
  _exit(1);
}

}  // namespace

namespace ui_test {

std::string OutputDir(const std::string& name) {
  const std::string under = WindowManagerRunning() ? "ui/openbox/" : "ui/";
  return test_support::OutputDir(under + name.substr(name.find('/') + 1));
}

std::string MakeCopiedSource(const std::string& folder, int messages) {
  namespace fs = std::filesystem;
  const fs::path sample = fs::path(SAMPLES_DIR) / "AppleMail-older-layout" / "Mail" / "IMAP-anna@example.org";
  const fs::path account = fs::path(folder) / "Mail" / "IMAP-copies@example.org";
  const fs::path inbox = account / "INBOX.mbox" / "Messages";
  const fs::path archive = account / "INBOX.mbox" / "Archive.mbox" / "Messages";
  fs::create_directories(inbox);
  fs::create_directories(archive);
  const fs::path originals[] = {sample / "INBOX.mbox" / "Messages" / "1.emlx",
                                sample / "INBOX.mbox" / "Messages" / "2.emlx",
                                sample / "Projects.mbox" / "Messages" / "3.emlx"};
  for (int i = 0; i < messages; ++i) {
    const fs::path& into = i < messages / 2 ? inbox : archive;
    fs::copy_file(originals[i % 3], into / (std::to_string(i + 1) + ".emlx"));
  }
  return (fs::path(folder) / "Mail").string();
}

static std::vector<std::string> LogLines(const std::string& logPath) {
  std::ifstream in(logPath);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string LogOutcome(const std::string& logPath) {
  const std::vector<std::string> lines = LogLines(logPath);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty() && it->find_first_not_of('*') != std::string::npos) return *it;
  return std::string();
}

long LogProcessedCount(const std::string& logPath) {
  const std::string prefix = "Total Number Of Items processed: ";
  for (const std::string& line : LogLines(logPath))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

PstcheckResult Pstcheck(const std::string& pstPath) {
  PstcheckResult checked;
  const std::string checker = test_support::SharedPath("tools/pstcheck.py");
  if (checker.empty()) {
    std::cout << "pstcheck absent (shared tools): " << pstPath << " not checked\n";
    return checked;
  }
  const test_support::ToolResult result = test_support::RunTool({"python3", checker, pstPath});
  checked.clean = result.exit_code == 0;
  if (!checked.clean) std::cout << result.output;
  // The summary line: "... [..., messages N]".
  const std::string::size_type at = result.output.rfind("messages ");
  if (at != std::string::npos) checked.messages = std::atol(result.output.c_str() + at + 9);
  return checked;
}

NSView* FindSubview(NSView* root, Class kind, NSString* text) {
  for (NSView* view : ObjectsOf([root subviews])) {
    if ([view isKindOfClass:kind]) {
      NSString* shown = [view respondsToSelector:@selector(title)] ? [(id)view title] : nil;
      if ([view isKindOfClass:[NSTextField class]]) shown = [(NSTextField*)view stringValue];
      if (text == nil || [shown isEqualToString:text]) return view;
    }
    if (NSView* found = FindSubview(view, kind, text)) return found;
  }
  return nil;
}

NSWindow* FreshAppState() {
  AppStateData* state = [[AppStateData alloc] init];
  NSWindow* window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 600, 400)
                                                 styleMask:NSTitledWindowMask
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  [window setReleasedWhenClosed:NO];
  [window orderFront:nil];
  [state setValue:window forKey:@"_mainWindow"];
  [state awakeFromNib];
  // Both live for the rest of the run, as the nib's objects do.
  return window;
}

namespace {
// Connects the process to the display once, before any test makes a window.
class AppKitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    pool_ = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    [NSApp finishLaunching];
  }
  void TearDown() override { [pool_ release]; }

 private:
  NSAutoreleasePool* pool_ = nil;
};

testing::Environment* const gAppKit = testing::AddGlobalTestEnvironment(new AppKitEnvironment);
}  // namespace

}  // namespace ui_test
