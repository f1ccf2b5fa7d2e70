// The statement pages and the locked-down web view, offscreen.

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <csignal>
#include <sys/stat.h>

#include "account/services/account_services_fixture.h"
#include "account/services/in_app_statement_view.h"
#include "account/services/statement_files.h"
#include "account/services/statements_screen.h"

namespace qk {
namespace {

using test::Body;
using test::GatewayPeer;
using test::Kind;

// The HTML a gateway would send, with a remote image, a style sheet and a
// frame pointing at a listener of ours, a link and a script.
QString hostileStatement(quint16 port) {
  // The one arg call fills all five %1 places, so each remote reference leads to the same
  // listener. Another %1 in the text would be replaced too.
  const QString remote = QStringLiteral("http://127.0.0.1:%1/").arg(port);
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta name=\"color-scheme\" content=\"light dark\">"
             "<link rel=\"stylesheet\" href=\"%1style.css\">"
             "<style>body{background:#ffffff}@media (prefers-color-scheme: dark){body{background:#000000}}</style>"
             "</head><body><p id=\"p\">Statement</p><img src=\"%1img.png\"><iframe src=\"%1frame\"></iframe>"
             "<a id=\"link\" href=\"%1link\">Terms</a>"
             "<script>document.body.setAttribute('data-script','ran');fetch('%1fetch');</script>"
             "</body></html>")
      .arg(remote);
}

// Runs a script in the page and returns its result as if the call were synchronous: runJavaScript
// answers through a callback, so the function waits up to ten seconds for it. ApplicationWorld
// keeps the script apart from the document's own scripts but shares the DOM, so attributes and
// computed styles can be read from there.
QVariant evaluate(QWebEnginePage* page, const QString& script) {
  QVariant out;
  bool done = false;
  page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
    out = v;
    done = true;
  });
  test::waitFor([&] { return done; }, std::chrono::seconds(10));
  return out;
}

class StatementViewTest : public test::AccountServicesFixture {
 protected:
  void SetUp() override {
    AccountServicesFixture::SetUp();
    // Port 0 lets the system pick a free port, so tests running side by side don't collide;
    // serverPort() then gives the real one.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    // Connections are counted, not parsed requests, so even one that sends nothing is noticed. The
    // signal needs the event loop, which is why the tests let events run before they read the
    // count.
    QObject::connect(&listener, &QTcpServer::newConnection, [this] { ++requests; });
  }
  QTcpServer listener;
  int requests = 0;
};

TEST_F(StatementViewTest, NoScriptNoNetworkNoNavigationAndReRenders) {
  host->show();
  auto* view = new InAppStatementView(hostileStatement(listener.serverPort()), false, host.get());
  view->setGeometry(host->rect());
  view->show();
  // loads() grows by one with each document shown, so the tests wait for 1, 2, 3 and so on to know
  // which rendering they are looking at.
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 1; }, std::chrono::seconds(20)));
  QWebEnginePage* page = view->webView()->page();
  // The document's script would have set this attribute. getAttribute gives null for a missing
  // one, which arrives as an invalid QVariant.
  EXPECT_EQ(evaluate(page, "document.body.getAttribute('data-script')"), QVariant());
  // The statement sets white and turns black only inside its dark media query, so the background
  // tells which scheme is in force.
  EXPECT_EQ(evaluate(page, "getComputedStyle(document.body).backgroundColor").toString(), "rgb(255, 255, 255)");
  // The guard's single load is used up by the document itself, which is what blocks the attempts
  // that follow.
  EXPECT_FALSE(view->guard().waiting());

  // A clicked link and a later main-frame load do nothing.
  const QUrl before = page->url();
  evaluate(page, "document.getElementById('link').click()");
  page->setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/later").arg(listener.serverPort())));
  // That nothing happens can't be awaited as a condition, so events run for a fixed half second
  // before the address and the counts are compared.
  test::pump(500);
  EXPECT_EQ(page->url(), before);
  EXPECT_EQ(view->loads(), 1);
  EXPECT_EQ(requests, 0) << "the local listener got a request";

  // A theme switch shows the document again in the dark scheme.
  QWebEngineView* light = view->webView();
  view->update(hostileStatement(listener.serverPort()), true);
  // The update puts a new web view in place of the old one, so pointers to the earlier view or
  // page must not be used after it.
  EXPECT_NE(view->webView(), light);
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(evaluate(view->webView()->page(), "getComputedStyle(document.body).backgroundColor").toString(),
            "rgb(0, 0, 0)");

  // A killed renderer loads the same document again.
  const qint64 pid = view->webView()->page()->renderProcessPid();
  // This has to stop the test before the kill: a pid of 0 would send the signal to the whole
  // process group, the test itself included.
  ASSERT_GT(pid, 0);
  ::kill(pid_t(pid), SIGKILL);
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 3; }, std::chrono::seconds(20)));
  EXPECT_EQ(evaluate(view->webView()->page(), "document.getElementById('p').textContent"), "Statement");
  // Checked once more at the end, so the themed reload and the recovery after the crash are
  // covered too.
  EXPECT_EQ(requests, 0);
  delete view;
}

// "rgb(r, g, b)" of a colour, as computed styles give it.
QString cssRgb(QRgb c) { return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)); }

TEST_F(StatementViewTest, AStatementWithoutColoursOfItsOwnReadsInBothThemesAndAfterARestart) {
  const QString plain = QStringLiteral("<html><body><p id=\"p\">Statement</p></body></html>");
  host->show();
  auto* view = new InAppStatementView(plain, false, host.get());
  view->setGeometry(host->rect());
  view->show();
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 1; }, std::chrono::seconds(20)));
  // Asks for the page anew on each call, because an update replaces the web view. Gives the body's
  // background first and the paragraph's text colour second.
  const auto colours = [&] {
    QWebEnginePage* page = view->webView()->page();
    return std::pair{evaluate(page, "getComputedStyle(document.body).backgroundColor").toString(),
                     evaluate(page, "getComputedStyle(document.getElementById('p')).color").toString()};
  };
  const QkColorTokens light = theme->theme().tokens;
  // The document names no colours, so the theme's background and primary text colour have to show
  // through.
  EXPECT_EQ(colours(), std::pair(cssRgb(light.bg), cssRgb(light.textPrimary)));

  // The terminal turns dark: the document follows.
  theme->setTheme(AppTheme::dark(test::kTestAccent));
  // Read again after the switch; the light tokens above are a copy and don't change with the
  // theme.
  const QkColorTokens dark = theme->theme().tokens;
  // The same HTML with only the dark flag changed must still cause a new load.
  view->update(plain, true);
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(colours(), std::pair(cssRgb(dark.bg), cssRgb(dark.textPrimary)));

  // The same after the renderer starts again.
  ::kill(pid_t(view->webView()->page()->renderProcessPid()), SIGKILL);
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 3; }, std::chrono::seconds(20)));
  // The restart has to bring back the dark colours, not those the view was first created with.
  EXPECT_EQ(colours(), std::pair(cssRgb(dark.bg), cssRgb(dark.textPrimary)));

  // A statement's own colours still win over the theme's.
  const QString own = QStringLiteral("<html><body style=\"background:#fafafa;color:#202020\"><p id=\"p\">S</p></body></html>");
  view->update(own, true);
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 4; }, std::chrono::seconds(20)));
  // #fafafa is 250 in each channel and #202020 is 32. The view is still dark here, so the theme's
  // colours would give other numbers.
  EXPECT_EQ(colours(), std::pair(QStringLiteral("rgb(250, 250, 250)"), QStringLiteral("rgb(32, 32, 32)")));
  delete view;
}

TEST_F(StatementViewTest, ADocumentAboveTwoMegabytesIsStillShownAndStillLockedDown) {
  QString html = hostileStatement(listener.serverPort());
  // A row has 46 characters, so the loop stops after 65,218 rows at 3,000,028 characters. That is
  // above the 2 MB that Qt WebEngine can show through setHtml, and it leaves a wide margin over
  // the 50,000 rows checked below.
  QString rows;
  while (rows.size() < 3'000'000) rows += QStringLiteral("<p class=\"row\">EURUSD buy 1.00 at 1.08512</p>\n");
  // The rows go in front of the marked paragraph, which stays near the end; reading its text later
  // shows that the document wasn't cut off.
  html.replace(QStringLiteral("<p id=\"p\">"), rows + QStringLiteral("<p id=\"p\">"));
  host->show();
  auto* view = new InAppStatementView(html, false, host.get());
  view->setGeometry(host->rect());
  view->show();
  // Tells that the large document took the route by address, and is already settled before the
  // load has finished.
  EXPECT_TRUE(view->servedByAddress());
  ASSERT_TRUE(test::waitFor([&] { return view->loads() == 1; }, std::chrono::seconds(30)));
  QWebEnginePage* page = view->webView()->page();
  EXPECT_EQ(evaluate(page, "document.getElementById('p').textContent"), "Statement");
  EXPECT_GT(evaluate(page, "document.querySelectorAll('p.row').length").toInt(), 50'000);
  EXPECT_EQ(evaluate(page, "document.body.getAttribute('data-script')"), QVariant());
  const QUrl own = page->url();
  page->setUrl(own);  // loading its own address again is a second load: refused
  test::pump(300);
  EXPECT_EQ(view->loads(), 1);
  EXPECT_EQ(requests, 0);
  delete view;
}

// Answers the save panel with the next scripted choice (none: cancelled).
class ScriptedSavePanel final : public SavePanel {
 public:
  // Notes the request before answering, so names.size() is also the number of times the panel was
  // asked. Choices are used up in order, and an empty entry cancels just like an empty list.
  QCoro::Task<std::optional<QString>> choosePath(QString suggestedName, SaveFileType type) override {
    names << suggestedName;
    types << type.label + " " + type.mimeTypes.join(",") + " " + type.typeIds.join(",") + " " + type.extensions.join(",");
    std::optional<QString> path;
    if (!choices.isEmpty()) path = choices.takeFirst();
    co_return path;
  }
  QList<std::optional<QString>> choices;
  QStringList names, types;
};

TEST_F(StatementViewTest, ListPagesEndOnARepeatedCursorAndASavedFileIsTheDocument) {
  account.demo = false;
  // An empty cursor asks for the first page and gets id 11; a request with a cursor gets id 12.
  gateway.on(Body::kStatementListRequest, [](GatewayPeer& p, const v0::ClientMessage& m) {
    const std::string cursor = m.statement_list_request().before_cursor();
    v0::ServerMessage s;
    auto* info = s.mutable_statement_list()->add_items();
    info->set_id(cursor.empty() ? 11 : 12);
    info->set_period_kind(cursor.empty() ? "daily" : "monthly");
    info->set_period_start(cursor.empty() ? "2024-06-03" : "2024-05-01");
    info->set_period_end(cursor.empty() ? "2024-06-03" : "2024-05-31");
    // The request with "c1" is answered with "c1" again. A list that simply followed the cursor
    // would ask without end.
    s.mutable_statement_list()->set_next_cursor("c1");  // the same cursor every time
    p.send(s);
  });
  const QString html = QStringLiteral("<!doctype html><p>Solde é</p>");
  gateway.on(Body::kStatementFetch, [&](GatewayPeer& p, const v0::ClientMessage& m) {
    v0::ServerMessage s;
    s.mutable_statement()->set_id(m.statement_fetch().id());
    s.mutable_statement()->set_html(html.toStdString());
    p.send(s);
  });
  signIn();
  QTemporaryDir dir;
  auto panel = std::make_shared<ScriptedSavePanel>();
  auto sink = std::make_shared<PlatformStatementSink>(panel);
  auto* list = place(new StatementsScreen(std::make_shared<ConnectionStatementsApi>(*conn), sink));
  ASSERT_TRUE(test::waitFor([&] { return list->phase() == LoadPhase::loaded; }));
  // Both pages are kept, and the repeated cursor is dropped, not stored.
  ASSERT_TRUE(test::waitFor([&] { return list->items().size() == 2 && list->nextCursor().isEmpty(); }));
  // Leaves time for a wrong third request to reach the gateway before the count is read.
  settle(100);
  EXPECT_EQ(gateway.countOf(Body::kStatementListRequest), 2) << "a repeated cursor ends the list";
  EXPECT_TRUE(shown("statement-11"));
  EXPECT_TRUE(shown("statement-12"));
  screenshot(host.get(), "statements-list");

  auto* page = place(new StatementScreen(list->items()[0], std::make_shared<ConnectionStatementsApi>(*conn), sink));
  ASSERT_TRUE(test::waitFor([&] { return page->phase() == LoadPhase::loaded; }));
  EXPECT_EQ(textOf("statement-period"), "2024-06-03");
  const QString target = dir.path() + "/saved.html";
  {
    // The old file has 49 bytes and the statement 30, so writing over it without truncating would
    // leave 19 old bytes at the end.
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier file, longer than the statement itself");
  }
  // Queues one choice, presses the button and waits for the outcome. delivering() is false before
  // the press takes effect as well, so the panel must also have been asked once more; the count is
  // therefore taken before pressing.
  const auto save = [&](std::optional<QString> choice) {
    panel->choices << choice;
    const qsizetype asked = panel->names.size();
    pressWhenReady("statement-deliver");
    return test::waitFor([&] { return !page->delivering() && panel->names.size() == asked + 1; });
  };
  // An unreadable or missing file gives empty bytes, which match none of the contents expected
  // below.
  const auto saved = [&] {
    QFile f(target);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };

  ASSERT_TRUE(save(std::nullopt));  // cancelled: nothing written, nothing shown
  EXPECT_EQ(panel->names, QStringList{"statement-2024-06-03.html"});
  // The panel fake joins label, MIME types, type ids and extensions with spaces, in that order.
  EXPECT_EQ(panel->types, QStringList{"HTML text/html public.html html"});
  EXPECT_EQ(saved(), "an earlier file, longer than the statement itself");
  EXPECT_FALSE(page->fileFailed());

  ASSERT_TRUE(save(target));  // replaces the file there
  EXPECT_EQ(saved(), html.toUtf8()) << "the document as received, not the themed page";
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
  // The replaced file ends up readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(page->fileFailed());
  settle(30);
  EXPECT_FALSE(shown("statement-file-failed"));

  ASSERT_TRUE(save(dir.path() + "/missing/saved.html"));  // cannot be written: the note, the file kept
  EXPECT_TRUE(page->fileFailed());
  settle(30);
  EXPECT_TRUE(shown("statement-file-failed"));
  EXPECT_EQ(saved(), html.toUtf8());
  // The failed save must not create the missing parent folder either.
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/missing"));
}

TEST_F(StatementViewTest, AFirstPageWithoutItemsButACursorShowsTheFailure) {
  gateway.on(Body::kStatementListRequest, [](GatewayPeer& p, const v0::ClientMessage&) {
    v0::ServerMessage s;
    // A cursor promises more, yet the page brings nothing. The screen must treat this as a failure
    // with a retry, not as an empty list.
    s.mutable_statement_list()->set_next_cursor("more");
    p.send(s);
  });
  signIn();
  // No sink is needed, as nothing is opened or saved from this list.
  auto* list = place(new StatementsScreen(std::make_shared<ConnectionStatementsApi>(*conn), nullptr));
  ASSERT_TRUE(test::waitFor([&] { return list->phase() == LoadPhase::failed; }));
  settle(30);
  EXPECT_TRUE(shown("statements-failed"));
  EXPECT_TRUE(shown("statements-retry"));
}

TEST_F(StatementViewTest, ARowStaysTheSameWidgetWhenTheNextPageArrives) {
  account.demo = false;
  // Holds back the answer to the second request until the test calls it, so the state between the
  // two pages can be examined.
  std::function<void()> sendSecond;
  gateway.on(Body::kStatementListRequest, [&sendSecond](GatewayPeer& p, const v0::ClientMessage& m) {
    const bool first = m.statement_list_request().before_cursor().empty();
    v0::ServerMessage s;
    auto* info = s.mutable_statement_list()->add_items();
    info->set_id(first ? 11 : 12);
    info->set_period_kind("daily");
    info->set_period_start(first ? "2024-06-04" : "2024-06-03");
    info->set_period_end(first ? "2024-06-04" : "2024-06-03");
    s.mutable_statement_list()->set_next_cursor(first ? "c1" : "");
    if (first) {
      p.send(s);
    } else {
      // The reply outlives the handler, so it copies the message and keeps a plain pointer to the
      // peer. The peer has to stay connected until sendSecond has run.
      GatewayPeer* peer = &p;
      sendSecond = [peer, s] { peer->send(s); };
    }
  });
  signIn();
  auto* list = place(new StatementsScreen(std::make_shared<ConnectionStatementsApi>(*conn), nullptr));
  // sendSecond is set only when the second request arrives, so this also shows that the list asks
  // for the next page without being told to.
  ASSERT_TRUE(test::waitFor([&] { return list->phase() == LoadPhase::loaded && bool(sendSecond); }));
  settle(30);
  // QPointer turns null when the widget is deleted, so a row that was rebuilt can't pass the
  // comparison below, even at the same memory address.
  QPointer<QWidget> row = find("statement-11");
  ASSERT_TRUE(row);
  EXPECT_TRUE(shown("statements-more"));
  sendSecond();
  ASSERT_TRUE(test::waitFor([&] { return list->items().size() == 2 && list->nextCursor().isEmpty(); }));
  settle(30);
  EXPECT_EQ(find("statement-11"), row.data());
  EXPECT_TRUE(shown("statement-12"));
  // The second page carries an empty cursor, which ends the list and takes the "more" element
  // away.
  EXPECT_FALSE(shown("statements-more"));
}

}  // namespace
}  // namespace qk
