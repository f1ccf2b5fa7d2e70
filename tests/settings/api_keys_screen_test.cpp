/*
 * Drives the API keys pane through its real widgets and checks both what it shows and what the
 * gateway received. Widgets are found by object name, text is typed, buttons are pressed, and a
 * wait follows because answers and rebuilds reach the pane later. The fixture puts its own key
 * maker into the pane, which gives the tests a handle on the generated key, so they can check that
 * its seed is wiped on success, on failure and on leaving. Replies set in keys and the virtual
 * clock decide how a request ends. Plain tests of the label filter and the key file writer stand
 * between the pane tests.
 */
#include "settings/api_keys_screen.h"
#include "l10n/texts_at.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <openssl/evp.h>

#include "core/log.h"
#include "sensitive_clipboard_channel.h"
#include "settings/api_keys_form.h"
#include "settings/security_panes_fixture.h"

namespace qk::test {
namespace {

using F = ApiKeysFailure;
using Reply = GatewayKeys::Reply;
using View = ApiKeysContent::View;

// Derives the Ed25519 public key with OpenSSL directly, so a match proves that the hex on screen
// is the seed behind the public key that was sent. seedHex must hold 64 hex digits, because 32
// bytes are read from the decoded seed whatever its length.
QByteArray publicOf(const QString& seedHex) {
  const QByteArray seed = QByteArray::fromHex(seedHex.toLatin1());
  EVP_PKEY* k = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(seed.constData()), 32);
  QByteArray out(32, '\0');
  size_t len = 32;
  // If OpenSSL refuses the seed, out stays 32 zero bytes and the comparison in the caller fails;
  // EVP_PKEY_free accepts null.
  if (k) EVP_PKEY_get_raw_public_key(k, reinterpret_cast<unsigned char*>(out.data()), &len);
  EVP_PKEY_free(k);
  return out;
}

// Holds the pane under test and a view of the key it makes. pane is a raw pointer to a widget that
// lives in the window, so it dangles after window.reset() until open() sets it again.
class ApiKeysPaneTest : public SecurityPanesFixture {
 protected:
  // options is a copy, and its keyMaker is replaced here whatever the caller put there. The lambda
  // reads the fixture's flags at each call, so a test can set keyMakerFails while the pane is
  // already open.
  void open(ApiKeysOptions options = {}) {
    options.keyMaker = [this]() -> std::shared_ptr<GeneratedApiKey> {
      if (keyMakerFails) throw std::bad_alloc();
      std::shared_ptr<GeneratedApiKey> key = generateApiKey();
      // The weak pointer records the key without keeping it alive. The strong share in made is
      // taken only on request, since it would hide whether the pane lets go of the key.
      madeWeak = key;
      if (keepMade) made = key;
      return key;
    };
    openWindow([&](QWidget* page) {
      pane = new ApiKeysContent(*controller, [this] { ++securityOpened; }, options, page);
      return pane;
    });
  }
  // The phase alone is not enough: a rebuild still pending would replace the widgets a test is
  // about to press. A failed ASSERT in this helper ends the helper, not the test that called it.
  void ready() { ASSERT_TRUE(waitFor([&] { return pane->phase() == ApiKeysContent::Phase::ready && !pane->creating() && !pane->rebuildPending(); })); }
  // Fills the form and creates a key.
  void fillForm(const QString& code = QStringLiteral("123456")) {
    type("api-key-label", QStringLiteral("grid bot"));
    click(find("api-key-scope-trade"));
    type("api-key-ip", QStringLiteral("203.0.113.0/24"));
    type("api-key-code", code);
  }
  void openForm() {
    ready();
    press("api-keys-create");
    ASSERT_TRUE(waitFor([&] { return visible("api-key-label"); }));
  }

  // Opens the pane with saving offered, makes a key; its private key as shown.
  QString newKeyWithSave(ApiKeysOptions options) {
    options.canSaveFile = true;
    open(options);
    openForm();
    fillForm();
    press("api-key-submit");
    // ASSERT macros need a function that returns void, so a timeout is reported as an empty
    // string, which callers check before they go on.
    if (!waitFor([&] { return visible("api-key-save"); })) return {};
    return textOf("api-key-private");
  }

  ApiKeysContent* pane = nullptr;
  std::shared_ptr<GeneratedApiKey> made;
  // Off: the pane and what it shows are the key's only owners, as in the program.
  bool keepMade = true;
  // Set for each key made, also with keepMade off; expired() then tells whether the last owner is
  // gone.
  std::weak_ptr<GeneratedApiKey> madeWeak;
  bool keyMakerFails = false;
  int securityOpened = 0;
};

TEST_F(ApiKeysPaneTest, MakesAKeyShowsThePrivateKeyOnceAndWipesIt) {
  signIn();
  LogCapture logs;
  // The channel runs on the virtual clock, which is what lets the advance of 60 seconds below
  // clear the clipboard.
  SensitiveClipboardChannel channel{clock};
  channel.install();
  open();
  ready();
  EXPECT_TRUE(visible("api-keys-empty"));
  press("api-keys-create");

  // Create key follows validity on every keystroke; trade with no IP warns.
  ASSERT_TRUE(waitFor([&] { return visible("api-key-label"); }));
  EXPECT_FALSE(enabled("api-key-submit"));
  type("api-key-label", QStringLiteral("grid bot"));
  click(find("api-key-scope-trade"));
  EXPECT_TRUE(visible("api-key-warning"));
  // The address has host bits set below the /24 (5 in the last byte), so it counts as an error,
  // though the line is no longer blank and the warning goes.
  type("api-key-ip", QStringLiteral("203.0.113.5/24"));
  EXPECT_FALSE(visible("api-key-warning"));  // any non-blank line removes it, valid or not
  EXPECT_TRUE(visible("api-key-ip-error"));
  find<QPlainTextEdit>("api-key-ip")->setPlainText(QStringLiteral("203.0.113.0/24\n\n"));
  EXPECT_FALSE(visible("api-key-ip-error"));
  // The spaces around the code do not block the button, and the request below carries the bare six
  // digits.
  type("api-key-code", QStringLiteral(" 123456 "));
  ASSERT_TRUE(enabled("api-key-submit"));
  shot("api-keys-form-en-dark");
  press("api-key-submit");

  ASSERT_TRUE(waitFor([&] { return pane->view() == View::privateKey && visible("api-key-private"); }));
  ASSERT_TRUE(made);
  const QString hex = textOf("api-key-private");
  // Must come before publicOf, which relies on 64 digits. 32 seed bytes give two hex digits each.
  ASSERT_EQ(hex.size(), 64);
  const v0::ApiKeyCreate sent = gateway.receivedOf(Body::kApiKeyCreate).back().api_key_create();
  EXPECT_EQ(QByteArray::fromStdString(sent.public_key()), publicOf(hex));
  EXPECT_EQ(sent.label(), "grid bot");
  EXPECT_EQ(sent.mfa_code(), "123456");
  // The test clicked trade alone, yet two scopes go out with trade second: the other was on when
  // the form opened.
  ASSERT_EQ(sent.scopes_size(), 2);
  EXPECT_EQ(sent.scopes(1), "trade");
  EXPECT_EQ(sent.ip_allow_size(), 1);
  EXPECT_EQ(textOf("api-key-new-id"), QString::fromStdString(keys->account().keys.back().key_id()));
  EXPECT_FALSE(visible("api-key-save")) << "only where the theme's platform is Windows";
  shot("api-keys-private-key-en-dark");

  // The copy is concealed and cleared after a minute.
  press("api-key-copy");
  // The copy goes through an asynchronous channel, so the clipboard is read after the view reports
  // copied.
  ASSERT_TRUE(waitFor([&] { return pane->findChild<ApiKeyPrivateView*>() &&
                                   pane->findChild<ApiKeyPrivateView*>()->state().copied; }));
  QClipboard* clip = QGuiApplication::clipboard();
  EXPECT_EQ(clip->text(), hex);
  ASSERT_NE(clip->mimeData(), nullptr);
  // The concealed type has to be on the clipboard next to the text; the text alone would not mark
  // it as sensitive.
  EXPECT_EQ(clip->mimeData()->data(QString::fromLatin1(kConcealedMimeType)), QByteArray(kConcealedMimeValue));
  ASSERT_TRUE(waitFor([&] { return find<QkButton>("api-key-copy")->label() == "Copied"; }));
  clock.advance(std::chrono::seconds(60));
  ASSERT_TRUE(waitFor([&] { return clip->text().isEmpty(); }));

  // "I stored it": the seed is zero and nothing holds the hex.
  press("api-key-stored");
  ASSERT_TRUE(waitFor([&] { return pane->view() == View::list && visible(QStringLiteral("api-key-row-") + QString::fromStdString(sent.client_request_id()).left(0) + QString::fromStdString(keys->account().keys.back().key_id())); }));
  // The fixture's share in made keeps the storage readable after the pane has let the key go, so
  // all 32 bytes can be checked for zero.
  EXPECT_TRUE(made->wiped());
  EXPECT_TRUE(std::all_of(made->seedStorage(), made->seedStorage() + 32, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(pane->newKey(), nullptr);
  // The hex string is a separate copy from the seed, so wiping the seed does not settle this: the
  // widgets' texts and the log lines are searched as well.
  for (const QString& t : allTexts()) EXPECT_FALSE(t.contains(hex)) << t.toStdString();
  for (const QString& line : logs.lines()) EXPECT_FALSE(line.contains(hex)) << line.toStdString();
  const QString id = QString::fromStdString(keys->account().keys.back().key_id());
  EXPECT_EQ(textOf("api-key-ips-" + id), "203.0.113.0/24");
  EXPECT_EQ(textOf("api-key-used-" + id), "Never used");
  EXPECT_TRUE(visible("api-key-scope-" + id + "-trade"));
}

TEST_F(ApiKeysPaneTest, ARefusedCopyCopiesNothingAndLeavingWipesTheKey) {
  signIn();
  // The platform refuses the concealed copy.
  NativeMethodChannel::setHandler(QString::fromLatin1(kSensitiveClipboardChannel),
                                  [](QString, QVariantMap) -> QCoro::Task<NativeReply> { co_return NativeReply::value(false); });
  // Emptied first, so that an empty clipboard after the press proves that nothing was copied.
  QGuiApplication::clipboard()->clear();
  open();
  openForm();
  fillForm();
  press("api-key-submit");
  ASSERT_TRUE(waitFor([&] { return visible("api-key-private"); }));
  const QString hex = textOf("api-key-private");
  press("api-key-copy");
  ASSERT_TRUE(waitFor([&] { return visible("api-key-copy-failed"); }));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  EXPECT_EQ(find<QkButton>("api-key-copy")->label(), "Copy");

  // Leaving the pane while the key shows wipes it.
  std::shared_ptr<GeneratedApiKey> key = made;
  // Deleting a child widget also takes it out of its parent, so the window does not delete it a
  // second time. The pointer is nulled because nothing else resets it.
  delete pane;
  pane = nullptr;
  EXPECT_TRUE(key->wiped());
  for (const QString& t : allTexts()) EXPECT_FALSE(t.contains(hex));
}

// One loop runs all cases: arrange sets the gateway's reply once the form is open, the form is
// sent, and check reads the pane after the request has ended and the key is wiped.
TEST_F(ApiKeysPaneTest, CreateFailuresAsAGatewayAnswers) {
  signIn();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool pastLimit;
    std::function<void()> check;
  };
  // The first case arranges nothing: the loop leaves 654321 in the code field for it alone, and
  // the gateway refuses that code by itself.
  const Case cases[] = {
      {"wrong code", [] {}, false,
       [&] {
         EXPECT_EQ(pane->view(), View::form);
         EXPECT_EQ(pane->codeError(), ApiKeysContent::sentence(textsAt(pane), F::wrongCode));
         EXPECT_TRUE(find<QLineEdit>("api-key-code")->text().isEmpty());
       }},
      {"rate limited", [&] { keys->create = {Reply::error, v0::ERROR_CODE_RATE_LIMITED}; }, false,
       [&] {
         EXPECT_TRUE(textOf("api-key-message").startsWith("Too many attempts."));
         EXPECT_TRUE(find<QLineEdit>("api-key-code")->text().isEmpty());
       }},
      {"unavailable", [&] { keys->create = {Reply::error, v0::ERROR_CODE_INTERNAL}; }, false,
       [&] { EXPECT_EQ(textOf("api-key-message"), "The server could not do that just now. Try again."); }},
      {"no answer", [&] { keys->create = {Reply::silent}; }, true,
       [&] {
         // Without an answer the key may or may not exist at the gateway. The pane therefore goes
         // to the list, where a new key can be revoked, and not back to the form, which invites a
         // second create.
         EXPECT_EQ(pane->view(), View::list);
         EXPECT_EQ(textOf("api-keys-message"), "Server didn't answer. Revoke any new key in the list.");
       }},
      {"two-step off", [&] { keys->mfaOn = false; }, false,
       [&] {
         // The refusal also changes what the controller knows, which is why the loop marks MFA
         // unknown again before each case.
         EXPECT_EQ(controller->mfaKnown(), MfaKnown::off);
         EXPECT_TRUE(visible("api-key-mfa-off"));
         press("api-key-go-security");
         EXPECT_EQ(securityOpened, 1);
       }},
      {"not allowed", [&] { keys->create = {Reply::error, v0::ERROR_CODE_NOT_ALLOWED}; }, false,
       [&] {
         // The refusal is remembered in the controller, outside the pane. The loop does not reset
         // apiAccessRefused, and this case is the last one.
         EXPECT_TRUE(controller->apiAccessRefused());
         EXPECT_EQ(pane->view(), View::list);
         EXPECT_TRUE(visible("api-keys-off-body"));
         EXPECT_FALSE(visible("api-keys-create"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case arranged, before the new pane opens and loads.
    keys->create = {};
    keys->mfaOn = true;
    controller->markMfa(MfaKnown::unknown);
    open();
    openForm();
    c.arrange();
    fillForm(QStringLiteral("654321"));
    if (std::string(c.name) != "wrong code") {
      // The field already holds 654321 from fillForm, so it is emptied before the right code is
      // typed.
      find<QLineEdit>("api-key-code")->clear();
      type("api-key-code", QStringLiteral("123456"));
    }
    press("api-key-submit");
    if (c.pastLimit) {
      // creating() has to be true before the clock moves, so that the time runs out on this
      // create.
      ASSERT_TRUE(waitFor([&] { return keys && gateway.countOf(Body::kApiKeyCreate) > 0 && pane->creating(); }));
      pump(50);
      clock.advance(std::chrono::milliseconds(10'001));
    }
    // Each failure in the table must end with the key wiped, also the unanswered one.
    ASSERT_TRUE(waitFor([&] { return !pane->creating() && made && made->wiped(); }));
    // Gives the pane time to show the outcome before check reads its widgets.
    pump(30);
    c.check();
    window.reset();
    // Without this reset the wait above could be met by the wiped key of the previous case.
    made.reset();
  }
}

TEST_F(ApiKeysPaneTest, OfflineKeepsTheCodeAndAKeyMakerFailureIsUnavailable) {
  signIn();
  open();
  openForm();
  fillForm();
  // The session ends after the form is filled, so the send button is still pressed on a complete
  // form.
  conn->leaveSession();
  ASSERT_TRUE(waitFor([&] { return !conn->currentState().is(Kind::connected); }));
  press("api-key-submit");
  ASSERT_TRUE(waitFor([&] { return visible("api-key-message"); }));
  EXPECT_EQ(textOf("api-key-message"), "Not connected. Nothing was changed.");
  // Nothing was sent, so the code is still unused and stays. The wrong code and rate limited cases
  // above empty the field.
  EXPECT_EQ(find<QLineEdit>("api-key-code")->text(), "123456");

  LogCapture logs;
  keyMakerFails = true;
  press("api-key-submit");
  ASSERT_TRUE(waitFor([&] { return logs.containsPrefix("api keys: could not make a key: "); }));
  EXPECT_TRUE(logs.contains("api keys: could not make a key: bad_alloc"));
  // Waits for the text and not for visibility, because the offline message from the first attempt
  // may still be on screen.
  ASSERT_TRUE(waitFor([&] { return textOf("api-key-message") == "The server could not do that just now. Try again."; }));
  EXPECT_FALSE(pane->creating());
}

TEST_F(ApiKeysPaneTest, TheCapOfFiveUnrevokedKeys) {
  signIn();
  // Four live keys and one revoked make five entries, but four that count towards the cap.
  for (int i = 0; i < 4; ++i) keys->addKey(QStringLiteral("bot %1").arg(i));
  keys->addKey(QStringLiteral("old"), true, QStringLiteral("password_reset"));
  open();
  ready();
  EXPECT_TRUE(enabled("api-keys-create")) << "a revoked key does not count";
  EXPECT_FALSE(visible("api-keys-cap"));

  // Another device makes the fifth key while the form is open.
  press("api-keys-create");
  ASSERT_TRUE(waitFor([&] { return visible("api-key-label"); }));
  // Added straight at the gateway, so the pane still believes in four live keys and lets the form
  // be sent.
  keys->addKey(QStringLiteral("from the phone"));
  fillForm();
  press("api-key-submit");
  ASSERT_TRUE(waitFor([&] { return textOf("api-key-message") == "You already have 5 keys. Revoke one to create another."; }));
  // Four live, one revoked and the phone's key make 6: the pane has read the list again after the
  // refusal.
  EXPECT_EQ(pane->keys().size(), 6);
  press("api-key-cancel");
  ASSERT_TRUE(waitFor([&] { return visible("api-keys-cap"); }));
  EXPECT_FALSE(enabled("api-keys-create"));
  shot("api-keys-cap-en-dark");
  window.reset();

  // While the list loads, Create key works.
  keys->list = {Reply::silent};
  open();
  ASSERT_TRUE(waitFor([&] { return visible("api-keys-loading"); }));
  EXPECT_TRUE(enabled("api-keys-create"));
}

TEST_F(ApiKeysPaneTest, RevokedKeysAndARevokeWhoseRefreshFails) {
  signIn();
  const QString reset = keys->addKey(QStringLiteral("reset bot"), true, QStringLiteral("password_reset"));
  const QString other = keys->addKey(QStringLiteral("odd bot"), true, QStringLiteral("moved"));
  const QString live = keys->addKey(QStringLiteral("live bot"));
  open();
  ready();
  // password_reset has a sentence of its own. The reason "moved" has none, so that key gets the
  // general revoked mark instead.
  EXPECT_EQ(textOf("api-key-revoked-why-" + reset), "Revoked when your password was reset");
  EXPECT_FALSE(visible("api-key-revoked-" + reset));
  EXPECT_TRUE(visible("api-key-revoked-" + other));
  EXPECT_FALSE(visible("api-key-revoke-" + reset));
  EXPECT_EQ(find<QkButton>("api-key-revoke-" + live)->toolTip(), "Revoke live bot?");

  // Cancelled: nothing sent.
  press("api-key-revoke-" + live);
  answerConfirm(false);
  EXPECT_EQ(gateway.countOf(Body::kApiKeyRevoke), 0);

  // Set after the first load has succeeded, so the revoke goes through and it is the refresh after
  // it that fails.
  keys->list = {Reply::error, v0::ERROR_CODE_INTERNAL};
  press("api-key-revoke-" + live);
  answerConfirm(true);
  ASSERT_TRUE(waitFor([&] { return visible("api-keys-refresh-failed"); }));
  EXPECT_TRUE(visible("api-key-row-" + live)) << "the rows stay";
  // The revoke itself worked, so there is no message about it; the refresh has its own notice.
  EXPECT_FALSE(pane->listMessage());

  // Retry with the list back.
  keys->list = {};
  click(find("api-keys-refresh-failed")->findChild<QkButton*>());
  // The revoke button of the live key goes only now, as the new list is what tells the pane that
  // the key is revoked.
  ASSERT_TRUE(waitFor([&] { return !visible("api-keys-refresh-failed") && !visible("api-key-revoke-" + live); }));
  EXPECT_TRUE(visible("api-key-revoked-" + live));
}

TEST_F(ApiKeysPaneTest, AccessOffByProfile) {
  signIn(v0::API_ACCESS_OFF);
  keys->addKey(QStringLiteral("kept bot"));
  open();
  ready();
  EXPECT_TRUE(visible("api-keys-off-body"));
  EXPECT_EQ(textOf("api-keys-off-title"), "API access is off for this account.");
  EXPECT_EQ(textOf("api-keys-off-kept"), "Your keys are kept. They work again if your broker turns API access back on.");
  EXPECT_FALSE(visible("api-keys-create"));
  // A refusal is enough without a profile. Having no profile and no refusal, or a profile whose
  // access field is unset, does not count as off.
  EXPECT_TRUE(apiAccessIsOff(nullptr, true));
  EXPECT_FALSE(apiAccessIsOff(nullptr, false));
  v0::AccountProfile unspecified;
  EXPECT_FALSE(apiAccessIsOff(&unspecified, false));
  EXPECT_FALSE(apiKeysClosedHere(pane));
  shot("api-keys-access-off-en-dark");
}

TEST(ApiKeyLabelFilter, DropsForbiddenRunesAndKeepsSixtyFour) {
  const QString zwsp = QStringLiteral("ab") + QChar(0x200B);
  LabelFilterResult r = filterApiKeyLabel(zwsp, 3);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(r.text, "ab");
  EXPECT_EQ(r.caret, 2);
  r = filterApiKeyLabel(QString(80, u'x'), 80);
  EXPECT_EQ(r.text.size(), 64);
  EXPECT_EQ(r.caret, 64);
  r = filterApiKeyLabel(QStringLiteral("a\tb"), 2);
  EXPECT_EQ(r.text, "ab");
  // The caret keeps its offset and is only cut back to the new length: 3 becomes 2 and 80 becomes
  // 64 above, while 2 stays 2 here, which is now behind the b and no longer in front of it.
  EXPECT_EQ(r.caret, 2);
  EXPECT_FALSE(filterApiKeyLabel(QStringLiteral("fine"), 4).changed);
}

TEST(ApiKeyFile, WritesOwnerOnlyAndNamesSafely) {
  QTemporaryDir dir;
  const QString path = dir.filePath("key.txt");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // 30 bytes that the 5 new ones must replace entirely; a write without truncation would leave a
  // tail for readAll to find.
  old.write("older contents that are longer");
  old.close();
  writeApiKeyFile(path, QStringLiteral("00ff\n"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "00ff\n");
  EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
  // QDir::Hidden is included so that a leftover whose name starts with a dot is counted too.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
  // The slashes and the é are dropped while letters, digits, dots, the hyphen and the underscore
  // stay. The two dots of ".." followed by ".txt" give the three in the result, and without a
  // separator they name no folder.
  EXPECT_EQ(apiKeyFileName(QStringLiteral("ak_12.3-x/../é")), "qk-api-key-ak_12.3-x...txt");
  EXPECT_THROW(writeApiKeyFile(dir.filePath("missing/key.txt"), QStringLiteral("x")), std::runtime_error);
}

TEST_F(ApiKeysPaneTest, SavingWhereOfferedShowsThePathOrTheFailure) {
  signIn();
  int calls = 0;
  QString lastName, lastContents;
  bool fail = false;
  std::optional<QString> answer = QStringLiteral("/tmp/one.txt");
  ApiKeysOptions options;
  // The lambda reads fail and answer at each call, so one open pane goes through cancel, success
  // and failure. The exception travels in the task to the pane that awaits it.
  options.saveFile = [&](QString name, QString contents) -> QCoro::Task<std::optional<QString>> {
    ++calls;
    lastName = name;
    lastContents = contents;
    if (fail) throw std::runtime_error("disk full");
    co_return answer;
  };
  LogCapture logs;
  const QString hex = newKeyWithSave(options);
  ASSERT_FALSE(hex.isEmpty());
  answer.reset();  // cancelled
  press("api-key-save");
  ASSERT_TRUE(waitFor([&] { return calls == 1; }));
  // calls reaches 1 before the pane has handled the result, so time must pass before the absence
  // of a note means anything.
  pump(20);
  EXPECT_FALSE(visible("api-key-save-note"));
  EXPECT_EQ(lastName, apiKeyFileName(pane->newKeyId()));
  EXPECT_EQ(lastContents, hex + "\n");
  answer = QStringLiteral("/tmp/two.txt");
  press("api-key-save");
  ASSERT_TRUE(waitFor([&] { return textOf("api-key-save-note") == "Saved to /tmp/two.txt"; }));
  fail = true;
  press("api-key-save");
  ASSERT_TRUE(waitFor([&] { return textOf("api-key-save-note") == "Couldn't save the file. Copy the key instead."; }));
  EXPECT_TRUE(logs.contains("api keys: private key file not written: runtime_error"));
}

TEST_F(ApiKeysPaneTest, SavingThroughTheSystemPanelWritesTheFileAndFinishes) {
  // The real save panel: Save writes the key file, owner-only, and the view
  // says where; the flow does not stay waiting on the closed panel.
  signIn();
  QTemporaryDir dir;
  ApiKeysOptions options;
  // No saveFile is set here, so the pane uses its own way of saving, the file dialog.
  const QString hex = newKeyWithSave(options);
  ASSERT_FALSE(hex.isEmpty());
  press("api-key-save");
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    return dialog != nullptr;
  }));
  EXPECT_EQ(dialog->defaultSuffix(), "txt");
  const QString path = dir.filePath(apiKeyFileName(pane->newKeyId()));
  dialog->setDirectory(dir.path());
  dialog->selectFile(path);
  // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
  // QFileDialog's own version still runs.
  static_cast<QDialog*>(dialog)->accept();
  ASSERT_TRUE(waitFor([&] { return textOf("api-key-save-note") == "Saved to " + path; }));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), hex + "\n");
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                  QFileDevice::WriteOther),
            QFileDevice::Permissions());
}

TEST_F(ApiKeysPaneTest, ACopyOrSaveHandledAfterIStoredItFindsTheKeyWipedNotFreed) {
  signIn();
  SensitiveClipboardChannel channel{clock};
  channel.install();
  // With a share in made the key would outlive its owners and the last check could not succeed.
  keepMade = false;
  int saves = 0;
  ApiKeysOptions options;
  options.canSaveFile = true;
  options.saveFile = [&saves](QString, QString) -> QCoro::Task<std::optional<QString>> {
    ++saves;
    co_return QStringLiteral("/tmp/qk-api-key.txt");
  };
  open(options);
  openForm();
  fillForm();
  press("api-key-submit");
  ASSERT_TRUE(waitFor([&] { return visible("api-key-copy") && visible("api-key-save"); }));
  // A known text to compare with, so both an overwrite and a clearing would show.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // QPointer turns null when the button is destroyed, which tells whether the view is still there.
  QPointer<QkButton> copy = find<QkButton>("api-key-copy");
  QPointer<QkButton> save = find<QkButton>("api-key-save");
  auto* stored = find<QkButton>("api-key-stored");
  ASSERT_TRUE(copy && save && stored);

  // "I stored it", then a Copy and a Save that the same events deliver
  // before the pane shows the list again.
  QTest::mouseClick(stored, Qt::LeftButton, {}, stored->rect().center());
  EXPECT_EQ(pane->newKey(), nullptr);
  ASSERT_FALSE(madeWeak.expired()) << "the shown view still holds its share of the key";
  // Wiping and freeing are separate steps: the pane wipes at once, and the memory stays as long as
  // the view can still reach the key.
  EXPECT_TRUE(madeWeak.lock()->wiped());
  ASSERT_TRUE(copy && save);
  QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
  QTest::mouseClick(save, Qt::LeftButton, {}, save->rect().center());
  pump(10);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  EXPECT_EQ(saves, 0);

  // Once the list is back, the view and the last share of the key are gone.
  ASSERT_TRUE(waitFor([&] { return pane->view() == View::list && !copy; }));
  // Nothing started by the late clicks may keep a share either, or this would not have expired.
  EXPECT_TRUE(madeWeak.expired());
}

TEST_F(ApiKeysPaneTest, ACardAndTheFocusOnItsButtonStayAcrossAnotherKeysRevoke) {
  signIn();
  const QString first = keys->addKey(QStringLiteral("first bot"));
  const QString second = keys->addKey(QStringLiteral("second bot"));
  open();
  ready();
  QPointer<QWidget> card = find("api-key-row-" + second);
  QPointer<QkButton> revoke = find<QkButton>("api-key-revoke-" + second);
  ASSERT_TRUE(card && revoke);
  // Counted before the revoke, so the wait below needs a list request made after it.
  const int lists = gateway.countOf(Body::kApiKeyListRequest);
  press("api-key-revoke-" + first);
  answerConfirm(true);
  // Focus is set after the confirmation is answered and before the new list arrives, so it has to
  // survive the rebuild.
  revoke->setFocus();
  ASSERT_TRUE(waitFor([&] {
    return gateway.countOf(Body::kApiKeyListRequest) > lists && !visible("api-key-revoke-" + first) &&
           !pane->rebuildPending() && pane->revoking().isEmpty();
  }));
  // The same pointer as before means that the card was kept; a rebuilt card with the same name
  // would be another object.
  EXPECT_EQ(find("api-key-row-" + second), card.data());
  ASSERT_TRUE(revoke);
  EXPECT_TRUE(revoke->isVisibleTo(window.get()));
  EXPECT_EQ(QApplication::focusWidget(), revoke.data());
}

}  // namespace
}  // namespace qk::test
