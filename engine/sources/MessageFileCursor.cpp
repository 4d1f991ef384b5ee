/*
 * Answers the message files of several directories one per call, each directory in two phases:
 * first the files that a fresh listing finds, then the names counted earlier that this listing did
 * not meet. AddDirectory stores the names, Next keeps its place in the members between calls, and
 * Rewind resets that place but leaves the directories.
 */
#include "engine/sources/MessageFileCursor.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace TobrinxMIMEEngineCommon {

namespace fs = boost::filesystem;

MessageFileCursor::MessageFileCursor(const std::function<bool(const fs::path&)>& accepts) : accepts_(accepts) {}

void MessageFileCursor::Clear() {
  Rewind();
  directories_.clear();
}

long MessageFileCursor::AddDirectory(const std::string& path) {
  Directory directory{path, {}};
  for (const fs::directory_entry& entry : fs::directory_iterator(path))
    if (accepts_(entry.path())) directory.counted.push_back(entry.path().filename().string());
  // MarkListed searches by halves and needs this order; a name's index here is also its index in
  // `listed_`.
  std::sort(directory.counted.begin(), directory.counted.end());
  directories_.push_back(std::move(directory));
  return static_cast<long>(directories_.back().counted.size());
}

void MessageFileCursor::MarkListed(const std::string& name) {
  const std::vector<std::string>& counted = directories_[current_].counted;
  const auto found = std::lower_bound(counted.begin(), counted.end(), name);
  // A file added since the scan is not among the counted names and leaves no mark.
  if (found != counted.end() && *found == name) listed_[static_cast<std::size_t>(found - counted.begin())] = true;
}

bool MessageFileCursor::Next(std::string& path, std::string& unreadable) {
  for (;;) {
    if (!listingOpen_) {
      if (next_ >= directories_.size()) return false;
      current_ = next_++;
      listed_.assign(directories_[current_].counted.size(), false);
      listingError_.clear();
      listing_ = fs::directory_iterator(directories_[current_].path, listingError_);
      listingOpen_ = true;
      listingDone_ = false;
      nextGone_ = 0;
    }
    if (!listingDone_) {
      while (!listingError_ && listing_ != fs::directory_iterator()) {
        const fs::path file = listing_->path();
        // The path is copied first because advancing changes the entry. If advancing fails, this
        // file is still answered and the next call goes on to the unmarked names.
        listing_.increment(listingError_);
        if (!accepts_(file)) continue;
        MarkListed(file.filename().string());
        path = file.string();
        unreadable.clear();
        return true;
      }
      listing_ = fs::directory_iterator();
      listingDone_ = true;
    }
    const Directory& directory = directories_[current_];
    while (nextGone_ < directory.counted.size()) {
      const std::size_t i = nextGone_++;
      if (listed_[i]) continue;
      path = (fs::path(directory.path) / directory.counted[i]).string();
      // With a, b and c counted and only a and c listed, b is answered as not found; after a
      // listing error, that error is the reason.
      unreadable = listingError_ ? listingError_.message() : std::error_code(ENOENT, std::generic_category()).message();
      return true;
    }
    listingOpen_ = false;
  }
}

void MessageFileCursor::Rewind() {
  listing_ = fs::directory_iterator();
  listingOpen_ = false;
  listingDone_ = false;
  next_ = 0;
  listed_.clear();
}

}  // namespace TobrinxMIMEEngineCommon
