// The generator stops at the first problem with one line on standard error;
// a build tool has nobody to hand a failure to but the build.
#pragma once

#include <string_view>

namespace vantrel::gen {

[[noreturn]] void fail(std::string_view message);

}  // namespace vantrel::gen
