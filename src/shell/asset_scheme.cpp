/*
 * Serves the page's embedded files and streamed call replies over the app scheme. A producer
 * creates a ReplyStream, parks it under an unguessable path beneath /.reply/, and writes pieces to
 * it, possibly before the page asks. When the page requests that path, requestStarted takes the
 * stream out of the table, so each path is served at most once. It then wraps the stream in a
 * ReplyDevice, which hands the pieces to the web engine as they arrive. Embedded files are copied
 * once into a QByteArray cache guarded by lock_.
 */
#include "shell/asset_scheme.hpp"

#include <QBuffer>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <chrono>

#include "shell/embedded_assets.hpp"

namespace velk::shell {

// Host syntax makes url.host() meaningful, which requestStarted checks against kAppHost.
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
// A parked reply not fetched within this time is dropped the next time park_reply runs.
constexpr auto kParkedLifetime = std::chrono::minutes(2);

struct Parked {
  std::shared_ptr<ReplyStream> reply;
  std::chrono::steady_clock::time_point since;
};

std::mutex parked_lock;
std::unordered_map<std::string, Parked> parked;

// A parked reply served as it is written: the scheme reads the pieces in place, with no copy
// into a QByteArray and no buffer of QIODevice's own, and is told when more arrives.
class ReplyDevice : public QIODevice {
 public:
  ReplyDevice(std::shared_ptr<ReplyStream> reply, QObject* parent) : QIODevice(parent), reply_(std::move(reply)) {
    // notify_ runs on the writer's thread while the stream's lock is held, so the queued call
    // defers readyRead to the device's thread. Its later call to available() can take the lock
    // without deadlocking.
    reply_->on_more([this](bool end) {
      QMetaObject::invokeMethod(
          this,
          [this, end] {
            if (reply_->available() > 0) Q_EMIT readyRead();
            if (end) Q_EMIT readChannelFinished();
          },
          Qt::QueuedConnection);
    });
  }
  // The stream is shared and may outlive the device; clearing the callback stops a later write
  // from queueing work for a destroyed device.
  ~ReplyDevice() override { reply_->on_more({}); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return reply_->available() + QIODevice::bytesAvailable(); }
  bool atEnd() const override { return reply_->ended(); }

 protected:
  // ReplyStream::read returns 0 when nothing has arrived yet and -1 once the stream is finished
  // and drained.
  qint64 readData(char* data, qint64 max) override { return reply_->read(data, max); }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::shared_ptr<ReplyStream> reply_;
};

}  // namespace

void ReplyStream::write(std::string piece) {
  if (piece.empty()) return;
  std::lock_guard guard(lock_);
  available_ += static_cast<qint64>(piece.size());
  pieces_.push_back(std::move(piece));
  if (notify_) notify_(false);
}

void ReplyStream::finish() {
  std::lock_guard guard(lock_);
  finished_ = true;
  if (notify_) notify_(true);
}

qint64 ReplyStream::read(char* data, qint64 max) {
  std::lock_guard guard(lock_);
  if (pieces_.empty()) return finished_ ? -1 : 0;
  qint64 done = 0;
  while (done < max && !pieces_.empty()) {
    const std::string& front = pieces_.front();
    // Example: with pieces "abc" and "de", offset_ 1 and max 3, this copies "bc" and pops the
    // first piece, then copies "d" and leaves offset_ at 1; it returns 3.
    const size_t n = std::min(front.size() - offset_, static_cast<size_t>(max - done));
    std::copy_n(front.data() + offset_, n, data + done);
    done += static_cast<qint64>(n);
    offset_ += n;
    if (offset_ == front.size()) {
      pieces_.pop_front();  // what the page has read is given back at once
      offset_ = 0;
    }
  }
  available_ -= done;
  return done;
}

qint64 ReplyStream::available() {
  std::lock_guard guard(lock_);
  return available_;
}

bool ReplyStream::ended() {
  std::lock_guard guard(lock_);
  return finished_ && pieces_.empty();
}

void ReplyStream::on_more(std::function<void(bool)> notify) {
  std::lock_guard guard(lock_);
  notify_ = std::move(notify);
  // A reader that comes late hears at once of what is already there.
  if (notify_ && (available_ > 0 || finished_)) notify_(finished_);
}

QString park_reply(std::shared_ptr<ReplyStream> reply) {
  quint64 words[2];
  // 128 random bits become a 32-digit hex name, so another page cannot guess the path of a parked
  // reply.
  QRandomGenerator::system()->fillRange(words);
  std::string path =
      std::string(kReplyFolder) + QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex().toStdString();
  auto now = std::chrono::steady_clock::now();
  std::lock_guard guard(parked_lock);
  std::erase_if(parked, [&](const auto& entry) { return now - entry.second.since > kParkedLifetime; });
  parked.emplace(path, Parked{std::move(reply), now});
  return QString::fromStdString(path);
}

std::shared_ptr<ReplyStream> take_parked_reply(const QString& path) {
  std::lock_guard guard(parked_lock);
  auto it = parked.find(path.toStdString());
  if (it == parked.end()) return nullptr;
  // Removing the entry makes the path single-use; a second request for it gets UrlNotFound.
  std::shared_ptr<ReplyStream> reply = std::move(it->second.reply);
  parked.erase(it);
  return reply;
}

// Matches on the path's suffix only; "app.js.map" ends in ".map", so it is served as JSON, and any
// unlisted suffix falls back to octet-stream.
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
  // FullyDecoded turns percent escapes back into characters so the path matches the embedded
  // table's keys.
  std::string path = url.path(QUrl::FullyDecoded).toStdString();
  if (path.starts_with(kReplyFolder)) {
    std::shared_ptr<ReplyStream> reply = take_parked_reply(QString::fromStdString(path));
    if (!reply) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // Parenting the device to the job deletes it with the job; Unbuffered keeps QIODevice from
    // holding a copy of what it reads.
    auto* device = new ReplyDevice(std::move(reply), job);
    device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    job->reply(QByteArrayLiteral("application/json"), device);
    return;
  }
  // The bare root serves the page's entry file.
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
    // The cache keeps each file's bytes; this copy is cheap because QByteArray shares its data
    // implicitly.
    body = it->second;
  }
  // The buffer is owned by the job and freed with it.
  auto* buffer = new QBuffer(job);
  buffer->setData(body);
  buffer->open(QIODevice::ReadOnly);
  job->reply(QByteArray(mime_for_asset(path)), buffer);
}

}  // namespace velk::shell
