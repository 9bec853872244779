#include "shell/bridge.hpp"

#include <algorithm>
#include <chrono>

#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <QWebEnginePage>

#include <fmt/format.h>

#include "lib/json_text.hpp"
#include "lib/wire_texts.hpp"
#include "shell/asset_scheme.hpp"

namespace velk::shell {

using nlohmann::json;

namespace {
// Answers longer than this are fetched by the page over the app scheme; shorter ones cost less
// inline than the extra request would.
constexpr size_t kInlineReplyBytes = 64 * 1024;

// A long answer is handed over in pieces of this size as it is written, so the page reads the
// first while the rest is still being written.
constexpr size_t kReplyPieceBytes = 1024 * 1024;

// Text that is mostly ASCII (image data) travels in its ASCII form: the page takes it in whole,
// one byte per character, far faster than it decodes UTF-8. Text with much beyond ASCII (CJK
// drafts) would grow and parse slower escaped, and stays UTF-8, decoded as it arrives.
bool travels_as_ascii(const JsonTextWeight& w) { return w.beyond_ascii * 8 <= w.bytes; }

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

template <class Change>
auto Bridge::with_pieces(Change change) {
  const auto before = static_cast<int>(pieces_.open());
  auto result = change(pieces_);
  const auto after = static_cast<int>(pieces_.open());
  in_flight_.fetch_add(after - before);
  if (after == 0)
    pieces_timer_.stop();
  else if (!pieces_timer_.isActive())
    pieces_timer_.start();
  return result;
}

Bridge::Bridge(App& app, std::span<const CommandEntry> commands, CommandRunner& runner,
               const FacilityRegistry& facilities, const CapabilityList& caps, std::string window_label,
               QObject* parent)
    : QObject(parent),
      app_(app),
      runner_(runner),
      commands_(commands),
      facilities_(facilities),
      caps_(caps),
      window_label_(std::move(window_label)) {
  pieces_timer_.setInterval(static_cast<int>(ArgPieceLimits{}.idle_ms / 2));
  connect(&pieces_timer_, &QTimer::timeout, this,
          [this] { with_pieces([](ArgPieces& p) { return p.expire(now_ms()); }); });
}

void Bridge::attach(QWebEnginePage* page, WindowRef window) {
  page_ = page;
  window_ = window;
  // A page that goes away mid-call never finishes its stream.
  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    with_pieces([](ArgPieces& p) {
      p.clear();
      return true;
    });
  });
}

bool Bridge::page_is_local() const {
  if (!page_) return false;
  const QUrl url = page_->url();
  return url.scheme() == kAppScheme && url.host() == kAppHost;
}

void Bridge::answer(const QString& id, const Reply& reply) {
  const bool ok = reply.has_value();
  const nlohmann::ordered_json error = ok ? nlohmann::ordered_json() : nlohmann::ordered_json(reply.error());
  const nlohmann::ordered_json& value = ok ? *reply : error;  // a failure answers its text
  // Text from disk may hold invalid UTF-8: the writer replaces it rather than failing the answer.
  const JsonTextWeight weight = json_text_weight(value);
  if (weight.bytes <= kInlineReplyBytes) {
    QString text = QString::fromStdString(json_text(value));
    QMetaObject::invokeMethod(
        this,
        [this, id, ok, text] {
          Q_EMIT answered(id, ok, text);
          in_flight_.fetch_sub(1);
        },
        Qt::QueuedConnection);
    return;
  }
  const bool ascii = travels_as_ascii(weight);
  auto stream = std::make_shared<ReplyStream>();
  QString path = park_reply(stream);
  QMetaObject::invokeMethod(
      this, [this, id, ok, path, ascii] { Q_EMIT handed_over(id, ok, path, ascii); }, Qt::QueuedConnection);
  write_json_text(value, {.ascii = ascii, .piece_bytes = kReplyPieceBytes},
                  [&](std::string& piece) { stream->write(std::move(piece)); });
  stream->finish();
  // Counted as answered once the whole text is there for the page.
  QMetaObject::invokeMethod(
      this, [this] { in_flight_.fetch_sub(1); }, Qt::QueuedConnection);
}

void Bridge::put_text(const QString& id, int index, const QString& text) {
  if (!page_is_local() || index < 0) return;
  with_pieces([&](ArgPieces& p) { return p.put_text(id.toStdString(), index, text.toStdString(), now_ms()); });
}

void Bridge::put_bytes(const QString& id, int index, const QString& key, double total, const QString& base64) {
  if (!page_is_local() || index < 0) return;
  QByteArray piece = QByteArray::fromBase64(base64.toLatin1());
  const auto* data = reinterpret_cast<const std::uint8_t*>(piece.constData());
  const std::size_t whole = total > 0 ? static_cast<std::size_t>(std::min(total, 1e15)) : 0;
  with_pieces([&](ArgPieces& p) {
    return p.put_bytes(id.toStdString(), index, key.toStdString(), whole,
                       {data, static_cast<std::size_t>(piece.size())}, now_ms());
  });
}

void Bridge::call(const QString& id, const QString& qname, const QString& qargs) {
  in_flight_.fetch_add(1);
  dispatch(id, qname.toStdString(), qargs.toStdString(), nullptr);
}

void Bridge::call_joined(const QString& id, int pieces, const QString& qname, const QString& last) {
  in_flight_.fetch_add(1);
  std::string name = qname.toStdString();
  auto joined =
      with_pieces([&](ArgPieces& p) { return p.take(id.toStdString(), pieces < 0 ? 0 : pieces, last.toStdString()); });
  if (!joined) {
    // Another page is refused as such (dispatch answers that); the app's own page sees it the way
    // it sees its arguments' own faults.
    bool facility = name.find('|') != std::string::npos;
    if (!page_is_local())
      dispatch(id, name, {}, nullptr);
    else
      answer(id, std::unexpected(facility ? fmt::format("{}: {}", name, joined.error())
                                          : fmt::format(wire::kInvalidArgsWhole, name, joined.error())));
    return;
  }
  std::shared_ptr<ByteArgs> byte_args;
  if (!joined->bytes.empty()) byte_args = std::make_shared<ByteArgs>(std::move(joined->bytes));
  dispatch(id, name, std::move(joined->text), std::move(byte_args));
}

void Bridge::dispatch(const QString& id, const std::string& name, std::string args,
                      std::shared_ptr<ByteArgs> byte_args) {
  // The bridge serves the app's own page only, never a page the view was somehow taken to.
  if (!page_is_local()) {
    answer(id, std::unexpected(std::string("the shell serves the application's own page only")));
    return;
  }
  if (name.find('|') != std::string::npos) {
    call_facility(id, name, args, std::move(byte_args));
    return;
  }
  const CommandEntry* entry = find_command(commands_, name);
  if (!entry) {
    answer(id, std::unexpected(command_not_found(name)));
    return;
  }
  auto task = [this, entry, id, args = std::move(args), byte_args = std::move(byte_args)] {
    auto parsed = parse_args(entry->name, args);
    if (!parsed) {
      answer(id, std::unexpected(std::move(parsed.error())));
      return;
    }
    CallContext ctx{app_, window_, args};
    Reply r;
    if (entry->mode == RunMode::SyncGui)
      QMetaObject::invokeMethod(
          this, [&] { r = run_command(*entry, *parsed, ctx, byte_args.get()); }, Qt::BlockingQueuedConnection);
    else
      r = run_command(*entry, *parsed, ctx, byte_args.get());
    answer(id, r);
  };
  if (entry->mode == RunMode::Async)
    runner_.run_async(std::move(task));
  else
    runner_.run_serial(std::move(task));
}

void Bridge::call_facility(const QString& id, const std::string& name, const std::string& args,
                           std::shared_ptr<ByteArgs> byte_args) {
  auto bar = name.find('|');
  std::string facility = name.substr(0, bar), op = name.substr(bar + 1);
  const Facility* f = facilities_.find(facility);
  const FacilityOp* fn = nullptr;
  if (f)
    if (auto it = f->operations.find(op); it != f->operations.end()) fn = &it->second;
  bool known = is_known_operation(facility, op);
  if (!known || !fn) {
    // A known operation the shell does not serve is still refused by the capability check first.
    if (known) {
      if (auto c = check_call(caps_, window_label_, page_is_local(), facility, op, ""); !c) {
        answer(id, std::unexpected(c.error()));
        return;
      }
    }
    answer(id, std::unexpected(command_not_found(name)));
    return;
  }
  auto read = parse_facility_args(args);
  if (!read) {
    answer(id, std::unexpected(fmt::format("{}: {}", name, read.error())));
    return;
  }
  json parsed = std::move(*read);
  if (!parsed.is_object()) parsed = json::object();
  // Facilities read their arguments as one JSON value, byte arrays included.
  if (byte_args)
    for (auto& [key, bytes] : *byte_args) parsed[key] = json(std::move(bytes));
  std::string url;
  if (auto u = f->url_argument.find(op); u != f->url_argument.end()) {
    auto v = parsed.find(u->second);
    if (v == parsed.end() || !v->is_string()) {
      answer(id, std::unexpected(fmt::format("{}: `{}` must be a URL", name, u->second)));
      return;
    }
    url = v->get<std::string>();
    if (url.empty()) url.push_back(':');  // an empty URL has no scheme and is refused by the scope
  }
  if (auto c = check_call(caps_, window_label_, page_is_local(), facility, op, url); !c) {
    answer(id, std::unexpected(c.error()));
    return;
  }
  // A facility reads its arguments with the JSON library's typed getters: a value of the wrong
  // type is refused as this call's error instead of ending the process.
  try {
    (*fn)(parsed, [this, id](Reply r) { answer(id, r); });
  } catch (const json::exception&) {
    answer(id, std::unexpected(fmt::format("{}: malformed arguments", name)));
  }
}

void Bridge::post_event(std::string_view name, std::string payload_json) {
  bool schedule = false;
  {
    std::lock_guard guard(events_lock_);
    pending_events_.emplace_back(std::string(name), std::move(payload_json));
    if (!flush_scheduled_) flush_scheduled_ = schedule = true;
  }
  if (schedule)
    QMetaObject::invokeMethod(
        this, [this] { flush_events(); }, Qt::QueuedConnection);
}

void Bridge::flush_events() {
  std::vector<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard guard(events_lock_);
    batch.swap(pending_events_);
    flush_scheduled_ = false;
  }
  if (batch.empty()) return;
  std::string text = "[";
  for (size_t i = 0; i < batch.size(); ++i) {
    if (i) text += ',';
    text += "[";
    text += json(batch[i].first).dump();
    text += ",";
    text += batch[i].second.empty() ? "null" : batch[i].second;
    text += "]";
  }
  text += "]";
  Q_EMIT events(QString::fromStdString(text));
}

}  // namespace velk::shell
