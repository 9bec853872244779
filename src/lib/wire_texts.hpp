#pragma once
// Texts the page and its tests match byte for byte: keep them exactly as written, however odd.
// "{}" is filled in by the caller.

namespace velk::wire {

// Argument errors of a command call.
inline constexpr char kInvalidArgs[] = "invalid args `{}` for command `{}`: {}";  // key, command, reason
inline constexpr char kMissingKey[] = "command {} missing required key {}";       // command, key
inline constexpr char kInvalidType[] = "invalid type: {}, expected {}";           // described value, wanted
inline constexpr char kInvalidValue[] = "invalid value: {}, expected {}";         // described value, wanted
inline constexpr char kExpectString[] = "a string";
inline constexpr char kExpectNumber[] = "f64";
inline constexpr char kExpectSequence[] = "a sequence";
inline constexpr char kExpectByte[] = "u8";
inline constexpr char kArgsNotJson[] = "invalid args for command `{}`: not valid JSON: {}";  // command, where
inline constexpr char kInvalidArgsWhole[] = "invalid args for command `{}`: {}";             // command, reason
inline constexpr char kDuplicateField[] = "duplicate field `{}`";
inline constexpr char kExpectRunOpts[] = "struct RunOpts";
inline constexpr char kRunOptsLength[] = "invalid length {}, expected struct RunOpts with 2 elements";
inline constexpr char kCommandNotFound[] = "Command {} not found";

// Failures that are not the user's and have no translation.
inline constexpr char kPoisonedLock[] = "poisoned lock: another task failed inside";
inline constexpr char kTimeBeforeEpoch[] = "second time provided was later than self";
inline constexpr char kNotUtf8[] = "stream did not contain valid UTF-8";

}  // namespace velk::wire
