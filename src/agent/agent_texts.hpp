#pragma once
// Every text the agent runner shows or sends, in one place.
#include <string_view>

#include "lib/wire_texts.hpp"

namespace velk::agent_text {

// Where locate_agent found a tool.
inline constexpr std::string_view kSourceSetting = "设置";
inline constexpr std::string_view kSourcePath = "PATH";
inline constexpr std::string_view kSourceCommon = "常见位置";

// agent_run failures; "{}" holds the argument named in each.
inline constexpr std::string_view kUnknownKind = "不认识的 agent：{}";
inline constexpr std::string_view kBlankPrompt = "要说点什么它才知道改哪儿";
inline constexpr std::string_view kNoWorkspace = "工作区不在了：{}";
// The kind twice; {1}: the command that finds a program on the user's system ("where" on Windows).
inline constexpr std::string_view kNotFound =
    "没找到 {0} —— PATH 和常见安装位置里都没有。装过的话，在终端里跑 `{1} {0}`，把那个路径填到面板上的输入框里。";
inline constexpr std::string_view kCannotStart = "起不来 {}：{}";
// Why a node shim is not started: the reason part of kCannotStart.
inline constexpr std::string_view kNoNode = "它要用 node.exe 来跑，可它旁边和 PATH 里的文件夹都没有 node.exe";
inline constexpr std::string_view kNoStdout = "拿不到 stdout";
inline constexpr std::string_view kNoStderr = "拿不到 stderr";
inline constexpr std::string_view kPoisoned = wire::kPoisonedLock;

// Exit texts of a run.
inline constexpr std::string_view kStopped = "stopped";
inline constexpr std::string_view kSignal = "signal {}";

// The opts argument's rejections (wire texts: the page matches them).
inline constexpr std::string_view kDuplicateField = wire::kDuplicateField;
inline constexpr std::string_view kOptsExpected = wire::kExpectRunOpts;
inline constexpr std::string_view kOptsLength = wire::kRunOptsLength;

// agent_sessions_write.
inline constexpr std::string_view kSessionsWrite = "存不了会话记录：{}";

}  // namespace velk::agent_text
