#pragma once
// Every text the theme folder shows or sends, in one place. "{}" holds the detail named in each.
#include <string_view>

namespace velk::themes_text {

inline constexpr std::string_view kChangeEvent = "themes:change";

inline constexpr std::string_view kCannotCreateDir = "建不了主题目录：{}";
inline constexpr std::string_view kCannotListDir = "读不了主题目录：{}";
inline constexpr std::string_view kBadId = "主题 id 不对：{}";
inline constexpr std::string_view kCannotDelete = "删不掉主题：{}";
inline constexpr std::string_view kNothingToDelete = "删不掉主题：没有哪个主题文件的 id 是 {}";
inline constexpr std::string_view kCannotWriteGuide = "写不了主题说明：{}";

}  // namespace velk::themes_text
