/*
 * Answers the account requests that arrive on a gateway's sockets. Each handler first asks the
 * accountOf callback who is signed in, then either refuses or acts, so the account itself stays
 * with the owner and is read afresh per request. Withdrawals are the state kept here: a list per
 * account id, filled with sample entries on first use and then checked against the balance and the
 * daily limit. Statements are not stored but worked out from today's date whenever they are asked
 * for. The function at the end connects the callbacks to a demo broker.
 */
#include "test_gateway/gateway_account_services.h"

#include <QDate>
#include <QDateTime>

#include "test_gateway/demo_broker.h"
#include "test_gateway/gateway_messages.h"
#include "test_gateway/test_gateway.h"

namespace qk::test {

namespace {

using Body = v0::ClientMessage::BodyCase;

// The clock is read in milliseconds, so the last three digits of these microseconds are zero.
int64_t nowUs() { return QDateTime::currentMSecsSinceEpoch() * 1000; }

v0::Withdrawal withdrawal(const QString& id, v0::WithdrawalState state, int64_t amountE8, int64_t requestedUs,
                          int64_t decidedUs = 0, const QString& note = {}) {
  v0::Withdrawal w;
  w.set_client_request_id(id.toStdString());
  w.set_state(state);
  w.set_amount_e8(amountE8);
  w.set_requested_at_us(requestedUs);
  w.set_decided_at_us(decidedUs);
  w.set_note(note.toStdString());
  return w;
}

// A 1×1 PNG as a data image.
constexpr char kDataImage[] =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";

}  // namespace

GatewayAccountServices::GatewayAccountServices(TestGateway& gateway) : _gateway(gateway) {
  // Wraps a member function as a gateway handler. The handlers hold this object's address, so it
  // must stay in place for as long as the gateway can deliver these requests.
  auto bind = [this](void (GatewayAccountServices::*f)(GatewayPeer&, const v0::ClientMessage&)) {
    return [this, f](GatewayPeer& p, const v0::ClientMessage& m) { (this->*f)(p, m); };
  };
  _gateway.on(Body::kResetDemoRequest, bind(&GatewayAccountServices::onReset_));
  _gateway.on(Body::kDeleteAccountRequest, bind(&GatewayAccountServices::onDelete));
  _gateway.on(Body::kWithdrawalRequest, bind(&GatewayAccountServices::onWithdraw));
  _gateway.on(Body::kWithdrawalListRequest, bind(&GatewayAccountServices::onWithdrawals));
  _gateway.on(Body::kStatementListRequest, bind(&GatewayAccountServices::onStatements));
  _gateway.on(Body::kStatementFetch, bind(&GatewayAccountServices::onStatement));
}

// The trailing underscore keeps this handler apart from the onReset callback it calls, since a
// class cannot have a field and a method of one name.
void GatewayAccountServices::onReset_(GatewayPeer& peer, const v0::ClientMessage& m) {
  // Without a callback the default Account has id 0, which the handlers treat as not signed in.
  const Account a = accountOf ? accountOf(peer) : Account{};
  if (a.id == 0 || !a.demo) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("demo reset not accepted"), m.client_seq()));
    return;
  }
  if (onReset) onReset(peer, a);
  peer.send(requestResult(QString::fromStdString(m.reset_demo_request().client_request_id()), true));
}

// The checks run from account kind to password to two-step code, and the first that fails decides
// the error. The code is not looked at until the password has matched.
void GatewayAccountServices::onDelete(GatewayPeer& peer, const v0::ClientMessage& m) {
  const Account a = accountOf ? accountOf(peer) : Account{};
  const auto& r = m.delete_account_request();
  if (a.id == 0 || !a.demo) {
    peer.send(errorMessage(v0::ERROR_CODE_NOT_ALLOWED, QStringLiteral("only demo accounts can be deleted"),
                           m.client_seq()));
    return;
  }
  if (QString::fromStdString(r.current_password()) != a.password) {
    peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("the current password is wrong"),
                           m.client_seq()));
    return;
  }
  if (a.twoStep) {
    const QString code = QString::fromStdString(r.mfa_code()).trimmed();
    // A missing code gets its own error, so a client can tell that it has to ask for one from the
    // case where the code it sent was wrong.
    if (code.isEmpty()) {
      peer.send(errorMessage(v0::ERROR_CODE_MFA_REQUIRED, QStringLiteral("two-step code required"), m.client_seq()));
      return;
    }
    // With no codeOk callback set, a code cannot be confirmed and is refused.
    if (!codeOk || !codeOk(peer, code)) {
      peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), m.client_seq()));
      return;
    }
  }
  // The answer is sent before the owner is told, while the login still exists on its side.
  v0::ServerMessage s;
  s.mutable_delete_account_result()->set_client_request_id(r.client_request_id());
  s.mutable_delete_account_result()->set_deleted(true);
  peer.send(s);
  if (onDeleted) onDeleted(peer, a);
}

// The returned reference points into a std::map, whose entries stay where they are when other
// accounts are added, so a handler can keep it while it works.
QList<v0::Withdrawal>& GatewayAccountServices::withdrawalsOf(const Account& a) {
  auto it = _withdrawals.find(a.id);
  if (it != _withdrawals.end()) return it->second;
  // Earlier requests in every decided state, as a broker would have them.
  const int64_t day = int64_t(86'400) * 1'000'000;
  const int64_t now = nowUs();
  QList<v0::Withdrawal> seeded;
  // The samples lie nine, six and three days back and none is waiting, so they reduce neither the
  // available money nor today's remaining limit.
  seeded << withdrawal(QStringLiteral("seed-approved"), v0::WITHDRAWAL_STATE_APPROVED, int64_t(250) * 100'000'000,
                       now - 9 * day, now - 8 * day, QStringLiteral("Paid to your bank account ending 4821."))
         << withdrawal(QStringLiteral("seed-rejected"), v0::WITHDRAWAL_STATE_REJECTED, int64_t(9'000) * 100'000'000,
                       now - 6 * day, now - 6 * day + 3'600'000'000LL,
                       QStringLiteral("The bank details did not match the account holder."))
         << withdrawal(QStringLiteral("seed-not-completed"), v0::WITHDRAWAL_STATE_NOT_COMPLETED,
                       int64_t(40) * 100'000'000, now - 3 * day);
  return _withdrawals.emplace(a.id, seeded).first->second;
}

// Counts waiting and approved requests by the local calendar day, so the limit starts again at
// local midnight and not 24 hours after a request. An account whose list was not created yet has
// requested nothing, and this const method leaves it that way.
int64_t GatewayAccountServices::todayRequested(const Account& a) const {
  const auto it = _withdrawals.find(a.id);
  if (it == _withdrawals.end()) return 0;
  const QDate today = QDate::currentDate();
  int64_t sum = 0;
  for (const v0::Withdrawal& w : it->second) {
    const QDate on = QDateTime::fromMSecsSinceEpoch(w.requested_at_us() / 1000).date();
    if (on == today && (w.state() == v0::WITHDRAWAL_STATE_WAITING || w.state() == v0::WITHDRAWAL_STATE_APPROVED))
      sum += w.amount_e8();
  }
  return sum;
}

// The order of the checks decides which answer a request gets when several would apply: sign-in,
// live account, two-step switched on, repeated id, code, amount, money, daily limit. Failures of
// sign-in or two-step go out as errors, the others as a refusal inside the withdrawal result.
void GatewayAccountServices::onWithdraw(GatewayPeer& peer, const v0::ClientMessage& m) {
  const Account a = accountOf ? accountOf(peer) : Account{};
  const auto& r = m.withdrawal_request();
  v0::ServerMessage s;
  auto* result = s.mutable_withdrawal_result();
  result->set_client_request_id(r.client_request_id());
  if (a.id == 0) {
    peer.send(errorMessage(v0::ERROR_CODE_AUTH_FAILED, QStringLiteral("not signed in"), m.client_seq()));
    return;
  }
  if (a.demo) {
    result->set_refusal(v0::WITHDRAWAL_REFUSAL_NOT_LIVE);
    peer.send(s);
    return;
  }
  if (!a.twoStep) {
    peer.send(errorMessage(v0::ERROR_CODE_MFA_REQUIRED, QStringLiteral("two-step verification is off"), m.client_seq()));
    return;
  }
  // The same request again gets the answer it had.
  QList<v0::Withdrawal>& list = withdrawalsOf(a);
  // This comes before the code and the limits, so a resent request is neither entered twice nor
  // measured against the money it already holds. Refused requests are not in the list, so sending
  // one again has it judged anew.
  for (const v0::Withdrawal& w : list) {
    if (w.client_request_id() == r.client_request_id()) {
      result->set_accepted(true);
      *result->mutable_withdrawal() = w;
      peer.send(s);
      return;
    }
  }
  if (!codeOk || !codeOk(peer, QString::fromStdString(r.totp_code()).trimmed())) {
    peer.send(errorMessage(v0::ERROR_CODE_MFA_INVALID, QStringLiteral("wrong code"), m.client_seq()));
    return;
  }
  if (r.amount_e8() <= 0) {
    result->set_refusal(v0::WITHDRAWAL_REFUSAL_BAD_AMOUNT);
    peer.send(s);
    return;
  }
  // The account's withdrawable amount does not shrink when a request is entered, so waiting ones
  // are taken off here, whatever their day. With 1'000 withdrawable and 300 waiting, a request for
  // 800 is refused and 700 reported as available.
  int64_t held = 0;
  for (const v0::Withdrawal& w : list)
    if (w.state() == v0::WITHDRAWAL_STATE_WAITING) held += w.amount_e8();
  const int64_t available = a.withdrawableE8 - held;
  if (r.amount_e8() > available) {
    result->set_refusal(v0::WITHDRAWAL_REFUSAL_NO_MONEY);
    // The difference turns negative when the balance falls below what is already waiting; the
    // client is then told zero.
    result->set_available_e8(std::max<int64_t>(available, 0));
    peer.send(s);
    return;
  }
  // With the default limit of 5'000 and 4'800 requested today, 200 remain, and a request for
  // exactly 200 still passes.
  const int64_t remaining = dailyLimitE8 - todayRequested(a);
  if (r.amount_e8() > remaining) {
    result->set_refusal(v0::WITHDRAWAL_REFUSAL_OVER_DAILY_LIMIT);
    result->set_remaining_today_e8(std::max<int64_t>(remaining, 0));
    peer.send(s);
    return;
  }
  // A separate copy is kept for the answer, because prepending can move the list's elements.
  const v0::Withdrawal w = withdrawal(QString::fromStdString(r.client_request_id()), v0::WITHDRAWAL_STATE_WAITING,
                                      r.amount_e8(), nowUs());
  list.prepend(w);
  result->set_accepted(true);
  *result->mutable_withdrawal() = w;
  peer.send(s);
}

// A demo account or a socket that is not signed in gets an empty list without limit fields instead
// of an error.
void GatewayAccountServices::onWithdrawals(GatewayPeer& peer, const v0::ClientMessage& m) {
  const Account a = accountOf ? accountOf(peer) : Account{};
  v0::ServerMessage s;
  auto* list = s.mutable_withdrawal_list();
  list->set_request_id(m.withdrawal_list_request().request_id());
  if (a.id != 0 && !a.demo) {
    for (const v0::Withdrawal& w : withdrawalsOf(a)) *list->add_withdrawals() = w;
    list->set_limit_set(true);
    list->set_daily_limit_e8(dailyLimitE8);
    list->set_remaining_today_e8(std::max<int64_t>(dailyLimitE8 - todayRequested(a), 0));
  }
  peer.send(s);
}

// The daily entries come first, from yesterday backwards, then the monthly ones. Both the paging
// and the lookup by id go through this list, so what can be listed can also be fetched.
std::vector<v0::StatementInfo> GatewayAccountServices::statementsOf(const Account& a) const {
  std::vector<v0::StatementInfo> out;
  if (a.id == 0 || a.demo) return out;
  const QDate today = QDate::currentDate();
  for (int i = 1; i <= statementDays; ++i) {
    const QString day = today.addDays(-i).toString(Qt::ISODate);
    v0::StatementInfo info;
    // For account 12 yesterday's statement is 120'001 and last month's is 125'001. Daily and
    // monthly ids stay apart as long as fewer than 5'001 days are listed.
    info.set_id(a.id * 10'000 + uint64_t(i));
    info.set_period_kind("daily");
    info.set_period_start(day.toStdString());
    info.set_period_end(day.toStdString());
    out.push_back(info);
  }
  // Counting back from the first of the month avoids the shortening of dates such as the 31st. On
  // 15 March the first entry starts on 1 February and ends the day before 1 March.
  const QDate month(today.year(), today.month(), 1);
  for (int i = 1; i <= statementMonths; ++i) {
    const QDate start = month.addMonths(-i);
    v0::StatementInfo info;
    info.set_id(a.id * 10'000 + 5'000 + uint64_t(i));
    info.set_period_kind("monthly");
    info.set_period_start(start.toString(Qt::ISODate).toStdString());
    info.set_period_end(start.addMonths(1).addDays(-1).toString(Qt::ISODate).toStdString());
    out.push_back(info);
  }
  return out;
}

void GatewayAccountServices::onStatements(GatewayPeer& peer, const v0::ClientMessage& m) {
  const Account a = accountOf ? accountOf(peer) : Account{};
  const std::vector<v0::StatementInfo> all = statementsOf(a);
  // The cursor is the index of the first entry of the page.
  const QString cursor = QString::fromStdString(m.statement_list_request().before_cursor());
  // The cursor is a "p" followed by the index, and an empty one means the first page.
  const int from = cursor.isEmpty() ? 0 : cursor.mid(1).toInt();
  v0::ServerMessage s;
  auto* list = s.mutable_statement_list();
  for (int i = from; i < int(all.size()) && i < from + pageSize; ++i) *list->add_items() = all[size_t(i)];
  // With the defaults there are 45 + 3 = 48 entries: the first page answers p20, the second p40,
  // and the third holds the last eight and sets no cursor.
  if (from + pageSize < int(all.size())) list->set_next_cursor(QStringLiteral("p%1").arg(from + pageSize).toStdString());
  peer.send(s);
}

void GatewayAccountServices::onStatement(GatewayPeer& peer, const v0::ClientMessage& m) {
  const Account a = accountOf ? accountOf(peer) : Account{};
  const uint64_t id = m.statement_fetch().id();
  // Searching the signed-in account's own list means that an id belonging to another account ends
  // in the same error as an unknown one.
  for (const v0::StatementInfo& info : statementsOf(a)) {
    if (info.id() != id) continue;
    v0::ServerMessage s;
    s.mutable_statement()->set_id(id);
    s.mutable_statement()->set_html(statementHtml(id, QString::fromStdString(info.period_start()),
                                                  QString::fromStdString(info.period_end()),
                                                  QString::fromStdString(info.period_kind()))
                                        .toStdString());
    peer.send(s);
    return;
  }
  peer.send(errorMessage(v0::ERROR_CODE_BAD_REQUEST, QStringLiteral("no such statement"), m.client_seq()));
}

QString GatewayAccountServices::statementHtml(uint64_t id, const QString& start, const QString& end,
                                              const QString& kind) {
  const QString period = start == end ? start : start + QStringLiteral(" – ") + end;
  // The first arg call fills in the id and the second the other three markers in one pass, so a
  // percent sign inside a value is not taken for a marker. The script changes the title and a body
  // attribute, which shows whether a viewer ran it.
  return QStringLiteral(
             "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
             "<meta name=\"color-scheme\" content=\"light dark\">\n"
             "<title>Statement %1</title>\n"
             "<style>\nbody{font-family:sans-serif;margin:24px;background:#ffffff;color:#111111}\n"
             "table{border-collapse:collapse;width:100%}td,th{border-bottom:1px solid #dddddd;padding:6px;text-align:left}\n"
             "@media (prefers-color-scheme: dark){body{background:#15171c;color:#e8e8e8}td,th{border-color:#33363d}}\n"
             "</style></head><body>\n"
             "<h1>%2 statement</h1><p id=\"period\">%3</p>\n"
             "<img id=\"logo\" alt=\"logo\" width=\"16\" height=\"16\" src=\"%4\">\n"
             "<img id=\"tracker\" alt=\"\" src=\"http://127.0.0.1:9/track.png\">\n"
             "<table><tr><th>Item</th><th>Amount</th></tr>"
             "<tr><td>Opening balance</td><td>10,000.00 USD</td></tr>"
             "<tr><td>Closed P/L</td><td>125.40 USD</td></tr>"
             "<tr><td>Closing balance</td><td>10,125.40 USD</td></tr></table>\n"
             "<p><a id=\"terms\" href=\"https://example.com/terms\">Terms</a></p>\n"
             "<script>document.title='script ran';document.body.setAttribute('data-script','ran');</script>\n"
             "</body></html>\n")
      .arg(id)
      .arg(kind == QLatin1String("monthly") ? QStringLiteral("Monthly") : QStringLiteral("Daily"), period,
           QLatin1String(kDataImage));
}

// The callbacks keep a pointer to the broker and look the account up on each call, so the broker
// must outlive the returned services and changes to an account show at once.
std::unique_ptr<GatewayAccountServices> serveDemoAccountServices(DemoBroker& broker, TestGateway& gateway) {
  auto services = std::make_unique<GatewayAccountServices>(gateway);
  DemoBroker* b = &broker;
  services->accountOf = [b](GatewayPeer& peer) {
    GatewayAccountServices::Account out;
    if (const DemoAccount* a = b->accountOn(peer)) {
      out.id = a->accountId;
      out.login = a->login;
      out.password = a->password;
      out.demo = !a->live;
      out.twoStep = a->twoStep;
      out.currency = a->currency;
      // The whole balance counts as withdrawable; margin held by open positions is not taken off.
      out.withdrawableE8 = a->balanceE8;
    }
    return out;
  };
  services->codeOk = [b](GatewayPeer& peer, const QString& code) {
    const DemoAccount* a = b->accountOn(peer);
    return a && (code == b->settings().twoStepCode || a->recoveryCodes.contains(code));
  };
  // The broker resets by socket but removes by login, which is why the first callback passes the
  // peer on and the second the account's login.
  services->onReset = [b](GatewayPeer& peer, const GatewayAccountServices::Account&) { b->resetDemo(peer); };
  services->onDeleted = [b](GatewayPeer&, const GatewayAccountServices::Account& a) { b->removeAccount(a.login); };
  return services;
}

}  // namespace qk::test
