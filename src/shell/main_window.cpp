#include "shell/main_window.hpp"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWheelEvent>
#include <cstdio>

#include "shell/asset_scheme.hpp"
#include "shell/bridge.hpp"

namespace velk::shell {

namespace {

// How long closing may wait for the page's last calls.
constexpr qint64 kFlushBoundMs = 2000;
constexpr const char* kFlushScript =
    "try { window.dispatchEvent(new Event('beforeunload'));"
    " window.dispatchEvent(new PageTransitionEvent('pagehide', {persisted: false})); } catch (e) {} true;";

QString read_resource(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll());
}

bool is_app_url(const QUrl& url) { return url.scheme() == kAppScheme && url.host() == kAppHost; }

bool outside_scheme_allowed(const QUrl& url) {
  const QString s = url.scheme();
  return s == "http" || s == "https" || s == "mailto" || s == "tel";
}

// A page for a window the content asked to open: it never shows; its first navigation goes to
// the system handler.
class OutsidePage : public QWebEnginePage {
 public:
  OutsidePage(QWebEngineProfile* profile, std::function<void(const QUrl&)> open, QObject* parent)
      : QWebEnginePage(profile, parent), open_(std::move(open)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    open_(url);
    deleteLater();
    return false;
  }

 private:
  std::function<void(const QUrl&)> open_;
};

}  // namespace

AppPage::AppPage(QWebEngineProfile* profile, std::function<void(const QUrl&)> open_outside, QObject* parent)
    : QWebEnginePage(profile, parent), open_outside_(std::move(open_outside)) {}

bool AppPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (!is_main_frame) return is_app_url(url);
  // The window shows the application page and nothing else: it is loaded once and may be
  // reloaded; any other navigation (a link in a draft's HTML, a form, a script, a redirect, a
  // dropped file) would replace the whole interface, app:// addresses included.
  if (is_app_url(url) && (type == NavigationTypeTyped || type == NavigationTypeReload)) return true;
  // Only a link the user clicked leaves, and only for the browser or mail (open_outside_ checks).
  if (type == NavigationTypeLinkClicked && !is_app_url(url)) open_outside_(url);
  return false;
}

QWebEnginePage* AppPage::createWindow(WebWindowType) { return new OutsidePage(profile(), open_outside_, this); }

void AppPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                       const QString& source) {
  static const bool echo = qEnvironmentVariableIsSet("VELK_PAGE_CONSOLE");
  if (echo) std::fprintf(stderr, "[page] %s:%d %s\n", qPrintable(source), line, qPrintable(message));
}

MainWindow::MainWindow(const AppManifest& m, Bridge& bridge) : bridge_(bridge) {
  setWindowTitle(QString::fromStdString(m.window.title));
  resize(m.window.width, m.window.height);
  setMinimumSize(m.window.min_width, m.window.min_height);

  QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
  if (!profile->urlSchemeHandler(kAppScheme))
    profile->installUrlSchemeHandler(kAppScheme, new AssetSchemeHandler(profile));

  view_ = new QWebEngineView(this);
  auto open_outside = [](const QUrl& url) {
    if (outside_scheme_allowed(url)) QDesktopServices::openUrl(url);
  };
  page_ = new AppPage(profile, open_outside, view_);
  view_->setPage(page_);
  setCentralWidget(view_);

  QWebEngineSettings* s = page_->settings();
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  s->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);  // they go to the system browser
  // The window's icon is the manifest's: the page's own icon would be fetched and decoded on the
  // page's thread while the first screen is being built, and then shown nowhere.
  s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);

  // The bridge: qwebchannel.js from Qt's resources and our script, main frame only.
  QWebEngineScript script;
  script.setName("velk-shell");
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(read_resource(":/qtwebchannel/qwebchannel.js") + "\n" +
                       read_resource(":/velk/shell/bootstrap.js"));
  page_->scripts().insert(script);
  auto* channel = new QWebChannel(page_);
  channel->registerObject("shell", &bridge_);
  page_->setWebChannel(channel, QWebEngineScript::MainWorld);

  // Zoom hot-keys are off: Ctrl+wheel must not scale the page.
  view_->installEventFilter(this);
  connect(page_, &QWebEnginePage::loadStarted, this, [this] {
    if (QWidget* proxy = view_->focusProxy()) proxy->installEventFilter(this);
  });

  const QString page_path = QString::fromStdString(m.window.page.empty() ? "index.html" : m.window.page);
  page_->load(QUrl(QString("%1://%2/%3").arg(kAppScheme, kAppHost, page_path)));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier))
    return true;
  if (event->type() == QEvent::ChildAdded && watched == view_)
    if (QWidget* proxy = view_->focusProxy()) proxy->installEventFilter(this);
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::close_then(std::function<void()> after) {
  after_close_ = std::move(after);
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (flushed_) {
    event->accept();
    if (after_close_) QTimer::singleShot(0, after_close_);
    return;
  }
  event->ignore();
  if (flushing_) return;
  flushing_ = true;
  flush_clock_.start();
  page_->runJavaScript(kFlushScript, [this](const QVariant&) { script_done_ = true; });
  poll_flush();
}

void MainWindow::poll_flush() {
  // The calls the unload handlers made arrive after their script returned; a short quiet spell
  // with nothing in flight means they have all been answered.
  qint64& quiet_since = quiet_since_;
  qint64 now = flush_clock_.elapsed();
  bool idle = script_done_ && bridge_.in_flight() == 0;
  if (!idle)
    quiet_since = -1;
  else if (quiet_since < 0)
    quiet_since = now;
  if ((idle && now - quiet_since >= 60) || now >= kFlushBoundMs) {
    flushed_ = true;
    close();
    return;
  }
  QTimer::singleShot(15, this, [this] { poll_flush(); });
}

}  // namespace velk::shell
