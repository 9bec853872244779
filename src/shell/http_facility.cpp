#include "shell/http_facility.hpp"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <expected>
#include <limits>
#include <tuple>

#include <fmt/format.h>

#include "shell/http_rules.hpp"

namespace velk::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
// A transfer that receives nothing for this long fails instead of hanging forever. It is a guard
// against a dead peer, so it is longer than any time limit the page sets on a request of its own;
// a request may carry a limit of its own (`stall_ms`).
constexpr std::int64_t kStallTimeoutMs = 300'000;
constexpr std::int64_t kLongestStallMs = 3'600'000;
// The stall guard starts again with every byte, so a peer that sends the head of its answer, or
// the body of a redirect, a byte at a time would hold the request for hours. Until the answer's
// head has come the request has a deadline of its own, longer than the page's own limits since
// a service may build its whole answer before it sends the head (`head_ms`); a redirect's body,
// never the answer, gets far less (`redirect_ms`). No answer is owed while the request's own body
// is still going out, however slow the uplink: the deadline for the head is held meanwhile and
// counts from when the last of the body has gone, and a peer that stops taking the body meets the
// stall guard instead.
constexpr std::int64_t kHeadDeadlineMs = 120'000;
constexpr std::int64_t kRedirectBodyDeadlineMs = 30'000;
// A request whose body the page stops pulling (it neither reads nor cancels) is dropped after this
// long, so an abandoned answer does not stay in memory; a request may shorten it (`unread_ms`).
constexpr std::int64_t kUnreadReleaseMs = 30'000;
constexpr std::int64_t kLimitedReadBuffer = 1 << 20;
// Every answer has a limit, so that an endless body cannot fill memory: the JSON the page's API
// calls get back is far below this; a caller that expects more (images, articles) says so with
// `max_bytes`.
constexpr std::int64_t kDefaultMaxBytes = 8 << 20;
// A redirect's own body is never the answer and is thrown away; a hop that keeps sending one past
// this is not a redirect to follow.
constexpr std::int64_t kMostRedirectBody = 64 << 10;
constexpr const char* kCancelled = "请求已取消";
constexpr const char* kDroppedUnanswered = "网络请求失败：连接在回答到来之前断开了，请求没有重发";

std::int64_t seconds(std::int64_t ms) { return (ms + 999) / 1000; }
std::string timed_out_text(std::int64_t stall_ms) {
  return fmt::format("网络请求超时：{} 秒没有收到任何数据", seconds(stall_ms));
}
std::string head_timed_out_text(std::int64_t head_ms) {
  return fmt::format("网络请求超时：等了 {} 秒还没有收到回答", seconds(head_ms));
}
std::string redirect_timed_out_text(std::int64_t redirect_ms) {
  return fmt::format("网络请求超时：重定向的回答 {} 秒内没有收完", seconds(redirect_ms));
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

// multipart/form-data, laid out here so that the body is one block of bytes like the others. The
// parts were checked before (check_form_parts).
QByteArray form_body(const json& parts, const QByteArray& boundary) {
  QByteArray out;
  for (const json& p : parts) {
    std::string name = p["name"].get<std::string>();
    QByteArray content;
    std::string type, disposition;
    if (p.contains("filename")) {
      std::string filename = p["filename"].get<std::string>();
      disposition = form_disposition(name, &filename);
      type = p.value("type", "");
      content = from_base64(p["data"].get<std::string>());
    } else {
      disposition = form_disposition(name, nullptr);
      content = QByteArray::fromStdString(p["value"].get<std::string>());
    }
    out += "--" + boundary + "\r\n";
    out += QByteArray::fromStdString("Content-Disposition: " + disposition + "\r\n");
    if (!type.empty()) out += QByteArray::fromStdString("Content-Type: " + type + "\r\n");
    out += "\r\n" + content + "\r\n";
  }
  out += "--" + boundary + "--\r\n";
  return out;
}

// What a request sends, checked: nothing of it can add a line to what goes on the wire.
struct Outgoing {
  QByteArray method;
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  bool has_body = false;
  QByteArray body;
};

std::expected<Outgoing, std::string> outgoing(const json& args) {
  Outgoing out;
  if (args.contains("method") && !args["method"].is_string())
    return std::unexpected(std::string(http_text::kNotSent) + "请求方法要是文本");
  std::string method = args.value("method", "GET");
  if (auto ok = check_method(method); !ok) return std::unexpected(ok.error());
  out.method = QByteArray::fromStdString(method);
  const json headers = args.value("headers", json::array());
  if (!headers.is_array()) return std::unexpected(std::string(http_text::kNotSent) + "请求头要是一个数组");
  for (const json& h : headers) {
    if (auto ok = check_header(h); !ok) return std::unexpected(ok.error());
    out.headers.emplace_back(QByteArray::fromStdString(h[0].get<std::string>()),
                             QByteArray::fromStdString(h[1].get<std::string>()));
  }
  const json body = args.value("body", json());
  if (body.is_null()) return out;
  std::string kind = body.is_object() ? body.value("kind", "") : "";
  out.has_body = true;
  if (kind == "text" && body.contains("text") && body["text"].is_string()) {
    out.body = QByteArray::fromStdString(body["text"].get<std::string>());
  } else if (kind == "bytes" && body.contains("data") && body["data"].is_string()) {
    out.body = from_base64(body["data"].get<std::string>());
  } else if (kind == "form") {
    const json parts = body.value("parts", json());
    if (auto ok = check_form_parts(parts); !ok) return std::unexpected(ok.error());
    QByteArray boundary = "velk-form-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                          QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    out.body = form_body(parts, boundary);
    out.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  } else {
    return std::unexpected(std::string(http_text::kNotSent) + "请求体格式不对");
  }
  return out;
}

std::tuple<QString, QString, int> origin_of(const QUrl& u) {
  return {u.scheme(), u.host(), u.port(u.scheme() == "https" ? 443 : 80)};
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
  QUrl url;  // where the current hop goes
  Outgoing out;
  int redirects = 0;
  QNetworkReply* reply = nullptr;
  Answer head_answer;  // until the head is known
  Answer read_answer;  // a read waiting for data
  QByteArray buffer;
  bool finished = false;
  bool cancelled = false;
  std::int64_t stall_ms = kStallTimeoutMs;
  std::int64_t max_bytes = kDefaultMaxBytes;
  std::int64_t received = 0;            // of the answer's body
  std::int64_t hop_received = 0;        // of the body of the current hop while it is a redirect
  QTimer* unread = nullptr;             // runs while nobody pulls the body
  QTimer* head_deadline = nullptr;      // runs until the answer's head has come
  QTimer* redirect_deadline = nullptr;  // runs while the body of a redirect comes in
  std::string error;                    // a failure after the head was answered
  std::string stop_reason;              // why this side ended the transfer

  ~Request() {
    for (QTimer* t : {unread, head_deadline, redirect_deadline})
      if (t) t->deleteLater();
    drop_reply();
  }
  void drop_reply() {
    if (!reply) return;
    reply->disconnect();
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
    reply = nullptr;
  }
  // The current hop is a redirect that will be followed: it is not the answer.
  bool redirecting() const {
    int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return is_redirect_status(code) && reply->hasRawHeader("Location");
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
  auto head_ms = millis(args, "head_ms", kHeadDeadlineMs, kLongestStallMs);
  auto redirect_ms = millis(args, "redirect_ms", kRedirectBodyDeadlineMs, kLongestStallMs);
  auto max_bytes = millis(args, "max_bytes", kDefaultMaxBytes, std::numeric_limits<std::int64_t>::max());
  auto out = outgoing(args);
  for (const std::string* e : {stall_ms ? nullptr : &stall_ms.error(), unread_ms ? nullptr : &unread_ms.error(),
                               head_ms ? nullptr : &head_ms.error(), redirect_ms ? nullptr : &redirect_ms.error(),
                               max_bytes ? nullptr : &max_bytes.error(), out ? nullptr : &out.error()})
    if (e) {
      answer(std::unexpected(*e));
      return;
    }

  auto r = std::make_shared<Request>();
  r->rid = rid;
  r->url = url;
  r->out = std::move(*out);
  r->head_answer = std::move(answer);
  r->stall_ms = *stall_ms;
  r->max_bytes = *max_bytes;
  auto timer = [](std::int64_t ms) {
    auto* t = new QTimer();
    t->setSingleShot(true);
    t->setInterval(static_cast<int>(ms));
    return t;
  };
  r->unread = timer(*unread_ms);
  r->head_deadline = timer(*head_ms);
  r->redirect_deadline = timer(*redirect_ms);
  requests_[rid] = r;
  std::weak_ptr<Request> weak = r;
  connect(r->unread, &QTimer::timeout, this, [this, weak] {
    if (auto r = weak.lock(); r && !r->read_answer) requests_.erase(r->rid);
  });
  // Either deadline ends only a request still waiting for its head; on_finished answers it.
  auto expire = [this, weak](std::string (*text)(std::int64_t), std::int64_t ms) {
    return [this, weak, text, ms] {
      if (auto r = weak.lock(); r && r->head_answer && r->reply) stop(*r, text(ms));
    };
  };
  connect(r->head_deadline, &QTimer::timeout, this, expire(head_timed_out_text, *head_ms));
  connect(r->redirect_deadline, &QTimer::timeout, this, expire(redirect_timed_out_text, *redirect_ms));
  r->head_deadline->start();
  start(r);
}

// Sends the current hop. Redirects are followed here rather than by the network layer, which would
// carry every header along to wherever the Location points.
void HttpClient::start(const std::shared_ptr<Request>& r) {
  QNetworkRequest req(r->url);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  req.setTransferTimeout(static_cast<int>(r->stall_ms));
  for (const auto& [name, value] : r->out.headers) req.setRawHeader(name, value);
  QNetworkReply* reply = nullptr;
  if (!is_idempotent(r->out.method)) {
    // Even an empty body goes through the one-shot device: it is what keeps the request from
    // being sent twice.
    req.setHeader(QNetworkRequest::ContentLengthHeader, r->out.body.size());
    auto* device = new OneShotBody(r->out.body, nullptr);
    reply = net_->sendCustomRequest(req, r->out.method, device);
    device->setParent(reply);
  } else {
    reply = r->out.has_body ? net_->sendCustomRequest(req, r->out.method, r->out.body)
                            : net_->sendCustomRequest(req, r->out.method);
  }
  // What the network layer holds for us stays small too: it stops reading from the connection
  // while the buffer is full, and the transfer ends at the limit.
  reply->setReadBufferSize(std::min<std::int64_t>(r->max_bytes, kLimitedReadBuffer));
  r->reply = reply;
  r->hop_received = 0;
  r->redirect_deadline->stop();
  std::weak_ptr<Request> weak = r;
  auto current = [weak, reply]() -> std::shared_ptr<Request> {
    auto r = weak.lock();
    return r && r->reply == reply ? r : nullptr;
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, current] {
    if (auto r = current()) on_head(*r);
  });
  connect(reply, &QIODevice::readyRead, this, [this, current] {
    if (auto r = current()) on_data(*r);
  });
  connect(reply, &QNetworkReply::uploadProgress, this, [current](qint64 sent, qint64 total) {
    auto r = current();
    if (!r || !r->head_answer || total <= 0) return;
    if (sent < total)
      r->head_deadline->stop();
    else
      r->head_deadline->start();
  });
  connect(reply, &QNetworkReply::finished, this, [this, current] {
    if (auto r = current()) on_finished(r);
  });
}

// Follows the redirect the current hop answered, as the Fetch standard does: a POST that a 301 or
// 302 sends elsewhere, and anything but GET or HEAD that a 303 does, become a GET without a body;
// another origin does not get the credentials the page set for the first one. The result is the
// failure that ends the request, or empty when the next hop was sent.
std::string HttpClient::follow(const std::shared_ptr<Request>& r) {
  int code = r->reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QUrl next = r->url.resolved(QUrl::fromEncoded(r->reply->rawHeader("Location")));
  if (!next.isValid() || (next.scheme() != "http" && next.scheme() != "https"))
    return std::string(http_text::kBadRedirect);
  if (r->url.scheme() == "https" && next.scheme() == "http") return std::string(http_text::kInsecureRedirect);
  if (++r->redirects > kMostRedirects) return std::string(http_text::kTooManyRedirects);
  auto& headers = r->out.headers;
  if (redirect_drops_body(code, r->out.method.toStdString())) {
    r->out.method = "GET";
    r->out.has_body = false;
    r->out.body.clear();
    std::erase_if(headers, [](const auto& h) { return is_body_header(h.first.toStdString()); });
  }
  if (origin_of(next) != origin_of(r->url))
    std::erase_if(headers, [](const auto& h) { return is_credential_header(h.first.toStdString()); });
  r->url = next;
  r->drop_reply();
  start(r);
  return {};
}

// Ends the transfer from this side; on_finished answers with the reason.
void HttpClient::stop(Request& r, std::string reason) {
  r.stop_reason = std::move(reason);
  if (!r.reply->isFinished()) r.reply->abort();
}

void HttpClient::on_head(Request& r) {
  if (!r.head_answer) return;
  QVariant status = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return;
  if (r.redirecting()) {
    if (!r.redirect_deadline->isActive()) r.redirect_deadline->start();
    return;
  }
  // A body longer than the request allows is refused before any of it is read.
  QVariant length = r.reply->header(QNetworkRequest::ContentLengthHeader);
  if (r.out.method != "HEAD" && length.isValid() && length.toLongLong() > r.max_bytes) {
    stop(r, http_text::too_large(r.max_bytes));
    return;
  }
  ordered_json head;
  head["rid"] = r.rid;
  head["status"] = status.toInt();
  head["statusText"] = r.reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
  head["url"] = r.reply->url().toString().toStdString();
  ordered_json headers = ordered_json::array();
  for (const auto& [k, v] : r.reply->rawHeaderPairs()) headers.push_back({k.toStdString(), v.toStdString()});
  head["headers"] = headers;
  Answer a = std::move(r.head_answer);
  r.head_answer = nullptr;
  r.head_deadline->stop();
  r.unread->start();
  a(head);
}

// Moves what arrived into the buffer, counting it against the request's limit; false when the
// limit was passed and the transfer is ending.
bool HttpClient::take_body(Request& r) {
  QByteArray got = r.reply->readAll();
  if (r.head_answer) {  // the body of a redirect, dropped
    r.hop_received += got.size();
    if (r.hop_received > kMostRedirectBody && r.redirecting()) {
      stop(r, http_text::redirect_too_large(kMostRedirectBody));
      return false;
    }
    return true;
  }
  r.received += got.size();
  if (r.received > r.max_bytes) {
    stop(r, http_text::too_large(r.max_bytes));
    return false;
  }
  r.buffer += got;
  return true;
}

void HttpClient::on_data(Request& r) {
  on_head(r);
  if (!r.stop_reason.empty() || !take_body(r)) return;
  if (r.read_answer && !r.buffer.isEmpty()) {
    Answer a = std::move(r.read_answer);
    r.read_answer = nullptr;
    ordered_json chunk{{"done", false}, {"data", r.buffer.toBase64().toStdString()}};
    r.buffer.clear();
    r.unread->start();
    a(chunk);
  }
}

std::string HttpClient::failure(Request& r) const {
  QNetworkReply::NetworkError err = r.reply->error();
  QVariant status = r.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (r.cancelled) return kCancelled;
  if (!r.stop_reason.empty()) return r.stop_reason;
  if (err == QNetworkReply::OperationCanceledError) return timed_out_text(r.stall_ms);
  // A 307 or 308 has the network layer rewind the body to send it again, which the one-shot body
  // refuses; the redirect is followed here, with a body of its own.
  if (err == QNetworkReply::ContentReSendError && r.head_answer && r.redirecting()) return {};
  if (err == QNetworkReply::ContentReSendError) return kDroppedUnanswered;
  if (err == QNetworkReply::NoError) return {};
  // From status 400 on, the network layer reports the status itself as an error of 201 and above;
  // that answer is the page's to read. Any other error, and every error below 400 (a body that
  // could not be unpacked, a connection cut mid-body), means the body did not arrive whole.
  if (!status.isValid() || status.toInt() < 400 || err < QNetworkReply::ContentAccessDenied)
    return fmt::format("网络请求失败：{}", r.reply->errorString().toStdString());
  return {};
}

void HttpClient::on_finished(const std::shared_ptr<Request>& rp) {
  Request& r = *rp;
  if (r.head_answer && failure(r).empty()) {
    if (r.redirecting()) {
      std::string refused = follow(rp);
      if (refused.empty()) return;
      r.stop_reason = std::move(refused);
    } else {
      on_head(r);  // a head that came with the end; it may still be refused for its length
    }
  }
  if (!r.head_answer && r.stop_reason.empty()) take_body(r);
  std::string message = failure(r);
  r.finished = true;
  if (r.head_answer) {
    Answer a = std::move(r.head_answer);
    r.head_answer = nullptr;
    a(std::unexpected(message.empty() ? std::string("网络请求失败") : message));
    requests_.erase(r.rid);
    return;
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
