// NSFileManager's Trash, called through the Objective-C runtime so that this
// file stays plain C++. Needs the Foundation framework at link time.
#include <CoreFoundation/CoreFoundation.h>
#include <errno.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <climits>
#include <optional>
#include <string>

#include "lib/error.hpp"
#include "lib/variants.hpp"
#include "removal/trash.hpp"

extern "C" void* objc_autoreleasePoolPush(void);
extern "C" void objc_autoreleasePoolPop(void* pool);

namespace vantrel {

namespace {

using IdFn = id (*)(id, SEL);

constexpr char kNoReason[] = "the file manager gave no reason";
using TrashFn = BOOL (*)(id, SEL, id, id*, id*);

std::string cf_string_text(CFStringRef text) {
  if (text == nullptr) return {};
  const CFIndex length = CFStringGetLength(text);
  const CFIndex size =
      CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::string out(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(text, out.data(), size, kCFStringEncodingUTF8)) {
    return {};
  }
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// The NSError's localizedDescription, which names the path and carries the
// system's reason.
std::string error_text(id error) {
  if (error == nullptr) return kNoReason;
  const auto send = reinterpret_cast<IdFn>(objc_msgSend);
  id description = send(error, sel_registerName("localizedDescription"));
  std::string text = cf_string_text(reinterpret_cast<CFStringRef>(description));
  return text.empty() ? kNoReason : text;
}

// The path of a file URL; empty when it has none.
Path url_path(id url) {
  char path[PATH_MAX];
  if (url == nullptr || !CFURLGetFileSystemRepresentation(
                            reinterpret_cast<CFURLRef>(url), true,
                            reinterpret_cast<UInt8*>(path), sizeof path)) {
    return Path();
  }
  return Path(path);
}

}  // namespace

// NSFileManager moves by path: the entry is checked just before, through
// real folders only.
TrashEnd move_to_trash(const Path& path, const EntryId& tested, const Path&,
                       int held) {
  if (const std::optional<Blocked> blocked = check_entry(path, tested)) {
    return widen<TrashEnd>(unreached_end(*blocked, path, tested, held));
  }
  void* pool = objc_autoreleasePoolPush();
  // A file URL made from the raw bytes; CFURL and NSURL are toll-free
  // bridged. The last component is not resolved, so a link moves as itself.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
      static_cast<CFIndex>(path.size()), false);
  if (url == nullptr) {
    objc_autoreleasePoolPop(pool);
    return ends::PlatformRefused{
        "the path could not be turned into a file URL"};
  }
  const auto send = reinterpret_cast<IdFn>(objc_msgSend);
  id manager = send(reinterpret_cast<id>(objc_getClass("NSFileManager")),
                    sel_registerName("defaultManager"));
  id resulting = nullptr;
  id error = nullptr;
  const auto trash = reinterpret_cast<TrashFn>(objc_msgSend);
  const BOOL moved = trash(
      manager, sel_registerName("trashItemAtURL:resultingItemURL:error:"),
      reinterpret_cast<id>(const_cast<__CFURL*>(url)), &resulting, &error);
  TrashEnd end = moved ? TrashEnd{ends::Trashed{url_path(resulting)}}
                       : TrashEnd{ends::PlatformRefused{error_text(error)}};
  CFRelease(url);
  objc_autoreleasePoolPop(pool);
  return end;
}

}  // namespace vantrel
