// The start-up floor: a plain web view window of the application's size showing a page with one
// character and nothing else, with the same Chromium switches. scripts/bench-startup times it
// beside the application. Usage: velk_bare_window [width height]
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  const int width = args.size() > 2 ? args[1].toInt() : 1440;
  const int height = args.size() > 2 ? args[2].toInt() : 900;
  QWebEngineView view;
  view.resize(width, height);
  view.setUrl(QUrl(QStringLiteral("data:text/html,<!doctype html><meta charset=utf-8><p>.</p>")));
  view.show();
  return QApplication::exec();
}
