#pragma once

// One symbol's contract specification from the gateway, on the connection's
// request-answer pattern: a SymbolSpec of that name (whoever asked for it)
// or an Error for the request, within 10 s.

#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <string>
#include <qcoro/qcorotask.h>

#include "qk/v0/market.pb.h"

namespace qk {

class Connection;

enum class SymbolSpecFailure { offline, noAnswer, unknownSymbol, unavailable };

QString symbolSpecFailureName(SymbolSpecFailure failure);

class SymbolSpecException : public std::exception {
 public:
  explicit SymbolSpecException(SymbolSpecFailure failure);
  SymbolSpecFailure failure() const { return _failure; }
  // "SymbolSpecException(SymbolSpecFailure.noAnswer)"
  QString toString() const;
  const char* what() const noexcept override { return _text.c_str(); }

 private:
  SymbolSpecFailure _failure;
  std::string _text;
};

// A function from a symbol name to its specification.
using SymbolSpecLoader = std::function<QCoro::Task<v0::SymbolSpec>(const QString& symbol)>;

class ConnectionSymbolSpecLoader {
 public:
  explicit ConnectionSymbolSpecLoader(Connection& connection) : _connection(&connection) {}
  // The specification, or a SymbolSpecException.
  QCoro::Task<v0::SymbolSpec> call(QString symbol) const;
  SymbolSpecLoader asLoader() const;

 private:
  QPointer<Connection> _connection;
};

}  // namespace qk
