#pragma once
// What each system's folder watch gives the skeleton that both share (platform/folder_watch.cpp):
// its state with the system's handles opened, the start of its thread, and its delivery.
#include <expected>
#include <memory>
#include <string>

#include "platform/folder_watch.hpp"
#include "platform/watch_delivery.hpp"

namespace velk::platform::folder_watch_twin {

// The watch's state, delivering to `callback`, with the system's handles open; the system's text
// when one cannot be opened.
std::expected<std::shared_ptr<FolderWatch::Impl>, std::string> open(FolderCallback callback);

// Starts the watch's thread, which holds `impl` until it ends; throws std::system_error when no
// thread can be started.
void start_thread(const std::shared_ptr<FolderWatch::Impl>& impl);

WatchDelivery& delivery(FolderWatch::Impl& impl);

}  // namespace velk::platform::folder_watch_twin
