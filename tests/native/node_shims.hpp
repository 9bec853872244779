#pragma once
// The batch files npm's and pnpm's shim writers produce for a node script, byte for byte. `target`
// is the script as the shim quotes it: "%dp0%\…" or "%~dp0\…" (each form's own spelling of the
// shim's folder, see kNpmFolder and kPnpmFolder), or an absolute path.
#include <string>

namespace velk::test {

inline const std::string kNpmFolder = "%dp0%\\";   // npm 7 and later
inline const std::string kPnpmFolder = "%~dp0\\";  // npm 6 and earlier, and pnpm
inline const std::string kByteOrderMark = "\xEF\xBB\xBF";

namespace shim_detail {
inline std::string npm_choose_node() {
  return "IF EXIST \"%dp0%\\node.exe\" (\r\n  SET \"_prog=%dp0%\\node.exe\"\r\n) ELSE (\r\n  SET \"_prog=node\"\r\n"
         "  SET PATHEXT=%PATHEXT:;.JS;=;%\r\n)\r\n\r\n";
}
inline std::string pnpm_run(const std::string& target) {
  return "@IF EXIST \"%~dp0\\node.exe\" (\r\n  \"%~dp0\\node.exe\"  \"" + target + "\" %*\r\n) ELSE (\r\n" +
         "  @SET PATHEXT=%PATHEXT:;.JS;=;%\r\n  node  \"" + target + "\" %*\r\n)\r\n";
}
}  // namespace shim_detail

// npm 7.1 and later.
inline std::string npm_current_shim(const std::string& target) {
  return "@ECHO off\r\nGOTO start\r\n:find_dp0\r\nSET dp0=%~dp0\r\nEXIT /b\r\n:start\r\nSETLOCAL\r\nCALL "
         ":find_dp0\r\n\r\n" +
         shim_detail::npm_choose_node() + "endLocal & goto #_undefined_# 2>NUL || title %COMSPEC% & \"%_prog%\"  \"" +
         target + "\" %*\r\n";
}

// npm 7.0.
inline std::string npm_setlocal_shim(const std::string& target) {
  return "@ECHO off\r\nSETLOCAL\r\nCALL :find_dp0\r\n\r\n" + shim_detail::npm_choose_node() + "\"%_prog%\"  \"" +
         target + "\" %*\r\nENDLOCAL\r\nEXIT /b %errorlevel%\r\n:find_dp0\r\nSET dp0=%~dp0\r\nEXIT /b\r\n";
}

// npm 6: the program chosen in a variable, the shim's folder still "%~dp0".
inline std::string npm6_prog_shim(const std::string& target) {
  return "@SETLOCAL\r\n\r\n@IF EXIST \"%~dp0\\node.exe\" (\r\n  @SET \"_prog=%~dp0\\node.exe\"\r\n) ELSE (\r\n"
         "  @SET \"_prog=node\"\r\n  @SET PATHEXT=%PATHEXT:;.JS;=;%\r\n)\r\n\r\n\"%_prog%\"  \"" +
         target + "\" %*\r\n@ENDLOCAL\r\n";
}

// Early npm 6 and earlier.
inline std::string npm6_shim(const std::string& target) {
  return "@IF EXIST \"%~dp0\\node.exe\" (\r\n  \"%~dp0\\node.exe\"  \"" + target + "\" %*\r\n) ELSE (\r\n" +
         "  @SETLOCAL\r\n  @SET PATHEXT=%PATHEXT:;.JS;=;%\r\n  node  \"" + target + "\" %*\r\n)";
}

inline std::string pnpm_shim(const std::string& target) { return "@SETLOCAL\r\n" + shim_detail::pnpm_run(target); }

// pnpm's earlier form, which put `node_path` (";"-separated folders) in front of NODE_PATH.
inline std::string pnpm_node_path_shim(const std::string& target, const std::string& node_path) {
  return "@SETLOCAL\r\n@IF NOT DEFINED NODE_PATH (\r\n  @SET \"NODE_PATH=" + node_path + "\"\r\n) ELSE (\r\n" +
         "  @SET \"NODE_PATH=" + node_path + ";%NODE_PATH%\"\r\n)\r\n" + shim_detail::pnpm_run(target);
}

}  // namespace velk::test
