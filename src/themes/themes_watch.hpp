#pragma once
// Tells the page when a theme file changes, so that it reads the themes again.
#include "lib/app.hpp"
#include "platform/folder_watch.hpp"

namespace velk {

// Watches the themes folder (its direct entries only) and keeps the watcher in app.themes for the
// life of the process. Every problem ends it quietly: the application then runs without
// themes:change.
void start_themes_watch(App& app);

// One themes:change for a notification that names at least one theme file.
void themes_event_handler(const App& app, const platform::FolderNotification& notification);

}  // namespace velk
