/*
 * Shows a statement's HTML in a web view that loads nothing but that document. A shared
 * off-the-record profile carries the request interceptor and the scheme handler, while each view
 * has its own page, settings and navigation guard. A rebuild themes the HTML, replaces the web
 * view and picks the route: setHtml for a small page, or an entry in the shared table of served
 * documents for a large one. The interceptor and the handler both look in that table, so an
 * address has to be there before its load starts and until its view is gone.
 */
#include "account/services/in_app_statement_view.h"

#include <QApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestInfo>
#include <QBuffer>
#include <QHash>
#include <QUuid>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

// The web engine takes at most 2 MB through setHtml (it travels as a data
// URL); a larger document is served under a random address of our own
// scheme that only the view's own load may ask for.
constexpr char kScheme[] = "qk-statement";
// Compared with the UTF-8 size, not the character count: 600,000 Chinese characters take 1,800,000
// bytes and go by address, while a page of exactly 1,500,000 bytes still goes through setHtml.
constexpr qsizetype kSetHtmlLimit = 1'500'000;

// Registered before any web engine object exists: at library load.
const bool kSchemeRegistered = [] {
  QWebEngineUrlScheme scheme(kScheme);
  // Path syntax means no host or port: an address is just the scheme, a colon and an identifier,
  // the form _rebuild makes.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
  return true;
}();

// The documents being shown, by address.
QHash<QUrl, QByteArray>& servedDocuments() {
  static QHash<QUrl, QByteArray> documents;
  return documents;
}

// Answers requests for our scheme from the table. An address that is no longer listed, or a method
// other than GET, fails as not found.
class DocumentHandler final : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const auto it = servedDocuments().constFind(job->requestUrl());
    if (it == servedDocuments().cend() || job->requestMethod() != "GET") {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    // The job owns the buffer, so it lasts as long as the reply needs it. The buffer holds its own
    // reference to the bytes, so removing the table entry does not cut off a reply under way.
    auto* buffer = new QBuffer(job);
    buffer->setData(*it);
    buffer->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", buffer);
  }
};

// Refuses every load but the document itself (given as data, or served
// under its own address).
class DocumentOnly final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    const QString scheme = url.scheme().toLower();
    // Being listed is not enough: the address must also be asked for as the main frame, so a
    // statement cannot pull itself or another open statement into a frame or an image.
    const bool own = scheme == QLatin1String(kScheme) && servedDocuments().contains(url) &&
                     info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    // The data scheme has to pass for setHtml and for inline images, and about for the blank base
    // address. Everything else, http and file included, is blocked.
    if (!own && scheme != QLatin1String("data") && scheme != QLatin1String("about")) info.block(true);
  }
};

// The page keeps a reference to the view's guard, so it must be destroyed before the guard is.
class StatementPage final : public QWebEnginePage {
 public:
  StatementPage(QWebEngineProfile* profile, StatementNavigationGuard& guard, QObject* parent)
      : QWebEnginePage(profile, parent), _guard(guard) {
    // A permission request is answered with a refusal at once, so none stays pending and no prompt
    // is shown.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, QWebEnginePage::Feature feature) {
              setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return _guard.allow(url.isEmpty() ? std::nullopt : std::optional<QUrl>(url), isMainFrame);
  }
  // With no page returned, a link or form that wants a new window opens nothing.
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

 private:
  StatementNavigationGuard& _guard;
};

// One off-the-record profile for every statement view, so a new view reuses
// the warm renderer instead of starting one of its own.
QWebEngineProfile* statementProfile() {
  // The application owns the profile. The QPointer turns null when the application deletes it, so
  // a later call makes a new profile instead of using a dangling one.
  static QPointer<QWebEngineProfile> profile;
  if (!profile) {
    profile = new QWebEngineProfile(qApp);  // no storage name: off the record
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new DocumentOnly(profile));
    if (kSchemeRegistered) profile->installUrlSchemeHandler(kScheme, new DocumentHandler(profile));
  }
  return profile;
}

}  // namespace

// Works on the settings of a single page, so the shared profile's defaults stay as they are.
void statementViewSettings(QWebEngineSettings* s) {
  s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::XSSAuditingEnabled, true);
  s->setAttribute(QWebEngineSettings::AutoLoadImages, true);  // data images only, by the policy
  s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
  s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
  s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
  s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
  s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  // Links of schemes the engine does not know are not handed to the desktop to open in another
  // program.
  s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
  const QString family = QStringLiteral("Inter, Noto Sans CJK TC");
  s->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Noto Sans CJK TC"));
  s->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Noto Sans CJK TC"));
  Q_UNUSED(family);
}

InAppStatementView::InAppStatementView(const QString& html, bool dark, QWidget* parent)
    : QWidget(parent), _html(html), _dark(dark) {
  setObjectName(QStringLiteral("statement-view"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  // Must be set before _rebuild, which creates the page on this profile.
  _profile = statementProfile();
  _rebuild();
}

InAppStatementView::~InAppStatementView() {
  // Deleted here rather than left to QWidget, which removes children only after the members are
  // gone: the page would then still refer to a destroyed _guard. It also ends the view before its
  // document leaves the table.
  delete _view;
  if (_served) servedDocuments().remove(*_served);
}

void InAppStatementView::update(const QString& html, bool dark) {
  if (html == _html && dark == _dark) return;
  _html = html;
  _dark = dark;
  _rebuild();
}

// Runs from the constructor and on each real change. The old view goes first, then its address,
// then the new document is listed, and the load comes last.
void InAppStatementView::_rebuild() {
  // A statement without colours of its own takes the theme's, so that it
  // reads the same in both themes and after the renderer starts again.
  const QkColorTokens& t = QkStyleContext::qk(this);
  _page = themedStatementHtml(_html, _dark, StatementColours{t.bg, t.textPrimary});
  _guard.newLoad();
  if (_view) {
    _view->hide();
    delete _view;
  }
  _view = new QWebEngineView(this);
  _view->setObjectName(QStringLiteral("statement-web-view"));
  _view->setContextMenuPolicy(Qt::NoContextMenu);
  auto* page = new StatementPage(_profile, _guard, _view);
  page->setBackgroundColor(QkStyleContext::color(this, QkColorRole::bg));
  statementViewSettings(page->settings());
  _view->setPage(page);
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    // A refused navigation ends as a failed load; only the document counts.
    if (ok) ++_loads;
    emit loaded(ok);
  });
  QPointer<QWebEngineView> view(_view);
  // A dead renderer leaves an empty view, so the same document is loaded again; its address is
  // still listed. The captured pointer makes a signal from an already replaced view do nothing.
  connect(page, &QWebEnginePage::renderProcessTerminated, this, [this, view] {
    if (!view || view != _view) return;
    _load();
  });
  layout()->addWidget(_view);
  if (_served) servedDocuments().remove(*_served);
  _served.reset();
  const QByteArray bytes = _page.toUtf8();
  if (bytes.size() > kSetHtmlLimit) {
    // A new random address on each rebuild, in the form qk-statement:<identifier>, so that two
    // views never share an entry and an old address stops working.
    _served = QUrl(QLatin1String(kScheme) + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::WithoutBraces));
    servedDocuments().insert(*_served, bytes);
  }
  // Set before the load, because the page asks the guard about navigations. It is empty when the
  // document goes through setHtml.
  _guard.setOwnDocument(_served);
  _load();
}

void InAppStatementView::_load() {
  if (!_view) return;
  // Tells the guard about each load we start ourselves, including the one after a renderer ends.
  _guard.newLoad();
  if (_served)
    _view->page()->setUrl(*_served);
  else
    _view->page()->setHtml(_page, QUrl(QStringLiteral("about:blank")));
}

}  // namespace qk
