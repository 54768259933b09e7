// Small helpers for std::variant: a visitor made of lambdas, and a variant
// put into a wider one that holds each of its types.
#pragma once

#include <variant>

namespace vantrel {

template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

template <class Wide, class... Ts>
Wide widen(const std::variant<Ts...>& narrow) {
  return std::visit([](const auto& value) -> Wide { return value; }, narrow);
}

}  // namespace vantrel
