#pragma once
#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velk::shell {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "localhost";

// Registers the app scheme; must run before the application object exists.
void register_app_scheme();

// The MIME type the page's files are served with, by file name.
const char* mime_for_asset(std::string_view path);

// The text of a reply too large for the web channel's own messages, which the page may start
// reading while the rest is still being written. Thread-safe: one thread writes, the scheme
// reads on the GUI thread.
class ReplyStream {
 public:
  void write(std::string piece);
  void finish();

  // Reader side. Copies up to `max` bytes; 0 when nothing has arrived yet, -1 once all is read.
  qint64 read(char* data, qint64 max);
  qint64 available();
  bool ended();
  // Called (under the stream's lock, so keep it to posting an event) when more text arrives,
  // with true once the text ends, and at once when there is text already; empty to stop.
  void on_more(std::function<void(bool end)> notify);

 private:
  std::mutex lock_;
  std::deque<std::string> pieces_;
  size_t offset_ = 0;  // read from the front piece
  qint64 available_ = 0;
  bool finished_ = false;
  std::function<void(bool)> notify_;
};

// Where a large reply waits until the page fetches it: the path to request, unguessable and
// served once. Thread-safe. A reply the page never fetches is dropped after a while (the page
// was reloaded or closed meanwhile).
QString park_reply(std::shared_ptr<ReplyStream> reply);

// The parked reply at `path`, removed from the store; null when there is none.
std::shared_ptr<ReplyStream> take_parked_reply(const QString& path);

// Serves the embedded page under its absolute paths, decompressing each file once.
class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  std::mutex lock_;
  std::unordered_map<std::string, QByteArray> cache_;
};

}  // namespace velk::shell
