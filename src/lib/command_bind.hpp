#pragma once
// Declares a command once: its name, where it runs, its arguments by key and kind, and a handler
// that takes them as plain values. The one template below reads the arguments in the declared
// order, stops at the first bad one with ArgReader's text, and turns the handler's result into a
// reply, so no handler unpacks or checks arguments itself.
#include <concepts>
#include <expected>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/dispatch.hpp"

namespace velk::bind {

// Argument kinds: what a key holds, and how ArgReader reads it.
struct Str {
  using type = std::string;
  static constexpr ArgKind kind = ArgKind::Str;
  static type read(ArgReader& a, std::string_view key, const CallContext&) { return a.str(key); }
};
struct Num {
  using type = double;
  static constexpr ArgKind kind = ArgKind::Num;
  static type read(ArgReader& a, std::string_view key, const CallContext&) { return a.num(key); }
};
struct Bytes {
  using type = std::vector<std::uint8_t>;
  static constexpr ArgKind kind = ArgKind::Bytes;
  static type read(ArgReader& a, std::string_view key, const CallContext&) { return a.bytes(key); }
};
struct Value {
  using type = nlohmann::json;
  static constexpr ArgKind kind = ArgKind::Value;
  static type read(ArgReader& a, std::string_view key, const CallContext&) { return a.value(key); }
};
struct OptStr {
  using type = std::optional<std::string>;
  static constexpr ArgKind kind = ArgKind::OptStr;
  static type read(ArgReader& a, std::string_view key, const CallContext&) { return a.opt_str(key); }
};
// An optional argument of a command-specific form; `Parse` gives the value or the refusal reason.
template <class T, auto Parse>
struct Opt {
  using type = std::optional<T>;
  static constexpr ArgKind kind = ArgKind::Opt;
  static type read(ArgReader& a, std::string_view key, const CallContext&) { return a.opt<T>(key, Parse); }
};

template <class K>
concept Kind = requires(ArgReader& a, const CallContext& c) {
  { K::kind } -> std::convertible_to<ArgKind>;
  { K::read(a, std::string_view{}, c) } -> std::same_as<typename K::type>;
};

template <Kind K>
struct Arg {
  std::string_view key;
};

template <Kind K>
constexpr Arg<K> arg(std::string_view key) {
  return {key};
}
constexpr Arg<Str> str(std::string_view key) { return {key}; }
constexpr Arg<Num> num(std::string_view key) { return {key}; }
constexpr Arg<Bytes> bytes(std::string_view key) { return {key}; }
constexpr Arg<Value> value(std::string_view key) { return {key}; }
constexpr Arg<OptStr> opt_str(std::string_view key) { return {key}; }

template <class T>
struct is_expected : std::false_type {};
template <class T, class E>
struct is_expected<std::expected<T, E>> : std::true_type {};

// A handler may answer a Reply, a std::expected of a value or of nothing, a plain value, or nothing.
template <class H, class... V>
Reply call_handler(CallContext& ctx, V&&... values) {
  using R = std::invoke_result_t<H, CallContext&, V...>;
  if constexpr (std::is_void_v<R>) {
    H{}(ctx, std::forward<V>(values)...);
    return nullptr;
  } else if constexpr (std::is_same_v<R, Reply>) {
    return H{}(ctx, std::forward<V>(values)...);
  } else if constexpr (is_expected<R>::value) {
    return to_reply(H{}(ctx, std::forward<V>(values)...));
  } else {
    return nlohmann::ordered_json(H{}(ctx, std::forward<V>(values)...));
  }
}

template <class H, Kind... K>
struct Bound {
  static Reply run(const CommandEntry& self, ArgReader& a, CallContext& ctx) {
    return unpack(self, a, ctx, std::index_sequence_for<K...>{});
  }

  template <std::size_t... I>
  static Reply unpack(const CommandEntry& self, ArgReader& a, CallContext& ctx, std::index_sequence<I...>) {
    // A braced list is evaluated left to right, so the keys are read in the declared order and
    // the first bad one is the one the error names.
    std::tuple<typename K::type...> values{K::read(a, self.arg_slots[I].key, ctx)...};
    if (!a.ok()) return std::unexpected(a.error());
    // Each get moves out a different element of the tuple.
    return call_handler<H>(ctx, std::get<I>(std::move(values))...);  // NOLINT(bugprone-use-after-move)
  }
};

// One table entry. The handler is a lambda without captures taking the call context and then one
// value per argument, of the argument kinds' types, in order.
template <class H, Kind... K>
consteval CommandEntry command(std::string_view name, RunMode mode, H, Arg<K>... args) {
  static_assert(sizeof...(K) <= kMaxArgs, "raise kMaxArgs");
  static_assert(std::is_empty_v<H> && std::is_default_constructible_v<H>, "the handler captures nothing");
  static_assert(std::is_invocable_v<H, CallContext&, typename K::type...>,
                "the handler takes the context and then the declared arguments' types, in order");
  return CommandEntry{name, mode, {ArgSlot{args.key, K::kind}...}, sizeof...(K), &Bound<H, K...>::run};
}

}  // namespace velk::bind
