/*
 * Reads the manifest and capability list from the embedded files, then builds and runs the desktop
 * application from them. Builder::run registers the app scheme before the QApplication exists. It
 * then wires one Bridge between the registered App, the command table and a FacilityRegistry, and
 * adds the requested facilities followed by the shell's own. It shows the window, runs the setup
 * step, and serves the event loop until it quits, ending the process without running destructors.
 */
#include "shell/app_shell.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "shell/asset_scheme.hpp"
#include "shell/bridge.hpp"
#include "shell/command_runner.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/facilities.hpp"
#include "shell/http_facility.hpp"
#include "shell/main_window.hpp"
#include "shell/term_signal.hpp"

namespace velk::shell {

// Both embedded files must be present; a parse failure is returned with the parser's own text.
std::expected<Context, std::string> build_context() {
  auto manifest_text = embedded_file("@manifest/manifest.json");
  auto caps_text = embedded_file("@manifest/capabilities.json");
  if (!manifest_text || !caps_text) return std::unexpected(std::string("the manifest is not embedded"));
  auto manifest = parse_manifest(*manifest_text);
  if (!manifest) return std::unexpected(manifest.error());
  auto caps = parse_capabilities(*caps_text);
  if (!caps) return std::unexpected(caps.error());
  return Context{std::move(*manifest), std::move(*caps)};
}

[[noreturn]] static void fatal(const std::string& message) {
  std::fprintf(stderr, "error while running the application: %s\n", message.c_str());
  std::exit(1);
}

void Builder::run(int argc, char** argv, Context context) {
  if (!app_) fatal("no application state was registered");
  // Qt requires custom URL schemes to be registered before the QApplication is constructed, so
  // this comes first.
  register_app_scheme();
  QApplication::setApplicationName(QString::fromStdString(context.manifest.product_name));
  QApplication::setApplicationVersion(QString::fromStdString(context.manifest.version_text));
  QApplication qt_app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(true);
  // The default window icon: the manifest's 32 x 32 image, as pixels.
  if (auto icon = embedded_file("@manifest/icons/32x32.png")) {
    // If the PNG cannot be decoded, the image is null and the platform's default icon stays.
    QImage pixels = QImage::fromData(reinterpret_cast<const uchar*>(icon->data()), static_cast<int>(icon->size()))
                        .convertToFormat(QImage::Format_RGBA8888);
    if (!pixels.isNull()) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(pixels)));
  }

  CommandRunner runner;
  FacilityRegistry facilities;
  Bridge bridge(*app_, commands_, runner, facilities, context.capabilities, context.manifest.window.label);
  // Capturing the bridge by reference is sound only because the bridge outlives the event loop and
  // the process ends with _Exit.
  app_->emit = [&bridge](std::string_view name, std::string payload) { bridge.post_event(name, std::move(payload)); };

  MainWindow window(context.manifest, bridge);
  bridge.attach(window.page(), WindowRef{static_cast<std::uintptr_t>(window.winId())});

  // Closes the window first, then starts a new copy of this program with the same arguments
  // (mid(1) drops the program path) and leaves the event loop.
  auto restart = [&window] {
    window.close_then([] {
      QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
      QCoreApplication::quit();
    });
  };
  HttpClient http;
  // Facilities are added in the order they were requested.
  for (FacilityKind kind : facilities_) {
    switch (kind) {
      case FacilityKind::Dialog: facilities.add(dialog_facility(&window)); break;
      case FacilityKind::Clipboard: facilities.add(clipboard_facility()); break;
      case FacilityKind::Http: facilities.add(http.facility()); break;
      case FacilityKind::Opener: facilities.add(opener_facility()); break;
      case FacilityKind::Process: facilities.add(process_facility(restart)); break;
    }
  }
  // The shell's own core facilities.
  facilities.add(app_facility(context.manifest));
  facilities.add(window_facility(&window));

  // Closing the last window ends exec because of setQuitOnLastWindowClosed(true).
  on_termination_request(&window, [&window] { window.close(); });

  window.show();
  window.activateWindow();  // the clipboard API wants a focused window

  // Setup runs after the window is shown but before the event loop starts; its failure ends the
  // process with exit code 1.
  if (setup_) {
    RunningApp running{*app_, context, facilities, window};
    if (auto r = setup_(running); !r) fatal(r.error());
  }

  int code = qt_app.exec();
  // Nothing of the program's own runs at exit: running agents and watcher threads end with the
  // process, without waiting on them.
  std::fflush(nullptr);
  // _Exit skips destructors and atexit handlers and does not flush stdio, hence the fflush just
  // before.
  std::_Exit(code);
}

}  // namespace velk::shell
