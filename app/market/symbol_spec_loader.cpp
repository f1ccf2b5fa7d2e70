/*
 * Asks the gateway for one symbol's specification as a coroutine, and turns each outcome other
 * than an answer into a SymbolSpecException. The connection is held weakly, so a loader may
 * outlive it and then reports offline.
 */
#include "market/symbol_spec_loader.h"

#include "core/connection/connection.h"
#include "core/connection/request_answer.h"
#include "core/outside_text.h"
#include "core/wire/wire_enum.h"

namespace qk {

QString symbolSpecFailureName(SymbolSpecFailure failure) {
  switch (failure) {
    case SymbolSpecFailure::offline: return QStringLiteral("offline");
    case SymbolSpecFailure::noAnswer: return QStringLiteral("noAnswer");
    case SymbolSpecFailure::unknownSymbol: return QStringLiteral("unknownSymbol");
    case SymbolSpecFailure::unavailable: return QStringLiteral("unavailable");
  }
  return QString();
}

// The text can be built from toString() here because _failure is declared before _text and is
// therefore set first.
SymbolSpecException::SymbolSpecException(SymbolSpecFailure failure)
    : _failure(failure), _text(toString().toStdString()) {}

QString SymbolSpecException::toString() const {
  return QStringLiteral("SymbolSpecException(SymbolSpecFailure.") + symbolSpecFailureName(_failure) + u')';
}

QCoro::Task<v0::SymbolSpec> ConnectionSymbolSpecLoader::call(QString symbol) const {
  // Nothing after the co_await reads this object, so the loader itself need not live until the
  // answer comes.
  QPointer<Connection> connection = _connection;
  if (!connection) throw SymbolSpecException(SymbolSpecFailure::offline);
  v0::ClientMessage request;
  request.mutable_symbol_spec_request()->set_symbol(symbol.toStdString());
  auto asking = requestAnswer(*connection, std::move(request),
                              [name = symbol.toStdString()](const v0::ServerMessage& m) {
                                // The predicate owns its copy of the name, and the comparison
                                // keeps another symbol's specification from ending the wait.
                                return m.has_symbol_spec() && m.symbol_spec().name() == name;
                              });
  const RequestAnswer answer = co_await std::move(asking);
  switch (answer.outcome) {
    case RequestAnswer::Outcome::answered: {
      v0::SymbolSpec spec = answer.message->symbol_spec();
      if (!spec.description().empty()) spec.set_description(neutralisedBidiUtf8(spec.description()));
      co_return spec;
    }
    case RequestAnswer::Outcome::offline: throw SymbolSpecException(SymbolSpecFailure::offline);
    case RequestAnswer::Outcome::noAnswer: throw SymbolSpecException(SymbolSpecFailure::noAnswer);
    // An error leaves the switch to be sorted by its code below; codes other than the
    // unknown-symbol one all become unavailable.
    case RequestAnswer::Outcome::error: break;
  }
  throw SymbolSpecException(knownOrZero(answer.message->error().code()) == v0::ERROR_CODE_UNKNOWN_SYMBOL
                                ? SymbolSpecFailure::unknownSymbol
                                : SymbolSpecFailure::unavailable);
}

SymbolSpecLoader ConnectionSymbolSpecLoader::asLoader() const {
  // The function carries its own copy of the loader, so it stays usable after this object is gone.
  ConnectionSymbolSpecLoader self = *this;
  return [self](const QString& symbol) { return self.call(symbol); };
}

}  // namespace qk
