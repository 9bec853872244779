#pragma once
// The one window: a web view showing the embedded page, locked to the app scheme. Closing it
// first lets the page flush (its unload handlers run and their calls are answered), bounded.
#include <QElapsedTimer>
#include <QMainWindow>
#include <QWebEnginePage>
#include <functional>

#include "shell/manifest.hpp"

class QWebEngineView;

namespace velk::shell {

class Bridge;

class AppPage : public QWebEnginePage {
  Q_OBJECT
 public:
  AppPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> open_outside, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  std::function<void(const QUrl&)> open_outside_;
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(const AppManifest& manifest, Bridge& bridge);
  AppPage* page() const { return page_; }
  QWebEngineView* view() const { return view_; }

  // Closes like the user closing it, then runs `after` (restart) once the window is gone.
  void close_then(std::function<void()> after);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void poll_flush();

  Bridge& bridge_;
  QWebEngineView* view_;
  AppPage* page_;
  bool flushing_ = false, flushed_ = false, script_done_ = false;
  QElapsedTimer flush_clock_;
  qint64 quiet_since_ = -1;
  std::function<void()> after_close_;
};

}  // namespace velk::shell
