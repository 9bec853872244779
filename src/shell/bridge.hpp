#pragma once
// The one object the page reaches over the web channel. Calls carry an id, a name and the
// arguments as JSON text; answers come back as (id, ok, json); native events travel in batches.
// Two detours keep large values out of the channel's own JSON messages, which copy and escape
// them several times: a large answer is parked for the page to fetch once over the app scheme
// (handed_over carries its path) while it is still being written, and large arguments arrive
// beforehand in numbered pieces, each its own message (put_text, and put_bytes for byte arrays in
// base64 decoded straight into bytes), which call_joined then runs with once whole.
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "lib/app.hpp"
#include "lib/dispatch.hpp"
#include "shell/arg_pieces.hpp"
#include "shell/capabilities.hpp"
#include "shell/command_runner.hpp"
#include "shell/facility.hpp"

class QWebEnginePage;

namespace velk::shell {

class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(App& app, std::span<const CommandEntry> commands, CommandRunner& runner, const FacilityRegistry& facilities,
         const CapabilityList& caps, std::string window_label, QObject* parent = nullptr);

  void attach(QWebEnginePage* page, WindowRef window);

  // Thread-safe: queues one event for the page.
  void post_event(std::string_view name, std::string payload_json);

  int in_flight() const { return in_flight_.load(); }

  Q_INVOKABLE void call(const QString& id, const QString& name, const QString& args);
  // Piece `index` of call `id`'s arguments: a stretch of their JSON text, or of the byte array it
  // passes as its top-level `key` (`total` bytes long), in base64. The pieces arrive in order,
  // before the call itself.
  Q_INVOKABLE void put_text(const QString& id, int index, const QString& text);
  Q_INVOKABLE void put_bytes(const QString& id, int index, const QString& key, double total, const QString& base64);
  // Call `id`, whose arguments came in `pieces` pieces and end with `last`.
  Q_INVOKABLE void call_joined(const QString& id, int pieces, const QString& name, const QString& last);

 Q_SIGNALS:
  void answered(const QString& id, bool ok, const QString& json);
  // A large answer waits at `path` on the app scheme, written as the page reads it; `ascii` when
  // its text is all ASCII.
  void handed_over(const QString& id, bool ok, const QString& path, bool ascii);
  void events(const QString& batch);

 private:
  void answer(const QString& id, const Reply& reply);  // any thread
  void dispatch(const QString& id, const std::string& name, std::string args, std::shared_ptr<ByteArgs> byte_args);
  void call_facility(const QString& id, const std::string& name, const std::string& args,
                     std::shared_ptr<ByteArgs> byte_args);
  // Runs `change` on the open piece streams, counting each open stream as a call in flight, so
  // that closing waits for a call whose pieces are still arriving.
  template <class Change>
  auto with_pieces(Change change);
  void flush_events();
  bool page_is_local() const;

  App& app_;
  CommandRunner& runner_;
  std::span<const CommandEntry> commands_;
  const FacilityRegistry& facilities_;
  const CapabilityList& caps_;
  std::string window_label_;
  QWebEnginePage* page_ = nullptr;
  WindowRef window_;
  std::atomic<int> in_flight_{0};
  ArgPieces pieces_;     // GUI thread only
  QTimer pieces_timer_;  // drops abandoned streams while any is open

  std::mutex events_lock_;
  std::vector<std::pair<std::string, std::string>> pending_events_;
  bool flush_scheduled_ = false;
};

}  // namespace velk::shell
