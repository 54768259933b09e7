// NSFileManager's Trash, called through the Objective-C runtime so that this
// file stays plain C++. Needs the Foundation framework at link time.
#include <CoreFoundation/CoreFoundation.h>
#include <errno.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <string>

#include "lib/error.hpp"
#include "removal/path_looks.hpp"
#include "removal/trash.hpp"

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
StepOutcome move_to_trash(const Path& path, const EntryId& tested, const Path&,
                          int held) {
  StepOutcome outcome;
  outcome.path = path;
  switch (const TreeResult checked = check_entry(path, tested);
          checked.outcome) {
    case TreeOutcome::kDone:
      break;
    case TreeOutcome::kMounted:
      outcome.end = StepEnd::kMounted;
      outcome.mount = checked.where;
      return outcome;
    case TreeOutcome::kFailed:
      if (checked.err != ENOENT) {
        outcome.end = StepEnd::kFailed;
        outcome.err = checked.err;
        return outcome;
      }
      [[fallthrough]];
    case TreeOutcome::kGone:
    case TreeOutcome::kChanged:
      outcome.end = settle_change(path, tested, held);
      return outcome;
  }
  void* pool = objc_autoreleasePoolPush();
  // A file URL made from the raw bytes; CFURL and NSURL are toll-free
  // bridged. The last component is not resolved, so a link moves as itself.
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.data()),
      static_cast<CFIndex>(path.size()), false);
  if (url == nullptr) {
    objc_autoreleasePoolPop(pool);
    outcome.end = StepEnd::kFailed;
    outcome.reason = "the path could not be turned into a file URL";
    return outcome;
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
  if (moved) return outcome;
  outcome.end = StepEnd::kFailed;
  outcome.step = Step::kMove;
  outcome.reason = std::move(text);
  return outcome;
}

}  // namespace vantrel
