#pragma once

// A reference-counted handle on a GObject (GMime's objects), usable in the
// kit's public headers without including GMime: the types are only
// declared here.

#include <utility>

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeHeader GMimeHeader;
typedef struct _GMimeHeaderList GMimeHeaderList;

namespace platform {
namespace mime {
namespace detail {

void RefObject(void* object);
void UnrefObject(void* object);

// Owns one reference of a GObject; copies take another.
template <typename T>
class GRef {
 public:
  GRef() = default;
  // Adopts a reference the caller already owns (GMime's *_new and construct_* results).
  static GRef Adopt(T* object) {
    GRef r;
    r.object_ = object;
    return r;
  }
  // Takes a new reference of an object someone else owns.
  static GRef Share(T* object) {
    if (object) RefObject(object);
    return Adopt(object);
  }
  GRef(const GRef& other) : object_(other.object_) {
    if (object_) RefObject(object_);
  }
  GRef(GRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  GRef& operator=(GRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_) UnrefObject(object_);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace detail
}  // namespace mime
}  // namespace platform
