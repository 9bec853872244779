#include "shell/http_facility.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <expected>

#include <fmt/format.h>

namespace velk::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
// A transfer that receives nothing for this long fails instead of hanging forever. It is a guard
// against a dead peer, so it is longer than any time limit the page sets on a request of its own;
// a request may carry a limit of its own (`stall_ms`).
constexpr std::int64_t kStallTimeoutMs = 300'000;
constexpr std::int64_t kLongestStallMs = 3'600'000;
// A request whose body the page stops pulling (it neither reads nor cancels) is dropped after this
// long, so an abandoned answer does not stay in memory; a request may shorten it (`unread_ms`).
constexpr std::int64_t kUnreadReleaseMs = 30'000;
constexpr const char* kCancelled = "请求已取消";
constexpr const char* kDroppedUnanswered = "网络请求失败：连接在回答到来之前断开了，请求没有重发";

std::string timed_out_text(std::int64_t stall_ms) {
  return fmt::format("网络请求超时：{} 秒没有收到任何数据", (stall_ms + 999) / 1000);
}

QByteArray from_base64(const std::string& text) { return QByteArray::fromBase64(QByteArray::fromStdString(text)); }

bool is_idempotent(const QByteArray& method) {
  static const QByteArray kinds[] = {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"};
  for (const QByteArray& k : kinds)
    if (method == k) return true;
  return false;
}

// A request body that can be read once. The network layer sends a request again on its own when a
// kept-alive connection drops before the answer; it rewinds the body first, and this body refuses
// to rewind, so a request that must not arrive twice fails instead of being repeated.
class OneShotBody : public QIODevice {
 public:
  OneShotBody(QByteArray data, QObject* parent) : QIODevice(parent), data_(std::move(data)) {
    open(QIODevice::ReadOnly);
  }
  qint64 size() const override { return data_.size(); }
  bool reset() override { return false; }
  bool seek(qint64 pos) override { return pos == QIODevice::pos() && QIODevice::seek(pos); }

 protected:
  qint64 readData(char* out, qint64 max) override {
    qint64 n = std::min<qint64>(max, data_.size() - pos());
    if (n <= 0) return n == 0 ? 0 : -1;
    std::memcpy(out, data_.constData() + pos(), static_cast<std::size_t>(n));
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray data_;
};

// multipart/form-data, laid out here so that the body is one block of bytes like the others.
QByteArray form_body(const json& parts, const QByteArray& boundary) {
  QByteArray out;
  for (const json& p : parts) {
    if (!p.is_object()) continue;
    std::string name = p.value("name", "");
    std::string disposition = fmt::format("form-data; name=\"{}\"", name);
    QByteArray content;
    std::string type;
    if (p.contains("filename")) {
      disposition += fmt::format("; filename=\"{}\"", p.value("filename", "blob"));
      type = p.value("type", "");
      content = from_base64(p.value("data", ""));
    } else {
      content = QByteArray::fromStdString(p.value("value", ""));
    }
    out += "--" + boundary + "\r\n";
    out += QByteArray::fromStdString("Content-Disposition: " + disposition + "\r\n");
    if (!type.empty()) out += QByteArray::fromStdString("Content-Type: " + type + "\r\n");
    out += "\r\n" + content + "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

// A positive number of milliseconds from the arguments, at most `longest`; `fallback` when absent.
std::expected<std::int64_t, std::string> millis(const json& args, const char* key, std::int64_t fallback,
                                                std::int64_t longest) {
  if (!args.contains(key)) return fallback;
  const json& v = args[key];
  if (!v.is_number_integer() || v.get<std::int64_t>() <= 0)
    return std::unexpected(fmt::format("http: `{}` must be a positive integer", key));
  return std::min(v.get<std::int64_t>(), longest);
}
}  // namespace

struct HttpClient::Request {
  std::int64_t rid = 0;
  QNetworkReply* reply = nullptr;
  Answer head_answer;  // until the head is known
  Answer read_answer;  // a read waiting for data
  QByteArray buffer;
  bool finished = false;
  bool cancelled = false;
  std::int64_t stall_ms = kStallTimeoutMs;
  QTimer* unread = nullptr;  // runs while nobody pulls the body
  std::string error;         // a failure after the head was answered

  ~Request() {
    if (unread) unread->deleteLater();
    if (reply) {
      reply->disconnect();
      if (!reply->isFinished()) reply->abort();
      reply->deleteLater();
    }
  }
};

HttpClient::HttpClient(QObject* parent) : QObject(parent), net_(new QNetworkAccessManager(this)) {}

Facility HttpClient::facility() {
  Facility f;
  f.name = "http";
  f.operations["fetch_send"] = [this](const json& a, Answer ans) { send(a, std::move(ans)); };
  f.operations["fetch_read_body"] = [this](const json& a, Answer ans) { read_body(a, std::move(ans)); };
  f.operations["fetch_cancel"] = [this](const json& a, Answer ans) { cancel(a, std::move(ans)); };
  f.url_argument["fetch_send"] = "url";
  return f;
}

void HttpClient::send(const json& args, Answer answer) {
  if (!args.contains("rid") || !args["rid"].is_number_integer()) {
    answer(std::unexpected(std::string("http: `rid` must be an integer")));
    return;
  }
  std::int64_t rid = args["rid"].get<std::int64_t>();
  if (requests_.contains(rid)) {
    answer(std::unexpected(std::string("http: request id already in use")));
    return;
  }
  QUrl url(QString::fromStdString(args.value("url", "")), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
    answer(std::unexpected(std::string("http: only valid http and https URLs can be fetched")));
    return;
  }
  auto stall_ms = millis(args, "stall_ms", kStallTimeoutMs, kLongestStallMs);
  auto unread_ms = millis(args, "unread_ms", kUnreadReleaseMs, kUnreadReleaseMs);
  if (!stall_ms || !unread_ms) {
    answer(std::unexpected(!stall_ms ? stall_ms.error() : unread_ms.error()));
    return;
  }
  QNetworkRequest req(url);
  // Follow redirects, but never from https down to http.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(static_cast<int>(*stall_ms));
  for (const json& h : args.value("headers", json::array()))
    if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
      req.setRawHeader(QByteArray::fromStdString(h[0].get<std::string>()),
                       QByteArray::fromStdString(h[1].get<std::string>()));
  QByteArray method = QByteArray::fromStdString(args.value("method", "GET"));

  const json body = args.value("body", json());
  std::string kind = body.is_object() ? body.value("kind", "") : "";
  QByteArray data;
  if (kind == "text") data = QByteArray::fromStdString(body.value("text", ""));
  if (kind == "bytes") data = from_base64(body.value("data", ""));
  if (kind == "form") {
    QByteArray boundary = "velk-form-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                          QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    data = form_body(body.value("parts", json::array()), boundary);
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
  }
  QNetworkReply* reply = nullptr;
  if (!is_idempotent(method)) {
    // Even an empty body goes through the one-shot device: it is what keeps the request from
    // being sent twice.
    req.setHeader(QNetworkRequest::ContentLengthHeader, data.size());
    auto* device = new OneShotBody(std::move(data), nullptr);
    reply = net_->sendCustomRequest(req, method, device);
    device->setParent(reply);
  } else {
    reply = kind.empty() ? net_->sendCustomRequest(req, method) : net_->sendCustomRequest(req, method, data);
  }

  auto r = std::make_shared<Request>();
  r->rid = rid;
  r->reply = reply;
  r->head_answer = std::move(answer);
  r->stall_ms = *stall_ms;
  r->unread = new QTimer();
  r->unread->setSingleShot(true);
  r->unread->setInterval(static_cast<int>(*unread_ms));
  requests_[rid] = r;
  std::weak_ptr<Request> weak = r;
  connect(r->unread, &QTimer::timeout, this, [this, weak] {
    if (auto r = weak.lock(); r && !r->read_answer) requests_.erase(r->rid);
  });
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, weak] {
    if (auto r = weak.lock()) on_head(*r);
  });
  connect(reply, &QIODevice::readyRead, this, [this, weak] {
    if (auto r = weak.lock()) on_data(*r);
  });
  connect(reply, &QNetworkReply::finished, this, [this, weak] {
    if (auto r = weak.lock()) on_finished(*r);
  });
}

void HttpClient::on_head(Request& r) {
  if (!r.head_answer) return;
  QVariant status = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;
  int code = status.toInt();
  // A redirect that is about to be followed is not the answer yet.
  if (code >= 300 && code < 400 && r.reply->hasRawHeader("Location") && !r.reply->isFinished()) return;
  ordered_json head;
  head["rid"] = r.rid;
  head["status"] = code;
  head["statusText"] = r.reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  head["url"] = r.reply->url().toString().toStdString();
  ordered_json headers = ordered_json::array();
  for (const auto& [k, v] : r.reply->rawHeaderPairs()) headers.push_back({k.toStdString(), v.toStdString()});
  head["headers"] = headers;
  Answer a = std::move(r.head_answer);
  r.head_answer = nullptr;
  r.unread->start();
  a(head);
}

void HttpClient::on_data(Request& r) {
  on_head(r);
  r.buffer += r.reply->readAll();
  if (r.read_answer && !r.buffer.isEmpty()) {
    Answer a = std::move(r.read_answer);
    r.read_answer = nullptr;
    ordered_json chunk{{"done", false}, {"data", r.buffer.toBase64().toStdString()}};
    r.buffer.clear();
    r.unread->start();
    a(chunk);
  }
}

void HttpClient::on_finished(Request& r) {
  r.buffer += r.reply->readAll();
  r.finished = true;
  QNetworkReply::NetworkError err = r.reply->error();
  bool has_status = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  std::string message;
  if (r.cancelled)
    message = kCancelled;
  else if (err == QNetworkReply::OperationCanceledError)
    message = timed_out_text(r.stall_ms);
  else if (err == QNetworkReply::ContentReSendError)
    message = kDroppedUnanswered;
  else if (err != QNetworkReply::NoError && (!has_status || err < QNetworkReply::ContentAccessDenied))
    message = fmt::format("网络请求失败：{}", r.reply->errorString().toStdString());
  if (r.head_answer) {
    if (message.empty() && has_status) {
      on_head(r);
    } else {
      Answer a = std::move(r.head_answer);
      r.head_answer = nullptr;
      a(std::unexpected(message.empty() ? std::string("网络请求失败") : message));
      requests_.erase(r.rid);
      return;
    }
  }
  r.error = message;
  if (r.read_answer) {
    Answer a = std::move(r.read_answer);
    r.read_answer = nullptr;
    read_body(ordered_json{{"rid", r.rid}}, std::move(a));
  }
}

void HttpClient::read_body(const json& args, Answer answer) {
  std::int64_t rid = args.value("rid", std::int64_t{-1});
  auto it = requests_.find(rid);
  if (it == requests_.end()) {
    answer(std::unexpected(std::string("http: no such request")));
    return;
  }
  Request& r = *it->second;
  if (r.read_answer) {
    answer(std::unexpected(std::string("http: the body is already being read")));
    return;
  }
  if (!r.buffer.isEmpty()) {
    bool done = r.finished && r.error.empty();
    ordered_json chunk{{"done", done}, {"data", r.buffer.toBase64().toStdString()}};
    r.buffer.clear();
    if (done)
      requests_.erase(it);
    else
      r.unread->start();
    answer(chunk);
    return;
  }
  if (r.finished) {
    std::string error = r.error;
    requests_.erase(it);
    if (!error.empty())
      answer(std::unexpected(error));
    else
      answer(ordered_json{{"done", true}, {"data", ""}});
    return;
  }
  r.unread->stop();
  r.read_answer = std::move(answer);
}

void HttpClient::cancel(const json& args, Answer answer) {
  std::int64_t rid = args.value("rid", std::int64_t{-1});
  auto it = requests_.find(rid);
  if (it != requests_.end()) {
    auto r = it->second;
    r->cancelled = true;
    if (!r->finished) r->reply->abort();  // runs on_finished, which answers what still waits
    requests_.erase(rid);
  }
  answer(nullptr);
}

}  // namespace velk::shell
