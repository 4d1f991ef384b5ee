// The folder tree: what it shows of a store, the hiding of empty folders,
// the selection rules and what the outline view is told.
#include <gtest/gtest.h>

#import "UiTestSupport.h"
#import "ui/CheckBoxWithImageCell.h"
#import "ui/FolderNodeData.h"
#import "ui/FolderViewController.h"
#import "ui/StoreNodeData.h"
#import "ui/WideText.h"
#include "engine/model/FolderType.h"

using namespace ui_test;
namespace FolderType = TobrinxMIMEEngineCommon::FolderType;

namespace {

NSString* Name(id<ITreeNodeData> data) {
  return WStringToNSString([data getFolder]->GetName());
}

// Names of the folder nodes in pre-order, live ones only.
void LiveNames(TreeNode* node, NSMutableArray* names) {
  for (NSUInteger i = 0; i < [node numberOfChildren]; ++i) {
    TreeNode* child = [node childAtIndex:i];
    [names addObject:Name([child nodeData])];
    LiveNames(child, names);
  }
}

NSString* Joined(NSArray* names) {
  return [names componentsJoinedByString:@","];
}

NSString* SelectedNames(FolderViewController* controller) {
  NSMutableArray* items = [NSMutableArray array];
  [controller getSelectedItems:nil NodeArray:items];
  NSMutableArray* names = [NSMutableArray array];
  for (NSUInteger i = 0; i < [items count]; ++i) [names addObject:Name([items objectAtIndex:i])];
  return Joined(names);
}

// The node of the live tree with that name.
TreeNode* Find(TreeNode* node, NSString* name) {
  for (NSUInteger i = 0; i < [[node allchildren] count]; ++i) {
    TreeNode* child = [[node allchildren] objectAtIndex:i];
    if ([Name([child nodeData]) isEqual:name]) return child;
    TreeNode* found = Find(child, name);
    if (found != nil) return found;
  }
  return nil;
}

class FolderTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    // Mail                       root, container of unknown count
    //   Inbox [3]
    //     Work [0]
    //       Old [0]
    //   Empty parent [0]
    //     Reports [5]
    //   Journal, Notes, Tasks   (never shown, with what lies below)
    //   Contacts [2], Calendar [1]
    root_ = boost::make_shared<FakeFolder>(FolderType::Generic, -1, L"Mail");
    auto inbox = root_->Add(FolderType::Mail, 3, L"Inbox");
    inbox->Add(FolderType::Mail, 0, L"Work")->Add(FolderType::Mail, 0, L"Old");
    root_->Add(FolderType::Mail, 0, L"Empty parent")->Add(FolderType::Mail, 5, L"Reports");
    root_->Add(FolderType::Journal, 4, L"Journal")->Add(FolderType::Mail, 4, L"Below journal");
    root_->Add(FolderType::StickyNotes, 1, L"Notes");
    root_->Add(FolderType::Tasks, 1, L"Tasks");
    root_->Add(FolderType::Contacts, 2, L"Contacts");
    root_->Add(FolderType::Calendar, 1, L"Calendar");
    store_.reset(new FakeStore("/Users/anna/Library/Mail", root_));
    controller_ = [[FolderViewController alloc] init];
    tree_ = [controller_ PopulateTreeForStore:store_.get()];
  }
  void TearDown() override { [controller_ release]; }

  boost::shared_ptr<FakeFolder> root_;
  boost::shared_ptr<FakeStore> store_;
  FolderViewController* controller_ = nil;
  TreeNode* tree_ = nil;
};

TEST_F(FolderTreeTest, ShowsTheStoreAsOneTreeWithoutJournalNotesOrTasks) {
  EXPECT_EQ([[tree_ nodeData] _folderType], kStoreNodeFolderType);
  EXPECT_FALSE([[tree_ nodeData] isSelected]);
  EXPECT_NSEQ([(StoreNodeData*)[tree_ nodeData] description], @"Mail");
  ASSERT_EQ([tree_ numberOfChildren], 1u);
  NSMutableArray* names = [NSMutableArray array];
  LiveNames(tree_, names);
  EXPECT_NSEQ(Joined(names), @"Mail,Inbox,Work,Old,Empty parent,Reports,Contacts,Calendar");
  // A new tree is all ticked, in tree order, the root row never among them.
  EXPECT_NSEQ(SelectedNames(controller_), @"Mail,Inbox,Work,Old,Empty parent,Reports,Contacts,Calendar");
}

TEST_F(FolderTreeTest, TitlesCarryTheCountOnlyWhenItIsKnown) {
  EXPECT_NSEQ([[[Find(tree_, @"Inbox") nodeData] attributedDescription] string], @"Inbox [3]");
  EXPECT_NSEQ([[[Find(tree_, @"Work") nodeData] attributedDescription] string], @"Work [0]");
  EXPECT_NSEQ([[[[tree_ childAtIndex:0] nodeData] attributedDescription] string], @"Mail");
}

TEST_F(FolderTreeTest, IgnoringEmptyFoldersHidesOnlyThoseWithoutLiveDescendants) {
  EXPECT_TRUE([controller_ MarkEmptyChidrenForTreeNode:tree_]);
  NSMutableArray* names = [NSMutableArray array];
  LiveNames(tree_, names);
  // Unknown counts (the root) stay; an empty folder stays for a child with mail.
  EXPECT_NSEQ(Joined(names), @"Mail,Inbox,Empty parent,Reports,Contacts,Calendar");
  EXPECT_FALSE([controller_ outlineView:nil isItemExpandable:Find(tree_, @"Inbox")]);

  [controller_ UnMarkEmptyChidrenForTreeNode:tree_];
  names = [NSMutableArray array];
  LiveNames(tree_, names);
  EXPECT_NSEQ(Joined(names), @"Mail,Inbox,Work,Old,Empty parent,Reports,Contacts,Calendar");
}

TEST_F(FolderTreeTest, SelectionLeavesOutHiddenAndIgnoredEmptyFolders) {
  [controller_ setIgnoreEmptyFolders:YES];
  [controller_ MarkEmptyChidrenForTreeNode:tree_];
  // "Empty parent" is ticked and visible, but empty; its child goes alone.
  EXPECT_NSEQ(SelectedNames(controller_), @"Mail,Inbox,Reports,Contacts,Calendar");
}

TEST_F(FolderTreeTest, PlainClickSetsVisibleDescendantsOptionClickTheFolderAlone) {
  [controller_ MarkEmptyChidrenForTreeNode:tree_];  // hides Work and Old
  TreeNode* mail = [tree_ childAtIndex:0];
  [controller_ SetSelectedForTreeNode:mail Value:NO FolderType:0 IncludeChildren:YES];
  EXPECT_NSEQ(SelectedNames(controller_), @"");
  [controller_ UnMarkEmptyChidrenForTreeNode:tree_];
  // Hidden folders kept their ticks.
  EXPECT_NSEQ(SelectedNames(controller_), @"Work,Old");

  [controller_ SetSelectedForTreeNode:Find(tree_, @"Empty parent") Value:YES FolderType:0 IncludeChildren:NO];
  EXPECT_NSEQ(SelectedNames(controller_), @"Work,Old,Empty parent");
}

TEST_F(FolderTreeTest, TypedSelectionSetsOnlyFoldersOfThatType) {
  TreeNode* mail = [tree_ childAtIndex:0];
  [controller_ SetSelectedForTreeNode:mail Value:NO FolderType:0 IncludeChildren:YES];
  [controller_ SetSelectedForTreeNode:tree_ Value:YES FolderType:FolderType::Contacts IncludeChildren:YES];
  EXPECT_NSEQ(SelectedNames(controller_), @"Contacts");
  // Mail also ticks the store row, which never joins the selection.
  [controller_ SetSelectedForTreeNode:tree_ Value:YES FolderType:FolderType::Mail IncludeChildren:NO];
  EXPECT_TRUE([[tree_ nodeData] isSelected]);
  EXPECT_NSEQ(SelectedNames(controller_), @"Contacts");
}

TEST_F(FolderTreeTest, OutlineViewIsFedTheLiveTree) {
  TreeNode* mail = [tree_ childAtIndex:0];
  EXPECT_EQ([controller_ outlineView:nil numberOfChildrenOfItem:nil], 1);
  EXPECT_EQ([controller_ outlineView:nil child:0 ofItem:nil], mail);
  EXPECT_EQ([controller_ outlineView:nil numberOfChildrenOfItem:mail], 4);
  EXPECT_TRUE([controller_ outlineView:nil isItemExpandable:nil]);
  EXPECT_TRUE([controller_ outlineView:nil isGroupItem:tree_]);
  EXPECT_FALSE([controller_ outlineView:nil isGroupItem:mail]);
  EXPECT_FALSE([controller_ outlineView:nil shouldShowOutlineCellForItem:tree_]);
  EXPECT_EQ([controller_ outlineView:nil heightOfRowByItem:tree_], 36.0);
  EXPECT_EQ([controller_ outlineView:nil heightOfRowByItem:mail], 22.0);
  EXPECT_NSEQ([controller_ outlineView:nil objectValueForTableColumn:nil byItem:mail], [NSNumber numberWithBool:YES]);

  NSTableColumn* selected = [[[NSTableColumn alloc] initWithIdentifier:kIsSelectedColumnIdentifier] autorelease];
  NSTableColumn* name = [[[NSTableColumn alloc] initWithIdentifier:kNameColumnIdentifier] autorelease];
  EXPECT_EQ([controller_ outlineView:nil objectValueForTableColumn:selected byItem:mail], nil);
  NSString* tip = [controller_ outlineView:nil toolTipForCell:nil rect:NULL tableColumn:selected item:mail
                             mouseLocation:NSZeroPoint];
  EXPECT_NSEQ(tip, @"Option + click to exclude subfolders from selection.");
  EXPECT_EQ([controller_ outlineView:nil toolTipForCell:nil rect:NULL tableColumn:selected
                                item:Find(tree_, @"Reports") mouseLocation:NSZeroPoint], nil);
  EXPECT_EQ([controller_ outlineView:nil toolTipForCell:nil rect:NULL tableColumn:name item:mail
                       mouseLocation:NSZeroPoint], nil);
}

TEST_F(FolderTreeTest, CheckBoxClickWithoutOptionSetsTheSubTree) {
  NSTableColumn* name = [[[NSTableColumn alloc] initWithIdentifier:kNameColumnIdentifier] autorelease];
  [controller_ outlineView:nil setObjectValue:[NSNumber numberWithBool:NO] forTableColumn:name
                    byItem:Find(tree_, @"Inbox")];
  EXPECT_NSEQ(SelectedNames(controller_), @"Mail,Empty parent,Reports,Contacts,Calendar");
}

TEST_F(FolderTreeTest, ClearEmptiesTheTree) {
  [controller_ clear];
  EXPECT_EQ([controller_ rootNode], nil);
  EXPECT_EQ([controller_ outlineView:nil numberOfChildrenOfItem:nil], 0);
  EXPECT_NSEQ(SelectedNames(controller_), @"");
}

TEST(StoreNodeDataTest, DescriptionIsTheStorePathsStem) {
  const struct {
    const char* path;
    NSString* shown;
  } cases[] = {
      {"/Users/anna/Library/Mail", @"Mail"},
      {"/Users/anna/Library/Mail/", @"Mail"},
      {"/Volumes/Backup/Exported.mbox", @"Exported"},
      {"/tmp/caf\xC3\xA9 mail", @"caf\u00e9 mail"},
  };
  for (const auto& c : cases) {
    FakeStore store(c.path, boost::shared_ptr<FakeFolder>());
    StoreNodeData* data = [[[StoreNodeData alloc] initWithStore:&store] autorelease];
    EXPECT_NSEQ([data description], c.shown) << c.path;
    EXPECT_NSEQ([[data attributedDescription] string], c.shown) << c.path;
    EXPECT_EQ([data contentCount], -1);
  }
}

TEST(FolderIconTest, EachTypeHasItsImageAndSize) {
  FolderViewController* controller = [[[FolderViewController alloc] init] autorelease];
  const struct {
    int type;
    NSString* image;
    CGFloat side;
  } cases[] = {
      {FolderType::Calendar, @"Calendar.png", 18}, {FolderType::Contacts, @"Contact.png", 18},
      {FolderType::Generic, @"AssetFolder.png", 18}, {FolderType::Mail, @"Folder.png", 18},
      {8, @"Store.png", 18},                         {kStoreNodeFolderType, @"Store.png", 24},
  };
  for (const auto& c : cases) {
    NSImage* icon = [controller getIconRepForFolder:c.type];
    ASSERT_NE(icon, nil) << c.type;
    EXPECT_EQ(icon, [NSImage imageNamed:c.image]) << c.type;
    EXPECT_EQ([icon size].width, c.side) << c.type;
  }
}

TEST(CheckBoxWithImageCellTest, LayoutCutsCheckIconTitleAndStripFromTheLeft) {
  CheckBoxWithImageCell* cell = [[[CheckBoxWithImageCell alloc] init] autorelease];
  EXPECT_TRUE([cell drawCheckbox]);
  NSRect check, icon, title, strip;
  const NSRect frame = NSMakeRect(10, 0, 300, 20);
  [cell layoutFrame:frame stripWidth:kDrawStripWidth checkbox:&check icon:&icon title:&title strip:&strip];
  EXPECT_EQ(check.origin.x, 10);
  EXPECT_EQ(check.size.width, 20);
  EXPECT_EQ(icon.origin.x, 32);  // after the 2-point gap
  EXPECT_EQ(title.origin.x, 56);  // after the icon and a 4-point gap
  EXPECT_EQ(title.size.width, 300 - 46 - 40);
  EXPECT_EQ(strip.origin.x, 56 + 214);
  EXPECT_EQ(strip.size.width, 40);

  [cell setDrawCheckbox:NO];
  [cell layoutFrame:frame stripWidth:kHitStripWidth checkbox:&check icon:&icon title:&title strip:&strip];
  EXPECT_EQ(icon.origin.x, 10);
  EXPECT_EQ(strip.size.width, 24);
}

TEST(CheckBoxWithImageCellTest, WithoutCheckBoxOnlyTheCloseBoxReactsToClicks) {
  CheckBoxWithImageCell* cell = [[[CheckBoxWithImageCell alloc] init] autorelease];
  [cell setDrawCheckbox:NO];
  NSView* view = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 300, 24)] autorelease];
  const NSRect frame = NSMakeRect(0, 0, 300, 24);
  // Strip: x from 24 + 4 + 232 = 260, a 24-point box.
  auto hit = [&](CGFloat x) {
    NSEvent* event = [NSEvent mouseEventWithType:NSLeftMouseDown location:NSMakePoint(x, 12) modifierFlags:0
                                       timestamp:0 windowNumber:0 context:nil eventNumber:0 clickCount:1 pressure:1];
    return [cell hitTestForEvent:event inRect:frame ofView:view];
  };
  EXPECT_EQ(hit(270), static_cast<NSUInteger>(NSCellHitTrackableArea));
  EXPECT_EQ(hit(100), static_cast<NSUInteger>(NSCellHitNone));
  EXPECT_EQ(hit(290), static_cast<NSUInteger>(NSCellHitNone));
}

TEST(CheckBoxWithImageCellTest, CopiesShareTheIcon) {
  CheckBoxWithImageCell* cell = [[[CheckBoxWithImageCell alloc] init] autorelease];
  NSImage* image = [[[NSImage alloc] initWithSize:NSMakeSize(4, 4)] autorelease];
  [cell setIcon:image];
  CheckBoxWithImageCell* copy = [[cell copy] autorelease];
  [cell setIcon:nil];
  EXPECT_EQ([copy icon], image);
  EXPECT_EQ([cell highlightedImageForImage:nil], nil);
  EXPECT_EQ([cell highlightedImageForImage:image].size.width, 4);
}

}  // namespace
