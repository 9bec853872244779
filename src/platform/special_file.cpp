/*
 * Gives the error code that refuses a pipe, device or socket, in a category of its own whose one
 * message ignores the code's value.
 */
#include "platform/special_file.hpp"

#include <string>

namespace velk::platform {

namespace {

class SpecialFileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "special file"; }
  std::string message(int) const override { return "不是普通文件（是管道、设备或套接字）"; }
};

}  // namespace

std::error_code not_regular_file_error() {
  static const SpecialFileCategory category;
  return {1, category};
}

}  // namespace velk::platform
