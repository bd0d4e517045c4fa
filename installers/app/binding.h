#pragma once
// Turns a typed native function into a page function (rawBinding): the page's
// argument array is decoded into the function's parameters and its result is
// encoded as the JSON answer. Every misuse the C++ types can express is refused
// at compile time, so the window's runtime only sees well-formed bindings.
#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "view.h"

namespace velmora {

/// The JSON text of an answer: compact, objects in the order their to_json
/// wrote them, malformed UTF-8 replaced by U+FFFD, and "<", ">", "&", U+2028 and
/// U+2029 written as six-character \u escapes (the parsed value is unchanged).
std::string answerJSON(const nlohmann::ordered_json& value);

namespace detail {

/// A plain callable: a function, function pointer, or lambda whose parameter
/// and result types are fixed (no templates, no overloads).
template <typename F>
concept plainFunction = requires(F f) { std::function{f}; };

template <typename T>
inline constexpr bool pageParameter =
    std::is_same_v<std::remove_cvref_t<T>, std::string> ||
    std::is_same_v<std::remove_cvref_t<T>, std::vector<std::string>>;

template <typename R>
constexpr bool pageResultOf() {
  if constexpr (std::is_void_v<R> || std::is_same_v<R, error>) {
    return true;
  } else {
    return std::is_constructible_v<nlohmann::ordered_json, const R&>;
  }
}
template <typename R>
inline constexpr bool pageResult = pageResultOf<R>();

template <typename R, typename... A, std::size_t... I>
rawBinding adapt(std::function<R(A...)> fn, std::index_sequence<I...>) {
  return [fn = std::move(fn)](const std::string& argsJSON) -> reply {
    std::tuple<std::remove_cvref_t<A>...> args;
    try {
      const auto list = nlohmann::json::parse(argsJSON).get<std::vector<nlohmann::json>>();
      if (list.size() != sizeof...(A)) return {"null", "function arguments mismatch"};
      ((std::get<I>(args) = list[I].template get<std::remove_cvref_t<A>>()), ...);
    } catch (const nlohmann::json::exception& e) {
      return {"null", e.what()};
    }
    if constexpr (std::is_void_v<R>) {
      std::apply(fn, std::move(args));
      return {};
    } else if constexpr (std::is_same_v<R, error>) {
      return {"null", std::apply(fn, std::move(args))};
    } else {
      R value = std::apply(fn, std::move(args));
      try {
        return {answerJSON(nlohmann::ordered_json(value)), std::nullopt};
      } catch (const nlohmann::json::exception& e) {
        return {"null", e.what()};
      }
    }
  };
}

}  // namespace detail

/// Adapts fn for view::Bind. fn takes texts (std::string) and lists of texts
/// (std::vector<std::string>), by value or const reference, and returns one of:
///   - nothing: the page's promise resolves with null;
///   - velmora::error: resolves with null when empty, otherwise rejects with
///     the message as a plain string;
///   - a value: resolves with answerJSON of it; a record type provides
///     `void to_json(nlohmann::ordered_json&, const T&)` so its keys keep field order.
/// A call with another number of arguments rejects with "function arguments
/// mismatch", an argument that does not decode rejects with the decoder's
/// message; fn does not run in either case. The adapter throws nothing of its own.
template <typename F>
rawBinding binding(F fn) {
  static_assert(detail::plainFunction<F>, "only functions can be bound");
  if constexpr (detail::plainFunction<F>) {
    using signature = decltype(std::function{fn});
    return [&]<typename R, typename... A>(std::function<R(A...)>* /*tag*/) {
      static_assert((detail::pageParameter<A> && ...),
                    "a bound function takes only std::string and std::vector<std::string>");
      // One C++ function has one result type, so the "more than two results"
      // case cannot be written; what remains is a result that cannot be encoded.
      static_assert(detail::pageResult<R>,
                    "function may only return a value or a value+error");
      return detail::adapt(std::function<R(A...)>(std::move(fn)),
                           std::index_sequence_for<A...>{});
    }(static_cast<signature*>(nullptr));
  } else {
    return {};
  }
}

}  // namespace velmora
