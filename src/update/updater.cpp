#include "update/updater.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <fmt/format.h>

#include "platform/update_install.hpp"

namespace velk::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The updater's failure texts (the page shows them as they are).
constexpr const char* kCheckFailed = "检查更新失败：{}";
constexpr const char* kDownloadFailed = "下载更新包失败：{}";
constexpr const char* kNoSuchUpdate = "没有这个更新，请重新检查更新";
constexpr const char* kBusy = "更新包正在下载";
constexpr const char* kNotDownloaded = "更新包还没有下载";
constexpr const char* kTooLarge = "文件太大";
constexpr const char* kStageFailed = "更新包无法保存：{}";

constexpr int kIdleTimeoutMs = 60'000;
constexpr qint64 kMaxManifestBytes = 1 << 20;
constexpr qint64 kMaxPackageBytes = qint64{1} << 30;

QNetworkRequest request_for(const std::string& url) {
  QNetworkRequest req(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  // Redirects are followed (release hosts use them), never from https down to http.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(kIdleTimeoutMs);
  return req;
}

// A failure of the transfer or an HTTP status other than 200, as one text; "" when it worked.
std::string transfer_error(QNetworkReply* reply) {
  int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() == QNetworkReply::OperationCanceledError) return "网络请求超时";
  if (reply->error() != QNetworkReply::NoError && status == 0) return reply->errorString().toStdString();
  if (status != 200) return fmt::format("服务器返回 HTTP {}", status);
  return "";
}

// The staged file keeps the package's own name (the installer kind depends on its extension),
// reduced to harmless characters.
QString staged_name(const std::string& url) {
  QString name = QFileInfo(QUrl(QString::fromStdString(url)).path()).fileName();
  QString safe;
  for (QChar c : name)
    if (c.isLetterOrNumber() || c == '.' || c == '-' || c == '_') safe += c;
  while (safe.startsWith('.')) safe.remove(0, 1);
  return safe.isEmpty() ? QStringLiteral("update-package") : safe;
}

}  // namespace

Updater::Updater(UpdaterSettings settings, const AppManifest& manifest, EventSink emit, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      current_(manifest.version),
      current_text_(manifest.version_text),
      emit_(std::move(emit)),
      net_(new QNetworkAccessManager(this)) {}

Facility Updater::facility() {
  Facility f;
  f.name = "updater";
  f.operations["check"] = [this](const json&, Answer answer) { check(0, std::move(answer)); };
  f.operations["download"] = [this](const json& args, Answer answer) {
    std::int64_t id;
    if (!pending(args, id, answer)) return;
    download(id, [answer](auto r) { r ? answer(nullptr) : answer(std::unexpected(r.error())); });
  };
  f.operations["install"] = [this](const json& args, Answer answer) {
    std::int64_t id;
    if (!pending(args, id, answer)) return;
    install(id, std::move(answer));
  };
  f.operations["download_and_install"] = [this](const json& args, Answer answer) {
    std::int64_t id;
    if (!pending(args, id, answer)) return;
    download(id, [this, id, answer](auto r) {
      if (!r) return answer(std::unexpected(r.error()));
      install(id, answer);
    });
  };
  return f;
}

Updater::Pending* Updater::pending(const json& args, std::int64_t& id, Answer& answer) {
  auto it = args.find("id");
  id = it != args.end() && it->is_number_integer() ? it->get<std::int64_t>() : -1;
  auto found = offers_.find(id);
  if (found == offers_.end()) {
    answer(std::unexpected(std::string(kNoSuchUpdate)));
    return nullptr;
  }
  return &found->second;
}

// Endpoints are tried in order; the first that answers with a manifest decides.
void Updater::check(size_t endpoint, Answer answer) {
  QNetworkReply* reply = net_->get(request_for(settings_.endpoints.at(endpoint)));
  auto too_large = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, too_large](qint64 received, qint64) {
    if (received <= kMaxManifestBytes) return;
    *too_large = true;
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, endpoint, answer, too_large] {
    reply->deleteLater();
    std::string error = *too_large ? kTooLarge : transfer_error(reply);
    if (error.empty()) {
      QByteArray body = reply->readAll();
      auto offer = parse_update_manifest(std::string_view(body.constData(), body.size()), update_platform_key());
      if (!offer) return answer(std::unexpected(offer.error()));
      auto version = parse_semver(offer->version);  // parse_update_manifest checked it
      if (compare_versions(*version, current_) <= 0) return answer(nullptr);
      std::int64_t id = ++next_id_;
      offers_[id] = Pending{*offer, {}, false};
      ordered_json result{{"id", id},
                          {"version", offer->version},
                          {"currentVersion", current_text_},
                          {"date", offer->date.empty() ? ordered_json(nullptr) : ordered_json(offer->date)},
                          {"body", offer->notes.empty() ? ordered_json(nullptr) : ordered_json(offer->notes)}};
      return answer(result);
    }
    if (endpoint + 1 < settings_.endpoints.size()) return check(endpoint + 1, answer);
    answer(std::unexpected(fmt::format(kCheckFailed, error)));
  });
}

void Updater::progress(std::int64_t id, const char* event, ordered_json data) {
  if (!emit_) return;
  ordered_json payload{{"id", id}, {"event", event}};
  if (!data.is_null()) payload["data"] = std::move(data);
  emit_(kUpdaterProgressEvent, payload.dump());
}

void Updater::download(std::int64_t id, Done done) {
  Pending& p = offers_.at(id);
  if (p.downloading) return done(std::unexpected(std::string(kBusy)));
  p.downloading = true;
  QNetworkReply* reply = net_->get(request_for(p.offer.url));
  auto body = std::make_shared<QByteArray>();
  auto started = std::make_shared<bool>(false);
  auto too_large = std::make_shared<bool>(false);
  auto start = [this, id, reply, started] {
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (*started || status != 200) return;  // redirects come first
    *started = true;
    QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    progress(id, "Started",
             {{"contentLength", length.isValid() ? ordered_json(length.toLongLong()) : ordered_json(nullptr)}});
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, start);
  connect(reply, &QIODevice::readyRead, this, [this, id, reply, body, start, too_large] {
    start();
    QByteArray chunk = reply->readAll();
    if (chunk.isEmpty() || *too_large) return;
    if (body->size() + chunk.size() > kMaxPackageBytes) {
      *too_large = true;
      return reply->abort();
    }
    body->append(chunk);
    progress(id, "Progress", {{"chunkLength", chunk.size()}});
  });
  connect(reply, &QNetworkReply::finished, this, [this, id, reply, body, start, done, too_large] {
    reply->deleteLater();
    Pending& p = offers_.at(id);
    p.downloading = false;
    std::string error = *too_large || body->size() + reply->bytesAvailable() > kMaxPackageBytes ? std::string(kTooLarge)
                                                                                                : transfer_error(reply);
    if (!error.empty()) return done(std::unexpected(fmt::format(kDownloadFailed, error)));
    start();
    if (QByteArray rest = reply->readAll(); !rest.isEmpty()) {
      body->append(rest);
      progress(id, "Progress", {{"chunkLength", rest.size()}});
    }
    progress(id, "Finished", nullptr);

    auto data = std::span(reinterpret_cast<const unsigned char*>(body->constData()), size_t(body->size()));
    if (auto ok = verify_minisign(data, p.offer.signature, settings_.pubkey); !ok)
      return done(std::unexpected(ok.error()));

    // Only a verified package reaches the disk.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/updates";
    QString path = dir + "/" + staged_name(p.offer.url);
    QSaveFile file(path);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly) || file.write(*body) != body->size() || !file.commit())
      return done(std::unexpected(fmt::format(kStageFailed, file.errorString().toStdString())));
    p.staged = path.toStdString();
    done(p.staged);
  });
}

void Updater::install(std::int64_t id, Answer answer) {
  Pending& p = offers_.at(id);
  if (p.downloading) return answer(std::unexpected(std::string(kBusy)));
  if (p.staged.empty()) return answer(std::unexpected(std::string(kNotDownloaded)));
  if (auto started = platform::start_update_installer(p.staged, settings_.install_mode); !started)
    return answer(std::unexpected(started.error()));
  answer(nullptr);
  // The installer replaces the program and starts it again: close the window the usual way (the
  // page saves first), which ends the process.
  QTimer::singleShot(0, qApp, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
  });
}

}  // namespace velk::shell
