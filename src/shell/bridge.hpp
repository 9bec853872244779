#pragma once
// The one object the page reaches over the web channel. Calls carry an id, a name and the
// arguments as JSON text; answers come back as (id, ok, json); native events travel in batches.
// Two detours keep large values out of the channel's own JSON messages, which copy and escape
// them several times: a large answer is parked for the page to fetch once over the app scheme
// (handed_over carries its path) while it is still being written, and a large byte array argument arrives beforehand in
// base64 pieces (put_bytes) that are decoded straight into bytes.
#include <QObject>
#include <QString>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "lib/dispatch.hpp"
#include "shell/capabilities.hpp"
#include "shell/command_runner.hpp"
#include "shell/facility.hpp"

class QWebEnginePage;

namespace velk::shell {

class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(App& app, CommandRunner& runner, const FacilityRegistry& facilities, const CapabilityList& caps,
         std::string window_label, QObject* parent = nullptr);

  void attach(QWebEnginePage* page, WindowRef window) {
    page_ = page;
    window_ = window;
  }

  // Thread-safe: queues one event for the page.
  void post_event(std::string_view name, std::string payload_json);

  int in_flight() const { return in_flight_.load(); }

  Q_INVOKABLE void call(const QString& id, const QString& name, const QString& args);
  // One piece of the byte array that call `id` passes as its top-level `key`; `total` is the
  // array's whole length. The pieces arrive in order, before the call itself.
  Q_INVOKABLE void put_bytes(const QString& id, const QString& key, double total, const QString& base64);

 Q_SIGNALS:
  void answered(const QString& id, bool ok, const QString& json);
  // A large answer waits at `path` on the app scheme, written as the page reads it; `ascii` when
  // its text is all ASCII.
  void handed_over(const QString& id, bool ok, const QString& path, bool ascii);
  void events(const QString& batch);

 private:
  void answer(const QString& id, const Reply& reply);  // any thread
  void call_facility(const QString& id, const std::string& name, const std::string& args,
                     std::shared_ptr<ByteArgs> byte_args);
  void flush_events();
  bool page_is_local() const;

  App& app_;
  CommandRunner& runner_;
  const FacilityRegistry& facilities_;
  const CapabilityList& caps_;
  std::string window_label_;
  QWebEnginePage* page_ = nullptr;
  WindowRef window_;
  std::atomic<int> in_flight_{0};
  std::map<QString, std::shared_ptr<ByteArgs>> incoming_bytes_;  // GUI thread only

  std::mutex events_lock_;
  std::vector<std::pair<std::string, std::string>> pending_events_;
  bool flush_scheduled_ = false;
};

}  // namespace velk::shell
