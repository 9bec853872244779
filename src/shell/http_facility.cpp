#include "shell/http_facility.hpp"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <fmt/format.h>

namespace velk::shell {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {
// A transfer that receives nothing for this long fails instead of hanging forever.
constexpr int kIdleTimeoutMs = 60'000;
constexpr const char* kTimedOut = "网络请求超时：60 秒没有收到任何数据";
constexpr const char* kCancelled = "请求已取消";

QByteArray from_base64(const std::string& text) {
  return QByteArray::fromBase64(QByteArray::fromStdString(text));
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
  std::string error;  // a failure after the head was answered

  ~Request() {
    if (reply) reply->deleteLater();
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
  QNetworkRequest req(url);
  // Follow redirects, but never from https down to http.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  req.setTransferTimeout(kIdleTimeoutMs);
  for (const json& h : args.value("headers", json::array()))
    if (h.is_array() && h.size() == 2 && h[0].is_string() && h[1].is_string())
      req.setRawHeader(QByteArray::fromStdString(h[0].get<std::string>()),
                       QByteArray::fromStdString(h[1].get<std::string>()));
  QByteArray method = QByteArray::fromStdString(args.value("method", "GET"));

  QNetworkReply* reply = nullptr;
  const json body = args.value("body", json());
  std::string kind = body.is_object() ? body.value("kind", "") : "";
  if (kind == "form") {
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const json& p : body.value("parts", json::array())) {
      QHttpPart part;
      std::string name = p.value("name", "");
      std::string disposition = fmt::format("form-data; name=\"{}\"", name);
      if (p.contains("filename")) {
        disposition += fmt::format("; filename=\"{}\"", p.value("filename", "blob"));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(p.value("type", "")));
        part.setBody(from_base64(p.value("data", "")));
      } else {
        part.setBody(QByteArray::fromStdString(p.value("value", "")));
      }
      part.setHeader(QNetworkRequest::ContentDispositionHeader, QString::fromStdString(disposition));
      multipart->append(part);
    }
    reply = net_->sendCustomRequest(req, method, multipart);
    multipart->setParent(reply);
  } else {
    QByteArray data;
    if (kind == "text") data = QByteArray::fromStdString(body.value("text", ""));
    if (kind == "bytes") data = from_base64(body.value("data", ""));
    reply = kind.empty() ? net_->sendCustomRequest(req, method) : net_->sendCustomRequest(req, method, data);
  }

  auto r = std::make_shared<Request>();
  r->rid = rid;
  r->reply = reply;
  r->head_answer = std::move(answer);
  requests_[rid] = r;
  std::weak_ptr<Request> weak = r;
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
    message = kTimedOut;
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
    if (done) requests_.erase(it);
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
