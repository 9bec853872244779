#include "shell/asset_scheme.hpp"

#include <QBuffer>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <chrono>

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
  QByteArray text;
  std::chrono::steady_clock::time_point since;
};

std::mutex parked_lock;
std::unordered_map<std::string, Parked> parked;

}  // namespace

QString park_reply(QByteArray text) {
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

QByteArray take_parked_reply(const QString& path) {
  std::lock_guard guard(parked_lock);
  auto it = parked.find(path.toStdString());
  if (it == parked.end()) return {};
  QByteArray text = std::move(it->second.text);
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
    QByteArray text = take_parked_reply(QString::fromStdString(path));
    if (text.isNull()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(text);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("application/json"), buffer);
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
