#pragma once
#include <QByteArray>
#include <QString>
#include <QWebEngineUrlSchemeHandler>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace velk::shell {

inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppHost = "localhost";

// Registers the app scheme; must run before the application object exists.
void register_app_scheme();

// The MIME type the page's files are served with, by file name.
const char* mime_for_asset(std::string_view path);

// Where a reply too large for the web channel's own messages waits until the page fetches it:
// the path to request, unguessable and served once. Thread-safe. A reply the page never fetches
// is dropped after a while (the page was reloaded or closed meanwhile).
QString park_reply(std::string text);

// The parked reply at `path`, removed from the store; nothing when there is none.
std::optional<std::string> take_parked_reply(const QString& path);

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
