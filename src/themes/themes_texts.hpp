#pragma once
// Every text the theme folder shows or sends, in one place. "{}" holds the detail named in each.
#include <string_view>

namespace velk::themes_text {

inline constexpr std::string_view kChangeEvent = "themes:change";

inline constexpr std::string_view kCannotCreateDir = "建不了主题目录：{}";
inline constexpr std::string_view kCannotListDir = "读不了主题目录：{}";
inline constexpr std::string_view kBadId = "主题 id 不对：{}";
inline constexpr std::string_view kCannotDelete = "删不掉主题：{}";
inline constexpr std::string_view kCannotWriteGuide = "写不了主题说明：{}";

// Log records.
inline constexpr std::string_view kLogBadFile = "主题文件读不了或不是 JSON：{}";
inline constexpr std::string_view kLogNoWatcher = "建不了主题监听器";
inline constexpr std::string_view kLogCannotWatch = "监听不了主题目录：{}";
inline constexpr std::string_view kLogWatching = "themes watch 已挂上 {}";

}  // namespace velk::themes_text
