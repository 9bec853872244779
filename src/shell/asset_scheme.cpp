#include "shell/asset_scheme.hpp"

#include <QBuffer>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "shell/embedded_assets.hpp"

namespace velk::shell {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure, so crypto.subtle and the clipboard work; not local, which would block remote images.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

// No file of the page lives under this folder.
constexpr std::string_view kReplyFolder = "/.reply/";
constexpr auto kParkedLifetime = std::chrono::minutes(2);

struct Parked {
  std::string text;
  std::chrono::steady_clock::time_point since;
};

std::mutex parked_lock;
std::unordered_map<std::string, Parked> parked;

// A parked reply served in place: the scheme reads it straight from the text the reply was
// written into, with no copy into a QByteArray and no buffer of QIODevice's own.
class TextDevice : public QIODevice {
 public:
  TextDevice(std::string text, QObject* parent) : QIODevice(parent), text_(std::move(text)) {}
  bool isSequential() const override { return false; }
  qint64 size() const override { return static_cast<qint64>(text_.size()); }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 n = std::clamp<qint64>(size() - pos(), 0, max);
    std::memcpy(data, text_.data() + pos(), static_cast<size_t>(n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::string text_;
};

}  // namespace

QString park_reply(std::string text) {
  quint64 words[2];
  QRandomGenerator::system()->fillRange(words);
  std::string path =
      std::string(kReplyFolder) + QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
  auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(parked_lock);
  std::erase_if(parked, [&](const auto& entry) { return now - entry.second.since > kParkedLifetime; });
  parked.emplace(path, Parked{std::move(text), now});
  return QString::fromStdString(path);
}

std::optional<std::string> take_parked_reply(const QString& path) {
  std::lock_guard guard(parked_lock);
  auto it = parked.find(path.toStdString());
  if (it == parked.end()) return std::nullopt;
  std::string text = std::move(it->second.text);
  parked.erase(it);
  return text;
}

const char* mime_for_asset(std::string_view path) {
  auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
  if (ends(".html")) return "text/html";
  if (ends(".js") || ends(".mjs")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".svg")) return "image/svg+xml";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".gif")) return "image/gif";
  if (ends(".webp")) return "image/webp";
  if (ends(".ico")) return "image/x-icon";
  if (ends(".woff2")) return "font/woff2";
  if (ends(".woff")) return "font/woff";
  if (ends(".ttf")) return "font/ttf";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".json") || ends(".map")) return "application/json";
  if (ends(".txt") || ends(".md")) return "text/plain";
  return "application/octet-stream";
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != kAppHost) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  std::string path = url.path(QUrl::FullyDecoded).toStdString();
  if (path.starts_with(kReplyFolder)) {
    std::optional<std::string> text = take_parked_reply(QString::fromStdString(path));
    if (!text) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* device = new TextDevice(std::move(*text), job);
    device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    job->reply(QByteArrayLiteral("application/json"), device);
    return;
  }
  if (path.empty() || path == "/") path = "/index.html";
  if (path.starts_with("@")) {  // the manifest's entries are not part of the page
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray body;
  {
    std::lock_guard guard(lock_);
    auto it = cache_.find(path);
    if (it == cache_.end()) {
      auto content = embedded_file(path);
      if (!content) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
      it = cache_.emplace(path, QByteArray(content->data(), static_cast<qsizetype>(content->size()))).first;
    }
    body = it->second;
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(mime_for_asset(path)), buffer);
}

}  // namespace velk::shell
