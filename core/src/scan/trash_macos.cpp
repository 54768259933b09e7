// NSFileManager's Trash, called through the Objective-C runtime so that this
// file stays plain C++. Needs the Foundation framework at link time.
#include <CoreFoundation/CoreFoundation.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <string>

#include "lib/error.hpp"
#include "scan/trash.hpp"

extern "C" void* objc_autoreleasePoolPush(void);
extern "C" void objc_autoreleasePoolPop(void* pool);

namespace vantrel {

namespace {

using IdFn = id (*)(id, SEL);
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
  if (error == nullptr) return "the file manager gave no reason";
  const auto send = reinterpret_cast<IdFn>(objc_msgSend);
  id description = send(error, sel_registerName("localizedDescription"));
  std::string text = cf_string_text(reinterpret_cast<CFStringRef>(description));
  return text.empty() ? "the file manager gave no reason" : text;
}

}  // namespace

// NSFileManager moves by path: the entry is checked just before, through
// real folders only.
TrashResult move_to_trash(const Path& path, const EntryId& tested,
                          const Path&) {
  if (const TreeResult checked = check_entry(path, tested);
      checked.outcome != TreeOutcome::kDone) {
    return {checked.outcome, os_error_text(checked.err), checked.where};
  }
  void* pool = objc_autoreleasePoolPush();
  // A file URL made from the raw bytes; CFURL and NSURL are toll-free
  // bridged. The last component is not resolved, so a link moves as itself.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
      static_cast<CFIndex>(path.size()), false);
  if (url == nullptr) {
    objc_autoreleasePoolPop(pool);
    return {TreeOutcome::kFailed,
            "the path could not be turned into a file URL",
            {}};
  }
  const auto send = reinterpret_cast<IdFn>(objc_msgSend);
  id manager = send(reinterpret_cast<id>(objc_getClass("NSFileManager")),
                    sel_registerName("defaultManager"));
  id error = nullptr;
  const auto trash = reinterpret_cast<TrashFn>(objc_msgSend);
  const BOOL moved =
      trash(manager, sel_registerName("trashItemAtURL:resultingItemURL:error:"),
            reinterpret_cast<id>(const_cast<__CFURL*>(url)), nullptr, &error);
  std::string text = moved ? std::string() : error_text(error);
  CFRelease(url);
  objc_autoreleasePoolPop(pool);
  if (moved) return {};
  return {TreeOutcome::kFailed, std::move(text), {}};
}

}  // namespace vantrel
