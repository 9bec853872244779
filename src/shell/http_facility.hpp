#pragma once
// HTTP for the page (nativeFetch): the request is made here, its body streamed to the page in
// chunks the page pulls, cancellable while sending and while reading.
#include <QObject>
#include <map>
#include <memory>

#include "shell/facility.hpp"

class QNetworkAccessManager;
class QNetworkReply;

namespace velk::shell {

class HttpClient : public QObject {
 public:
  explicit HttpClient(QObject* parent = nullptr);
  Facility facility();

 private:
  struct Request;
  void send(const nlohmann::json& args, Answer answer);
  void read_body(const nlohmann::json& args, Answer answer);
  void cancel(const nlohmann::json& args, Answer answer);
  void start(const std::shared_ptr<Request>& r);
  std::string follow(const std::shared_ptr<Request>& r);
  void stop(Request& r, std::string reason);
  bool take_body(Request& r);
  std::string failure(Request& r) const;
  void on_head(Request& r);
  void on_data(Request& r);
  void on_finished(const std::shared_ptr<Request>& r);

  QNetworkAccessManager* net_;
  std::map<std::int64_t, std::shared_ptr<Request>> requests_;
};

}  // namespace velk::shell
