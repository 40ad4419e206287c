#pragma once
// A visitor made of lambdas, one per alternative: std::visit(rt::Overloaded{...}, v).
namespace rt {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace rt
