/*
 * Builds the dialog, clipboard, opener, process, window and app facilities. Each is a table
 * mapping operation names to handlers that receive the parsed JSON arguments and an Answer
 * callback. The small readers at the top fall back to empty or default values on missing or
 * mistyped arguments. Dialog operations defer their work through later and answer once the dialog
 * closes; the others answer before returning.
 */
#include "shell/facilities.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace velk::shell {

using nlohmann::json;

namespace {

// Missing or non-string values give an empty QString, which the dialogs take as no title or no
// start path.
QString qstr(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Dialogs read their options after the call has returned, so a mistyped option falls back to its
// default rather than throwing outside the call.
std::string str_or(const json& args, const char* key, const char* fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}
// True only for an actual JSON true; a string "true" or a number reads as false.
bool flag(const json& args, const char* key) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() && it->get<bool>();
}

// "Images (*.png *.jpg)" from [{name, extensions}].
QString filter_text(const json& args) {
  // Non-object filters are skipped and non-string extensions dropped; two filters join as "Images
  // (*.png *.jpg);;Text (*.txt)".
  QStringList parts;
  for (const json& f : args.value("filters", json::array())) {
    if (!f.is_object()) continue;
    QStringList exts;
    for (const json& e : f.value("extensions", json::array()))
      if (e.is_string()) exts << "*." + QString::fromStdString(e.get<std::string>());
    parts << QString::fromStdString(str_or(f, "name", "")) + " (" + exts.join(' ') + ")";
  }
  return parts.join(";;");
}

// A cancelled dialog returns an empty path, answered as null.
nlohmann::ordered_json path_or_null(const QString& p) {
  return p.isEmpty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(p.toStdString());
}

// Modal dialogs run their own event loop: start them from the event loop, not inside the
// web channel's delivery of the call.
void later(QWidget* owner, std::function<void()> fn) { QTimer::singleShot(0, owner, std::move(fn)); }

}  // namespace

Facility dialog_facility(QWidget* window) {
  Facility f;
  f.name = "dialog";
  f.operations["open"] = [window](const json& args, Answer answer) {
    // [=] copies the arguments object itself, since the reference the handler received is gone by
    // the time the timer fires.
    later(window, [=] {
      QString title = qstr(args, "title"), start = qstr(args, "defaultPath");
      QString path = flag(args, "directory") ? QFileDialog::getExistingDirectory(window, title, start)
                                             : QFileDialog::getOpenFileName(window, title, start, filter_text(args));
      answer(path_or_null(path));
    });
  };
  f.operations["save"] = [window](const json& args, Answer answer) {
    later(window, [=] {
      QString path =
          QFileDialog::getSaveFileName(window, qstr(args, "title"), qstr(args, "defaultPath"), filter_text(args));
      answer(path_or_null(path));
    });
  };
  f.operations["message"] = [window](const json& args, Answer answer) {
    later(window, [=] {
      std::string kind = str_or(args, "kind", "info"), buttons = str_or(args, "buttons", "ok");
      QMessageBox box(window);
      box.setWindowTitle(qstr(args, "title").isEmpty() ? window->windowTitle() : qstr(args, "title"));
      box.setText(qstr(args, "message"));
      box.setIcon(kind == "warning" ? QMessageBox::Warning
                  : kind == "error" ? QMessageBox::Critical
                                    : QMessageBox::Information);
      // Buttons with the page's own labels where it gives them; the safe choice is the default.
      bool two = buttons == "yesNo" || buttons == "okCancel";
      QString ok_label = qstr(args, "okLabel"), cancel_label = qstr(args, "cancelLabel");
      QAbstractButton* ok = ok_label.isEmpty() ? box.addButton(buttons == "yesNo" ? QMessageBox::Yes : QMessageBox::Ok)
                                               : box.addButton(ok_label, QMessageBox::AcceptRole);
      // With two buttons the cancel one is both default and escape button, so Enter or Escape
      // without a choice counts as no.
      if (two) {
        QAbstractButton* cancel = cancel_label.isEmpty()
                                      ? box.addButton(buttons == "yesNo" ? QMessageBox::No : QMessageBox::Cancel)
                                      : box.addButton(cancel_label, QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton*>(cancel));
        box.setEscapeButton(cancel);
      }
      box.exec();
      // True only when the ok button was the one clicked.
      answer(nlohmann::ordered_json(box.clickedButton() == ok));
    });
  };
  return f;
}

Facility clipboard_facility() {
  Facility f;
  f.name = "clipboard";
  f.operations["read_text"] = [](const json&, Answer answer) {
    answer(nlohmann::ordered_json(QGuiApplication::clipboard()->text().toStdString()));
  };
  return f;
}

Facility opener_facility() {
  Facility f;
  f.name = "opener";
  // Names the argument the bridge's scope check reads, so the URL's scheme is checked against the
  // grant before this handler runs.
  f.url_argument["open_url"] = "url";
  f.operations["open_url"] = [](const json& args, Answer answer) {
    // Strict parsing refuses malformed URLs instead of repairing them; an invalid URL or one the
    // desktop cannot open answers an error.
    QUrl url(qstr(args, "url"), QUrl::StrictMode);
    if (!url.isValid() || !QDesktopServices::openUrl(url)) {
      answer(std::unexpected(std::string("打不开这个链接")));
      return;
    }
    answer(nullptr);
  };
  return f;
}

Facility process_facility(std::function<void()> restart) {
  Facility f;
  f.name = "process";
  f.operations["restart"] = [restart](const json&, Answer answer) {
    // Answers before restarting, so the reply is already queued when the window starts to close.
    answer(nullptr);
    restart();
  };
  return f;
}

Facility window_facility(QWidget* window) {
  Facility f;
  f.name = "window";
  f.operations["start_dragging"] = [window](const json&, Answer answer) {
    // windowHandle is null until the widget has a native window; then nothing moves, but the call
    // still answers.
    if (QWindow* w = window->windowHandle()) w->startSystemMove();
    answer(nullptr);
  };
  f.operations["toggle_maximize"] = [window](const json&, Answer answer) {
    if (window->isMaximized())
      window->showNormal();
    else
      window->showMaximized();
    answer(nullptr);
  };
  return f;
}

Facility app_facility(const AppManifest& m) {
  Facility f;
  f.name = "app";
  // Each handler keeps its own copy of the string, so the manifest need not outlive the facility.
  auto constant = [](std::string v) { return [v](const json&, Answer answer) { answer(nlohmann::ordered_json(v)); }; };
  f.operations["version"] = constant(m.version_text);
  f.operations["name"] = constant(m.product_name);
  f.operations["identifier"] = constant(m.identifier);
  return f;
}

}  // namespace velk::shell
