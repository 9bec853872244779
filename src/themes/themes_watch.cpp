#include "themes/themes_watch.hpp"

#include <mutex>

#include "themes/themes.hpp"
#include "themes/themes_texts.hpp"

namespace velk {

void themes_event_handler(const App& app, const platform::FolderNotification& notification) {
  if (!notification) return;
  for (const auto& path : notification->paths) {
    if (is_theme_file_name(path.filename())) {
      try {
        app.emit_event(themes_text::kChangeEvent, nullptr);
      } catch (...) {
        // The page reads the themes again at the next change.
      }
      return;
    }
  }
}

void start_themes_watch(App& app) {
  auto dir = themes_dir(app);
  if (!dir) return;
  App* handle = &app;
  auto watcher = platform::FolderWatch::create(
      [handle](const platform::FolderNotification& n) { themes_event_handler(*handle, n); });
  // Without a watcher the application runs on without themes:change.
  if (!watcher) return;
  if (!(*watcher)->add(*dir, false)) return;  // dropping the watcher stops it
  std::lock_guard g(app.themes.lock);
  app.themes.watcher = std::move(*watcher);
}

}  // namespace velk
