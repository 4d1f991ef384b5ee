// Helpers of the application's tests: the run loop, fake engine folders and
// stores, and a fresh workflow blackboard. The tests run against a GNUstep
// user folder of their own under test-output (defaults included), never the
// user's: the runner starts itself again with one before any test.
#pragma once
#import <AppKit/AppKit.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#import "ui/AppStateData.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetStore.h"

namespace ui_test {

// Runs the main run loop, and hands the window system's events to their
// windows as the application's own loop does, until the condition holds or
// the seconds pass; returns whether it held. A sheet's modal loop inside it
// keeps it from looking at the condition until the sheet ends.
template <typename Condition>
bool RunUntil(Condition condition, double seconds = 10.0) {
  NSDate* limit = [NSDate dateWithTimeIntervalSinceNow:seconds];
  while (!condition()) {
    if ([limit timeIntervalSinceNow] <= 0) return false;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSEvent* event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                        untilDate:[NSDate dateWithTimeIntervalSinceNow:0.02]
                                           inMode:NSDefaultRunLoopMode
                                          dequeue:YES];
    if (event != nil) [NSApp sendEvent:event];
    [pool release];
  }
  return true;
}

// Lets messages already queued for the main thread arrive.
inline void Drain() {
  RunUntil([] { return false; }, 0.1);
}

// test_support::OutputDir for the application's tests: "ui/x" is the folder
// test-output/ui/<Suite.Test>/x, or test-output/ui/openbox/<Suite.Test>/x
// when a window manager runs (the tests run with one and without at once).
std::string OutputDir(const std::string& name);

// The first subview below the view, depth first, of the class, and with the
// title (a button's) or text (a text field's) when one is given; nil: none.
NSView* FindSubview(NSView* root, Class kind, NSString* text = nil);

// A fresh AppStateData singleton with a main window; returns the window.
NSWindow* FreshAppState();

// A source of the older layout: `messages` copies of the sample's messages
// in two mailboxes, INBOX and Archive inside it. Returns its Mail folder.
std::string MakeCopiedSource(const std::string& folder, int messages);

// The last line of the detailed log that is not empty nor a rule, and the
// count of "Total Number Of Items processed: "; empty and -1 when absent.
std::string LogOutcome(const std::string& logPath);
long LogProcessedCount(const std::string& logPath);

// What pstcheck says of a file: no error, and the messages it holds (-1
// when it does not say). Clean, saying so, when the shared tools are absent.
struct PstcheckResult {
  bool clean = true;
  long messages = -1;
};
PstcheckResult Pstcheck(const std::string& pstPath);

// An engine folder of given type, count and name, with sub-folders.
class FakeFolder : public TobrinxMIMEEngineCommon::IAssetFolder {
 public:
  FakeFolder(int type, long count, const std::wstring& name) : type_(type), count_(count), name_(name) {}
  int GetType() const override { return type_; }
  long GetCount() const override { return count_; }
  std::wstring GetName() const override { return name_; }
  std::wstring GetFullName() const override { return name_; }
  std::string GetPath() const override { return std::string(); }
  boost::shared_ptr<IAssetFolder> GetParent() const override { return boost::shared_ptr<IAssetFolder>(); }
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetStore> GetStore() const override {
    return boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetStore>();
  }
  void ScanItems() override {}
  void LoadSubFolders() override {}
  long GetItemCount() const override { return count_; }
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetQueryResult> GetNextAsset() override {
    return boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetQueryResult>();
  }
  void Rewind() override {}
  std::vector<boost::shared_ptr<IAssetFolder>> GetSubFolders() const override { return children_; }
  long GetSubFolderCount() const override { return static_cast<long>(children_.size()); }
  boost::shared_ptr<IAssetFolder> GetSubFolder(const std::wstring&) override { return boost::shared_ptr<IAssetFolder>(); }

  boost::shared_ptr<FakeFolder> Add(int type, long count, const std::wstring& name) {
    boost::shared_ptr<FakeFolder> child = boost::make_shared<FakeFolder>(type, count, name);
    children_.push_back(child);
    return child;
  }

 private:
  int type_;
  long count_;
  std::wstring name_;
  std::vector<boost::shared_ptr<IAssetFolder>> children_;
};

// A store with a fixed path and root folder.
class FakeStore : public TobrinxMIMEEngineCommon::IAssetStore {
 public:
  FakeStore(const std::string& path, boost::shared_ptr<FakeFolder> root) : path_(path), root_(root) {}
  std::wstring GetName() const override { return L"Apple Mail Database"; }
  std::string GetPath() const override { return path_; }
  int GetType() const override { return 0; }
  int Load(const boost::shared_ptr<TobrinxMIMEEngineCommon::IProgressPresenter>&,
           const boost::shared_ptr<TobrinxMIMEEngineCommon::ICancelable>&,
           const boost::shared_ptr<TobrinxMIMEEngineCommon::ILogger>&, bool, bool) override {
    return 0;
  }
  bool IsLoaded() const override { return true; }
  void Close(const boost::shared_ptr<TobrinxMIMEEngineCommon::IProgressPresenter>&,
             const boost::shared_ptr<TobrinxMIMEEngineCommon::ILogger>&) override {}
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder> GetRootFolder() const override { return root_; }
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder> GetDefaultFolder(int) override {
    return boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>();
  }
  bool SupportsFolderType(int) const override { return false; }

 private:
  std::string path_;
  boost::shared_ptr<FakeFolder> root_;
};

}  // namespace ui_test

namespace ui_test {
// Two Foundation objects are equal (isEqual:, or both nil); prints both otherwise.
inline testing::AssertionResult NsEqual(id actual, id expected) {
  if ((actual == nil && expected == nil) || [actual isEqual:expected]) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "actual: " << [[actual description] UTF8String]
                                     << "\nexpected: " << [[expected description] UTF8String];
}
}  // namespace ui_test

#define EXPECT_NSEQ(actual, expected) EXPECT_TRUE(::ui_test::NsEqual((actual), (expected)))
