/*
 * Collects the texts the workspace commands answer with, as constants grouped by area; two are
 * taken from the wire texts by using-declarations. A "{}" is a fmt placeholder. A constant with
 * two placeholders takes its arguments in order: kCannotDelete, for example, takes the path and
 * then the system's error text.
 */
#pragma once
// Every text the workspace commands answer with, in one place. "{}" is filled in by the caller.
#include "lib/wire_texts.hpp"

namespace velk::vault::msg {

// paths
inline constexpr char kBadName[] = "非法文件名：{}";
// Filled with the relative path as the caller gave it, not the resolved one.
inline constexpr char kOutsideVault[] = "路径越出了工作区：{}";

// listing and loading
inline constexpr char kCannotCreateVault[] = "建不了工作区目录：{}";
// Has no placeholder and is passed to std::unexpected as it is.
inline constexpr char kVaultMissing[] = "工作区目录不存在";
inline constexpr char kNoFileTime[] = "读不到文件时间：{}";
using wire::kNotUtf8;
using wire::kTimeBeforeEpoch;

// drafts, folders and images
inline constexpr char kCannotRead[] = "读不了 {}：{}";
inline constexpr char kCannotWrite[] = "写不了 {}：{}";
inline constexpr char kCannotCreateFolderFor[] = "建不了目录：{}";
inline constexpr char kCannotCreate[] = "建不了 {}：{}";
inline constexpr char kCannotCreateFolder[] = "建不了文件夹：{}";
inline constexpr char kNotFound[] = "找不到 {}";
inline constexpr char kNameTakenHere[] = "这个位置已经有「{}」了";
inline constexpr char kRenameFailed[] = "改名失败：{}";
inline constexpr char kTargetNotFolder[] = "目标不是文件夹";
inline constexpr char kMoveIntoItself[] = "不能把文件夹移进它自己里面";
inline constexpr char kNameTakenThere[] = "那边已经有「{}」了";
inline constexpr char kMoveFailed[] = "移动失败：{}";
inline constexpr char kCannotDeleteVault[] = "不能删除工作区本身";
inline constexpr char kCannotDelete[] = "删不掉 {}：{}";
inline constexpr char kRevealFailed[] = "打开文件管理器失败：{}";
inline constexpr char kCannotReadImage[] = "读不了图片 {}：{}";
// Has no placeholder, like kNotBase64DataUri and the other texts here without "{}".
inline constexpr char kNotDataUri[] = "不是合法的 data URI";
inline constexpr char kNotBase64DataUri[] = "只接受 base64 编码的 data URI";
inline constexpr char kImageDecodeFailed[] = "图片解码失败：{}";
inline constexpr char kCannotCreateImages[] = "建不了 images 目录：{}";
inline constexpr char kCannotWriteImage[] = "写不了图片 {}：{}";
inline constexpr char kCannotDeleteImage[] = "删不掉图片 {}：{}";

// preferences and the last workspace
inline constexpr char kCannotSavePrefs[] = "存不了偏好：{}";
inline constexpr char kCannotRemember[] = "记不住工作区位置：{}";

// watcher
inline constexpr char kCannotCreateWatcher[] = "建不了监听器：{}";
inline constexpr char kCannotWatch[] = "监听不了工作区：{}";
// The adjacent literals form one text under the language's rule for adjacent literals; it takes no
// argument.
inline constexpr char kWatchLimit[] =
    "监听不了工作区：系统的文件监听配额用完了（Linux 的 inotify 上限，内核报的是「设备没空间」，跟磁盘无关）。"
    "放开它：sudo sysctl -w fs.inotify.max_user_watches=524288。"
    "在那之前编辑器照常用，只是别人（比如 agent）在外面改了文件不会自动刷新。";
using wire::kPoisonedLock;

// names
inline constexpr char kUntitled[] = "未命名";

}  // namespace velk::vault::msg
