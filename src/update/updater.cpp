#include "update/updater.hpp"

#include <QApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <fmt/format.h>

#include "platform/update_install.hpp"
#include "platform/update_stage.hpp"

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
constexpr const char* kCutShort = "传输中断：{}";
constexpr const char* kShortBody = "传输中断：收到 {} 字节，服务器说有 {} 字节";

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

// A failure of the transfer or an HTTP status other than 200, as one text; "" when it worked. A
// 200 answer whose body broke off (the connection dropped, a chunk went missing) is no answer.
std::string transfer_error(QNetworkReply* reply) {
  int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() == QNetworkReply::OperationCanceledError) return "网络请求超时";
  if (reply->error() != QNetworkReply::NoError && status == 0) return reply->errorString().toStdString();
  if (status != 200) return fmt::format("服务器返回 HTTP {}", status);
  if (reply->error() != QNetworkReply::NoError) return fmt::format(kCutShort, reply->errorString().toStdString());
  return "";
}

// The same for a package, which must also be as long as the server said it would be (unless it
// came compressed, when the announced length is that of the compressed body).
std::string package_transfer_error(QNetworkReply* reply, qint64 received) {
  if (std::string error = transfer_error(reply); !error.empty()) return error;
  QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
  QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (length.isValid() && (encoding.isEmpty() || encoding == "identity") && length.toLongLong() != received)
    return fmt::format(kShortBody, received, length.toLongLong());
  return "";
}

std::filesystem::path updates_dir() {
  return std::filesystem::path(
      (QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/updates").toStdU16String());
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
      net_(new QNetworkAccessManager(this)) {
  // What earlier runs staged has been installed or given up on by now.
  platform::sweep_staged_packages(updates_dir());
}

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
      offers_[id].offer = *offer;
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
  p.package.discard();  // a new download starts from nothing
  auto staged = platform::StagedPackage::create(updates_dir(), staged_name(p.offer.url).toStdString());
  if (!staged) return done(std::unexpected(fmt::format(kStageFailed, staged.error())));
  p.downloading = true;
  auto t = std::make_shared<Transfer>();
  t->package = std::move(*staged);
  QNetworkReply* reply = net_->get(request_for(p.offer.url));
  auto start = [this, id, reply, t] {
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (t->started || status != 200) return;  // redirects come first
    t->started = true;
    QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    progress(id, "Started",
             {{"contentLength", length.isValid() ? ordered_json(length.toLongLong()) : ordered_json(nullptr)}});
  };
  // Each chunk goes straight to the staged file.
  auto take = [this, id, reply, t, start] {
    start();
    QByteArray chunk = reply->readAll();
    if (chunk.isEmpty() || !t->failure.empty()) return;
    if (t->received + chunk.size() > kMaxPackageBytes) {
      t->failure = fmt::format(kDownloadFailed, kTooLarge);
      return reply->abort();
    }
    if (auto wrote = t->package.append(std::string_view(chunk.constData(), chunk.size())); !wrote) {
      t->failure = fmt::format(kStageFailed, wrote.error());
      return reply->abort();
    }
    t->received += chunk.size();
    progress(id, "Progress", {{"chunkLength", chunk.size()}});
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, start);
  connect(reply, &QIODevice::readyRead, this, take);
  connect(reply, &QNetworkReply::finished, this, [this, id, reply, t, take, done] {
    reply->deleteLater();
    offers_.at(id).downloading = false;
    if (t->failure.empty() && reply->error() == QNetworkReply::NoError) take();
    std::string error = t->failure;
    if (error.empty())
      if (std::string e = package_transfer_error(reply, t->received); !e.empty())
        error = fmt::format(kDownloadFailed, e);
    if (error.empty()) progress(id, "Finished", nullptr);
    if (error.empty()) error = check_staged(id, *t);
    if (!error.empty()) {
      t->package.discard();
      return done(std::unexpected(error));
    }
    Pending& p = offers_.at(id);
    p.package = std::move(t->package);
    done(p.package.path());
  });
}

// Reads the staged package back through the handle that stays open and checks its signature;
// the error text, or "" when it holds.
std::string Updater::check_staged(std::int64_t id, Transfer& t) {
  if (auto sealed = t.package.seal(); !sealed) return fmt::format(kStageFailed, sealed.error());
  auto bytes = t.package.read_all();
  if (!bytes) return fmt::format(kStageFailed, bytes.error());
  auto data = std::span(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  if (auto ok = verify_minisign(data, offers_.at(id).offer.signature, settings_.pubkey); !ok) return ok.error();
  return "";
}

void Updater::install(std::int64_t id, Answer answer) {
  Pending& p = offers_.at(id);
  if (p.downloading) return answer(std::unexpected(std::string(kBusy)));
  if (!p.package.is_open()) return answer(std::unexpected(std::string(kNotDownloaded)));
  // The package stays held until this process ends, past the installer's start.
  if (auto started = platform::start_update_installer(p.package.path(), settings_.install_mode); !started) {
    p.package.discard();
    return answer(std::unexpected(started.error()));
  }
  answer(nullptr);
  // The installer replaces the program and starts it again: close the window the usual way (the
  // page saves first), which ends the process.
  QTimer::singleShot(0, qApp, [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
  });
}

}  // namespace velk::shell
